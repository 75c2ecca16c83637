#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace ovrin::test {

// A bare TCP connection to 127.0.0.1:port, for what no HTTP client sends: a
// request without Host, a folded field, a body that never comes. Every read
// gives up after 30 s without a byte, as do a connect and a send. Closed
// when it goes.
class RawClient {
 public:
  explicit RawClient(int port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Send(std::string_view data);
  // What arrives until the server closes.
  std::string ReadToClose();
  // What arrives until text has, or the server closes.
  std::string ReadUntil(std::string_view text);
  // Reads and drops what arrives until the server ends its side of the
  // connection; false if it has not after limit.
  bool WaitClosed(std::chrono::seconds limit);
  // Sends a byte each interval, dropping whatever arrives, until the server
  // has closed the connection for good, not just ended its side; false if it
  // has not after limit.
  bool TrickleUntilClosed(std::chrono::milliseconds interval, std::chrono::seconds limit);

 private:
  int fd_;
  bool connected_ = false;
};

// The status of the answer that text begins with, 0 when there is none.
int statusOf(std::string_view text);

// The answer to request, sent on a fresh connection to 127.0.0.1:port, up to
// the server's close: request must ask for one ("Connection: close").
std::string rawExchange(int port, std::string_view request);

}  // namespace ovrin::test
