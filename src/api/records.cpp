/*
 * Turns log entries into JSON and back. The input versions build on the plain ones and add only
 * the reason. A member written here but not read back is lost to a caller that stores the JSON and
 * parses it later, so both directions must change together.
 */
#include "api/records.h"

#include "api/json_members.h"
#include "base/rfc3339.h"

namespace ovrin::api {

namespace json = boost::json;

json::object logEntryToJSON(const LogEntry& entry) {
  json::object out;
  out["ts"] = formatRFC3339Nano(entry.ts);
  putUnlessEmpty(out, "version", entry.version);
  out["action_name"] = entry.actionName;
  putUnlessEmpty(out, "target", entry.target);
  putUnlessEmpty(out, "url", entry.url);
  putUnlessEmpty(out, "data", entry.data);
  if (!entry.error.empty()) out["error"] = entry.error;
  return out;
}

json::object logEntryInputToJSON(const LogEntryInput& input) {
  auto out = logEntryToJSON(input);
  putUnlessEmpty(out, "reason", input.reason);
  return out;
}

Result<LogEntry> logEntryFromJSON(const json::value& value) {
  if (!value.is_object()) return fail("log entry: not a JSON object");
  const auto& object = value.get_object();
  LogEntry entry;
  std::string ts;
  TRY(readMember(object, "ts", ts));
  // Without a ts the time stays at the clock's epoch; a ts that does not parse fails the whole
  // entry.
  if (!ts.empty()) entry.ts = TRY_WRAP(parseRFC3339(ts), "member ts");
  TRY(readMember(object, "version", entry.version));
  TRY(readMember(object, "action_name", entry.actionName));
  TRY(readMember(object, "target", entry.target));
  TRY(readMember(object, "url", entry.url));
  TRY(readMember(object, "data", entry.data));
  TRY(readMember(object, "error", entry.error));
  return entry;
}

Result<LogEntryInput> logEntryInputFromJSON(const json::value& value) {
  // Fills only the LogEntry base; reason starts empty and is read next.
  LogEntryInput input{TRY(logEntryFromJSON(value))};
  // get_object does not check the type; logEntryFromJSON has already refused a value that is not
  // an object.
  TRY(readMember(value.get_object(), "reason", input.reason));
  return input;
}

}  // namespace ovrin::api
