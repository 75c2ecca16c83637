/*
 * Reads the command line and runs one mode: version, then the stdio bridge, then the desktop
 * application, so -version wins over -mcp. The exit status is 0 on success, 1 when a mode fails,
 * and the usage request's own otherwise.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/bridge_mode.h"
#include "app/command_line.h"
#include "app/desktop.h"
#include "app/version.h"
#include "base/context.h"
#include "base/log.h"

using namespace ovrin;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = app::parseCommandLine(args);
  if (auto* usage = std::get_if<app::UsageRequest>(&parsed)) {
    if (!usage->message.empty()) std::fputs((usage->message + "\n").c_str(), stderr);
    std::fputs(app::usageText(argv[0]).c_str(), stderr);
    return usage->exitStatus;
  }
  const auto& options = std::get<app::Options>(parsed);
  if (options.version) {
    fmt::print("ovrin {}\n", app::kVersion);
    return 0;
  }
  if (options.mcp) {
    // A canceled bridge is an ordinary end, not a failure.
    if (auto bridged = app::runBridge(); !bridged && !is<Canceled>(bridged.error())) {
      logLine(bridged.error().Message());
      return 1;
    }
    return 0;
  }
  if (auto ran = app::runDesktop(options); !ran) {
    logLine(ran.error().Message());
    return 1;
  }
  return 0;
}
