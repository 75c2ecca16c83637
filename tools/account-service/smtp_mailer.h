#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "account-service/mailer.h"

namespace ovrin::account_service {

struct SmtpSettings {
  // smtp:// (STARTTLS when the server offers it) or smtps://; credentials,
  // if any, as user:password@ in the URL.
  std::string url;
  std::string from;                         // an address without line breaks
  std::chrono::seconds code_lifetime{600};  // told in the mail
};

// Mails each code through an SMTP server (libcurl), within a time limit.
class SmtpMailer : public Mailer {
 public:
  explicit SmtpMailer(SmtpSettings settings) : settings_(std::move(settings)) {}
  Status send_code(const Context& ctx, std::string_view email, std::string_view code) override;

 private:
  const SmtpSettings settings_;
};

}  // namespace ovrin::account_service
