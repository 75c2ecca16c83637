#include "net/loopback_host.h"

#include <fmt/format.h>

#include "base/text.h"

namespace ovrin::net {

namespace {

constexpr std::string_view kScheme = "http://";

}  // namespace

LoopbackHost::LoopbackHost(const TcpListener& listener)
    : address_(ascii_lower(listener.address())), localhost_(fmt::format("localhost:{}", listener.port())) {}

bool LoopbackHost::is_name(std::string_view host) const {
  auto lower = ascii_lower(host);
  return lower == address_ || lower == localhost_;
}

bool LoopbackHost::named_by(const HttpRequest& request) const {
  auto host = request.header("Host");
  return host && is_name(*host);
}

bool LoopbackHost::is_own_origin(std::string_view origin) const {
  return origin.size() > kScheme.size() && ascii_lower(origin.substr(0, kScheme.size())) == kScheme &&
         is_name(origin.substr(kScheme.size()));
}

}  // namespace ovrin::net
