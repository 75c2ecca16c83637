/*
 * Keeps the sign-in state in three places: the client's token, the account file and the cached
 * user. A sign-in sets the first two and starts a background fetch for the third; Logout and an
 * expired session both go through signOutLocally, which resets them. mu_ covers the file and the
 * cache, while the token is set outside it.
 */
#include "app/account_session.h"

#include "api/device_identity.h"
#include "api/errors.h"
#include "base/log.h"

namespace ovrin::app {

Result<std::unique_ptr<AccountSession>> AccountSession::open(std::filesystem::path account_file, std::string base_url,
                                                             EventEmitter emit) {
  auto stored = TRY(api::AccountConfig::Load(account_file));
  std::unique_ptr<AccountSession> session(new AccountSession(std::move(account_file), std::move(base_url), std::move(emit)));
  session->client_.SetToken(stored.DeviceToken);
  return session;
}

Status AccountSession::RequestSignInCode(const std::string& email) {
  return client_.RequestDeviceCode(Context::background(), email);
}

Status AccountSession::VerifySignInCode(const std::string& email, const std::string& code) {
  auto verified = TRY(client_.VerifyDeviceCode(Context::background(), email, code, std::string(api::kPlatform),
                                               api::DeviceName(), api::Fingerprint()));
  client_.SetToken(verified.device_token);
  {
    std::lock_guard lock(mu_);
    TRY(api::AccountConfig{.DeviceToken = verified.device_token}.Save(account_file_));
  }
  // The result can be dropped: FetchUser caches the user itself, and its failures are logged or
  // handled as an expired sign-in.
  fetches_.spawn([this] { (void)FetchUser(); });
  return {};
}

Result<api::UserResponse> AccountSession::FetchUser() {
  auto user = client_.GetUser(Context::background());
  if (!user) {
    if (!is<api::SessionExpired>(user.error())) logf("fetch user: {}", user.error().message());
    return fail(handleAuthErr(std::move(user).error()));
  }
  // Locked only now, because handleAuthErr above may reach signOutLocally, which takes this
  // non-recursive mutex itself.
  std::lock_guard lock(mu_);
  user_ = *user;
  return user;
}

std::optional<api::UserResponse> AccountSession::GetUser() const {
  std::lock_guard lock(mu_);
  return user_;
}

Status AccountSession::Logout() {
  // Sent before the local sign-out, which clears the token the request presents.
  auto request = client_.Logout(Context::background());
  Status outcome = request ? Status{} : Status(fail(handleAuthErr(std::move(request).error())));
  TRY(signOutLocally());
  return outcome;
}

Status AccountSession::requireToken() const {
  if (!IsLoggedIn()) return fail(std::string(kSignInRequired));
  return {};
}

Error AccountSession::handleAuthErr(Error err) {
  if (!is<api::SessionExpired>(err)) return err;
  // A failed save is only logged, so the event still goes out and the caller still gets the expiry
  // error.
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
