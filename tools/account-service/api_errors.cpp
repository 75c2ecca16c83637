/*
 * Builds the JSON answers, for success and for failure, through json_response, so they share the
 * same headers and the same fallback. An Error is mapped by its kind to a status and code.
 */
#include "account-service/api_errors.h"

#include "base/json_writer.h"
#include "base/log.h"

namespace ovrin::account_service {
namespace {

net::HttpResponse json_response(int status, const boost::json::object& body) {
  auto text = write_json(body, JsonStyle::compact);
  if (!text) {
    // Only a stored number JSON cannot hold gets here.
    logf("account service: writing an answer: {}", text.error().message());
    // Replaces the status along with the body, so an answer meant as 200 does not go out as a
    // success with an error inside.
    status = 500;
    text = R"({"error":"internal_error","message":"internal error"})";
  }
  auto response = net::HttpResponse::json(status, std::move(*text));
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

}  // namespace

Error invalid_request(std::string message) { return Error::of<InvalidRequest>(std::move(message)); }

net::HttpResponse json_answer(const boost::json::object& body) { return json_response(200, body); }

net::HttpResponse error_answer(int status, std::string_view code, std::string_view message) {
  auto response = json_response(status, {{"error", code}, {"message", message}});
  // HTTP requires a 401 to name the authentication scheme expected.
  if (status == 401) response.headers.emplace_back("WWW-Authenticate", "Bearer");
  return response;
}

net::HttpResponse error_answer(const Error& err) {
  if (is<InvalidCode>(err)) return error_answer(400, "invalid_code", err.message());
  if (is<InvalidRequest>(err)) return error_answer(400, "invalid_request", err.message());
  if (is<Unauthorized>(err)) return error_answer(401, "unauthorized", err.message());
  if (is<TooManyRequests>(err)) return error_answer(429, "too_many_requests", err.message());
  // The message of any other kind may describe internals, so it goes to the log and the caller
  // gets fixed text.
  logf("account service: {}", err.message());
  return error_answer(500, "internal_error", "internal error");
}

}  // namespace ovrin::account_service
