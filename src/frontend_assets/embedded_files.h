#pragma once

#include <span>
#include <string_view>

namespace ovrin::frontend_assets {

// A file of the built front end as the build embedded it.
struct EmbeddedFile {
  std::string_view path;  // from the build's root, with a leading "/"
  std::string_view bytes;
};

// Every file of the build, defined by the source cmake/EmbedFiles.cmake writes.
std::span<const EmbeddedFile> embeddedFiles();

}  // namespace ovrin::frontend_assets
