/*
 * Holds the sign-in state in three places that have to agree: the token in the client, the token
 * in the account file and the cached user. Open and VerifySignInCode put a token in,
 * signOutLocally clears all three, and FetchUser fills the cache. IsLoggedIn looks at the client's
 * token alone. Calls to the service run without mu_, so GetUser does not wait for the network.
 */
#include "app/account_session.h"

#include "api/device_identity.h"
#include "api/errors.h"
#include "base/log.h"
#include "shell/service_server.h"

namespace ovrin::app {

namespace json = boost::json;

namespace {

// Boost.JSON makes an object of a list of string-first pairs, so this reads {"user": {"email":
// ...}}.
json::value userJSON(const api::UserResponse& user) { return json::object{{"user", {{"email", user.user.email}}}}; }

}  // namespace

Result<std::unique_ptr<AccountSession>> AccountSession::Open(std::filesystem::path accountFile, std::string baseURL,
                                                             EventEmitter emit, Clock::duration timeLimit) {
  // Loaded first, because accountFile is moved into the session below.
  auto stored = TRY(api::AccountConfig::Load(accountFile));
  std::unique_ptr<AccountSession> session(
      new AccountSession(std::move(accountFile), std::move(baseURL), std::move(emit), timeLimit));
  session->client_.SetToken(stored.deviceToken);
  return session;
}

// The handlers capture this, so the session must outlive the calls the server makes to them.
void AccountSession::RegisterMethods(shell::ServiceServer& shell) {
  shell.AddMethod("FetchUser",
                   [this](const Context& ctx) -> Result<json::value> { return userJSON(TRY(FetchUser(ctx))); });
  shell.AddMethod("GetLog", [this](const Context& ctx) -> Result<json::value> {
    json::array entries;
    for (const auto& entry : TRY(GetLog(ctx)).entries) entries.push_back(api::logEntryToJSON(entry));
    return json::object{{"entries", std::move(entries)}};
  });
  // Answers from the cache, null until a fetch has succeeded or after a sign-out.
  shell.AddMethod("GetUser", [this](const Context&) -> json::value {
    auto user = GetUser();
    return user ? userJSON(*user) : json::value(nullptr);
  });
  shell.AddMethod("IsLoggedIn", [this](const Context&) { return IsLoggedIn(); });
  shell.AddMethod("Logout", [this](const Context& ctx) { return Logout(ctx); });
  shell.AddMethod("RequestSignInCode",
                   [this](const Context& ctx, std::string email) { return RequestSignInCode(ctx, email); });
  shell.AddMethod("VerifySignInCode", [this](const Context& ctx, std::string email, std::string code) {
    return VerifySignInCode(ctx, email, code);
  });
}

Status AccountSession::RequestSignInCode(const Context& ctx, const std::string& email) {
  return client_.RequestDeviceCode(ctx, email);
}

Status AccountSession::VerifySignInCode(const Context& ctx, const std::string& email, const std::string& code) {
  auto verified = TRY(client_.VerifyDeviceCode(ctx, email, code, std::string(api::kPlatform),
                                               api::deviceName(), api::fingerprint()));
  // The client needs the token before the fetch below starts, as that request is made with it.
  client_.SetToken(verified.deviceToken);
  {
    std::lock_guard lock(mu_);
    TRY(api::AccountConfig{.deviceToken = verified.deviceToken}.Save(accountFile_));
  }
  // Outlives the request: the front end learns of the user by asking.
  fetches_.Spawn([this] { (void)FetchUser(Context::Background()); });
  return {};
}

Result<api::UserResponse> AccountSession::FetchUser(const Context& ctx) {
  auto user = client_.GetUser(ctx);
  if (!user) {
    // An expired session is not logged as a failure; handleAuthErr deals with it by signing out.
    if (!is<api::SessionExpired>(user.error())) logf("fetch user: {}", user.error().Message());
    return fail(handleAuthErr(std::move(user).error()));
  }
  std::lock_guard lock(mu_);
  user_ = *user;
  return user;
}

std::optional<api::UserResponse> AccountSession::GetUser() const {
  std::lock_guard lock(mu_);
  return user_;
}

// The service is asked first, while the client still has the token that signOutLocally clears. A
// failure to save the account file is returned in place of the service's outcome. If the session
// had expired, handleAuthErr has already signed out and the second sign-out changes nothing.
Status AccountSession::Logout(const Context& ctx) {
  auto request = client_.Logout(ctx);
  Status outcome = request ? Status{} : Status(fail(handleAuthErr(std::move(request).error())));
  TRY(signOutLocally());
  return outcome;
}

Result<api::LogsResponse> AccountSession::GetLog(const Context& ctx) {
  auto logs = client_.GetLogs(ctx);
  if (!logs) logf("fetch logs: {}", logs.error().Message());
  return logs;
}

Status AccountSession::RequireToken() const {
  if (!IsLoggedIn()) return fail(std::string(kSignInRequired));
  return {};
}

// Hands the error back as it came, so callers can return it directly. Must not be called with mu_
// held, since signOutLocally locks it.
Error AccountSession::handleAuthErr(Error err) {
  if (!is<api::SessionExpired>(err)) return err;
  // A failed save is only logged, so the caller still sees the expired session as the cause.
  if (auto cleared = signOutLocally(); !cleared) logf("clearing device token: {}", cleared.error().Message());
  if (emit_) emit_("auth:unauthorized", nullptr);
  return err;
}

Status AccountSession::signOutLocally() {
  // Cleared before the file is written, so this process is signed out even when saving fails.
  client_.SetToken("");
  std::lock_guard lock(mu_);
  user_.reset();
  return api::AccountConfig{}.Save(accountFile_);
}

}  // namespace ovrin::app
