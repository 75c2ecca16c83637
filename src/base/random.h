#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/error.h"

namespace ovrin {

// bytes from the operating system's secure generator, as lowercase hex
// (two characters a byte).
Result<std::string> randomHex(std::size_t bytes);

// Lowercase hex, two characters a byte.
std::string toHex(std::span<const unsigned char> bytes);

}  // namespace ovrin
