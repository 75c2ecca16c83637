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

struct HTTPReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> Header(std::string_view name) const;
};

struct HTTPCall {
  std::string method = "POST";
  std::string target = "/mcp";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One HTTP/1.1 exchange with 127.0.0.1:port on a fresh connection, bounded by
// timeout.
Result<HTTPReply> httpCall(int port, const HTTPCall& call, std::chrono::seconds timeout = std::chrono::seconds(30));

// A request whose response body is read piece by piece as the server sends
// it, for streamed responses. Every read is bounded by the timeout.
class StreamingReply {
 public:
  // Sends call on a fresh connection to 127.0.0.1:port and reads the head.
  static Result<StreamingReply> Open(int port, const HTTPCall& call, std::chrono::seconds timeout = std::chrono::seconds(30));

  StreamingReply(StreamingReply&& other) noexcept;
  StreamingReply& operator=(StreamingReply&& other) noexcept;
  ~StreamingReply();

  int Status() const;
  std::optional<std::string> Header(std::string_view name) const;

  // Reads until the body read so far holds text; returns it up to the end of
  // text and keeps the rest for later reads.
  Result<std::string> ReadUntil(std::string_view text);
  // Reads until the body ends or the server closes the connection; returns
  // what was not returned yet.
  Result<std::string> ReadToEnd();
  // Whether the body's end arrived (rather than the connection just closing).
  bool Complete() const;

  // Closes the connection.
  void Close();

 private:
  struct State;
  explicit StreamingReply(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ovrin::test
