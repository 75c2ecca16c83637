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

Result<std::string> emailMember(const boost::json::object& body) {
  // Anything longer is refused by the address rules' own limit.
  auto email = TRY(stringMember(body, "email", kMaxBodyBytes));
  return normalizeEmail(email);
}

// A query parameter as a whole number within [min, max].
Result<std::optional<std::int64_t>> numberParameter(const boost::urls::params_view& query, std::string_view name,
                                                     std::int64_t min, std::int64_t max) {
  auto found = query.find(name);
  if (found == query.end()) return std::nullopt;
  const std::string text = (*found).value;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return fail(invalidRequest(fmt::format("{}: not a whole number from {} to {}", name, min, max)));
  }
  return value;
}

}  // namespace

Result<boost::json::object> parseBody(std::string_view body) {
  if (body.size() > kMaxBodyBytes) return fail(invalidRequest("body: over 64 KiB"));
  boost::system::error_code ec;
  auto value = boost::json::parse(body, ec);
  if (ec) return fail(invalidRequest("body: not JSON"));
  if (!value.is_object()) return fail(invalidRequest("body: not a JSON object"));
  return std::move(value.as_object());
}

Result<std::string> stringMember(const boost::json::object& body, std::string_view name, std::size_t maxBytes) {
  auto value = TRY(optionalStringMember(body, name, maxBytes));
  if (!value) return fail(invalidRequest(fmt::format("{}: missing", name)));
  return std::move(*value);
}

Result<std::optional<std::string>> optionalStringMember(const boost::json::object& body, std::string_view name,
                                                          std::size_t maxBytes) {
  const auto* value = body.if_contains(name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) return fail(invalidRequest(fmt::format("{}: not a string", name)));
  const auto& text = value->get_string();
  if (text.size() > maxBytes) return fail(invalidRequest(fmt::format("{}: over {} bytes", name, maxBytes)));
  return std::string(text);
}

Result<CodeRequest> decodeCodeRequest(std::string_view body) {
  auto object = TRY(parseBody(body));
  return CodeRequest{.email = TRY(emailMember(object))};
}

Result<VerifyRequest> decodeVerifyRequest(std::string_view body) {
  auto object = TRY(parseBody(body));
  VerifyRequest request;
  request.email = TRY(emailMember(object));
  // A code of any other shape is simply wrong, and counts as a try.
  request.code = TRY(stringMember(object, "code", kMaxBodyBytes));
  request.device.platform = TRY(optionalStringMember(object, "platform", kMaxPlatformBytes));
  request.device.deviceName = TRY(optionalStringMember(object, "device_name", kMaxDeviceNameBytes));
  request.device.fingerprint = TRY(optionalStringMember(object, "fingerprint", kMaxFingerprintBytes));
  return request;
}

Result<LogPage> decodeLogPage(const boost::urls::params_view& query) {
  LogPage page;
  if (auto limit = TRY(numberParameter(query, "limit", 1, kMaxPageSize))) page.limit = *limit;
  page.before = TRY(numberParameter(query, "before", 1, INT64_MAX));
  return page;
}

}  // namespace ovrin::account_service
