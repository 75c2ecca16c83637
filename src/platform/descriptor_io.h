#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

#include "base/error.h"

namespace ovrin::platform {

// Whether fd has input to read (or has ended) within limit; a signal that
// interrupts the wait counts as nothing yet. Errors carry the system's words.
Result<bool> waitReadable(int fd, std::chrono::milliseconds limit);

// Reads what fd has, at most buffer's size; 0 at the end of the input.
Result<std::size_t> readSome(int fd, std::span<char> buffer);

// Writes all of data to fd, piece by piece.
Status writeAll(int fd, std::string_view data);

}  // namespace ovrin::platform
