#include "net/url_authority.h"

#include "base/text.h"

namespace ovrin::net {

AuthorityParts splitAuthority(std::string_view authority) {
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A colon inside an IPv6 literal's brackets is no port's.
  auto colon = authority.starts_with('[') ? authority.find(':', authority.find(']')) : authority.rfind(':');
  if (colon == std::string_view::npos) return {.host = authority, .port = {}};
  return {.host = authority.substr(0, colon), .port = authority.substr(colon + 1)};
}

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  const auto name = asciiLower(scheme);
  if (name == "http" || name == "ws") return 80;
  if (name == "https" || name == "wss") return 443;
  if (name == "ftp") return 21;
  return std::nullopt;
}

}  // namespace ovrin::net
