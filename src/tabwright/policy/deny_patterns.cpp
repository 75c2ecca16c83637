#include <algorithm>

#include "tabwright/policy/policy.h"

namespace ovrin::policy {

std::vector<std::string> NetworkPolicy::DenyPatterns() const {
  std::vector<std::string> patterns;
  for (const auto& rule : DenyList) {
    if (rule.Host.empty()) return {"*"};  // a rule for any host: the browser must pause everything
    patterns.push_back("*://" + rule.Host + "/*");
  }
  std::sort(patterns.begin(), patterns.end());
  patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
  return patterns;
}

}  // namespace ovrin::policy
