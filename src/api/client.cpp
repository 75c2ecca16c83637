/*
 * Turns each account operation into one HTTP request, and its answer into a record or a fixed
 * error. The public calls supply a path and perhaps a JSON body; doRequest adds the token and the
 * time limit, sends, and passes any status outside 200 to 299 to mapError. Calls that return a
 * record hand the body to decoded. The token is the only state that changes after construction,
 * and it is swapped atomically.
 */
#include "api/client.h"

#include <boost/json/parse.hpp>

#include "api/errors.h"
#include "api/json_members.h"
#include "base/json_writer.h"
#include "base/text.h"
#include "net/http_client.h"

namespace ovrin::api {

namespace json = boost::json;

namespace {

// The most of the service's own explanation shown after an error's text.
constexpr std::size_t kMaxServerMessageBytes = 500;

// A failure answer: {"error": CODE, "message": TEXT}. Whatever does not
// decode stays empty; the status alone still says what failed.
struct FailureAnswer {
  std::string error;
  std::string message;
};

// A value that is not an object, a missing key and a member of another type all give an empty
// string.
std::string stringMember(const json::value& value, std::string_view key) {
  const auto* member = value.is_object() ? value.get_object().if_contains(key) : nullptr;
  return member != nullptr && member->is_string() ? std::string(member->get_string()) : std::string();
}

FailureAnswer failureAnswer(std::string_view body) {
  boost::system::error_code ec;
  auto value = json::parse(body, ec);
  if (ec) return {};
  auto message = stringMember(value, "message");
  // The limit is in bytes, and cutting through truncateUTF8 avoids splitting a character in the
  // middle.
  message.resize(truncateUTF8(message, kMaxServerMessageBytes).size());
  return {stringMember(value, "error"), std::move(message)};
}

Error explained(Error fixed, const std::string& message) {
  return message.empty() ? fixed : wrapErr(std::move(fixed), message);
}

Error mapError(int status, std::string_view body) {
  auto answer = failureAnswer(body);
  switch (status) {
    // A 400 means a wrong code only when the body says invalid_code; with any other or unreadable
    // body it is an invalid request.
    case 400: return explained(answer.error == "invalid_code" ? ErrInvalidCode() : ErrInvalidRequest(), answer.message);
    case 401: return explained(ErrSessionExpired(), answer.message);
    case 429: return explained(ErrTooManyRequests(), answer.message);
    default: return ErrServer();  // never extended: the service's own trouble is not the user's to read
  }
}

// A 2xx answer read as its record; an answer that does not read is the
// service's fault.
template <class T>
Result<T> decoded(const std::string& body, Result<T> (*fromJSON)(const json::value&)) {
  // Broken JSON and a record that fromJSON rejects end in the same ErrServer, and the detail is
  // dropped.
  boost::system::error_code ec;
  auto value = json::parse(body, ec);
  if (ec) return fail(ErrServer());
  auto record = fromJSON(value);
  if (!record) return fail(ErrServer());
  return record;
}

}  // namespace

// token_ starts as a pointer to an empty string, not null, so Token can dereference it without a
// check.
Client::Client(std::string baseURL, Clock::duration timeLimit)
    : baseURL_(std::move(baseURL)), timeLimit_(timeLimit), token_(std::make_shared<const std::string>()) {}

// load returns a shared owner, which keeps the string alive while it is copied even if SetToken
// replaces it meanwhile.
std::string Client::Token() const { return *token_.load(); }

// Publishes a new string and never edits the old one; a request that has already read its token
// goes out with that one.
void Client::SetToken(std::string token) { token_.store(std::make_shared<const std::string>(std::move(token))); }

Result<std::string> Client::doRequest(const Context& ctx, std::string_view method, std::string_view path,
                                      const std::optional<json::object>& body) const {
  net::ClientRequest request{
      .method = std::string(method), .url = baseURL_ + std::string(path), .maxBody = kMaxAnswerBytes};
  if (body) {
    auto encoded = writeJSON(*body, JSONStyle::Compact);
    if (!encoded) return fail(wrapErr(ErrInvalidRequest(), encoded.error().Message()));  // a number JSON cannot hold
    request.body = std::move(*encoded);
    request.headers.emplace_back("Content-Type", "application/json");
  }
  // The token is read once, so the emptiness check and the header see the same value even if
  // another thread changes it.
  if (auto token = Token(); !token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);

  // Derived from ctx, so whichever ends first stops the request. With the default 15 seconds, a
  // caller's 5-second deadline comes back as the caller's own error, while running out the 15
  // seconds gives ErrConnection.
  auto limited = withTimeout(ctx, timeLimit_);
  auto answer = net::send(limited.ctx, request);
  if (!answer) {
    // The caller's own cancellation or deadline stays recognisable; every
    // other failure on the way, our time limit included, is the connection.
    if (auto ended = ctx.Err()) return fail(*ended);
    return fail(ErrConnection());
  }
  // Redirects land here too: a 304 matches no case in mapError and becomes ErrServer.
  if (answer->status < 200 || answer->status > 299) return fail(mapError(answer->status, answer->body));
  return std::move(answer->body);
}

Status Client::RequestDeviceCode(const Context& ctx, std::string_view email) {
  // The body is dropped unread, so any 2xx answer is a success.
  TRY(doRequest(ctx, "POST", "/device/code", json::object{{"email", email}}));
  return {};
}

Result<VerifyResponse> Client::VerifyDeviceCode(const Context& ctx, std::string_view email, std::string_view code,
                                                std::string_view platform, std::string_view deviceName,
                                                std::string_view fingerprint) {
  json::object body{{"email", email}, {"code", code}};
  putUnlessEmpty(body, "platform", platform);
  putUnlessEmpty(body, "device_name", deviceName);
  putUnlessEmpty(body, "fingerprint", fingerprint);
  // TRY returns a request error as it is; decoded sees only the body of a 2xx answer.
  return decoded(TRY(doRequest(ctx, "POST", "/device/verify", body)), verifyResponseFromJSON);
}

Result<UserResponse> Client::GetUser(const Context& ctx) {
  return decoded(TRY(doRequest(ctx, "GET", "/me")), userResponseFromJSON);
}

Status Client::Logout(const Context& ctx) {
  // Tells the service only; token_ keeps its value, and later requests present it until SetToken
  // replaces it.
  TRY(doRequest(ctx, "DELETE", "/device"));
  return {};
}

Result<PostLogResponse> Client::PostLog(const Context& ctx, const LogEntryInput& entry) {
  // The entry is encoded inside doRequest, so one that JSON cannot hold fails as an invalid
  // request before anything is sent.
  return decoded(TRY(doRequest(ctx, "POST", "/logs", logEntryInputToJSON(entry))), postLogResponseFromJSON);
}

Result<LogsResponse> Client::GetLogs(const Context& ctx) {
  return decoded(TRY(doRequest(ctx, "GET", "/logs")), logsResponseFromJSON);
}

}  // namespace ovrin::api
