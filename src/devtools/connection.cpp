#include "devtools/connection.h"

#include <condition_variable>

#include "base/log.h"
#include "base/text.h"
#include "devtools/errors.h"
#include "devtools/wire.h"

namespace ovrin::devtools {

namespace json = boost::json;

struct Connection::PendingCall {
  std::mutex mu;
  std::condition_variable changed;
  bool sending = true;
  std::optional<Error> send_error;
  std::optional<Result<json::value>> reply;
};

// A call's place in the pending table, held while the call waits.
class Connection::PendingEntry {
 public:
  PendingEntry(Connection& connection, std::int64_t id) : connection_(connection), id_(id) {}
  ~PendingEntry() {
    std::lock_guard lock(connection_.mu_);
    connection_.pending_.erase(id_);
  }
  PendingEntry(const PendingEntry&) = delete;
  PendingEntry& operator=(const PendingEntry&) = delete;

  // Fails when the connection has already died.
  Result<std::shared_ptr<PendingCall>> open() {
    std::lock_guard lock(connection_.mu_);
    if (connection_.dead_) return fail(*connection_.dead_);
    auto call = std::make_shared<PendingCall>();
    connection_.pending_.emplace(id_, call);
    return call;
  }

 private:
  Connection& connection_;
  std::int64_t id_;
};

std::shared_ptr<Connection> Connection::Start(std::unique_ptr<Transport> transport, Clock::duration send_grace) {
  std::shared_ptr<Connection> connection(new Connection(std::move(transport), send_grace));
  // The transport is destroyed first, joining its thread, so raw never dangles.
  connection->transport_->start([raw = connection.get()](std::string text) { raw->on_message(std::move(text)); },
                                [raw = connection.get()](OversizedMessage dropped) { raw->on_oversized(dropped); },
                                [raw = connection.get()](const Error& why) { raw->on_end(why); });
  return connection;
}

Connection::Connection(std::unique_ptr<Transport> transport, Clock::duration send_grace)
    : send_grace_(send_grace), transport_(std::move(transport)) {}

Connection::~Connection() { (void)Close(); }

Status Connection::Close() { return transport_->close(); }

bool Connection::alive() {
  std::lock_guard lock(mu_);
  return !dead_;
}

Result<json::value> Connection::Call(const Context& ctx, std::string_view session_id, std::string_view method,
                                     json::object params) {
  if (auto err = ctx.err()) return fail(*err);
  std::int64_t id = ++last_id_;
  PendingEntry entry(*this, id);
  std::shared_ptr<PendingCall> pending = TRY(entry.open());
  transport_->send(encode_request(id, session_id, method, std::move(params)), [pending](Status sent) {
    std::lock_guard lock(pending->mu);
    pending->sending = false;
    if (!sent) pending->send_error = std::move(sent).error();
    pending->changed.notify_all();
  });
  auto result = await_reply(ctx, *pending);
  if (result) domains_.on_command(session_id, method);
  return result;
}

void Connection::Post(std::string_view session_id, std::string_view method, json::object params) {
  transport_->send(encode_request(++last_id_, session_id, method, std::move(params)), [](const Status&) {});
}

Result<json::value> Connection::await_reply(const Context& ctx, PendingCall& pending) {
  std::unique_lock lock(pending.mu);
  auto settled = ctx.wait(lock, pending.changed, [&] { return pending.reply || pending.send_error; });
  if (pending.reply) return std::move(*pending.reply);
  if (pending.send_error) return fail(*pending.send_error);
  bool stuck = pending.sending && !pending.changed.wait_for(lock, send_grace_, [&] { return !pending.sending; });
  if (stuck) {
    lock.unlock();
    (void)transport_->close();
  }
  if (pending.sending || pending.send_error) return fail(std::move(settled).error());
  // Written out: the browser acts on it whether or not anyone reads the answer.
  auto why = std::move(settled).error();
  return fail(Error::with_cause(why.message(), std::make_shared<const UnansweredError>(), why));
}

void Connection::on_message(std::string text) {
  auto message = parse_message(text);
  if (!message) {
    logf("devtools: dropping a message: {}", message.error().message());
    return;
  }
  if (message->id == 0) {
    // Copied out of the pool: subscribers on several threads may copy parts
    // of it, and copies allocate from the source's storage, which a pool
    // does not guard.
    events_.publish(std::make_shared<const Event>(Event{std::move(message->session_id), std::move(message->method),
                                                        json::value(message->body, json::storage_ptr())}));
  } else if (message->error) {
    deliver_reply(message->id, fail(std::move(*message->error)));
  } else {
    deliver_reply(message->id, std::move(message->body));
  }
}

// Only the call it answers fails; an event that large is lost.
void Connection::on_oversized(const OversizedMessage& dropped) {
  auto id = reply_id_from_head(dropped.head);
  if (!id) {
    logf("devtools: dropping a message of {}, past the message limit", format_bytes(dropped.size));
    return;
  }
  deliver_reply(*id, fail(reply_too_large(dropped.size, dropped.limit)));
}

void Connection::on_end(const Error& why) {
  fail_pending(why);
  events_.close(why);
}

// A reply nobody waits for any more is dropped.
void Connection::deliver_reply(std::int64_t id, Result<json::value> reply) {
  std::shared_ptr<PendingCall> call;
  {
    std::lock_guard lock(mu_);
    auto found = pending_.find(id);
    if (found == pending_.end()) return;
    call = found->second;
  }
  std::lock_guard lock(call->mu);
  call->reply.emplace(std::move(reply));
  call->changed.notify_all();
}

void Connection::fail_pending(const Error& why) {
  std::unordered_map<std::int64_t, std::shared_ptr<PendingCall>> pending;
  {
    std::lock_guard lock(mu_);
    dead_ = why;
    pending = pending_;
  }
  for (const auto& [id, call] : pending) {
    std::lock_guard lock(call->mu);
    call->reply.emplace(fail(why));
    call->changed.notify_all();
  }
}

}  // namespace ovrin::devtools
