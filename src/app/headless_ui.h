#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace ovrin::app {

// Without a window, ui.json in the data directory tells the user's browser
// and scripts where the front end and its service interface are. Readable
// by the user alone: it holds the run's secret. Removed again on
// destruction.
class HeadlessUI {
 public:
  static Result<HeadlessUI> Publish(const std::filesystem::path& dataDir, const std::string& baseURL,
                                    const std::string& secret);
  HeadlessUI(HeadlessUI&& other) noexcept : file_(std::exchange(other.file_, {})) {}
  HeadlessUI& operator=(HeadlessUI&&) = delete;
  ~HeadlessUI();

 private:
  explicit HeadlessUI(std::filesystem::path file) : file_(std::move(file)) {}
  std::filesystem::path file_;
};

// Whether this session can show a window at all.
bool hasDisplay();

}  // namespace ovrin::app
