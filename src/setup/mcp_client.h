#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::setup {

// The name of our server's entry in every client's configuration.
inline constexpr std::string_view kServerName = "ovrin";

// One agent client whose configuration can point at the tool server.
class MCPClient {
 public:
  virtual ~MCPClient() = default;

  // Adds the entry, or replaces the one there.
  virtual Status Install(std::string_view url, std::string_view token) = 0;
  // Whether the client is present on this computer.
  virtual Result<bool> IsAppInstalled() = 0;
  // Whether its configuration holds the entry.
  virtual Result<bool> IsMCPInstalled() = 0;
  // The display name.
  virtual std::string Name() const = 0;
  // Removes the entry, if there is one.
  virtual Status Uninstall() = 0;
};

}  // namespace ovrin::setup
