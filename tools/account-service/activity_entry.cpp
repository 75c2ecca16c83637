/*
 * Turns a posted JSON body into an ActivityEntry and an entry back into JSON. Decoding stops at
 * the first member that breaks a rule, with an error naming it. The error member travels as an
 * object in both directions but is held as compact JSON text in between, so it is serialized on
 * the way in and parsed again on the way out.
 */
#include "account-service/activity_entry.h"

#include <cstddef>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "account-service/api_errors.h"
#include "account-service/requests.h"

namespace ovrin::account_service {
namespace {

constexpr std::size_t kMaxActionNameBytes = 100;
constexpr std::size_t kMaxFieldBytes = 8 * 1024;  // target, url, data
constexpr std::size_t kMaxReasonBytes = 1000;
constexpr std::size_t kMaxErrorBytes = 16 * 1024;
// Only the limits on the body bound them.
constexpr std::size_t kUnbounded = kMaxBodyBytes;

Result<Timestamp> timestamp_member(const boost::json::object& body) {
  // No RFC 3339 text is longer than this.
  constexpr std::size_t kMaxTimestampBytes = 35;
  auto ts = TRY(string_member(body, "ts", kMaxTimestampBytes));
  auto time = parse_rfc3339(ts);
  if (!time) return fail(invalid_request("ts: not an RFC 3339 date-time"));
  return *time;
}

// An absent error is fine, but an explicit null is refused because it is not an object. The limit
// applies to the compact text, so whitespace in the posted body does not count.
Result<std::optional<std::string>> error_member(const boost::json::object& body) {
  const auto* value = body.if_contains("error");
  if (value == nullptr) return std::nullopt;
  if (!value->is_object()) return fail(invalid_request("error: not a JSON object"));
  auto text = boost::json::serialize(*value);
  if (text.size() > kMaxErrorBytes) return fail(invalid_request("error: over 16384 bytes as JSON"));
  return text;
}

// Tests presence, not content: an empty string is still written.
void add_optional(boost::json::object& out, std::string_view name, const std::optional<std::string>& value) {
  if (value) out[name] = *value;
}

}  // namespace

Result<ActivityEntry> decode_activity_entry(std::string_view body) {
  auto object = TRY(parse_body(body));
  ActivityEntry entry;
  entry.time = TRY(timestamp_member(object));
  // timestamp_member has already required ts, so at() finds it here. The original text is kept
  // because the parsed time serves only for ordering.
  entry.ts = object.at("ts").get_string();
  entry.action_name = TRY(string_member(object, "action_name", kMaxActionNameBytes));
  // The length check sets only an upper bound, so an empty name needs its own test.
  if (entry.action_name.empty()) return fail(invalid_request("action_name: empty"));
  entry.version = TRY(optional_string_member(object, "version", kUnbounded));
  entry.target = TRY(optional_string_member(object, "target", kMaxFieldBytes));
  entry.url = TRY(optional_string_member(object, "url", kMaxFieldBytes));
  entry.data = TRY(optional_string_member(object, "data", kMaxFieldBytes));
  entry.reason = TRY(optional_string_member(object, "reason", kMaxReasonBytes));
  entry.error = TRY(error_member(object));
  return entry;
}

Result<boost::json::object> entry_json(std::int64_t id, const ActivityEntry& entry) {
  boost::json::object out{{"id", id}, {"ts", entry.ts}};
  add_optional(out, "version", entry.version);
  out["action_name"] = entry.action_name;
  add_optional(out, "target", entry.target);
  add_optional(out, "url", entry.url);
  add_optional(out, "data", entry.data);
  if (entry.error) {
    // With an error code, parse reports bad text instead of throwing. The text was an object when
    // posted, so a failure here is the service's own and not an InvalidRequest.
    boost::system::error_code ec;
    auto error = boost::json::parse(*entry.error, ec);
    if (ec || !error.is_object()) return fail("a stored entry's error is not a JSON object");
    out["error"] = std::move(error);
  }
  add_optional(out, "reason", entry.reason);
  return out;
}

}  // namespace ovrin::account_service
