/*
 * Words the error messages for calls with a wrong argument count or type.
 */
#include "shell/method_binding.h"

#include <fmt/format.h>

namespace ovrin::shell::detail {

std::string arityError(std::string_view method, std::size_t wanted, std::size_t got) {
  return fmt::format("{} takes {} argument{}, got {}", method, wanted, wanted == 1 ? "" : "s", got);
}

std::string argumentError(std::string_view method, std::size_t index, std::string_view expected) {
  // Positions are counted from 0 in code and from 1 in messages, so index 0 reads as "argument 1".
  return fmt::format("argument {} of {}: expected {}", index + 1, method, expected);
}

}  // namespace ovrin::shell::detail
