#pragma once

#include <string>

namespace ovrin::browser {

// What an agent action on a tab returns.
struct ActionResult {
  std::string action = {};
  std::string tabID = {};
  std::string desc = {};      // "ok", the element acted on, or a short report
  std::string report = {};    // what the page did meanwhile (dialogs, downloads), a line each; holds page text
  std::string snapshot = {};  // left for the caller to fill

  // The non-empty parts, one per line.
  std::string String() const;
};

}  // namespace ovrin::browser
