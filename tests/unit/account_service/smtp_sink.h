#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/unique_fd.h"

namespace ovrin::test {

// An SMTP server on 127.0.0.1 that takes every mail, one connection at a
// time, and keeps it: somewhere for the service's mailer to deliver to.
class SMTPSink {
 public:
  struct Mail {
    std::string from;             // as in MAIL FROM, "<a@b.c>"
    std::vector<std::string> to;  // as in RCPT TO
    std::string data;             // the message, up to the final "."
  };

  static Result<std::unique_ptr<SMTPSink>> Start();
  ~SMTPSink();
  SMTPSink(const SMTPSink&) = delete;
  SMTPSink& operator=(const SMTPSink&) = delete;

  std::uint16_t Port() const { return port_; }
  // The next mail received, waiting at most limit.
  std::optional<Mail> NextMail(std::chrono::milliseconds limit);

 private:
  SMTPSink(platform::UniqueFD listener, std::uint16_t port);
  void serve(std::stop_token stop);
  void converse(std::stop_token stop, int fd);

  platform::UniqueFD listener_;
  const std::uint16_t port_;
  std::mutex mu_;
  std::condition_variable received_;
  std::deque<Mail> mails_;
  std::jthread thread_;  // after what it uses
};

}  // namespace ovrin::test
