#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace ovrin::test {

// A fresh folder under the system temp folder, removed with everything in
// it when this is destroyed.
class TempDir {
 public:
  static Result<TempDir> Create(std::string_view prefix);

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  ~TempDir();

  const std::filesystem::path& Path() const { return path_; }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  void remove();

  std::filesystem::path path_;  // empty once moved from
};

}  // namespace ovrin::test
