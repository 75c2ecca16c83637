#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/url/params_view.hpp>

#include "account-service/records.h"
#include "base/error.h"

namespace ovrin::account_service {

inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// The body as a JSON object of at most 64 KiB; failures are InvalidRequest,
// as are those of everything below.
Result<boost::json::object> parseBody(std::string_view body);

// A string member of at most max_bytes that must be there.
Result<std::string> stringMember(const boost::json::object& body, std::string_view name, std::size_t maxBytes);
// The same for a member that may be left out.
Result<std::optional<std::string>> optionalStringMember(const boost::json::object& body, std::string_view name,
                                                          std::size_t maxBytes);

// POST /device/code
struct CodeRequest {
  std::string email;  // normalized
};
Result<CodeRequest> decodeCodeRequest(std::string_view body);

// POST /device/verify
struct VerifyRequest {
  std::string email;  // normalized
  std::string code;
  DeviceInfo device;
};
Result<VerifyRequest> decodeVerifyRequest(std::string_view body);

// GET /logs?limit=N&before=ID
struct LogPage {
  std::int64_t limit = 100;
  std::optional<std::int64_t> before = {};  // the id of the last entry read
};
Result<LogPage> decodeLogPage(const boost::urls::params_view& query);

}  // namespace ovrin::account_service
