#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "setup/json_value.h"

namespace ovrin::setup {

// Nesting deeper than this is refused rather than read.
inline constexpr std::size_t kMaxJSONDepth = 512;

// Strict JSON: no comments, no trailing commas, valid UTF-8. Of members with
// the same name the last one counts.
Result<JsonValue> parseJSONDocument(std::string_view text);

}  // namespace ovrin::setup
