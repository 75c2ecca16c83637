/*
 * Decides whether an address may be opened. Only the exact text about:blank skips parsing; a bare
 * example.com parses as a relative reference with an empty scheme and is refused.
 */
#include "tabwright/browser/url_check.h"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"

namespace ovrin::browser {

Status checkURL(std::string_view url) {
  if (url == "about:blank") return {};
  auto parsed = boost::urls::parse_uri_reference(url);
  if (!parsed) {
    return fail(fmt::format("invalid URL {}: parse {}: {}", url, quote(url), parsed.error().message()));
  }
  // Schemes ignore letter case, so HTTPS passes like https.
  auto scheme = asciiLower(parsed->scheme());
  if (scheme != "http" && scheme != "https") {
    return fail(fmt::format("URL scheme {} is not allowed: only http and https URLs are supported",
                            std::string(parsed->scheme())));
  }
  return {};
}

}  // namespace ovrin::browser
