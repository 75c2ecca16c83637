/*
 * Decodes request bodies and query strings into typed requests, refusing bad input with a message
 * that names the part at fault. A body is parsed as a whole, then its members are read one by one
 * through two string readers, the required one built on the optional one. The first failure ends
 * the decoding, so one mistake is reported at a time. Members that no decoder asks for are
 * ignored.
 */
#include "account-service/requests.h"

#include <charconv>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "account-service/api_errors.h"
#include "account-service/email_address.h"

namespace ovrin::account_service {
namespace {

constexpr std::size_t kMaxPlatformBytes = 32;
// Like the other text limits, this counts bytes of the decoded string, not characters, so a name
// in a script of three-byte UTF-8 letters fits 66 of them.
constexpr std::size_t kMaxDeviceNameBytes = 200;
constexpr std::size_t kMaxFingerprintBytes = 128;
constexpr std::int64_t kMaxPageSize = 500;

Result<std::string> email_member(const boost::json::object& body) {
  // Anything longer is refused by the address rules' own limit.
  auto email = TRY(string_member(body, "email", kMaxBodyBytes));
  return normalize_email(email);
}

// A query parameter as a whole number within [min, max].
Result<std::optional<std::int64_t>> number_parameter(const boost::urls::params_view& query, std::string_view name,
                                                     std::int64_t min, std::int64_t max) {
  // When a parameter is repeated, the first one counts. An absent one gives none, but "limit="
  // with nothing after it is an error, since from_chars finds no digits.
  auto found = query.find(name);
  if (found == query.end()) return std::nullopt;
  // Dereferencing makes a temporary, so the decoded text is copied into a string that outlives the
  // parse below.
  const std::string text = (*found).value;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return fail(invalid_request(fmt::format("{}: not a whole number from {} to {}", name, min, max)));
  }
  return value;
}

}  // namespace

Result<boost::json::object> parse_body(std::string_view body) {
  // Checked before parsing, so that no work is spent on an oversized body.
  if (body.size() > kMaxBodyBytes) return fail(invalid_request("body: over 64 KiB"));
  boost::system::error_code ec;
  auto value = boost::json::parse(body, ec);
  if (ec) return fail(invalid_request("body: not JSON"));
  if (!value.is_object()) return fail(invalid_request("body: not a JSON object"));
  return std::move(value.as_object());
}

Result<std::string> string_member(const boost::json::object& body, std::string_view name, std::size_t max_bytes) {
  auto value = TRY(optional_string_member(body, name, max_bytes));
  if (!value) return fail(invalid_request(fmt::format("{}: missing", name)));
  return std::move(*value);
}

Result<std::optional<std::string>> optional_string_member(const boost::json::object& body, std::string_view name,
                                                          std::size_t max_bytes) {
  const auto* value = body.if_contains(name);
  if (value == nullptr) return std::nullopt;
  // A JSON null is a member that is present, so it fails here and does not pass as left out.
  if (!value->is_string()) return fail(invalid_request(fmt::format("{}: not a string", name)));
  const auto& text = value->get_string();
  if (text.size() > max_bytes) return fail(invalid_request(fmt::format("{}: over {} bytes", name, max_bytes)));
  return std::string(text);
}

Result<CodeRequest> decode_code_request(std::string_view body) {
  auto object = TRY(parse_body(body));
  return CodeRequest{.email = TRY(email_member(object))};
}

Result<VerifyRequest> decode_verify_request(std::string_view body) {
  auto object = TRY(parse_body(body));
  VerifyRequest request;
  request.email = TRY(email_member(object));
  // A code of any other shape is simply wrong, and counts as a try.
  request.code = TRY(string_member(object, "code", kMaxBodyBytes));
  request.device.platform = TRY(optional_string_member(object, "platform", kMaxPlatformBytes));
  request.device.device_name = TRY(optional_string_member(object, "device_name", kMaxDeviceNameBytes));
  request.device.fingerprint = TRY(optional_string_member(object, "fingerprint", kMaxFingerprintBytes));
  return request;
}

Result<LogPage> decode_log_page(const boost::urls::params_view& query) {
  LogPage page;
  // A missing limit keeps the default of 100. Values such as 0 and 501 are refused, not moved into
  // range.
  if (auto limit = TRY(number_parameter(query, "limit", 1, kMaxPageSize))) page.limit = *limit;
  page.before = TRY(number_parameter(query, "before", 1, INT64_MAX));
  return page;
}

}  // namespace ovrin::account_service
