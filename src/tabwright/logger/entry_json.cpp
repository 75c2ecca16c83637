/*
 * Turns audit entries and the errors they carry into the JSON of the activity log. EntryJSON lays
 * out the members in reading order, taking its timestamp from formatRFC3339Nano and an error's
 * kind from errorKind, and MarshalJSON writes the same object as compact text.
 */
#include "tabwright/logger/entry_json.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/context.h"
#include "base/json_writer.h"

namespace ovrin::logger {

namespace {

using namespace std::chrono;

boost::json::object error_json(const Error& err) {
  // An error that brings its own JSON form keeps it whole; kind and message are the fallback.
  if (auto own = err.json()) return std::move(*own);
  return {{"kind", errorKind(err)}, {"message", err.message()}};
}

}  // namespace

std::string formatRFC3339Nano(system_clock::time_point time) {
  // floor rounds down even before 1970, so nanos is never negative.
  auto seconds = floor<std::chrono::seconds>(time);
  auto nanos = duration_cast<nanoseconds>(time - seconds).count();
  std::string text = fmt::format("{:%Y-%m-%dT%H:%M:%S}", seconds);
  if (nanos != 0) {
    // Padding to nine digits keeps the place value: 5 ms is 005000000 and ends as .005, not .5.
    std::string fraction = fmt::format("{:09d}", nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text + "Z";
}

std::string errorKind(const Error& err) {
  if (is<DeadlineExceeded>(err)) return "timeout";
  if (is<Canceled>(err)) return "canceled";
  // A network error that timed out counts as a timeout.
  if (const auto* network = as<NetworkError>(err)) return network->timeout ? "timeout" : "network";
  return "other";
}

boost::json::object EntryJSON(const Entry& entry) {
  boost::json::object out;
  // Go's zero time when the logger did not stamp it.
  out["ts"] = entry.Time ? formatRFC3339Nano(*entry.Time) : "0001-01-01T00:00:00Z";
  out["action_name"] = entry.Action;
  if (!entry.Target.empty()) out["target"] = entry.Target;
  if (!entry.URL.empty()) out["url"] = entry.URL;
  if (!entry.Data.empty()) out["data"] = entry.Data;
  if (!entry.Reason.empty()) out["reason"] = entry.Reason;
  if (entry.Error) out["error"] = error_json(*entry.Error);
  return out;
}

Result<std::string> MarshalJSON(const Entry& entry) { return write_json(EntryJSON(entry), JsonStyle::compact); }

}  // namespace ovrin::logger
