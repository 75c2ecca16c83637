#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "devtools/element.h"
#include "devtools/page.h"

namespace ovrin::browser {

// The HTML to read as Markdown: an element's outer HTML, or the document's,
// as the page shows it. Left out is what its computed style hides (display
// none; visibility hidden, but for what inside is made visible again) and
// boxes positioned wholly above or left of the page, where skip links and
// off-canvas menus wait; a box of a pixel at most stays there, being how text
// meant for screen readers is kept out of sight. An element inside a hidden
// ancestor, or one hidden from screen readers (aria-hidden), gives nothing;
// within, the converter leaves out what attributes hide. The page is left as
// it is. Link and image targets stay as written, for the converter to resolve
// against baseURL, the top document's base; in an element of another
// document (a frame) they are made absolute as the browser resolved them.
Result<std::string> shownHTML(const devtools::Element& element, std::string_view baseURL);
Result<std::string> shownDocumentHTML(const devtools::Page& page);

// The URL that relative links of the page's document resolve against.
Result<std::string> documentBaseURL(const devtools::Page& page);

}  // namespace ovrin::browser
