#include "net/loopback_host.h"

#include <fmt/format.h>

#include "base/text.h"

namespace ovrin::net {

namespace {

constexpr std::string_view kScheme = "http://";

}  // namespace

LoopbackHost::LoopbackHost(const TCPListener& listener)
    : address_(asciiLower(listener.Address())), localhost_(fmt::format("localhost:{}", listener.Port())) {}

bool LoopbackHost::isName(std::string_view host) const {
  auto lower = asciiLower(host);
  return lower == address_ || lower == localhost_;
}

bool LoopbackHost::NamedBy(const HTTPRequest& request) const {
  auto host = request.Header("Host");
  return host && isName(*host);
}

bool LoopbackHost::IsOwnOrigin(std::string_view origin) const {
  return origin.size() > kScheme.size() && asciiLower(origin.substr(0, kScheme.size())) == kScheme &&
         isName(origin.substr(kScheme.size()));
}

}  // namespace ovrin::net
