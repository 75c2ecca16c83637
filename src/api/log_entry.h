#pragma once

#include <cstddef>
#include <string_view>

#include "api/records.h"
#include "base/error.h"
#include "tabwright/logger/logger.h"

namespace ovrin::api {

// The longest reason sent with an entry, in bytes.
inline constexpr std::size_t kMaxReasonBytes = 500;

// The audit entry as the activity log takes it, read from the entry's own
// JSON form (so its error is the object agents see), stamped with the
// program's version; the reason is cut to kMaxReasonBytes on a character
// boundary.
Result<LogEntryInput> toAPIEntry(const logger::Entry& entry, std::string_view version);

}  // namespace ovrin::api
