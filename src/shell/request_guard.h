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
  // secret must be a valid_secret; listener is the one the server serves.
  RequestGuard(std::string secret, const net::TcpListener& listener);

  // Host names this server by its loopback address or "localhost" with its
  // port, so a foreign name rebound to 127.0.0.1 gets nowhere; an Origin,
  // when present, is this server's own.
  bool same_origin(const net::HttpRequest& request) const;

  // The request carries "Authorization: Bearer <secret>", the secret exactly
  // as sent.
  bool bearer_matches(const net::HttpRequest& request) const;

 private:
  std::string secret_;
  net::LoopbackHost host_;
};

// A fresh secret: 32 random bytes as 64 hex characters.
Result<std::string> new_secret();

// Whether secret has the form new_secret gives.
bool valid_secret(std::string_view secret);

}  // namespace ovrin::shell
