/*
 * Accepts mail over plain SMTP on a loopback port and hands it to a test message by message. A
 * single thread takes one client at a time, follows its commands and queues each message in mails_
 * under mu_, from where NextMail takes them in order of arrival. Commands aren't checked for order
 * or content, and every reply is a positive one. Socket waits are cut into short polls so that the
 * destructor can end the thread soon after asking it to stop.
 */
#include "smtp_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "base/text.h"

namespace ovrin::test {
namespace {

using namespace std::chrono_literals;

// Every wait checks for the owner's stop this often.
constexpr auto kPoll = 100ms;
// A client silent for this long is dropped.
constexpr auto kIdleLimit = 30s;

// Waits until fd is readable: false on stop or when the client stays silent.
bool readable(std::stop_token stop, int fd, std::chrono::milliseconds limit) {
  // Counts slices and not clock time: 30 s are 300 polls of 100 ms. A closed connection also
  // counts as readable, and recv then reports the end.
  for (auto waited = 0ms; waited < limit && !stop.stop_requested(); waited += kPoll) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(kPoll.count())) > 0) return true;
  }
  return false;
}

void sendLine(int fd, std::string_view line) {
  const auto text = std::string(line) + "\r\n";
  (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// Reads CRLF-ended lines from a connection.
class LineReader {
 public:
  LineReader(std::stop_token stop, int fd) : stop_(stop), fd_(fd) {}

  // One recv may bring half a line or several, so whatever follows the first line end stays in
  // buffer_ for the next call. Gives nothing on stop, silence, error or a closed connection.
  std::optional<std::string> Next() {
    while (true) {
      if (auto end = buffer_.find("\r\n"); end != std::string::npos) {
        auto line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      if (!readable(stop_, fd_, kIdleLimit)) return std::nullopt;
      char chunk[4096];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  std::stop_token stop_;
  int fd_;
  std::string buffer_;
};

std::string argument(std::string_view line) { return std::string(trim(line.substr(line.find(':') + 1))); }

}  // namespace

Result<std::unique_ptr<SMTPSink>> SMTPSink::Start() {
  platform::UniqueFD listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is still 0 at bind, so the system picks a free one and getsockname reads it back.
  // Clients can connect once listen has succeeded, even before the thread accepts.
  if (!listener || ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener.Get(), 8) != 0 ||
      ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return fail(fmt::format("smtp sink: {}", std::generic_category().message(errno)));
  }
  return std::unique_ptr<SMTPSink>(new SMTPSink(std::move(listener), ntohs(address.sin_port)));
}

// serve may run as soon as thread_ is constructed, so the members it uses must be declared ahead
// of it.
SMTPSink::SMTPSink(platform::UniqueFD listener, std::uint16_t port)
    : listener_(std::move(listener)), port_(port), thread_([this](std::stop_token stop) { serve(stop); }) {}

SMTPSink::~SMTPSink() {
  thread_.request_stop();
  // The thread uses the listener, the queue and the lock, so it has to end before they are
  // destroyed.
  thread_.join();
}

std::optional<SMTPSink::Mail> SMTPSink::NextMail(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  if (!received_.wait_for(lock, limit, [&] { return !mails_.empty(); })) return std::nullopt;
  auto mail = std::move(mails_.front());
  mails_.pop_front();
  return mail;
}

void SMTPSink::serve(std::stop_token stop) {
  while (!stop.stop_requested()) {
    // Waits one slice at a time, so the loop sees a stop request even when no client comes.
    if (!readable(stop, listener_.Get(), kPoll)) continue;
    platform::UniqueFD client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client) converse(stop, client.Get());
  }
}

void SMTPSink::converse(std::stop_token stop, int fd) {
  LineReader lines(stop, fd);
  Mail mail;
  sendLine(fd, "220 sink ESMTP");
  while (auto line = lines.Next()) {
    const auto verb = asciiLower(line->substr(0, 4));
    if (verb == "ehlo" || verb == "helo") {
      sendLine(fd, "250 sink");
    } else if (verb == "mail") {
      // Begins a new message and drops the recipients and text of any earlier one on this
      // connection.
      mail = Mail{.from = argument(*line), .to = {}, .data = {}};
      sendLine(fd, "250 OK");
    } else if (verb == "rcpt") {
      mail.to.push_back(argument(*line));
      sendLine(fd, "250 OK");
    } else if (verb == "data") {
      sendLine(fd, "354 go on");
      while (auto data = lines.Next()) {
        if (*data == ".") break;
        // A leading dot of the text was doubled on the wire.
        mail.data += std::string_view(*data).substr(data->starts_with("..") ? 1 : 0);
        mail.data += "\r\n";
      }
      {
        // The message is queued before the client gets its 250, so once a sender knows of the
        // delivery NextMail can find it.
        std::lock_guard lock(mu_);
        mails_.push_back(std::move(mail));
      }
      received_.notify_all();
      sendLine(fd, "250 OK");
    } else if (verb == "quit") {
      sendLine(fd, "221 bye");
      return;
    } else {
      sendLine(fd, "250 OK");
    }
  }
}

}  // namespace ovrin::test
