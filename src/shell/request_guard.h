#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "net/http_server.h"

namespace ovrin::shell {

// Who may use the service server: pages this server served, and scripts on
// this machine that were handed the run's secret.
class RequestGuard {
 public:
  // secret must be a valid_secret.
  RequestGuard(std::string secret, std::uint16_t port);

  // Host names this server by its loopback address or "localhost" with its
  // port, so a foreign name rebound to 127.0.0.1 gets nowhere; an Origin,
  // when present, is this server's own.
  bool same_origin(const net::HttpRequest& request) const;

  // The request carries "Authorization: Bearer <secret>".
  bool bearer_matches(const net::HttpRequest& request) const;

 private:
  // token is the secret, compared in constant time.
  bool secret_matches(std::string_view token) const;

  std::string secret_;
  std::string host_ip_;    // "127.0.0.1:PORT"
  std::string host_name_;  // "localhost:PORT"
};

// A fresh secret: 32 random bytes as 64 hex characters.
Result<std::string> new_secret();

// Whether secret has the form new_secret gives.
bool valid_secret(std::string_view secret);

}  // namespace ovrin::shell
