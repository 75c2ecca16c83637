// Any config.yml gives settings or an error, never a crash, and settings
// written back read back the same.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tabwright/config/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovrin::config;
  Config defaults;
  defaults.ChromeDataDir = "/home/user/.config/chromium";
  defaults.Timeout = kDefaultTimeout;
  defaults.MaxWorkers = kDefaultMaxWorkers;
  auto config = ParseConfig(std::string_view(reinterpret_cast<const char*>(data), size), defaults, "config.yml");
  if (!config) return 0;
  (void)config->Validate();
  auto again = ParseConfig(FormatConfig(*config), defaults, "config.yml");
  if (!again || *again != *config) std::abort();
  return 0;
}
