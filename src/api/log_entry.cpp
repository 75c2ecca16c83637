/*
 * Turns an audit entry into an upload record by writing it as JSON and reading that back, then
 * sets version and shortens reason.
 */
#include "api/log_entry.h"

#include <boost/json/parse.hpp>

#include "base/text.h"
#include "tabwright/logger/entry_json.h"

namespace ovrin::api {

Result<LogEntryInput> toAPIEntry(const logger::Entry& entry, std::string_view version) {
  auto text = TRY(logger::MarshalJSON(entry));
  boost::system::error_code ec;
  auto value = boost::json::parse(text, ec);
  if (ec) return fail(Error("decoding the entry's JSON form: " + ec.message()));
  auto input = TRY(logEntryInputFromJSON(value));
  input.version = version;
  // Only the cut's length is used, so the string is shortened in place.
  input.reason.resize(truncate_utf8(input.reason, kMaxReasonBytes).size());
  return input;
}

}  // namespace ovrin::api
