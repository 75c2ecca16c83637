#pragma once

#include <string>
#include <string_view>

#include "net/http_server.h"

namespace ovrin::net {

// The names by which a client on this machine addresses a server listening
// on a loopback address: that address with the port ("127.0.0.1:16767") and
// "localhost" with the port, in any case. A request that names any other
// host (or none) was meant for another server, or comes from a page whose
// name was rebound to this machine (DNS rebinding).
class LoopbackHost {
 public:
  explicit LoopbackHost(const TCPListener& listener);

  // The request's Host names this server.
  bool NamedBy(const HTTPRequest& request) const;
  // origin is "http://" and one of the names: a page this server served.
  bool IsOwnOrigin(std::string_view origin) const;

 private:
  bool isName(std::string_view host) const;

  std::string address_;    // "127.0.0.1:PORT"
  std::string localhost_;  // "localhost:PORT"
};

}  // namespace ovrin::net
