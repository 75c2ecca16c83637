/*
 * Answers HTTP requests by looking up path and method in a fixed route table and running the
 * handler found there. A request goes through handle, which logs it, into respond, which parses
 * the target, picks the route, turns the bearer token into a device where the route asks for one,
 * and then calls the handler. Handlers decode their input, call the store or the mailer, and
 * return a JSON object or an Error; respond turns either into the response.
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
// Shortens the path in the log line; routing still sees all of it.
constexpr std::size_t kLoggedPathBytes = 200;

}  // namespace

std::span<const AccountApi::Route> AccountApi::routes() {
  static constexpr Route kRoutes[] = {
      {"POST", "/device/code", false, &AccountApi::request_code},
      {"POST", "/device/verify", false, &AccountApi::verify_code},
      {"GET", "/me", true, &AccountApi::me},
      {"DELETE", "/device", true, &AccountApi::sign_out},
      {"POST", "/logs", true, &AccountApi::post_log},
      {"GET", "/logs", true, &AccountApi::read_logs},
  };
  return kRoutes;
}

// Joins methods in table order, so "/logs" gives "POST, GET".
std::string AccountApi::allowed_methods(std::string_view path) {
  std::string allowed;
  for (const auto& route : routes()) {
    if (route.path != path) continue;
    if (!allowed.empty()) allowed += ", ";
    allowed += route.method;
  }
  return allowed;
}

net::HttpLimits AccountApi::http_limits() {
  net::HttpLimits limits;
  limits.max_body = kServedBodyLimit;
  return limits;
}

net::HttpResponse AccountApi::handle(const Context& ctx, const net::HttpRequest& request) {
  auto response = respond(ctx, request);
  // The path alone: neither headers nor bodies, where secrets travel.
  const std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
  logf("{} {} {}", request.method, quote(truncate_utf8(path, kLoggedPathBytes)), response.status);
  return response;
}

net::HttpResponse AccountApi::respond(const Context& ctx, const net::HttpRequest& request) {
  auto target = boost::urls::parse_origin_form(request.target);
  if (!target) return error_answer(400, "invalid_request", "malformed request target");
  // path() is percent-decoded, so "/api/v1/%6De" reaches "/me". The string has to outlive
  // under_base, which is a view into it.
  const std::string path = target->path();
  // A prefix test is enough: "/api/v1x/me" passes it but leaves "x/me", and every route's path
  // begins with a slash.
  if (!path.starts_with(kBasePath)) return error_answer(404, "not_found", "no such path");
  const std::string_view under_base = std::string_view(path).substr(kBasePath.size());

  const Route* found = nullptr;
  for (const auto& route : routes()) {
    if (route.path == under_base && route.method == request.method) found = &route;
  }
  // A known path with another method gets 405 and an Allow header, as PUT on "/logs" does; a path
  // in no row gets 404.
  if (found == nullptr) {
    auto allowed = allowed_methods(under_base);
    if (allowed.empty()) return error_answer(404, "not_found", "no such path");
    auto response = error_answer(405, "method_not_allowed", fmt::format("use {}", allowed));
    response.headers.emplace_back("Allow", allowed);
    return response;
  }

  const auto query = target->params();
  Call call{.ctx = ctx, .request = request, .query = query, .device = std::nullopt};
  // The token is checked before the handler decodes anything, so a bad body without a valid token
  // is answered 401, not 400.
  if (found->signed_in) {
    auto device = signed_in_device(request);
    if (!device) return error_answer(device.error());
    call.device = *device;
  }
  auto answer = (this->*found->handler)(call);
  if (!answer) return error_answer(answer.error());
  return json_answer(*answer);
}

Result<Device> AccountApi::signed_in_device(const net::HttpRequest& request) {
  auto token = bearer_token(request);
  if (!token) return fail(Error::of<Unauthorized>("no bearer token"));
  return store_.device_by_token(token_digest(*token));
}

// The code is stored before it is mailed, so an address over its quota gets no mail. If mailing
// fails, the stored code remains and still counts towards that quota.
Result<boost::json::object> AccountApi::request_code(const Call& call) {
  const auto request = TRY(decode_code_request(call.request.body));
  const auto code = TRY(new_sign_in_code());
  TRY(store_.add_code(request.email, TRY(seal_code(code))));
  TRY_WRAP(mailer_.send_code(call.ctx, request.email, code), "sending a sign-in code");
  return boost::json::object{{"status", "sent"}};
}

// The token is made first because its digest is stored in the transaction that spends the code.
// The store receives only the digest; the token itself goes out in this answer.
Result<boost::json::object> AccountApi::verify_code(const Call& call) {
  const auto request = TRY(decode_verify_request(call.request.body));
  const auto token = TRY(new_device_token());
  const auto user_id = TRY(store_.redeem_code(request.email, request.code, request.device, token_digest(token)));
  return boost::json::object{{"device_token", token}, {"user_id", user_id}};
}

Result<boost::json::object> AccountApi::me(const Call& call) {
  const auto user = TRY(store_.user(call.device->user_id));
  return boost::json::object{{"user", {{"id", user.id}, {"email", user.email}}}};
}

Result<boost::json::object> AccountApi::sign_out(const Call& call) {
  TRY(store_.sign_out(*call.device));
  return boost::json::object{{"status", "signed_out"}};
}

Result<boost::json::object> AccountApi::post_log(const Call& call) {
  const auto entry = TRY(decode_activity_entry(call.request.body));
  TRY(store_.add_entry(*call.device, entry));
  return boost::json::object{{"status", "ok"}};
}

Result<boost::json::object> AccountApi::read_logs(const Call& call) {
  const auto page = TRY(decode_log_page(call.query));
  const auto stored = TRY(store_.entries(call.device->user_id, page));
  boost::json::array entries;
  entries.reserve(stored.size());
  // One entry that cannot be turned into JSON fails the whole page.
  for (const auto& [id, entry] : stored) entries.push_back(TRY(entry_json(id, entry)));
  return boost::json::object{{"entries", std::move(entries)}};
}

}  // namespace ovrin::account_service
