/*
 * Formats events as Server-Sent Events messages and fans them out to open streams. Emit builds a
 * message once and queues a shared pointer to it for each registered subscriber; Serve sleeps
 * until woken, drains its queue and writes the batch. One mutex in the shared state guards the
 * subscriber list and the queues, and it is released during a write to the stream, so a slow peer
 * does not hold up Emit.
 */
#include "shell/event_stream.h"

#include <boost/json/array.hpp>
#include <fmt/format.h>

#include "base/json_writer.h"
#include "base/quote.h"

namespace ovrin::shell {

// What the hub and its subscribers share; subscribers keep it alive.
struct EventSubscriber::Shared {
  explicit Shared(EventStreamOptions o) : options(o) {}
  const EventStreamOptions options;
  std::mutex mu;
  std::list<EventSubscriber*> subscribers;  // not dropped, not destroyed
};

Result<std::string> sseMessage(std::string_view name, const boost::json::value& data) {
  // A line break would end the event field early and turn the rest of the name into further lines
  // of the message.
  if (name.find_first_of("\r\n") != std::string_view::npos) {
    return fail(fmt::format("event name {}: holds a line break", quote(name)));
  }
  auto json = TRY_WRAP(writeJSON(boost::json::array{data}, JSONStyle::Compact), fmt::format("event {}", quote(name)));
  return fmt::format("event: {}\ndata: {}\n\n", name, json);
}

EventSubscriber::EventSubscriber(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

EventSubscriber::~EventSubscriber() {
  std::lock_guard lock(shared_->mu);
  // Does nothing if Emit has already erased this subscriber on dropping it.
  shared_->subscribers.remove(this);
}

void EventSubscriber::Serve(const Context& ctx, net::HTTPStream& out) {
  // Dropped after the lock below is released: the callback may be running on
  // the thread that ends ctx, waiting for the lock.
  bool ctxEnded = false;
  auto watch = ctx.OnDone([&] {
    std::lock_guard lock(shared_->mu);
    ctxEnded = true;
    wake_.notify_all();
  });
  std::unique_lock lock(shared_->mu);
  for (;;) {
    bool woken = wake_.wait_for(lock, shared_->options.keepAlive, [&] { return !queue_.empty() || dropped_ || ctxEnded; });
    // Tested before the queue is read, so messages still waiting at a drop or at the end of ctx
    // are not sent.
    if (dropped_ || ctxEnded) return;
    std::string batch;
    if (woken) {
      for (const auto& message : queue_) batch += *message;
      queue_.clear();
    } else {
      batch = kSSEKeepAlive;
    }
    lock.unlock();
    if (!out.Write(batch)) return;
    lock.lock();
  }
}

EventHub::EventHub(EventStreamOptions options) : shared_(std::make_shared<EventSubscriber::Shared>(options)) {}

std::shared_ptr<EventSubscriber> EventHub::Subscribe() {
  std::shared_ptr<EventSubscriber> subscriber(new EventSubscriber(shared_));
  // Declared after subscriber so that, should push_back throw, the lock is released before the
  // destructor takes the same mutex.
  std::lock_guard lock(shared_->mu);
  shared_->subscribers.push_back(subscriber.get());
  return subscriber;
}

Status EventHub::Emit(std::string_view name, const boost::json::value& data) {
  auto message = std::make_shared<const std::string>(TRY(sseMessage(name, data)));
  std::lock_guard lock(shared_->mu);
  std::erase_if(shared_->subscribers, [&](EventSubscriber* subscriber) {
    // The message that finds the queue full is the one that drops the subscriber: with a limit of
    // 1024, the 1025th undrained event does it.
    if (subscriber->queue_.size() >= shared_->options.queueLimit) {
      subscriber->dropped_ = true;
    } else {
      subscriber->queue_.push_back(message);
    }
    subscriber->wake_.notify_all();
    return subscriber->dropped_;
  });
  return {};
}

}  // namespace ovrin::shell
