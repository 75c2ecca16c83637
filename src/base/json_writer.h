#pragma once

#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "base/error.h"

namespace ovrin {

// compact: no whitespace. indented: two spaces a level, as Go's
// json.MarshalIndent(v, "", "  ").
enum class JSONStyle { Compact, Indented };

// Appends v as JSON written as Go's encoding/json writes it: object keys in
// their own order, Go's string escapes (including <, >, & and U+2028/9, and
// \ufffd for each invalid UTF-8 byte) and Go's number forms. NaN and the
// infinities cannot be JSON: they fail, leaving out as it was.
Status appendJSON(std::string& out, const boost::json::value& v, JSONStyle style);

// The same, into a new string.
Result<std::string> writeJSON(const boost::json::value& v, JSONStyle style);

// Appends s as a JSON string literal with the same escapes.
void appendJSONString(std::string& out, std::string_view s);

}  // namespace ovrin
