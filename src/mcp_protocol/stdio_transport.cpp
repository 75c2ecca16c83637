#include "mcp_protocol/stdio_transport.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "platform/descriptor_io.h"

namespace ovrin::mcp_protocol {

namespace {

using namespace std::chrono_literals;

// How often a read that waits for input looks at the context.
constexpr std::chrono::milliseconds kPollInterval = 100ms;

// Messages read and not yet taken by a worker.
class MessageQueue {
 public:
  explicit MessageQueue(std::size_t capacity) : capacity_(capacity) {}

  // Waits for room; false once closed.
  bool Push(std::string message) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return closed_ || queue_.size() < capacity_; });
    if (closed_) return false;
    queue_.push_back(std::move(message));
    changed_.notify_all();
    return true;
  }
  // The next message; none once closed and drained.
  std::optional<std::string> Pop() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    auto message = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return message;
  }
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool closed_ = false;
};

// Whole lines only, one writer at a time. The first failed write ends
// serving (nobody is left to read a reply) and is kept as its result; later
// replies are dropped.
class LineWriter {
 public:
  LineWriter(int fd, CancelFunc endServing) : fd_(fd), endServing_(std::move(endServing)) {}
  // A reply may embed raw JSON with line breaks (a tool's input schema);
  // in JSON they can only be whitespace between tokens, since a string
  // cannot hold one unescaped, so dropping them keeps the message one line.
  void Write(std::string line) {
    std::erase_if(line, [](char c) { return c == '\n' || c == '\r'; });
    line += '\n';
    std::lock_guard lock(mu_);
    if (failure_) return;
    if (auto written = platform::writeAll(fd_, line); !written) {
      failure_ = Error::Wrap("stdio: writing a reply", written.error());
      endServing_();
    }
  }
  std::optional<Error> Failure() {
    std::lock_guard lock(mu_);
    return failure_;
  }

 private:
  const int fd_;
  const CancelFunc endServing_;
  std::mutex mu_;
  std::optional<Error> failure_;
};

// Reads lines until the input ends or ctx ends; pushes each message.
Status readLines(const Context& ctx, int inFD, std::size_t maxLine, MessageQueue& queue) {
  std::string pending;
  bool skipping = false;  // inside a line past the limit
  char buffer[64 * 1024];
  while (!ctx.Done()) {
    auto ready = TRY_WRAP(platform::waitReadable(inFD, kPollInterval), "stdio: waiting for input");
    if (!ready) continue;
    auto got = TRY_WRAP(platform::readSome(inFD, buffer), "stdio: reading input");
    if (got == 0) {
      // The last message may end with the input instead of a line break.
      if (!skipping && !pending.empty()) (void)queue.Push(std::move(pending));
      break;
    }
    for (std::string_view rest(buffer, got); !rest.empty();) {
      auto end = rest.find('\n');
      auto piece = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (!skipping) pending.append(piece);
      if (pending.size() > maxLine) {
        logLine("stdio: dropping a message past the line limit");
        pending.clear();
        skipping = true;
      }
      if (end == std::string_view::npos) continue;
      if (!skipping && !pending.empty() && pending != "\r" && !queue.Push(std::exchange(pending, {}))) return {};
      pending.clear();
      skipping = false;
    }
  }
  return {};
}

}  // namespace

Status serveStdio(const Context& ctx, const MCPServer& server, int inFD, int outFD, StdioOptions options) {
  auto serving = withCancel(ctx);
  MessageQueue queue(options.queue);
  LineWriter out(outFD, serving.cancel);
  std::vector<std::jthread> workers;
  for (int i = 0; i < options.workers; ++i) {
    workers.emplace_back([&] {
      while (auto message = queue.Pop()) {
        if (auto reply = server.Handle(*message, serving.ctx)) out.Write(std::move(*reply));
      }
    });
  }
  auto read = readLines(serving.ctx, inFD, options.maxLine, queue);
  queue.Close();
  workers.clear();  // joins them once the queue is drained
  if (auto failed = out.Failure()) return fail(std::move(*failed));
  return read;
}

}  // namespace ovrin::mcp_protocol
