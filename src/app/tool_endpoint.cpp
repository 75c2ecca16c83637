/*
 * Builds the tool server's loopback address and URL from one port, which an environment variable
 * can override.
 */
#include "app/tool_endpoint.h"

#include <charconv>

#include <fmt/format.h>

#include "base/quote.h"
#include "platform/environment.h"

namespace ovrin::app {

namespace {

constexpr std::string_view kPortVariable = "OVRIN_TOOL_PORT";

}  // namespace

std::string ToolEndpoint::Address() const { return fmt::format("127.0.0.1:{}", port); }

std::string ToolEndpoint::URL() const { return fmt::format("http://{}/mcp", Address()); }

Result<ToolEndpoint> toolEndpoint() {
  auto given = platform::env(kPortVariable);
  if (!given) return ToolEndpoint{};
  unsigned value = 0;
  const auto* end = given->data() + given->size();
  auto [stop, ec] = std::from_chars(given->data(), end, value);
  // from_chars stops at the first character that is no digit, so "80x" yields 80 but leaves stop
  // short of end. 0 and 65536 parse and are refused here, which keeps the cast below lossless.
  if (ec != std::errc() || stop != end || value == 0 || value > 65535) {
    return fail(fmt::format("{} must be a port number from 1 to 65535, got {}", kPortVariable, quote(*given)));
  }
  return ToolEndpoint{.port = static_cast<std::uint16_t>(value)};
}

}  // namespace ovrin::app
