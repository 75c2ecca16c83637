#include "devtools/event_hub.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace ovrin::devtools {

struct Subscription::Registry {
  std::mutex mu;
  std::map<std::uint64_t, std::shared_ptr<EventSink>> sinks;
  std::uint64_t nextID = 1;
  std::optional<Error> closed;

  std::vector<std::shared_ptr<EventSink>> Snapshot() {
    std::lock_guard lock(mu);
    std::vector<std::shared_ptr<EventSink>> out;
    out.reserve(sinks.size());
    for (const auto& [id, sink] : sinks) out.push_back(sink);
    return out;
  }
};

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    Reset();
    registry_ = std::move(other.registry_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Subscription::Reset() {
  if (auto registry = registry_.lock()) {
    std::lock_guard lock(registry->mu);
    registry->sinks.erase(id_);
  }
  registry_.reset();
  id_ = 0;
}

EventHub::EventHub() : registry_(std::make_shared<Subscription::Registry>()) {}

Subscription EventHub::Add(std::shared_ptr<EventSink> sink) {
  std::unique_lock lock(registry_->mu);
  if (registry_->closed) {
    Error why = *registry_->closed;
    lock.unlock();
    sink->OnClosed(why);
    return {};
  }
  auto id = registry_->nextID++;
  registry_->sinks.emplace(id, std::move(sink));
  return Subscription(registry_, id);
}

void EventHub::Publish(const EventPtr& event) {
  for (const auto& sink : registry_->Snapshot()) sink->OnEvent(event);
}

void EventHub::Close(const Error& why) {
  std::map<std::uint64_t, std::shared_ptr<EventSink>> sinks;
  {
    std::lock_guard lock(registry_->mu);
    if (registry_->closed) return;
    registry_->closed = why;
    sinks.swap(registry_->sinks);
  }
  for (const auto& [id, sink] : sinks) sink->OnClosed(why);
}

struct EventStream::Queue : EventSink {
  explicit Queue(std::optional<std::string> session) : sessionID(std::move(session)) {}

  void OnEvent(const EventPtr& event) override {
    if (sessionID && event->sessionID != *sessionID) return;
    std::lock_guard lock(mu);
    events.push_back(event);
    ready.notify_one();
  }

  void OnClosed(const Error& why) override {
    std::lock_guard lock(mu);
    closed = why;
    ready.notify_one();
  }

  const std::optional<std::string> sessionID;
  std::mutex mu;
  std::condition_variable ready;
  std::deque<EventPtr> events;
  std::optional<Error> closed;
};

EventStream::EventStream(std::shared_ptr<Queue> queue, Subscription subscription)
    : queue_(std::move(queue)), subscription_(std::move(subscription)) {}

EventStream EventStream::Open(EventHub& hub, std::optional<std::string> sessionID) {
  auto queue = std::make_shared<Queue>(std::move(sessionID));
  auto subscription = hub.Add(queue);
  return EventStream(std::move(queue), std::move(subscription));
}

Result<EventPtr> EventStream::Next(const Context& ctx) {
  std::unique_lock lock(queue_->mu);
  TRY(ctx.Wait(lock, queue_->ready, [&] { return !queue_->events.empty() || queue_->closed.has_value(); }));
  if (queue_->events.empty()) return fail(Error::Wrap("event stream closed", *queue_->closed));
  EventPtr event = std::move(queue_->events.front());
  queue_->events.pop_front();
  return event;
}

EventPtr EventStream::Poll() {
  std::lock_guard lock(queue_->mu);
  if (queue_->events.empty()) return nullptr;
  EventPtr event = std::move(queue_->events.front());
  queue_->events.pop_front();
  return event;
}

void EventStream::Close() {
  subscription_.Reset();
  std::lock_guard lock(queue_->mu);
  queue_->events.clear();
  if (!queue_->closed) queue_->closed = Error("closed by its owner");
  queue_->ready.notify_all();
}

}  // namespace ovrin::devtools
