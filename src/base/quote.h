#pragma once

#include <string>
#include <string_view>

namespace ovrin {

// text as a double-quoted literal exactly as Go's strconv.Quote (%q) writes
// it: printable characters stay, the rest become \a..\r, \xHH, \uHHHH or
// \UHHHHHHHH, and each invalid UTF-8 byte becomes its own \xHH.
std::string quote(std::string_view text);

}  // namespace ovrin
