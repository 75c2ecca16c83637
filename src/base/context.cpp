/*
 * Ends contexts by cancellation, by deadline or through their parent. A derived context shares a
 * ContextState, whose end() keeps the first error and then runs the registered callbacks. Those
 * callbacks wake waiters through their condition variables or end child contexts, so an end
 * travels down the tree. One timer thread calls end() for deadlines. The root has a null state,
 * which the methods treat as never ending.
 */
#include "base/context.h"

#include <map>
#include <queue>
#include <thread>
#include <vector>

namespace ovrin {
namespace detail {

struct ContextState : std::enable_shared_from_this<ContextState> {
  std::shared_ptr<ContextState> parent;
  std::optional<Clock::time_point> deadline;

  // Guards the mutable fields below; deadline is set before the state is shared, so it is read
  // without the lock.
  std::mutex mu;
  std::condition_variable callback_done;
  std::optional<Error> ended;  // set once
  std::map<std::uint64_t, std::function<void()>> callbacks;
  // Starts at 1 because 0 means "not stored" from add() and "nothing running" in running_id.
  std::uint64_t next_id = 1;
  std::uint64_t running_id = 0;
  std::thread::id running_thread;
  ContextCallback parent_link;  // unregisters from the parent when this state dies

  // Compares the clock itself, so an expired deadline shows here even before the timer thread has
  // called end().
  std::optional<Error> err() {
    {
      std::lock_guard lock(mu);
      if (ended) return ended;
    }
    if (deadline && Clock::now() >= *deadline) return Error::of<DeadlineExceeded>("context deadline exceeded");
    return std::nullopt;
  }

  // The first call wins and later ones return at once. Callbacks run in order of registration,
  // since ids grow and the map is sorted.
  void end(Error why) {
    std::unique_lock lock(mu);
    if (ended) return;
    ended = std::move(why);
    while (!callbacks.empty()) {
      auto first = callbacks.begin();
      auto fn = std::move(first->second);
      running_id = first->first;
      running_thread = std::this_thread::get_id();
      callbacks.erase(first);
      // Callbacks run unlocked because they may query this state or unregister from it, which
      // takes mu again.
      lock.unlock();
      fn();
      lock.lock();
      running_id = 0;
      callback_done.notify_all();
    }
  }

  // Returns 0 when the state has ended already (fn not stored).
  std::uint64_t add(std::function<void()> fn) {
    std::lock_guard lock(mu);
    if (ended) return 0;
    auto id = next_id++;
    callbacks.emplace(id, std::move(fn));
    return id;
  }

  // After this returns, the callback neither runs nor will run, except when it removes itself:
  // waiting for itself would deadlock, so that case returns at once. The caller must hold no mutex
  // the callback needs.
  void remove(std::uint64_t id) {
    std::unique_lock lock(mu);
    if (callbacks.erase(id) > 0) return;
    if (running_thread == std::this_thread::get_id()) return;
    callback_done.wait(lock, [&] { return running_id != id; });
  }
};

namespace {

// One thread for the whole process ends contexts whose deadline passes, so
// that their waiters wake at once.
class DeadlineTimer {
 public:
  static DeadlineTimer& instance() {
    static DeadlineTimer timer;
    return timer;
  }

  void schedule(const std::shared_ptr<ContextState>& state, Clock::time_point at) {
    std::lock_guard lock(mu_);
    queue_.push(Entry{at, state});
    // The new deadline may be earlier than the one the thread is sleeping towards, so it must look
    // at the queue again.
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
    std::weak_ptr<ContextState> state;
    // With std::greater this puts the earliest deadline on top of the queue.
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
      // end() runs callbacks, and one that creates a context with a deadline calls schedule(),
      // which needs mu_.
      lock.unlock();
      if (auto state = next.state.lock()) state->end(Error::of<DeadlineExceeded>("context deadline exceeded"));
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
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
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ContextCallback::~ContextCallback() { reset(); }

void ContextCallback::reset() {
  if (state_ && id_ != 0) state_->remove(id_);
  state_.reset();
  id_ = 0;
}

Context Context::background() { return Context(nullptr); }

std::optional<Error> Context::err() const {
  if (!state_) return std::nullopt;
  return state_->err();
}

std::optional<Clock::time_point> Context::deadline() const {
  if (!state_) return std::nullopt;
  return state_->deadline;
}

ContextCallback Context::on_done(std::function<void()> fn) const {
  if (!state_) return {};
  // Stores a copy, because fn is still called here when add() returns 0.
  auto id = state_->add(fn);
  if (id == 0) {
    fn();
    return {};
  }
  return ContextCallback(state_, id);
}

ContextCallback Context::register_waker(std::mutex& mu, std::condition_variable& cv) const {
  if (!state_) return {};
  // Taking the waiter's mutex before notifying closes the gap between its
  // predicate check and its sleep. An ended context stores nothing: the
  // waiter's predicate sees done() under its own lock.
  auto id = state_->add([&mu, &cv] {
    std::lock_guard lock(mu);
    cv.notify_all();
  });
  if (id == 0) return {};
  return ContextCallback(state_, id);
}

Status Context::sleep(Clock::duration d) const {
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock lock(mu);
  auto until = Clock::now() + d;
  auto wake = register_waker(mu, cv);
  cv.wait_until(lock, until, [&] { return done(); });
  // The waker may be running and waiting for mu: let go before unregistering.
  lock.unlock();
  wake.reset();
  // The error is checked however the wait finished, so a context that ended just as the time ran
  // out still fails the sleep.
  if (auto e = err()) return fail(*e);
  return {};
}

void CancelFunc::operator()() const {
  if (state_) state_->end(Error::of<Canceled>("context canceled"));
}

// The earlier deadline holds: a parent due in 5 s and a request for 10 s give 5 s.
// time_point::max() means no deadline of its own, so with_cancel() still inherits the parent's.
CancelableContext with_deadline(const Context& parent, Clock::time_point deadline) {
  auto state = std::make_shared<ContextState>();
  state->parent = parent.state_;
  auto parent_deadline = parent.deadline();
  if (parent_deadline && *parent_deadline < deadline) deadline = *parent_deadline;
  if (deadline != Clock::time_point::max()) state->deadline = deadline;

  // Weak both ways: the parent's callback list must not keep either alive.
  std::weak_ptr<ContextState> weak_child = state;
  std::weak_ptr<ContextState> weak_parent = parent.state_;
  state->parent_link = parent.on_done([weak_child, weak_parent] {
    auto child = weak_child.lock();
    auto parent_state = weak_parent.lock();
    // err() has a value here, since end() sets ended before running callbacks and on_done() calls
    // directly only once it is set.
    if (child && parent_state) child->end(*parent_state->err());
  });
  if (state->deadline) detail::DeadlineTimer::instance().schedule(state, *state->deadline);
  return {Context(state), CancelFunc(state)};
}

CancelableContext with_cancel(const Context& parent) { return with_deadline(parent, Clock::time_point::max()); }

CancelableContext with_timeout(const Context& parent, Clock::duration timeout) {
  return with_deadline(parent, Clock::now() + timeout);
}

}  // namespace ovrin
