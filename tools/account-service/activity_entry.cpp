/*
 * Decodes a posted JSON body into an ActivityEntry and writes a stored entry back out as JSON.
 * Decoding reads one member after another and stops at the first that breaks a rule, so the caller
 * hears of one mistake at a time. The error member is an object outside but compact text inside
 * the entry: it is serialized on the way in and parsed again on the way out.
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

Result<Timestamp> timestampMember(const boost::json::object& body) {
  // No RFC 3339 text is longer than this.
  constexpr std::size_t kMaxTimestampBytes = 35;
  auto ts = TRY(stringMember(body, "ts", kMaxTimestampBytes));
  auto time = parseRFC3339(ts);
  if (!time) return fail(invalidRequest("ts: not an RFC 3339 date-time"));
  return *time;
}

// The limit applies to the re-serialized text, so whitespace in the posted object does not count
// towards it. A null is refused like any other non-object; only a missing member reads as none.
Result<std::optional<std::string>> errorMember(const boost::json::object& body) {
  const auto* value = body.if_contains("error");
  if (value == nullptr) return std::nullopt;
  if (!value->is_object()) return fail(invalidRequest("error: not a JSON object"));
  auto text = boost::json::serialize(*value);
  if (text.size() > kMaxErrorBytes) return fail(invalidRequest("error: over 16384 bytes as JSON"));
  return text;
}

void addOptional(boost::json::object& out, std::string_view name, const std::optional<std::string>& value) {
  // The test comes first because out[name] alone would create a null member. An empty string is
  // still written.
  if (value) out[name] = *value;
}

}  // namespace

Result<ActivityEntry> decodeActivityEntry(std::string_view body) {
  auto object = TRY(parseBody(body));
  ActivityEntry entry;
  entry.time = TRY(timestampMember(object));
  // Keeps the sender's own spelling, offset included. The member is known to be a string only
  // because timestampMember has just read it, so this must stay after that call.
  entry.ts = object.at("ts").get_string();
  entry.actionName = TRY(stringMember(object, "action_name", kMaxActionNameBytes));
  if (entry.actionName.empty()) return fail(invalidRequest("action_name: empty"));
  entry.version = TRY(optionalStringMember(object, "version", kUnbounded));
  entry.target = TRY(optionalStringMember(object, "target", kMaxFieldBytes));
  entry.url = TRY(optionalStringMember(object, "url", kMaxFieldBytes));
  entry.data = TRY(optionalStringMember(object, "data", kMaxFieldBytes));
  entry.reason = TRY(optionalStringMember(object, "reason", kMaxReasonBytes));
  entry.error = TRY(errorMember(object));
  return entry;
}

Result<boost::json::object> entryJSON(std::int64_t id, const ActivityEntry& entry) {
  boost::json::object out{{"id", id}, {"ts", entry.ts}};
  addOptional(out, "version", entry.version);
  out["action_name"] = entry.actionName;
  addOptional(out, "target", entry.target);
  addOptional(out, "url", entry.url);
  addOptional(out, "data", entry.data);
  if (entry.error) {
    boost::system::error_code ec;
    // Parsed so that it nests as an object instead of appearing as a quoted string; text that does
    // not parse fails the whole entry.
    auto error = boost::json::parse(*entry.error, ec);
    if (ec || !error.is_object()) return fail("a stored entry's error is not a JSON object");
    out["error"] = std::move(error);
  }
  addOptional(out, "reason", entry.reason);
  return out;
}

}  // namespace ovrin::account_service
