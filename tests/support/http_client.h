#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace ovrin::test {

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
};

struct HttpCall {
  std::string method = "POST";
  std::string target = "/mcp";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One HTTP/1.1 exchange with 127.0.0.1:port on a fresh connection, bounded by
// timeout.
Result<HttpReply> http_call(int port, const HttpCall& call, std::chrono::seconds timeout = std::chrono::seconds(30));

// A request whose response body is read piece by piece as the server sends
// it, for streamed responses. Every read is bounded by the timeout.
class StreamingReply {
 public:
  // Sends call on a fresh connection to 127.0.0.1:port and reads the head.
  static Result<StreamingReply> open(int port, const HttpCall& call, std::chrono::seconds timeout = std::chrono::seconds(30));

  StreamingReply(StreamingReply&& other) noexcept;
  StreamingReply& operator=(StreamingReply&& other) noexcept;
  ~StreamingReply();

  int status() const;
  std::optional<std::string> header(std::string_view name) const;

  // Reads until the body read so far holds text; returns it up to the end of
  // text and keeps the rest for later reads.
  Result<std::string> read_until(std::string_view text);
  // Reads until the body ends or the server closes the connection; returns
  // what was not returned yet.
  Result<std::string> read_to_end();
  // Whether the body's end arrived (rather than the connection just closing).
  bool complete() const;

  // Closes the connection.
  void close();

 private:
  struct State;
  explicit StreamingReply(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ovrin::test
