#include "support/slow_body_attack.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/raw_client.h"

namespace ovrin::test {

namespace {

using Clock = std::chrono::steady_clock;

// One peer's connection and what came back on it.
struct Peer {
  int fd = -1;
  std::string answer;
  bool noted = false;  // its answer's status
  bool ended = false;  // the server ended its side; the peer goes on sending
};

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A send time limit bounds the connect too.
  timeval limit{.tv_sec = 5, .tv_usec = 0};
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

bool sendAll(int fd, std::string_view data) {
  return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

}  // namespace

SlowBodyAttack::SlowBodyAttack(int port, int peers, std::chrono::milliseconds tick)
    : thread_([this, port, peers, tick](std::stop_token stop) { run(stop, port, peers, tick); }) {}

SlowBodyAttack::~SlowBodyAttack() {
  thread_.request_stop();
  thread_.join();
}

void SlowBodyAttack::run(std::stop_token stop, int port, int peers, std::chrono::milliseconds tick) {
  const std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n{";
  std::vector<Peer> all(static_cast<std::size_t>(peers));
  auto closePeer = [&](Peer& peer) {
    ::close(peer.fd);
    peer = Peer{};
  };
  auto nextTick = Clock::now();
  while (!stop.stop_requested()) {
    if (Clock::now() >= nextTick) {
      for (auto& peer : all) {
        if (peer.fd < 0) {
          peer.fd = connectTo(port);
          if (peer.fd >= 0 && !sendAll(peer.fd, head)) closePeer(peer);
        } else if (!sendAll(peer.fd, " ")) {
          closePeer(peer);
        }
      }
      nextTick += tick;
    }
    // Meanwhile, whatever the server answers, and its closes.
    std::vector<pollfd> watched;
    for (const auto& peer : all) watched.push_back({.fd = peer.ended ? -1 : peer.fd, .events = POLLIN, .revents = 0});
    ::poll(watched.data(), watched.size(), 20);
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].fd < 0 || watched[i].revents == 0) continue;
      char chunk[4096];
      auto n = ::recv(all[i].fd, chunk, sizeof chunk, 0);
      if (n > 0 && all[i].answer.size() < 4096) all[i].answer.append(chunk, static_cast<std::size_t>(n));
      if (auto status = statusOf(all[i].answer); status != 0 && !all[i].noted) {
        all[i].noted = true;
        noteAnswer(status);
      }
      if (n == 0) all[i].ended = true;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) closePeer(all[i]);
    }
  }
  for (auto& peer : all) {
    if (peer.fd >= 0) ::close(peer.fd);
  }
}

void SlowBodyAttack::noteAnswer(int status) {
  std::lock_guard lock(mu_);
  ++count_;
  ++answers_[status];
  answered_.notify_all();
}

bool SlowBodyAttack::WaitAnswered(std::size_t count, std::chrono::seconds timeout) {
  std::unique_lock lock(mu_);
  return answered_.wait_for(lock, timeout, [&] { return count_ >= count; });
}

std::size_t SlowBodyAttack::Answered() const {
  std::lock_guard lock(mu_);
  return count_;
}

std::map<int, std::size_t> SlowBodyAttack::Answers() const {
  std::lock_guard lock(mu_);
  return answers_;
}

}  // namespace ovrin::test
