#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace ovrin::app {

// The bearer token agents present to the tool server: the one in auth.json
// when it holds one, else a fresh one written there, which is logged when it
// replaces a file that was there.
Result<std::string> readOrCreateAuth(const std::filesystem::path& dataDir);

// The token in auth.json as it stands (possibly empty); a missing,
// unreadable or invalid file is the error, a missing one saying to open
// Ovrin once (it writes the file on its first start).
Result<std::string> readAuthToken(const std::filesystem::path& dataDir);

// 32 random bytes as 64 lower-case hex characters.
Result<std::string> generateToken();

// {"token":"..."} readable by the user alone.
Status writeAuthFile(const std::filesystem::path& file, const std::string& token);

}  // namespace ovrin::app
