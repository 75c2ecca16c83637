#include "app/activity_entry.h"

#include "base/text.h"
#include "tabwright/logger/error_json.h"

namespace ovrin::app {

namespace {

// The spool stores entries as JSON text and reads them back, so each string
// must be valid UTF-8 there as anywhere.
void makeValid(boost::json::value& value) {
  if (auto* text = value.if_string()) {
    *text = validUTF8(std::string(*text));
  } else if (auto* object = value.if_object()) {
    for (auto& member : *object) makeValid(member.value());
  } else if (auto* array = value.if_array()) {
    for (auto& element : *array) makeValid(element);
  }
}

}  // namespace

Result<api::LogEntryInput> toActivityEntry(const logger::Entry& entry, std::string_view version) {
  if (!entry.time) return fail("the entry has no time");
  api::LogEntryInput input;
  input.ts = *entry.time;
  input.version = version;
  input.actionName = validUTF8(entry.action);
  input.target = validUTF8(entry.target);
  input.url = validUTF8(entry.url);
  input.data = validUTF8(entry.data);
  input.reason = validUTF8(entry.reason);
  input.reason.resize(truncateUTF8(input.reason, kMaxReasonBytes).size());
  if (entry.error) {
    boost::json::value error = logger::errorJSON(*entry.error);
    makeValid(error);
    input.error = std::move(error.as_object());
  }
  return input;
}

}  // namespace ovrin::app
