#pragma once

#include <filesystem>
#include <string>

#include "base/context.h"
#include "tabwright/logger/logger.h"

namespace ovrin::browser {
class Browser;
class Tab;
}  // namespace ovrin::browser

namespace ovrin::mcp {

// What running an action may use besides its tab: the browser, for the
// actions on the browser itself, and the audit log.
struct ActionServices {
  browser::Browser& browser;
  logger::Logger* audit = nullptr;  // none: nothing is recorded
  std::filesystem::path dataDir = {};  // no screenshot is written in it

  // Records the audit entry of one executed action; the URL comes from the
  // tab when the entry has none.
  void LogRun(const Context& step, browser::Tab* tab, const std::string& reason, logger::Entry entry) const;
};

}  // namespace ovrin::mcp
