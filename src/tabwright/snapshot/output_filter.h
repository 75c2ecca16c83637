#pragma once

#include <string>
#include <vector>

namespace ovrin::snapshot {

// What part of a page an output keeps: subtrees by element id, regions chosen
// or dropped by accessibility selectors, one section, and matching lines.
struct OutputFilter {
  std::vector<std::string> IncludeElementIDs = {};
  std::vector<std::string> IncludeAXScope = {};
  std::vector<std::string> ExcludeAXScope = {};
  std::string Match = {};
  std::string Section = {};

  bool hasIncludeScope() const { return !IncludeElementIDs.empty() || !IncludeAXScope.empty(); }
  bool hasScope() const { return hasIncludeScope() || !ExcludeAXScope.empty(); }
};

}  // namespace ovrin::snapshot
