#include "app/activity_entry.h"

#include "base/text.h"
#include "tabwright/logger/error_json.h"

namespace ovrin::app {

namespace {

// The spool stores entries as JSON text and reads them back, so each string
// must be valid UTF-8 there as anywhere.
void makeValid(boost::json::value& value) {
  if (auto* text = value.if_string()) {
    *text = valid_utf8(std::string(*text));
  } else if (auto* object = value.if_object()) {
    for (auto& member : *object) makeValid(member.value());
  } else if (auto* array = value.if_array()) {
    for (auto& element : *array) makeValid(element);
  }
}

}  // namespace

Result<api::LogEntryInput> toActivityEntry(const logger::Entry& entry, std::string_view version) {
  if (!entry.Time) return fail("the entry has no time");
  api::LogEntryInput input;
  input.ts = *entry.Time;
  input.version = version;
  input.action_name = valid_utf8(entry.Action);
  input.target = valid_utf8(entry.Target);
  input.url = valid_utf8(entry.URL);
  input.data = valid_utf8(entry.Data);
  input.reason = valid_utf8(entry.Reason);
  input.reason.resize(truncate_utf8(input.reason, kMaxReasonBytes).size());
  if (entry.Error) {
    boost::json::value error = logger::ErrorJSON(*entry.Error);
    makeValid(error);
    input.error = std::move(error.as_object());
  }
  return input;
}

}  // namespace ovrin::app
