#pragma once

#include <optional>
#include <string_view>

namespace ovrin::frontend_assets {

// Where the build puts the files whose names carry a hash of their content.
inline constexpr std::string_view kHashedFolder = "/assets/";

// A file of the web front end, built into the program.
struct Asset {
  std::string_view contentType;
  std::string_view bytes;
  bool immutable;  // in kHashedFolder: a cached copy never goes stale
};

// The file the build wrote at path ("/index.html", "/assets/index-1a2b3c.js");
// none for any other path. Paths are only compared, never opened.
std::optional<Asset> findAsset(std::string_view path);

// The Content-Type of a file by the extension of its name;
// "application/octet-stream" for an unknown one.
std::string_view contentTypeOf(std::string_view path);

}  // namespace ovrin::frontend_assets
