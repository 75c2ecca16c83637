#pragma once

#include <string>
#include <variant>
#include <vector>

namespace ovrin::app {

struct Options {
  bool mcp = false;       // run as the stdio bridge
  bool headless = false;  // no window, even with a display
  bool version = false;   // print the version and exit
};

// Asks for the usage text: exit status 0 for -h, 2 for a mistake.
struct UsageRequest {
  std::string message;  // printed before the usage; empty for -h
  int exitStatus = 2;
};

// Reads options as Go's flag package does: -name or --name, booleans also as
// -name=true|false; reading stops at the first argument that is not an
// option, or after "--".
std::variant<Options, UsageRequest> parseCommandLine(const std::vector<std::string>& args);

std::string usageText(const std::string& program);

}  // namespace ovrin::app
