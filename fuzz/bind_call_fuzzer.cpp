// Any input gives a bound call or an invalid-call answer, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabwright/mcp/bind.h"
#include "tabwright/mcp/render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bound = ovrin::mcp::bindCall(std::string_view(reinterpret_cast<const char*>(data), size));
  if (auto* answer = std::get_if<ovrin::mcp::ToolResponse>(&bound)) (void)ovrin::mcp::render(*answer, 64);
  return 0;
}
