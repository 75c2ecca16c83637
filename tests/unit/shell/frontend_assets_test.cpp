/*
 * Checks the lookup of the embedded front-end files, where contentTypeOf derives a type from a
 * path's extension and findAsset accepts exact paths only. One test walks every embedded file, so
 * a build that adds an extension without a known type fails here. Files under /assets/ must be
 * marked immutable and the others must not.
 */
#include "frontend_assets/frontend_assets.h"

#include <string>

#include <gtest/gtest.h>

#include "frontend_assets/embedded_files.h"

namespace ovrin::frontend_assets {
namespace {

TEST(FrontendAssets, ContentTypesFollowTheExtension) {
  struct Case {
    std::string path;
    std::string type;
  };
  // Case is ignored and only the last extension counts: .js.map is JSON, while .tar.gz falls back
  // to the general type. The dot in /assets.d/readme belongs to a folder and is no extension.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-1a2b3c.js", "text/javascript; charset=utf-8"},
      {"/assets/index-1a2b3c.css", "text/css; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/assets/logo-1a2b3c.png", "image/png"},
      {"/assets/inter-latin-1a2b3c.woff2", "font/woff2"},
      {"/assets/strings-1a2b3c.json", "application/json"},
      {"/assets/spinner-1a2b3c.gif", "image/gif"},
      {"/favicon.ico", "image/x-icon"},
      {"/LOGO.PNG", "image/png"},
      {"/assets/index-1a2b3c.js.map", "application/json"},
      {"/assets/archive.tar.gz", "application/octet-stream"},
      {"/assets/no-extension", "application/octet-stream"},
      {"/assets.d/readme", "application/octet-stream"},
      {"/", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(contentTypeOf(c.path), c.type);
  }
}

TEST(FrontendAssets, EveryBuiltFileIsFoundByItsPathWithAKnownType) {
  // Without this, an empty list would pass, as the loop would check nothing.
  ASSERT_FALSE(embeddedFiles().empty());
  for (const auto& file : embeddedFiles()) {
    SCOPED_TRACE(file.path);
    auto asset = findAsset(file.path);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->bytes, file.bytes);
    EXPECT_NE(asset->contentType, "application/octet-stream");
    EXPECT_EQ(asset->immutable, file.path.starts_with("/assets/"));
  }
}

TEST(FrontendAssets, OnlyTheBuildsExactPathsAreFound) {
  ASSERT_TRUE(findAsset("/index.html").has_value());
  EXPECT_FALSE(findAsset("/index.html").value().immutable);
  // Near misses of a path that exists: findAsset does not tidy slashes, dots or case, and it does
  // not turn "/" into the index page.
  for (const auto* path : {"index.html", "/INDEX.HTML", "/index.html/", "//index.html", "/./index.html", "/", ""}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(findAsset(path).has_value());
  }
}

}  // namespace
}  // namespace ovrin::frontend_assets
