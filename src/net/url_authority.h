#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ovrin::net {

// A URL authority's host and port as written: the user information dropped
// (up to the last '@', as a browser does), an IPv6 literal kept with its
// brackets, the port empty when none is written.
struct AuthorityParts {
  std::string_view host;
  std::string_view port;
};
AuthorityParts splitAuthority(std::string_view authority);

// The port a scheme's URLs mean when they write none (letter case ignored).
std::optional<std::uint16_t> defaultPort(std::string_view scheme);

}  // namespace ovrin::net
