#pragma once

#include <chrono>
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

}  // namespace ovrin::test
