#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace ovrin::app {

inline constexpr std::uint16_t kDefaultToolPort = 16767;

// Where the tool server listens on this machine and the bridge forwards to:
// 127.0.0.1 on port 16767, or on the port OVRIN_TOOL_PORT names, so a second
// copy (a test's, a developer's) can run beside the user's.
struct ToolEndpoint {
  std::uint16_t port = kDefaultToolPort;

  std::string Address() const;  // "127.0.0.1:16767"
  std::string URL() const;      // "http://127.0.0.1:16767/mcp"
};

// The endpoint the environment asks for; a value that is no port is an error
// rather than a silent fall back to the default.
Result<ToolEndpoint> toolEndpoint();

}  // namespace ovrin::app
