// Any config.yml gives settings or an error, never a crash, and settings
// from a UTF-8 file (YAML is text) written back read back the same.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "tabwright/config/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovrin::config;
  Config defaults;
  defaults.chromeDataDir = "/home/user/.config/chromium";
  defaults.timeout = kDefaultTimeout;
  defaults.maxWorkers = kDefaultMaxWorkers;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto config = parseConfig(text, defaults, "config.yml");
  if (!config) return 0;
  (void)config->Validate();
  if (ovrin::validUTF8(std::string(text)) != text) return 0;
  auto again = parseConfig(formatConfig(*config), defaults, "config.yml");
  if (!again || *again != *config) std::abort();
  return 0;
}
