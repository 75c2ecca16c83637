#pragma once

#include <string_view>

#include "net/http_server.h"

namespace ovrin::shell {

// The answer to a GET or HEAD of path (decoded, outside /api): the front
// end's file of that name, or index.html for any path whose last segment has
// no extension ("/", "/logs", "/settings/agent"), the page's own routes;
// hashed files under /assets/ are cached for good, the rest revalidated.
// Any other method is refused.
net::HTTPResponse serveFrontendFile(std::string_view method, std::string_view path);

}  // namespace ovrin::shell
