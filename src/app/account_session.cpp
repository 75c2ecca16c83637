#include "app/account_session.h"

#include "api/device_identity.h"
#include "api/errors.h"
#include "base/log.h"
#include "shell/service_server.h"

namespace ovrin::app {

namespace json = boost::json;

namespace {

json::value userJSON(const api::UserResponse& user) { return json::object{{"user", {{"email", user.user.email}}}}; }

}  // namespace

Result<std::unique_ptr<AccountSession>> AccountSession::open(std::filesystem::path account_file, std::string base_url,
                                                             EventEmitter emit, Clock::duration time_limit) {
  auto stored = TRY(api::AccountConfig::Load(account_file));
  std::unique_ptr<AccountSession> session(
      new AccountSession(std::move(account_file), std::move(base_url), std::move(emit), time_limit));
  session->client_.SetToken(stored.DeviceToken);
  return session;
}

void AccountSession::registerMethods(shell::ServiceServer& shell) {
  shell.add_method("FetchUser",
                   [this](const Context& ctx) -> Result<json::value> { return userJSON(TRY(FetchUser(ctx))); });
  shell.add_method("GetLog", [this](const Context& ctx) -> Result<json::value> {
    json::array entries;
    for (const auto& entry : TRY(GetLog(ctx)).entries) entries.push_back(api::logEntryToJSON(entry));
    return json::object{{"entries", std::move(entries)}};
  });
  shell.add_method("GetUser", [this](const Context&) -> json::value {
    auto user = GetUser();
    return user ? userJSON(*user) : json::value(nullptr);
  });
  shell.add_method("IsLoggedIn", [this](const Context&) { return IsLoggedIn(); });
  shell.add_method("Logout", [this](const Context& ctx) { return Logout(ctx); });
  shell.add_method("RequestSignInCode",
                   [this](const Context& ctx, std::string email) { return RequestSignInCode(ctx, email); });
  shell.add_method("VerifySignInCode", [this](const Context& ctx, std::string email, std::string code) {
    return VerifySignInCode(ctx, email, code);
  });
}

Status AccountSession::RequestSignInCode(const Context& ctx, const std::string& email) {
  return client_.RequestDeviceCode(ctx, email);
}

Status AccountSession::VerifySignInCode(const Context& ctx, const std::string& email, const std::string& code) {
  auto verified = TRY(client_.VerifyDeviceCode(ctx, email, code, std::string(api::kPlatform),
                                               api::DeviceName(), api::Fingerprint()));
  client_.SetToken(verified.device_token);
  {
    std::lock_guard lock(mu_);
    TRY(api::AccountConfig{.DeviceToken = verified.device_token}.Save(account_file_));
  }
  // Outlives the request: the front end learns of the user by asking.
  fetches_.spawn([this] { (void)FetchUser(Context::background()); });
  return {};
}

Result<api::UserResponse> AccountSession::FetchUser(const Context& ctx) {
  auto user = client_.GetUser(ctx);
  if (!user) {
    if (!is<api::SessionExpired>(user.error())) logf("fetch user: {}", user.error().message());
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

Status AccountSession::Logout(const Context& ctx) {
  auto request = client_.Logout(ctx);
  Status outcome = request ? Status{} : Status(fail(handleAuthErr(std::move(request).error())));
  TRY(signOutLocally());
  return outcome;
}

Result<api::LogsResponse> AccountSession::GetLog(const Context& ctx) {
  auto logs = client_.GetLogs(ctx);
  if (!logs) logf("fetch logs: {}", logs.error().message());
  return logs;
}

Status AccountSession::requireToken() const {
  if (!IsLoggedIn()) return fail(std::string(kSignInRequired));
  return {};
}

Error AccountSession::handleAuthErr(Error err) {
  if (!is<api::SessionExpired>(err)) return err;
  if (auto cleared = signOutLocally(); !cleared) logf("clearing device token: {}", cleared.error().message());
  if (emit_) emit_("auth:unauthorized", nullptr);
  return err;
}

Status AccountSession::signOutLocally() {
  client_.SetToken("");
  std::lock_guard lock(mu_);
  user_.reset();
  return api::AccountConfig{}.Save(account_file_);
}

}  // namespace ovrin::app
