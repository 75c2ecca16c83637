/*
 * Stands between the program and the browser as a WebSocket relay, records the commands that pass
 * and can answer chosen ones with an error itself. The acceptor makes a Link for each incoming
 * connection; the link dials the browser and copies messages both ways, showing them to the
 * CommandLog on the way. Networking runs on one I/O thread, while the test thread calls Commands,
 * Refuse and WaitAnswered, so the log is guarded by a mutex. Start sets up the listener before the
 * thread runs, and the destructor stops that thread before the state goes.
 */
#include "browser/devtools_relay.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>

namespace ovrin::test {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace json = boost::json;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The longest WaitAnswered blocks before it gives up and returns false.
constexpr auto kPatience = std::chrono::seconds(30);
// Above the largest message the program accepts, so the relay never is the
// one that refuses.
constexpr std::size_t kLargestMessage = 512 * 1024 * 1024;

struct BrowserEndpoint {
  tcp::endpoint address;
  std::string host;  // as the Host header gives it
  std::string target;
};

Result<BrowserEndpoint> parseEndpoint(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  // Only plain ws is accepted, as the links open bare TCP sockets without TLS.
  if (!parsed || parsed->scheme() != "ws") return fail(fmt::format("not a ws:// URL: {}", url));
  boost::system::error_code ec;
  auto address = asio::ip::make_address(parsed->host(), ec);
  if (ec) return fail(fmt::format("not a numeric host: {}", url));
  return BrowserEndpoint{.address = tcp::endpoint(address, parsed->port_number()),
                         .host = fmt::format("{}:{}", parsed->host(), parsed->port()),
                         .target = std::string(parsed->encoded_target())};
}

// What the relay saw, shared by its links and the test.
class CommandLog {
 public:
  // Keeps the command; for a refused method, the reply the relay gives in
  // the browser's place.
  std::optional<std::string> Sent(std::string_view message) {
    // With an error code the parser does not throw, so text that is not JSON is simply relayed
    // without being recorded.
    boost::system::error_code ec;
    auto value = json::parse(message, ec);
    if (ec || !value.is_object()) return std::nullopt;
    const auto& object = value.as_object();
    const auto* id = object.if_contains("id");
    const auto* method = object.if_contains("method");
    if (id == nullptr || !id->is_int64() || method == nullptr || !method->is_string()) return std::nullopt;
    const auto* params = object.if_contains("params");
    std::lock_guard lock(mu_);
    commands_.push_back({.id = id->as_int64(),
                         .method = std::string(method->as_string()),
                         .params = params != nullptr && params->is_object() ? params->as_object() : json::object{},
                         .answered = false});
    // Checked after the command was stored, so a refused command shows up in Commands as well.
    if (!refused_.contains(commands_.back().method)) return std::nullopt;
    // The same id lets the program match the reply to its command; -32601 is JSON-RPC's code for a
    // method not found.
    json::object reply{{"id", *id},
                       {"error", json::object{{"code", -32601}, {"message", fmt::format("'{}' wasn't found", method->as_string())}}}};
    // A command sent within a session needs its reply marked with that session too.
    if (const auto* session = object.if_contains("sessionId")) reply["sessionId"] = *session;
    return json::serialize(reply);
  }

  void Refuse(std::string method) {
    std::lock_guard lock(mu_);
    refused_.insert(std::move(method));
  }

  // A reply answers the latest command with its id: ids start again with
  // each connection.
  void Received(std::string_view message) {
    boost::system::error_code ec;
    auto value = json::parse(message, ec);
    // Messages with a method are events, not replies, and leave the log as it is.
    if (ec || !value.is_object() || value.as_object().contains("method")) return;
    const auto* id = value.as_object().if_contains("id");
    if (id == nullptr || !id->is_int64()) return;
    {
      std::lock_guard lock(mu_);
      // Searched from the newest back: if two connections both used id 1, the later command is
      // marked. One already answered is skipped.
      for (auto it = commands_.rbegin(); it != commands_.rend(); ++it) {
        if (it->id == id->as_int64() && !it->answered) {
          it->answered = true;
          break;
        }
      }
    }
    changed_.notify_all();
  }

  std::vector<RelayedCommand> Commands(std::size_t first) const {
    std::lock_guard lock(mu_);
    // Without this check a start beyond the end would form an invalid range. The result is a copy,
    // so the caller needs no lock.
    if (first >= commands_.size()) return {};
    return {commands_.begin() + static_cast<std::ptrdiff_t>(first), commands_.end()};
  }

  // Counts answered commands since the relay started, not since this call, so it returns at once
  // when enough were answered before. A refused command counts as answered too.
  bool WaitAnswered(std::string_view method, std::size_t count) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kPatience, [&] {
      return static_cast<std::size_t>(std::ranges::count_if(commands_, [&](const RelayedCommand& command) {
               return command.answered && command.method == method;
             })) >= count;
    });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<RelayedCommand> commands_;
  std::set<std::string, std::less<>> refused_;
};

// One end of a relayed connection: what it reads goes to the other end;
// what it is handed it writes, one message at a time, in order.
struct End {
  explicit End(tcp::socket socket) : ws(std::move(socket)) { ws.read_message_max(kLargestMessage); }
  websocket::stream<tcp::socket> ws;
  beast::flat_buffer buffer;
  // The front element is the one being written and must stay in place until that write completes.
  // Appending to a deque does not move it.
  std::deque<std::string> outbox;
};

// The program's connection and the relay's own to the browser. Everything
// runs on the relay's one I/O thread.
class Link : public std::enable_shared_from_this<Link> {
 public:
  // The endpoint is copied but the log is held by reference, so the log must outlive the link.
  Link(tcp::socket program, asio::io_context& io, const BrowserEndpoint& browser, CommandLog& log)
      : program_(std::move(program)), browser_(tcp::socket(io)), endpoint_(browser), log_(log) {}

  void Start() {
    // Handlers hold a shared pointer to the link, which keeps it alive while an operation is
    // pending. Once none is left, the link goes by itself.
    program_.ws.async_accept([self = shared_from_this()](beast::error_code ec) {
      if (ec || !self->dial()) return self->cut();
      // Reading starts only when both sides are connected, so no message arrives without somewhere
      // to go.
      self->read(self->program_, self->browser_, true);
      self->read(self->browser_, self->program_, false);
    });
  }

 private:
  // On the I/O thread, blocking it briefly: the browser is on this machine.
  bool dial() {
    beast::error_code ec;
    browser_.ws.next_layer().connect(endpoint_.address, ec);
    if (!ec) browser_.ws.handshake(endpoint_.host, endpoint_.target, ec);
    return !ec;
  }

  // Keeps one read pending per end: the handler starts the next when it is done with a message.
  // Both references are to members of this link, which the captured pointer keeps alive.
  void read(End& from, End& to, bool fromProgram) {
    from.ws.async_read(from.buffer, [self = shared_from_this(), &from, &to, fromProgram](beast::error_code ec,
                                                                                         std::size_t) {
      if (ec) return self->cut();
      auto message = beast::buffers_to_string(from.buffer.data());
      from.buffer.clear();
      if (fromProgram) {
        if (auto refusal = self->log_.Sent(message)) {
          // The refusal is logged as the reply and sent back to the side that asked; the browser
          // never sees the command.
          self->log_.Received(*refusal);
          self->pass(from, std::move(*refusal));
          return self->read(from, to, fromProgram);
        }
      } else {
        // Logged before it is passed on, so once the program has a reply, the log already shows
        // its command as answered.
        self->log_.Received(message);
      }
      self->pass(to, std::move(message));
      self->read(from, to, fromProgram);
    });
  }

  void pass(End& to, std::string message) {
    to.outbox.push_back(std::move(message));
    // A stream allows one write at a time. A size of 1 means the queue was empty and nothing is
    // being written; otherwise the running write's handler takes the next message.
    if (to.outbox.size() == 1) write(to);
  }

  void write(End& to) {
    to.ws.text(true);
    to.ws.async_write(asio::buffer(to.outbox.front()), [self = shared_from_this(), &to](beast::error_code ec, std::size_t) {
      if (ec) return self->cut();
      // Removed only now, because the write was still using its memory.
      to.outbox.pop_front();
      if (!to.outbox.empty()) self->write(to);
    });
  }

  // Either side gone: the other is cut too, as a dropped connection would be.
  void cut() {
    beast::error_code ignored;
    program_.ws.next_layer().close(ignored);
    browser_.ws.next_layer().close(ignored);
  }

  End program_;
  End browser_;
  BrowserEndpoint endpoint_;
  CommandLog& log_;
};

}  // namespace

struct DevtoolsRelay::State {
  explicit State(BrowserEndpoint browserEndpoint) : browser(std::move(browserEndpoint)) {}

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      // An error ends accepting for good, as the handler does not start another round.
      if (ec) return;
      // Counted on the TCP connection, before the WebSocket handshake and before the browser is
      // dialled.
      ++connections;
      std::make_shared<Link>(std::move(socket), io, browser, log)->Start();
      Accept();
    });
  }

  const BrowserEndpoint browser;
  CommandLog log;
  std::atomic<std::size_t> connections = 0;
  // Declared after the log and before the acceptor. Members go in reverse order, so the acceptor
  // is destroyed first, then the context with the links its handlers hold, and the log those links
  // refer to last.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
};

Result<std::unique_ptr<DevtoolsRelay>> DevtoolsRelay::Start(std::string_view browserWSURL) {
  auto state = std::make_unique<State>(TRY(parseEndpoint(browserWSURL)));
  beast::error_code ec;
  // Port 0 lets the system pick a free one, which WSURL reads back from the acceptor.
  const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
  state->acceptor.open(loopback.protocol(), ec);
  // Each step runs only if the one before worked, so the error reported is the first.
  if (!ec) state->acceptor.bind(loopback, ec);
  if (!ec) state->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(fmt::format("relay listener: {}", ec.message()));
  // Must come before the thread starts: run returns at once when the context has no work.
  state->Accept();
  state->thread = std::thread([io = &state->io] { io->run(); });
  return std::unique_ptr<DevtoolsRelay>(new DevtoolsRelay(std::move(state)));
}

DevtoolsRelay::DevtoolsRelay(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The links' pending handlers, and with them the links and their sockets,
// go with the I/O context once its thread has stopped.
DevtoolsRelay::~DevtoolsRelay() {
  // Stopping first makes run return even with connections open; otherwise the join would wait for
  // them.
  state_->io.stop();
  state_->thread.join();
}

std::string DevtoolsRelay::WSURL() const {
  // Keeps the browser's own path, so the program can use this URL in place of the browser's.
  return fmt::format("ws://127.0.0.1:{}{}", state_->acceptor.local_endpoint().port(), state_->browser.target);
}

std::size_t DevtoolsRelay::Connections() const { return state_->connections; }

std::vector<RelayedCommand> DevtoolsRelay::Commands(std::size_t first) const { return state_->log.Commands(first); }

void DevtoolsRelay::Refuse(std::string method) { state_->log.Refuse(std::move(method)); }

bool DevtoolsRelay::WaitAnswered(std::string_view method, std::size_t count) const {
  return state_->log.WaitAnswered(method, count);
}

}  // namespace ovrin::test
