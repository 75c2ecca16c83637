#pragma once

#include <cstdio>
#include <mutex>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::account_service {

// Where sign-in codes go to reach their address.
class Mailer {
 public:
  virtual ~Mailer() = default;
  // Sends code to email, a normalized address; gives up when ctx ends.
  virtual Status SendCode(const Context& ctx, std::string_view email, std::string_view code) = 0;
};

// The development mail drop: "sign-in code for EMAIL: NNNNNN", a line per
// code on out, flushed at once for the scripts and tests that read it.
class MailDrop : public Mailer {
 public:
  explicit MailDrop(std::FILE* out) : out_(out) {}
  Status SendCode(const Context& ctx, std::string_view email, std::string_view code) override;

 private:
  std::mutex mu_;  // a line at a time
  std::FILE* out_;
};

}  // namespace ovrin::account_service
