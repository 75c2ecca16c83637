#include "platform/machine.h"

#include <unistd.h>

#include <array>

#include "base/text.h"
#include "platform/files.h"

namespace ovrin::platform {

std::optional<std::string> hostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return std::nullopt;
  return std::string(name.data());
}

std::optional<std::string> machineID() {
  auto content = readFile("/etc/machine-id");
  if (!content) return std::nullopt;
  auto id = trim(*content);
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

}  // namespace ovrin::platform
