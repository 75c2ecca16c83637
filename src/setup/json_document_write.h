#pragma once

#include <string>

#include "setup/json_value.h"

namespace ovrin::setup {

// Two spaces of indentation a level, members sorted by name, <, > and &
// escaped as \u003c, \u003e and \u0026, numbers as they were read, no newline
// at the end.
std::string writeJSONDocument(const JsonValue& value);

}  // namespace ovrin::setup
