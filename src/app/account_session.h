#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "api/account_file.h"
#include "api/client.h"
#include "app/event_emitter.h"
#include "base/error.h"
#include "base/task_group.h"

namespace ovrin::shell {
class ServiceServer;
}

namespace ovrin::app {

inline constexpr std::string_view kSignInRequired = "Sign in to Ovrin in the desktop app to use this tool";

// The user's sign-in to the account service: the device token kept in the
// account file and in the client, the cached user record, and the sign-in
// requirement the tool server checks before every call.
class AccountSession {
 public:
  // Loads the account file (missing: signed out) and gives the client its
  // token. timeLimit bounds each call to the service.
  static Result<std::unique_ptr<AccountSession>> Open(std::filesystem::path accountFile, std::string baseURL,
                                                      EventEmitter emit,
                                                      Clock::duration timeLimit = api::kRequestTimeLimit);
  // Waits for the user fetch started by a sign-in (bounded by the client's limit).
  ~AccountSession() = default;
  AccountSession(const AccountSession&) = delete;
  AccountSession& operator=(const AccountSession&) = delete;

  // The front end's sign-in methods, each bound to its request's context.
  void RegisterMethods(shell::ServiceServer& shell);

  Status RequestSignInCode(const Context& ctx, const std::string& email);
  // Keeps the token it gets and fetches the user beside the caller.
  Status VerifySignInCode(const Context& ctx, const std::string& email, const std::string& code);
  Result<api::UserResponse> FetchUser(const Context& ctx);
  std::optional<api::UserResponse> GetUser() const;
  bool IsLoggedIn() const { return !client_.Token().empty(); }
  // Signed out locally whatever the service answers.
  Status Logout(const Context& ctx);
  Result<api::LogsResponse> GetLog(const Context& ctx);

  // The tool server's authorizer: refuses while signed out.
  Status RequireToken() const;

  api::Client& Client() { return client_; }

 private:
  AccountSession(std::filesystem::path accountFile, std::string baseURL, EventEmitter emit,
                 Clock::duration timeLimit)
      : accountFile_(std::move(accountFile)), emit_(std::move(emit)), client_(std::move(baseURL), timeLimit) {}

  // An expired sign-in signs the user out and tells the front end.
  Error handleAuthErr(Error err);
  // Drops the token and the cached user, and saves the account file.
  Status signOutLocally();

  const std::filesystem::path accountFile_;
  const EventEmitter emit_;
  api::Client client_;

  mutable std::mutex mu_;  // guards the account file and the cached user
  std::optional<api::UserResponse> user_;

  TaskGroup fetches_;  // last: joined before the rest goes
};

}  // namespace ovrin::app
