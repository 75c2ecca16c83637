#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::policy {

// How a host pattern finds its hosts: any host at all, one host, every host
// below a suffix ("*.example.com"), or some other wildcard pattern.
enum class HostShape : std::uint8_t { Any, Exact, Suffix, Wildcard };

// A rule's host pattern as it is matched: the host part in canonical form
// (wildcards kept) and the port part. Without a port the pattern covers the
// host on every port.
struct HostPattern {
  HostShape shape = HostShape::Any;
  std::string host;  // "example.com", "*.example.com", "127.0.0.1", "[::1]"; "*" for Any
  std::string port;  // empty: every port; digits: that port; else a wildcard pattern over the digits
};

// Splits and canonicalises a host pattern as written ("Example.COM.",
// "*.bücher.example:8443", "[::ffff:7f00:1]"). Fails for what cannot be a
// host, an address or a wildcard pattern of one.
Result<HostPattern> parseHostPattern(std::string_view written);

// Whether some IPv4 address matches the host part.
bool canMatchIpv4(const HostPattern& pattern);

// Whether the whole text matches pattern: * is any run of characters, ? any
// one character, every other character itself.
bool wildcardMatch(std::string_view pattern, std::string_view text);

}  // namespace ovrin::policy
