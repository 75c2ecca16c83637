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

namespace ovrin::app {

inline constexpr std::string_view kSignInRequired = "Sign in to Ovrin in the desktop app to use this tool";

// The user's sign-in to the account service: the device token kept in the
// account file and in the client, the cached user record, and the sign-in
// requirement the tool server checks before every call.
class AccountSession {
 public:
  // Loads the account file (missing: signed out) and gives the client its token.
  static Result<std::unique_ptr<AccountSession>> open(std::filesystem::path account_file, std::string base_url,
                                                      EventEmitter emit);
  // Waits for the user fetch started by a sign-in (bounded by the client's limit).
  ~AccountSession() = default;
  AccountSession(const AccountSession&) = delete;
  AccountSession& operator=(const AccountSession&) = delete;

  Status RequestSignInCode(const std::string& email);
  // Keeps the token it gets and fetches the user beside the caller.
  Status VerifySignInCode(const std::string& email, const std::string& code);
  Result<api::UserResponse> FetchUser();
  std::optional<api::UserResponse> GetUser() const;
  bool IsLoggedIn() const { return !client_.Token().empty(); }
  // Signed out locally whatever the service answers.
  Status Logout();

  // The tool server's authorizer: refuses while signed out.
  Status requireToken() const;

  api::Client& client() { return client_; }

 private:
  AccountSession(std::filesystem::path account_file, std::string base_url, EventEmitter emit)
      : account_file_(std::move(account_file)), emit_(std::move(emit)), client_(std::move(base_url)) {}

  // An expired sign-in signs the user out and tells the front end.
  Error handleAuthErr(Error err);
  // Drops the token and the cached user, and saves the account file.
  Status signOutLocally();

  const std::filesystem::path account_file_;
  const EventEmitter emit_;
  api::Client client_;

  mutable std::mutex mu_;  // guards the account file and the cached user
  std::optional<api::UserResponse> user_;

  TaskGroup fetches_;  // last: joined before the rest goes
};

}  // namespace ovrin::app
