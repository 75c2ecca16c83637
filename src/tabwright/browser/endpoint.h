#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::browser {

// The browser endpoint Chrome announces in its DevToolsActivePort file.
Result<std::string> discoverWSURLFromDir(const std::filesystem::path& dir);

// The endpoint that file's text announces: a port on its first line, the
// browser's path on the second.
Result<std::string> parseDevToolsActivePort(std::string_view content);

// A port, host:port or URL as a WebSocket URL: a bare port means the loopback
// address, no scheme means ws, http and https become ws and wss.
Result<std::string> normalizeURL(std::string_view text);

}  // namespace ovrin::browser
