/*
 * Passes cancellation and deadlines from a parent context to those derived from it, and runs
 * registered callbacks when a context ends. Contexts are handles on a shared ContextState; the
 * background one has none and cannot end. End records the first reason and runs the stored
 * callbacks one by one, among them the links that end child contexts and the wakers that rouse
 * sleepers. Deadlines reach End through a single timer thread. Resetting or destroying a
 * ContextCallback unregisters it.
 */
#include "base/context.h"

#include <map>
#include <queue>
#include <thread>
#include <vector>

namespace ovrin {
namespace detail {

struct ContextState : std::enable_shared_from_this<ContextState> {
  // Strong, so a parent's state lives at least as long as its children's; the link in the other
  // direction is weak, which avoids a cycle.
  std::shared_ptr<ContextState> parent;
  std::optional<Clock::time_point> deadline;

  std::mutex mu;
  std::condition_variable callbackDone;
  std::optional<Error> ended;  // set once
  std::map<std::uint64_t, std::function<void()>> callbacks;
  // IDs start at 1 because 0 means none: nothing stored by Add, or nothing running in runningID.
  std::uint64_t nextID = 1;
  std::uint64_t runningID = 0;
  std::thread::id runningThread;
  ContextCallback parentLink;  // unregisters from the parent when this state dies

  std::optional<Error> Err() {
    {
      std::lock_guard lock(mu);
      if (ended) return ended;
    }
    // The clock is read too because the timer thread may not have called End yet. ended stays
    // unset here, so the callbacks still wait for End.
    if (deadline && Clock::now() >= *deadline) return Error::Of<DeadlineExceeded>("context deadline exceeded");
    return std::nullopt;
  }

  void End(Error why) {
    std::unique_lock lock(mu);
    if (ended) return;
    ended = std::move(why);
    while (!callbacks.empty()) {
      auto first = callbacks.begin();
      // The callback leaves the map before it runs, so Remove can tell a stored one from one that
      // is running or finished. Unlocking around fn lets it use this state or take a waiter's
      // mutex without deadlocking.
      auto fn = std::move(first->second);
      runningID = first->first;
      runningThread = std::this_thread::get_id();
      callbacks.erase(first);
      lock.unlock();
      fn();
      lock.lock();
      runningID = 0;
      callbackDone.notify_all();
    }
  }

  // Returns 0 when the state has ended already (fn not stored).
  std::uint64_t Add(std::function<void()> fn) {
    std::lock_guard lock(mu);
    if (ended) return 0;
    auto id = nextID++;
    callbacks.emplace(id, std::move(fn));
    return id;
  }

  void Remove(std::uint64_t id) {
    std::unique_lock lock(mu);
    if (callbacks.erase(id) > 0) return;
    // A callback that unregisters itself would otherwise wait for its own end.
    if (runningThread == std::this_thread::get_id()) return;
    // Once this returns the callback is no longer running, so what it captured may be destroyed.
    // With 3 running, Remove(2) returns at once, because callbacks run in ID order and 2 has
    // finished.
    callbackDone.wait(lock, [&] { return runningID != id; });
  }
};

namespace {

// One thread for the whole process ends contexts whose deadline passes, so
// that their waiters wake at once.
class DeadlineTimer {
 public:
  static DeadlineTimer& Instance() {
    static DeadlineTimer timer;
    return timer;
  }

  void Schedule(const std::shared_ptr<ContextState>& state, Clock::time_point at) {
    std::lock_guard lock(mu_);
    queue_.push(Entry{at, state});
    // Wakes the thread whether or not this deadline is the earliest; run looks at the top of the
    // queue again each round.
    wake_.notify_one();
  }

  ~DeadlineTimer() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_one();
  }

 private:
  struct Entry {
    Clock::time_point at;
    // Weak, so a context dropped early is not kept alive until its deadline; its entry then finds
    // nothing to end.
    std::weak_ptr<ContextState> state;
    bool operator>(const Entry& other) const { return at > other.at; }
  };

  DeadlineTimer() : thread_([this] { run(); }) {}

  void run() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
      if (queue_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto next = queue_.top();
      if (Clock::now() < next.at) {
        wake_.wait_until(lock, next.at);
        continue;
      }
      queue_.pop();
      // End runs callbacks, and one that creates a context with a deadline calls Schedule, which
      // takes mu_.
      lock.unlock();
      if (auto state = next.state.lock()) state->End(Error::Of<DeadlineExceeded>("context deadline exceeded"));
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
  // A priority_queue puts its greatest element on top; std::greater reverses that, so the earliest
  // deadline comes first.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue_;
  bool stopping_ = false;
  std::jthread thread_;  // last: started after, joined before the members above go
};

}  // namespace
}  // namespace detail

using detail::ContextState;

ContextCallback::ContextCallback(std::shared_ptr<ContextState> state, std::uint64_t id)
    : state_(std::move(state)), id_(id) {}

ContextCallback::ContextCallback(ContextCallback&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

ContextCallback& ContextCallback::operator=(ContextCallback&& other) noexcept {
  if (this != &other) {
    Reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ContextCallback::~ContextCallback() { Reset(); }

void ContextCallback::Reset() {
  if (state_ && id_ != 0) state_->Remove(id_);
  state_.reset();
  id_ = 0;
}

Context Context::Background() { return Context(nullptr); }

std::optional<Error> Context::Err() const {
  if (!state_) return std::nullopt;
  return state_->Err();
}

std::optional<Clock::time_point> Context::Deadline() const {
  if (!state_) return std::nullopt;
  return state_->deadline;
}

ContextCallback Context::OnDone(std::function<void()> fn) const {
  if (!state_) return {};
  // fn is copied because Add may refuse it; on an ended context it then runs right here, on the
  // caller's thread.
  auto id = state_->Add(fn);
  if (id == 0) {
    fn();
    return {};
  }
  return ContextCallback(state_, id);
}

ContextCallback Context::registerWaker(std::mutex& mu, std::condition_variable& cv) const {
  if (!state_) return {};
  // Taking the waiter's mutex before notifying closes the gap between its
  // predicate check and its sleep. An ended context stores nothing: the
  // waiter's predicate sees done() under its own lock.
  auto id = state_->Add([&mu, &cv] {
    std::lock_guard lock(mu);
    cv.notify_all();
  });
  if (id == 0) return {};
  return ContextCallback(state_, id);
}

Status Context::Sleep(Clock::duration d) const {
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock lock(mu);
  auto until = Clock::now() + d;
  auto wake = registerWaker(mu, cv);
  cv.wait_until(lock, until, [&] { return Done(); });
  // The waker may be running and waiting for mu: let go before unregistering.
  lock.unlock();
  wake.Reset();
  // The context decides, not the wake-up: a sleep that lasted its full time still fails if the
  // context has ended by now.
  if (auto e = Err()) return fail(*e);
  return {};
}

void CancelFunc::operator()() const {
  if (state_) state_->End(Error::Of<Canceled>("context canceled"));
}

CancelableContext withDeadline(const Context& parent, Clock::time_point deadline) {
  auto state = std::make_shared<ContextState>();
  state->parent = parent.state_;
  auto parentDeadline = parent.Deadline();
  // A child cannot outlast its parent: 10 seconds left there and 30 asked for here give 10.
  if (parentDeadline && *parentDeadline < deadline) deadline = *parentDeadline;
  // max() is how withCancel asks for no deadline of its own; leaving the field empty also keeps
  // the state out of the timer's queue.
  if (deadline != Clock::time_point::max()) state->deadline = deadline;

  // Weak both ways: the parent's callback list must not keep either alive.
  std::weak_ptr<ContextState> weakChild = state;
  std::weak_ptr<ContextState> weakParent = parent.state_;
  // If the parent has already ended, OnDone runs this at once and the child starts out ended for
  // the same reason. Err() holds a value here because End sets ended before it runs callbacks.
  state->parentLink = parent.OnDone([weakChild, weakParent] {
    auto child = weakChild.lock();
    auto parentState = weakParent.lock();
    if (child && parentState) child->End(*parentState->Err());
  });
  if (state->deadline) detail::DeadlineTimer::Instance().Schedule(state, *state->deadline);
  return {Context(state), CancelFunc(state)};
}

CancelableContext withCancel(const Context& parent) { return withDeadline(parent, Clock::time_point::max()); }

CancelableContext withTimeout(const Context& parent, Clock::duration timeout) {
  return withDeadline(parent, Clock::now() + timeout);
}

}  // namespace ovrin
