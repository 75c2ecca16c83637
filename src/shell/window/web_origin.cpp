#include "shell/window/web_origin.h"

#include <charconv>

#include <boost/url/parse.hpp>

#include "base/text.h"

namespace ovrin::shell {

std::optional<WebOrigin> webOrigin(std::string_view address) {
  auto url = boost::urls::parse_uri(address);
  if (!url || !url->has_authority() || url->encoded_host().empty()) return std::nullopt;
  const auto scheme = url->scheme_id();
  if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https) return std::nullopt;
  const bool secure = scheme == boost::urls::scheme::https;
  std::uint16_t port = secure ? 443 : 80;  // also for an empty port
  if (const std::string_view digits = url->port(); !digits.empty()) {
    // Boost.URL's own number wraps around past 65535.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // For "70000" from_chars reports a range error; the check on end demands that every digit was
    // used.
    if (ec != std::errc() || end != digits.data() + digits.size() || port == 0) return std::nullopt;
  }
  return WebOrigin{.scheme = secure ? "https" : "http", .host = asciiLower(url->encoded_host()), .port = port};
}

}  // namespace ovrin::shell
