#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "account-service/rfc3339.h"
#include "base/error.h"

namespace ovrin::account_service {

// One entry of a user's activity log.
struct ActivityEntry {
  std::string ts;  // RFC 3339, as sent
  Timestamp time;  // ts read, for ordering
  std::string actionName;
  std::optional<std::string> version = {};
  std::optional<std::string> target = {};
  std::optional<std::string> url = {};
  std::optional<std::string> data = {};
  std::optional<std::string> reason = {};
  std::optional<std::string> error = {};  // a JSON object, compact
};

// A posted entry within the interface's size limits; anything else is
// InvalidRequest. Members of other names are ignored.
Result<ActivityEntry> decodeActivityEntry(std::string_view body);

// The entry as it is read back: its id, then its members; those it was
// posted without are left out.
Result<boost::json::object> entryJSON(std::int64_t id, const ActivityEntry& entry);

}  // namespace ovrin::account_service
