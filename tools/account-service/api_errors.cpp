/*
 * Builds the JSON answers of the interface, successes and failures alike. They all go through
 * jsonResponse, which writes the object as text and marks it not to be cached. An Error is turned
 * into a status and code by its kind, and one of no listed kind is logged.
 */
#include "account-service/api_errors.h"

#include "base/json_writer.h"
#include "base/log.h"

namespace ovrin::account_service {
namespace {

net::HTTPResponse jsonResponse(int status, const boost::json::object& body) {
  auto text = writeJSON(body, JSONStyle::Compact);
  if (!text) {
    // Only a stored number JSON cannot hold gets here.
    logf("account service: writing an answer: {}", text.error().Message());
    // The status given is replaced too, so an intended 200 becomes a 500. The body is a fixed
    // literal because writing another object could fail in turn.
    status = 500;
    text = R"({"error":"internal_error","message":"internal error"})";
  }
  auto response = net::HTTPResponse::JSON(status, std::move(*text));
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

}  // namespace

Error invalidRequest(std::string message) { return Error::Of<InvalidRequest>(std::move(message)); }

net::HTTPResponse jsonAnswer(const boost::json::object& body) { return jsonResponse(200, body); }

net::HTTPResponse errorAnswer(int status, std::string_view code, std::string_view message) {
  auto response = jsonResponse(status, {{"error", code}, {"message", message}});
  // HTTP requires a 401 to name the scheme to authenticate with.
  if (status == 401) response.headers.emplace_back("WWW-Authenticate", "Bearer");
  return response;
}

net::HTTPResponse errorAnswer(const Error& err) {
  if (is<InvalidCode>(err)) return errorAnswer(400, "invalid_code", err.Message());
  if (is<InvalidRequest>(err)) return errorAnswer(400, "invalid_request", err.Message());
  if (is<Unauthorized>(err)) return errorAnswer(401, "unauthorized", err.Message());
  if (is<TooManyRequests>(err)) return errorAnswer(429, "too_many_requests", err.Message());
  // The real message goes to the log alone; the caller gets a fixed text.
  logf("account service: {}", err.Message());
  return errorAnswer(500, "internal_error", "internal error");
}

}  // namespace ovrin::account_service
