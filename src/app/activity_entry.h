#pragma once

#include <cstddef>
#include <string_view>

#include "api/records.h"
#include "base/error.h"
#include "tabwright/logger/logger.h"

namespace ovrin::app {

// The longest reason sent with an entry, in bytes.
inline constexpr std::size_t kMaxReasonBytes = 500;

// The audit entry as the activity log takes it, its error the object agents
// see, stamped with the program's version. Text is made valid UTF-8 (each
// invalid byte becomes U+FFFD) and the reason is cut to kMaxReasonBytes on a
// character boundary. An entry the logger did not stamp with a time is refused.
Result<api::LogEntryInput> toActivityEntry(const logger::Entry& entry, std::string_view version);

}  // namespace ovrin::app
