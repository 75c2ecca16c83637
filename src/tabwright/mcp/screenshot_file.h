#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::mcp {

// A screenshot written to a file: the path as given and the error, if any.
struct ScreenshotFile {
  std::string path;
  std::optional<Error> error;
};

// Writes a screenshot (base64 JPEG) where an agent asked. The agent, or a
// page that talks one into it, picks the path, so the write cannot clobber
// anything but a screenshot: the path must be absolute and end in .jpg or
// .jpeg, a file already there must itself be a JPEG, and nothing is written
// in dataDir or below it, wherever links lead. The file is written
// atomically, readable by the user alone. A refusal writes nothing and
// reads "writing screenshot to <path>: <reason>".
ScreenshotFile writeScreenshot(const std::string& path, std::string_view base64, const std::filesystem::path& dataDir);

}  // namespace ovrin::mcp
