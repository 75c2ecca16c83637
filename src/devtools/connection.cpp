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
  std::optional<Error> sendError;
  std::optional<Result<json::value>> reply;
};

// A call's place in the pending table, held while the call waits.
class Connection::PendingEntry {
 public:
  // Construction only notes the id; open() adds the table entry. The destructor's erase does
  // nothing when open() failed, since the id was never inserted.
  PendingEntry(Connection& connection, std::int64_t id) : connection_(connection), id_(id) {}
  ~PendingEntry() {
    std::lock_guard lock(connection_.mu_);
    connection_.pending_.erase(id_);
  }
  PendingEntry(const PendingEntry&) = delete;
  PendingEntry& operator=(const PendingEntry&) = delete;

  // Fails when the connection has already died.
  Result<std::shared_ptr<PendingCall>> Open() {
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

std::shared_ptr<Connection> Connection::Start(std::unique_ptr<Transport> transport, Clock::duration sendGrace) {
  std::shared_ptr<Connection> connection(new Connection(std::move(transport), sendGrace));
  // The transport is destroyed first, joining its thread, so raw never dangles.
  connection->transport_->Start([raw = connection.get()](std::string text) { raw->onMessage(std::move(text)); },
                                [raw = connection.get()](OversizedMessage dropped) { raw->onOversized(dropped); },
                                [raw = connection.get()](const Error& why) { raw->onEnd(why); });
  return connection;
}

Connection::Connection(std::unique_ptr<Transport> transport, Clock::duration sendGrace)
    : sendGrace_(sendGrace), transport_(std::move(transport)) {}

Connection::~Connection() { (void)Close(); }

Status Connection::Close() { return transport_->Close(); }

bool Connection::Alive() {
  std::lock_guard lock(mu_);
  return !dead_;
}

Result<json::value> Connection::Call(const Context& ctx, std::string_view sessionID, std::string_view method,
                                     json::object params) {
  if (auto err = ctx.Err()) return fail(*err);
  std::int64_t id = ++lastID_;
  PendingEntry entry(*this, id);
  std::shared_ptr<PendingCall> pending = TRY(entry.Open());
  transport_->Send(encodeRequest(id, sessionID, method, std::move(params)), [pending](Status sent) {
    std::lock_guard lock(pending->mu);
    pending->sending = false;
    if (!sent) pending->sendError = std::move(sent).error();
    pending->changed.notify_all();
  });
  auto result = awaitReply(ctx, *pending);
  if (result) domains_.OnCommand(sessionID, method);
  return result;
}

void Connection::Post(std::string_view sessionID, std::string_view method, json::object params) {
  transport_->Send(encodeRequest(++lastID_, sessionID, method, std::move(params)), [](const Status&) {});
}

Result<json::value> Connection::awaitReply(const Context& ctx, PendingCall& pending) {
  std::unique_lock lock(pending.mu);
  auto settled = ctx.Wait(lock, pending.changed, [&] { return pending.reply || pending.sendError; });
  if (pending.reply) return std::move(*pending.reply);
  if (pending.sendError) return fail(*pending.sendError);
  bool stuck = pending.sending && !pending.changed.wait_for(lock, sendGrace_, [&] { return !pending.sending; });
  if (stuck) {
    lock.unlock();
    (void)transport_->Close();
  }
  if (pending.sending || pending.sendError) return fail(std::move(settled).error());
  // Written out: the browser acts on it whether or not anyone reads the answer.
  auto why = std::move(settled).error();
  return fail(Error::WithCause(why.Message(), std::make_shared<const UnansweredError>(), why));
}

void Connection::onMessage(std::string text) {
  auto message = parseMessage(text);
  if (!message) {
    logf("devtools: dropping a message: {}", message.error().Message());
    return;
  }
  if (message->id == 0) {
    // Copied out of the pool: subscribers on several threads may copy parts
    // of it, and copies allocate from the source's storage, which a pool
    // does not guard.
    events_.Publish(std::make_shared<const Event>(Event{std::move(message->sessionID), std::move(message->method),
                                                        json::value(message->body, json::storage_ptr())}));
  } else if (message->error) {
    deliverReply(message->id, fail(std::move(*message->error)));
  } else {
    deliverReply(message->id, std::move(message->body));
  }
}

// Only the call it answers fails; an event that large is lost.
void Connection::onOversized(const OversizedMessage& dropped) {
  auto id = replyIDFromHead(dropped.head);
  if (!id) {
    logf("devtools: dropping a message of {}, past the message limit", formatBytes(dropped.size));
    return;
  }
  deliverReply(*id, fail(replyTooLarge(dropped.size, dropped.limit)));
}

void Connection::onEnd(const Error& why) {
  failPending(why);
  events_.Close(why);
}

// A reply nobody waits for any more is dropped.
void Connection::deliverReply(std::int64_t id, Result<json::value> reply) {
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

void Connection::failPending(const Error& why) {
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
