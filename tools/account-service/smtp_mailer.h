#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "account-service/mailer.h"

namespace ovrin::account_service {

struct SMTPSettings {
  // smtp:// (STARTTLS when the server offers it) or smtps://; credentials,
  // if any, as user:password@ in the URL.
  std::string url;
  std::string from;                         // an address without line breaks
  std::chrono::seconds codeLifetime{600};  // told in the mail
};

// Mails each code through an SMTP server (libcurl), within a time limit.
class SMTPMailer : public Mailer {
 public:
  explicit SMTPMailer(SMTPSettings settings) : settings_(std::move(settings)) {}
  Status SendCode(const Context& ctx, std::string_view email, std::string_view code) override;

 private:
  const SMTPSettings settings_;
};

}  // namespace ovrin::account_service
