#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "net/http_server.h"
#include "net/loopback_host.h"

namespace ovrin::shell {

// Who may use the service server: pages this server served, and scripts on
// this machine that were handed the run's secret.
class RequestGuard {
 public:
  // secret must be a validSecret; listener is the one the server serves.
  RequestGuard(std::string secret, const net::TCPListener& listener);

  // Host names this server by its loopback address or "localhost" with its
  // port, so a foreign name rebound to 127.0.0.1 gets nowhere; an Origin,
  // when present, is this server's own.
  bool SameOrigin(const net::HTTPRequest& request) const;

  // The request carries "Authorization: Bearer <secret>", the secret exactly
  // as sent.
  bool BearerMatches(const net::HTTPRequest& request) const;

 private:
  std::string secret_;
  net::LoopbackHost host_;
};

// A fresh secret: 32 random bytes as 64 hex characters.
Result<std::string> newSecret();

// Whether secret has the form newSecret gives.
bool validSecret(std::string_view secret);

}  // namespace ovrin::shell
