#include "frontend_assets/frontend_assets.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "frontend_assets/embedded_files.h"

namespace ovrin::frontend_assets {
namespace {

// The kinds of file a Vite build writes or copies from its public folder.
constexpr std::pair<std::string_view, std::string_view> kContentTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"txt", "text/plain; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
};

}  // namespace

std::optional<Asset> findAsset(std::string_view path) {
  auto files = embeddedFiles();
  auto file = std::ranges::find(files, path, &EmbeddedFile::path);
  if (file == files.end()) return std::nullopt;
  return Asset{.contentType = contentTypeOf(path), .bytes = file->bytes, .immutable = path.starts_with(kHashedFolder)};
}

std::string_view contentTypeOf(std::string_view path) {
  auto name = path.substr(path.rfind('/') + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    auto extension = asciiLower(name.substr(dot + 1));
    for (const auto& [known, type] : kContentTypes) {
      if (extension == known) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace ovrin::frontend_assets
