#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin::net {

// The host (without port; an IPv6 literal with or without brackets) in the
// one form rules and requests are compared in: lower case, no trailing dot,
// IDN labels as punycode, IPv4 in any numeric spelling a URL parser accepts
// (127.1, 0x7f.1, 2130706433, octal) as a dotted quad, an IPv4-mapped IPv6
// address as that IPv4 address, any other IPv6 address as bracketed RFC 5952
// text. nullopt for what is not a host.
std::optional<std::string> canonicalHost(std::string_view host);

// Whether a canonical host reaches this machine: localhost and *.localhost,
// 127.0.0.0/8, [::1], and the unspecified addresses 0.0.0.0 and [::], which
// connect to this machine's listeners.
bool isLocalHost(std::string_view canonical);

}  // namespace ovrin::net
