/*
 * Answers the account service's HTTP requests. Handle() wraps respond() with one log line;
 * respond() parses the target, finds the route in a fixed table, checks the bearer token where the
 * route asks for it, and calls the handler through a member pointer. Handlers decode the request,
 * work through the store and mailer, and return a JSON object or an error, which respond() turns
 * into the response. The request's data travels in a Call that lives only as long as respond()
 * runs.
 */
#include "account-service/account_api.h"

#include <boost/json/array.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "account-service/activity_entry.h"
#include "account-service/api_errors.h"
#include "account-service/device_tokens.h"
#include "account-service/requests.h"
#include "account-service/sign_in_codes.h"
#include "base/log.h"
#include "base/quote.h"
#include "base/text.h"

namespace ovrin::account_service {
namespace {

// Comfortably over kMaxBodyBytes, still small.
constexpr std::size_t kServedBodyLimit = 1024 * 1024;
// Caps the path in the log line, since its length is up to the client.
constexpr std::size_t kLoggedPathBytes = 200;

}  // namespace

// A path served for two methods has two rows. The flag must be true for a handler that reads
// call.device, because those handlers dereference it without a check. The table is static, so the
// returned span stays valid.
std::span<const AccountAPI::Route> AccountAPI::routes() {
  static constexpr Route kRoutes[] = {
      {"POST", "/device/code", false, &AccountAPI::requestCode},
      {"POST", "/device/verify", false, &AccountAPI::verifyCode},
      {"GET", "/me", true, &AccountAPI::me},
      {"DELETE", "/device", true, &AccountAPI::signOut},
      {"POST", "/logs", true, &AccountAPI::postLog},
      {"GET", "/logs", true, &AccountAPI::readLogs},
  };
  return kRoutes;
}

// Methods come in table order: "/logs" gives "POST, GET".
std::string AccountAPI::allowedMethods(std::string_view path) {
  std::string allowed;
  for (const auto& route : routes()) {
    if (route.path != path) continue;
    if (!allowed.empty()) allowed += ", ";
    allowed += route.method;
  }
  return allowed;
}

net::HTTPLimits AccountAPI::HTTPLimits() {
  net::HTTPLimits limits;
  limits.maxBody = kServedBodyLimit;
  return limits;
}

// Responds first, because the log line needs the status. A target without '?' makes find return
// npos, and substr then keeps the whole of it.
net::HTTPResponse AccountAPI::Handle(const Context& ctx, const net::HTTPRequest& request) {
  auto response = respond(ctx, request);
  // The path alone: neither headers nor bodies, where secrets travel.
  const std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
  logf("{} {} {}", request.method, quote(truncateUTF8(path, kLoggedPathBytes)), response.status);
  return response;
}

net::HTTPResponse AccountAPI::respond(const Context& ctx, const net::HTTPRequest& request) {
  auto target = boost::urls::parse_origin_form(request.target);
  if (!target) return errorAnswer(400, "invalid_request", "malformed request target");
  // path() decodes percent escapes, so an escaped spelling of a path reaches the same route. The
  // view below points into this string, which therefore has to be a named local.
  const std::string path = target->path();
  if (!path.starts_with(kBasePath)) return errorAnswer(404, "not_found", "no such path");
  // The prefix test alone would let "/api/v1x" through, but what remains, "x", matches no route
  // and ends in a 404.
  const std::string_view underBase = std::string_view(path).substr(kBasePath.size());

  const Route* found = nullptr;
  for (const auto& route : routes()) {
    if (route.path == underBase && route.method == request.method) found = &route;
  }
  // Tells an unknown path from a known one asked with the wrong method: the first has no allowed
  // methods and gets 404, the second gets 405 with the methods in the Allow header.
  if (found == nullptr) {
    auto allowed = allowedMethods(underBase);
    if (allowed.empty()) return errorAnswer(404, "not_found", "no such path");
    auto response = errorAnswer(405, "method_not_allowed", fmt::format("use {}", allowed));
    response.headers.emplace_back("Allow", allowed);
    return response;
  }

  const auto query = target->params();
  Call call{.ctx = ctx, .request = request, .query = query, .device = std::nullopt};
  // Runs before the handler, so a request without a live device token is turned away before its
  // body or query is decoded.
  if (found->signedIn) {
    auto device = signedInDevice(request);
    if (!device) return errorAnswer(device.error());
    call.device = *device;
  }
  auto answer = (this->*found->handler)(call);
  if (!answer) return errorAnswer(answer.error());
  return jsonAnswer(*answer);
}

// The store knows tokens by their digest, so the presented token is digested before the lookup.
Result<Device> AccountAPI::signedInDevice(const net::HTTPRequest& request) {
  auto token = bearerToken(request);
  if (!token) return fail(Error::Of<Unauthorized>("no bearer token"));
  return store_.DeviceByToken(tokenDigest(*token));
}

// The code is stored before it is mailed, so a code that arrives can already be redeemed, and an
// address over its limit gets no mail. If the mailing fails, the stored code stays and still
// counts toward that limit.
Result<boost::json::object> AccountAPI::requestCode(const Call& call) {
  const auto request = TRY(decodeCodeRequest(call.request.body));
  const auto code = TRY(newSignInCode());
  TRY(store_.AddCode(request.email, TRY(sealCode(code))));
  TRY_WRAP(mailer_.SendCode(call.ctx, request.email, code), "sending a sign-in code");
  return boost::json::object{{"status", "sent"}};
}

// The store receives the digest alone, so this answer is the one place where the new token appears
// in plain form. If the code is refused, the token is dropped with the error.
Result<boost::json::object> AccountAPI::verifyCode(const Call& call) {
  const auto request = TRY(decodeVerifyRequest(call.request.body));
  const auto token = TRY(newDeviceToken());
  const auto userID = TRY(store_.RedeemCode(request.email, request.code, request.device, tokenDigest(token)));
  return boost::json::object{{"device_token", token}, {"user_id", userID}};
}

Result<boost::json::object> AccountAPI::me(const Call& call) {
  const auto user = TRY(store_.GetUser(call.device->userID));
  return boost::json::object{{"user", {{"id", user.id}, {"email", user.email}}}};
}

// Signs out the device that made the request; other devices of the same user keep their tokens.
Result<boost::json::object> AccountAPI::signOut(const Call& call) {
  TRY(store_.SignOut(*call.device));
  return boost::json::object{{"status", "signed_out"}};
}

Result<boost::json::object> AccountAPI::postLog(const Call& call) {
  const auto entry = TRY(decodeActivityEntry(call.request.body));
  TRY(store_.AddEntry(*call.device, entry));
  return boost::json::object{{"status", "ok"}};
}

Result<boost::json::object> AccountAPI::readLogs(const Call& call) {
  const auto page = TRY(decodeLogPage(call.query));
  // The page is read for the whole account, not just for the device that asks. It can hold fewer
  // entries than the limit, because the store also stops at a size.
  const auto stored = TRY(store_.Entries(call.device->userID, page));
  boost::json::array entries;
  entries.reserve(stored.size());
  // An entry that cannot be turned into JSON fails the whole answer instead of leaving a gap in
  // the page.
  for (const auto& [id, entry] : stored) entries.push_back(TRY(entryJSON(id, entry)));
  return boost::json::object{{"entries", std::move(entries)}};
}

}  // namespace ovrin::account_service
