/*
 * Splits this process's own command line back into arguments and swaps the process image through
 * execv.
 */
#include "platform/process_image.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/files.h"

namespace ovrin::platform {

Result<std::vector<std::string>> currentArguments() {
  auto cmdline = TRY(readFile("/proc/self/cmdline"));
  std::vector<std::string> args;
  for (std::string_view rest = cmdline; !rest.empty();) {
    // Each argument ends in a NUL, so "a\0\0b\0" gives "a", "" and "b": empty arguments are kept,
    // and the final NUL adds none.
    auto end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return args;
}

std::filesystem::path runningImage() { return "/proc/self/exe"; }

Status execProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // execv wants writable char pointers, so argv points into this copy, which must not change once
  // they are taken.
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Marked rather than closed: after a failed exec the program still needs them.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(program.c_str(), argv.data());
  return fail(fmt::format("exec {}: {}", program.string(), std::strerror(errno)));
}

}  // namespace ovrin::platform
