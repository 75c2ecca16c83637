#pragma once

#include <string>

namespace ovrin::browser {

// What an agent action on a tab returns.
struct ActionResult {
  std::string Action = {};
  std::string TabID = {};
  std::string Desc = {};      // "ok", the element acted on, or a short report
  std::string Report = {};    // what the page did meanwhile (dialogs, downloads), a line each; holds page text
  std::string Snapshot = {};  // left for the caller to fill

  // The non-empty parts, one per line.
  std::string String() const;
};

}  // namespace ovrin::browser
