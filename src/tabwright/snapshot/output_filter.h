#pragma once

#include <string>
#include <vector>

namespace ovrin::snapshot {

// What part of a page an output keeps: subtrees by element id, regions chosen
// or dropped by accessibility selectors, one section, and matching lines.
struct OutputFilter {
  std::vector<std::string> includeElementIDs = {};
  std::vector<std::string> includeAXScope = {};
  std::vector<std::string> excludeAXScope = {};
  std::string match = {};
  std::string section = {};

  bool HasIncludeScope() const { return !includeElementIDs.empty() || !includeAXScope.empty(); }
  bool HasScope() const { return HasIncludeScope() || !excludeAXScope.empty(); }
};

}  // namespace ovrin::snapshot
