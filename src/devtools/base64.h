#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::devtools {

// Standard base64 with padding, as the protocol carries binary data.
std::string base64Encode(std::string_view bytes);
Result<std::string> base64Decode(std::string_view text);

}  // namespace ovrin::devtools
