#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "api/records.h"
#include "base/error.h"

namespace ovrin::api {

// The account service's answers. Missing members stay empty, members of
// another type are errors, members not listed here are ignored.

// POST /device/verify; an answer without a usable token (visible ASCII, at
// most 256 bytes) is an error.
struct VerifyResponse {
  std::string deviceToken;
  std::int64_t userID = 0;
};

struct User {
  std::string email;
};

// GET /me
struct UserResponse {
  User user;
};

// POST /logs
struct PostLogResponse {
  std::string status;
};

// GET /logs: newest first.
struct LogsResponse {
  std::vector<LogEntry> entries;
};

Result<VerifyResponse> verifyResponseFromJSON(const boost::json::value& value);
Result<UserResponse> userResponseFromJSON(const boost::json::value& value);
Result<PostLogResponse> postLogResponseFromJSON(const boost::json::value& value);
Result<LogsResponse> logsResponseFromJSON(const boost::json::value& value);

}  // namespace ovrin::api
