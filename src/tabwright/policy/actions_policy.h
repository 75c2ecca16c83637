#pragma once

#include <string>
#include <vector>

namespace ovrin::policy {

// Which tool actions may run, by name.
struct ActionsPolicy {
  std::vector<std::string> denyList;  // "*" stands for every action
  std::vector<std::string> allowList;

  bool IsEnabled() const;
};

}  // namespace ovrin::policy
