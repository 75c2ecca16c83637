#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.h"

namespace ovrin {

using Clock = std::chrono::steady_clock;

// The two ways a context ends; tested anywhere in an error chain with is<>.
struct DeadlineExceeded : ErrorKind {};
struct Canceled : ErrorKind {};

class Context;

namespace detail {
struct ContextState;
}

// Keeps a callback registered with a context until it is destroyed or reset.
// Destruction waits for the callback if it is running on another thread, so
// whatever the callback touches may be destroyed right after.
class ContextCallback {
 public:
  ContextCallback() = default;
  ContextCallback(ContextCallback&& other) noexcept;
  ContextCallback& operator=(ContextCallback&& other) noexcept;
  ContextCallback(const ContextCallback&) = delete;
  ContextCallback& operator=(const ContextCallback&) = delete;
  ~ContextCallback();

  void Reset();

 private:
  friend class Context;
  ContextCallback(std::shared_ptr<detail::ContextState> state, std::uint64_t id);
  std::shared_ptr<detail::ContextState> state_;
  std::uint64_t id_ = 0;
};

// Cancellation and an optional deadline, shared by everything one piece of
// work starts. A cheap handle: copies refer to the same context. A child ends
// when its parent ends and never outlives the parent's deadline.
class Context {
 public:
  // The root: never canceled, no deadline.
  static Context Background();

  // None while the context is live; otherwise DeadlineExceeded or Canceled.
  std::optional<Error> Err() const;
  bool Done() const { return Err().has_value(); }
  std::optional<Clock::time_point> Deadline() const;

  // Calls fn once, on the thread that ends the context, when it ends; at once
  // (on this thread) if it has already ended.
  ContextCallback OnDone(std::function<void()> fn) const;

  // Waits on cv under lock until pred holds or the context ends. Never
  // cancel this context while holding the mutex of lock.
  template <class Predicate>
  Status Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Predicate pred) const {
    while (true) {
      if (pred()) return {};
      if (auto e = Err()) return fail(*e);
      auto wake = registerWaker(*lock.mutex(), cv);
      cv.wait(lock, [&] { return pred() || Done(); });
      // Unregistering waits for a waker running on another thread, and the
      // waker takes this mutex: let go of it meanwhile. The state may change
      // then, so it is checked again under the lock.
      lock.unlock();
      wake.Reset();
      lock.lock();
    }
  }

  // Sleeps for d unless the context ends first, whose error is returned then.
  Status Sleep(Clock::duration d) const;

 private:
  friend struct detail::ContextState;
  friend struct CancelableContext withCancel(const Context& parent);
  friend struct CancelableContext withDeadline(const Context& parent, Clock::time_point deadline);
  explicit Context(std::shared_ptr<detail::ContextState> state) : state_(std::move(state)) {}
  ContextCallback registerWaker(std::mutex& mu, std::condition_variable& cv) const;

  std::shared_ptr<detail::ContextState> state_;  // null for background()
};

// Ends its context with Canceled; calling it again does nothing.
class CancelFunc {
 public:
  CancelFunc() = default;
  explicit CancelFunc(std::shared_ptr<detail::ContextState> state) : state_(std::move(state)) {}
  void operator()() const;

 private:
  std::shared_ptr<detail::ContextState> state_;
};

// A derived context with the function that ends it. The holder ends it when
// it goes, so a context lives no longer than the scope or object holding it,
// unless the holder is moved on.
struct CancelableContext {
  CancelableContext(Context context, CancelFunc cancelFunc)
      : ctx(std::move(context)), cancel(std::move(cancelFunc)) {}
  CancelableContext(CancelableContext&& other) noexcept = default;  // the source no longer ends anything
  CancelableContext& operator=(CancelableContext&& other) noexcept {
    if (this != &other) {
      cancel();
      ctx = std::move(other.ctx);
      cancel = std::move(other.cancel);
    }
    return *this;
  }
  CancelableContext(const CancelableContext&) = delete;
  CancelableContext& operator=(const CancelableContext&) = delete;
  ~CancelableContext() { cancel(); }

  Context ctx;
  CancelFunc cancel;
};

CancelableContext withCancel(const Context& parent);
CancelableContext withDeadline(const Context& parent, Clock::time_point deadline);
CancelableContext withTimeout(const Context& parent, Clock::duration timeout);

}  // namespace ovrin
