#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "api/records.h"
#include "api/responses.h"
#include "base/context.h"
#include "base/error.h"

namespace ovrin::api {

// How long one request may take in all: connecting, the headers and the body.
inline constexpr std::chrono::seconds kRequestTimeLimit{15};
// The longest answer read; the service's own answers are far shorter.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{4} << 20;

// The account service's client. Every failure is one of the errors of
// api/errors.h, except the caller's own context ending, which stays as it is.
class Client {
 public:
  explicit Client(std::string baseURL, Clock::duration timeLimit = kRequestTimeLimit);

  const std::string& BaseURL() const { return baseURL_; }
  // The device token presented as the bearer; empty while signed out. Read
  // and replaced from any thread.
  std::string Token() const;
  void SetToken(std::string token);

  Status RequestDeviceCode(const Context& ctx, std::string_view email);
  // platform, device_name and fingerprint are sent only when not empty.
  Result<VerifyResponse> VerifyDeviceCode(const Context& ctx, std::string_view email, std::string_view code,
                                          std::string_view platform, std::string_view deviceName,
                                          std::string_view fingerprint);
  Result<UserResponse> GetUser(const Context& ctx);
  Status Logout(const Context& ctx);
  Result<PostLogResponse> PostLog(const Context& ctx, const LogEntryInput& entry);
  Result<LogsResponse> GetLogs(const Context& ctx);

 private:
  // Sends one request, with the body as JSON when there is one, and returns
  // a 2xx answer's body.
  Result<std::string> doRequest(const Context& ctx, std::string_view method, std::string_view path,
                                const std::optional<boost::json::object>& body = std::nullopt) const;

  const std::string baseURL_;
  const Clock::duration timeLimit_;
  std::atomic<std::shared_ptr<const std::string>> token_;
};

}  // namespace ovrin::api
