#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::net {

// One request of the HTTP client.
struct ClientRequest {
  std::string method = "GET";
  std::string url;  // http or https only
  std::vector<std::pair<std::string, std::string>> headers = {};
  std::string body = {};
  std::size_t maxBody = std::size_t{64} << 20;  // a longer answer fails the request
  bool followRedirects = false;                 // within http and https, at most 10
};

struct ClientResponse {
  int status = 0;
  std::string statusText;  // "404 Not Found"
  std::vector<std::pair<std::string, std::string>> headers;  // of the last response, names as sent
  std::string body;

  // The first header of that name, compared without regard to case.
  std::optional<std::string_view> Header(std::string_view name) const;
};

// An answer whose status says the request failed; callers decide by the
// status, never by the words of the answer.
struct HTTPStatusError : ErrorKind {
  explicit HTTPStatusError(int code) : status(code) {}
  int status;
};

// Sends one request (libcurl, HTTP/1.1) and reads the whole answer, within
// the context: its end stops the transfer and is the error. Failing to
// connect, read or write is a NetworkError.
Result<ClientResponse> send(const Context& ctx, const ClientRequest& request);

// Takes a piece of a successful answer's body as it arrives; head is that
// answer's status and headers. A failure stops the transfer.
using BodySink = std::function<Status(const ClientResponse& head, std::string_view piece)>;

// Like send, but the body of an answer with a status of 200 to 299 goes to
// sink piece by piece instead of into memory, so maxBody does not bound it.
// Any other answer comes back with its status and headers and without its
// body, which is not read. A failure of sink is returned unchanged.
Result<ClientResponse> sendStreaming(const Context& ctx, const ClientRequest& request, const BodySink& sink);

}  // namespace ovrin::net
