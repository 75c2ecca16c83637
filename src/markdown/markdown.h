#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::markdown {

// The page's HTML as CommonMark, with pipe tables; the rules it follows are
// at the top of markdown.cpp. Link and image targets are resolved
// against base_url, the document's base URL (empty: left as written). Any
// bytes are accepted. It fails only when parsing exceeds its memory or time
// budget, which only hostile markup does; the error is the cause alone.
Result<std::string> toMarkdown(std::string_view html, std::string_view baseURL);

}  // namespace ovrin::markdown
