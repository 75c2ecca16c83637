/*
 * Sends named events to subscribers as server-sent events. emit() formats a message once and
 * queues it for each listed subscriber, while serve() drains its own queue to the HTTP stream,
 * with a keep-alive when idle. One mutex guards the list, the queues and the flags.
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

Result<std::string> sse_message(std::string_view name, const boost::json::value& data) {
  // A line break would end the event field early and turn the rest into another line of the
  // message.
  if (name.find_first_of("\r\n") != std::string_view::npos) {
    return fail(fmt::format("event name {}: holds a line break", quote(name)));
  }
  // The payload is wrapped in a one-element array: 5 is sent as [5].
  auto json = TRY_WRAP(write_json(boost::json::array{data}, JsonStyle::compact), fmt::format("event {}", quote(name)));
  return fmt::format("event: {}\ndata: {}\n\n", name, json);
}

EventSubscriber::EventSubscriber(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

EventSubscriber::~EventSubscriber() {
  std::lock_guard lock(shared_->mu);
  // Does nothing if emit() has already taken it off the list.
  shared_->subscribers.remove(this);
}

void EventSubscriber::serve(const Context& ctx, net::HttpStream& out) {
  // Dropped after the lock below is released: the callback may be running on
  // the thread that ends ctx, waiting for the lock.
  bool ctx_ended = false;
  auto watch = ctx.on_done([&] {
    std::lock_guard lock(shared_->mu);
    ctx_ended = true;
    wake_.notify_all();
  });
  std::unique_lock lock(shared_->mu);
  for (;;) {
    // False means the time passed with nothing to report, which calls for a keep-alive.
    bool woken = wake_.wait_for(lock, shared_->options.keep_alive, [&] { return !queue_.empty() || dropped_ || ctx_ended; });
    if (dropped_ || ctx_ended) return;
    std::string batch;
    if (woken) {
      for (const auto& message : queue_) batch += *message;
      queue_.clear();
    } else {
      batch = kSseKeepAlive;
    }
    // Written unlocked, so a slow connection does not hold up emit(); new messages queue
    // meanwhile.
    lock.unlock();
    if (!out.write(batch)) return;
    lock.lock();
  }
}

EventHub::EventHub(EventStreamOptions options) : shared_(std::make_shared<EventSubscriber::Shared>(options)) {}

std::shared_ptr<EventSubscriber> EventHub::subscribe() {
  std::shared_ptr<EventSubscriber> subscriber(new EventSubscriber(shared_));
  std::lock_guard lock(shared_->mu);
  // The list holds a bare pointer and does not keep the subscriber alive.
  shared_->subscribers.push_back(subscriber.get());
  return subscriber;
}

Status EventHub::emit(std::string_view name, const boost::json::value& data) {
  auto message = std::make_shared<const std::string>(TRY(sse_message(name, data)));
  std::lock_guard lock(shared_->mu);
  std::erase_if(shared_->subscribers, [&](EventSubscriber* subscriber) {
    // With a limit of 2, a third message while two wait drops the subscriber, and serve() then
    // returns without sending them.
    if (subscriber->queue_.size() >= shared_->options.queue_limit) {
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
