#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace ovrin::api {

// What the program keeps of the user's sign-in: the device token, readable
// by the user alone. Signed out, the file reads {}.
struct AccountConfig {
  std::string deviceToken;

  // A missing file is an empty record; an unreadable or invalid one is an
  // error naming it.
  static Result<AccountConfig> Load(const std::filesystem::path& path);
  // Replaces the file whole, with mode 0600.
  Status Save(const std::filesystem::path& path) const;
};

}  // namespace ovrin::api
