#include "shell/frontend_files.h"

#include <string>

#include "frontend_assets/frontend_assets.h"

namespace ovrin::shell {
namespace {

using net::HTTPResponse;

// The page loads only what this server serves and talks only to it; data:
// images stay allowed, being what a build may inline small images as. Styles
// the page sets through the DOM (element.style) need no 'unsafe-inline'.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
    "connect-src 'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

HTTPResponse withSecurityHeaders(HTTPResponse response) {
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.headers.emplace_back("Referrer-Policy", "no-referrer");
  response.headers.emplace_back("Content-Security-Policy", std::string(kContentSecurityPolicy));
  return response;
}

// A route of the page rather than a file: no extension. Under /assets/ there
// are only files, so a missing one stays missing instead of turning into HTML.
bool isPageRoute(std::string_view path) {
  auto name = path.substr(path.rfind('/') + 1);
  return name.find('.') == std::string_view::npos && !path.starts_with(frontend_assets::kHashedFolder);
}

}  // namespace

HTTPResponse serveFrontendFile(std::string_view method, std::string_view path) {
  if (method != "GET" && method != "HEAD") {
    auto refused = HTTPResponse::Text(405, "method not allowed\n");
    refused.headers.emplace_back("Allow", "GET, HEAD");
    return withSecurityHeaders(std::move(refused));
  }
  auto asset = frontend_assets::findAsset(path);
  if (!asset && isPageRoute(path)) asset = frontend_assets::findAsset("/index.html");
  if (!asset) return withSecurityHeaders(HTTPResponse::Text(404, "not found\n"));
  return withSecurityHeaders(HTTPResponse{
      .contentType = std::string(asset->contentType),
      .body = std::string(asset->bytes),  // the server leaves it out of an answer to HEAD
      .headers = {{"Cache-Control", asset->immutable ? "public, max-age=31536000, immutable" : "no-cache"}},
  });
}

}  // namespace ovrin::shell
