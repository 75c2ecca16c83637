#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "platform/unique_fd.h"

namespace ovrin::net {

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
  std::string method = {};
  std::string target = {};  // path and query, as sent
  HTTPHeaders headers = {};  // values without the spaces and tabs around them
  std::string body = {};
  std::string head = {};  // the bytes of the head as they arrived, through its empty line

  // The first header of that name, compared without regard to case.
  std::optional<std::string_view> Header(std::string_view name) const;
  // The same header's value as sent: from after the colon and the spaces or
  // tabs that follow it to the end of its line, nothing trimmed (a value
  // folded over several lines keeps its line breaks). For secrets, which
  // must match byte for byte.
  std::optional<std::string_view> ExactHeader(std::string_view name) const;
};

// Where a streamed response's body goes. Used from one thread at a time.
class HTTPStream {
 public:
  virtual ~HTTPStream() = default;
  // Sends chunk and waits until it is written. Fails once the peer is gone,
  // the write timeout passes or the server shuts down, and from then on.
  virtual Status Write(std::string_view chunk) = 0;
};

// Produces a response body piece by piece on the request's thread, after the
// status and headers are sent; the body ends when it returns. ctx ends when
// the peer goes away or the server shuts down.
using HTTPStreamBody = std::function<void(const Context& ctx, HTTPStream& out)>;

struct HTTPResponse {
  int status = 200;
  std::string contentType = {};  // none when empty
  std::string body = {};
  HTTPHeaders headers = {};  // besides Content-Type and Content-Length
  // When set, it produces the body instead, sent chunked; the connection
  // closes after it.
  HTTPStreamBody stream = {};

  static HTTPResponse Text(int status, std::string body);
  static HTTPResponse JSON(int status, std::string body);
};

// Runs on a thread of its own for each request, so a slow handler holds up
// nobody else. ctx ends when the peer hangs up or the server is shut down for good.
using HTTPHandler = std::function<HTTPResponse(const Context& ctx, const HTTPRequest& request)>;

// Judges a request by its head (no body yet) as soon as the head has
// arrived, before any of the body is read: an answer refuses the request, is
// sent at once and closes the connection; none lets it on to the handler.
// Runs on the server's I/O thread, so it must be quick and never wait.
using HTTPHeadCheck = std::function<std::optional<HTTPResponse>(const HTTPRequest& head)>;

// What a peer can cost the server.
struct HTTPLimits {
  std::size_t maxBody = 4 * 1024 * 1024;  // larger bodies get 413 before they are read
  std::size_t maxHeader = 16 * 1024;      // larger header blocks get 431
  // At the limit a new connection takes the place of one without a request
  // under way: a refused one first, then one that has not sent a whole head
  // yet, then one kept alive between requests, the longest waiting of its
  // kind; with none such, it is closed.
  std::size_t maxConnections = 128;
  // A new connection's whole request head, or the rest of a later request's
  // head after its first byte, must arrive within this.
  std::chrono::milliseconds headTimeout{5000};
  std::chrono::seconds readTimeout{60};   // to receive a whole body, or to wait for the next request
  std::chrono::seconds writeTimeout{60};
  // After a refusal, what the peer still sends is read and dropped for this
  // long in all, so it gets to read the answer instead of a reset.
  std::chrono::milliseconds linger{2000};
};

// An open TCP listening socket, not yet served.
class TCPListener {
 public:
  // host is a numeric address; port 0 picks a free one.
  static Result<TCPListener> Open(std::string_view host, std::uint16_t port);

  std::string Address() const;  // "127.0.0.1:16767"
  std::uint16_t Port() const { return port_; }
  int Release();                 // hands the socket over

 private:
  TCPListener(int fd, std::string host, std::uint16_t port) : fd_(fd), host_(std::move(host)), port_(port) {}
  platform::UniqueFD fd_;
  std::string host_;
  std::uint16_t port_ = 0;
};

// An HTTP/1.1 server: one I/O thread (the caller of serve) and one thread per
// request being handled.
class HTTPServer {
 public:
  explicit HTTPServer(HTTPHandler handler, HTTPLimits limits = {}, HTTPHeadCheck check = {});
  ~HTTPServer();
  HTTPServer(const HTTPServer&) = delete;
  HTTPServer& operator=(const HTTPServer&) = delete;

  // Serves until shutdown; returns no error after a shutdown.
  Status Serve(TCPListener listener);

  // Stops accepting and closes idle connections, ends the contexts of
  // streamed responses, lets requests in progress finish until ctx ends, then
  // ends their contexts and closes everything. Fails with ctx's error when
  // requests were still running at its end.
  Status Shutdown(const Context& ctx);

  struct Impl;  // opaque; public so the sessions in its source can name it

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ovrin::net
