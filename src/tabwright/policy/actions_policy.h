#pragma once

#include <string>
#include <vector>

namespace ovrin::policy {

// Which tool actions may run, by name.
struct ActionsPolicy {
  std::vector<std::string> DenyList;  // "*" stands for every action
  std::vector<std::string> AllowList;

  bool IsEnabled() const;
};

}  // namespace ovrin::policy
