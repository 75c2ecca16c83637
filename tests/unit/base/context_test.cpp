/*
 * Covers how a Context ends, by cancel or by deadline, and how that end reaches children,
 * callbacks and waiting threads. Ending travels down from parent to child and not back up, and the
 * first reason is the one err() keeps. A callback from on_done stays registered through the handle
 * it returns, so tests hold on to that handle. wait and sleep return success when they finish by
 * themselves and the context's error when it ends first.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace ovrin {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundNeverEnds) {
  auto ctx = Context::background();
  EXPECT_FALSE(ctx.err().has_value());
  EXPECT_FALSE(ctx.deadline().has_value());
}

TEST(Context, CancelEndsTheContextAndItsChildrenButNotItsParent) {
  auto [parent, cancel_parent] = with_cancel(Context::background());
  auto [child, cancel_child] = with_cancel(parent);
  auto [grandchild, cancel_grandchild] = with_timeout(child, 1h);
  cancel_child();
  ASSERT_TRUE(child.err().has_value());
  EXPECT_TRUE(is<Canceled>(*child.err()));
  EXPECT_EQ(child.err()->message(), "context canceled");
  // The grandchild has an hour left on its own timeout, so its reason is the cancel passed down
  // and not a deadline.
  EXPECT_TRUE(is<Canceled>(*grandchild.err()));
  EXPECT_FALSE(parent.err().has_value());
  cancel_child();  // twice is harmless
  cancel_parent();
}

TEST(Context, DeadlineEndsWithDeadlineExceededAndWakesCallbacks) {
  auto [ctx, cancel] = with_timeout(Context::background(), 30ms);
  // Setting a promise twice throws, so a callback that ran a second time would not go unnoticed.
  std::promise<void> fired;
  auto cb = ctx.on_done([&] { fired.set_value(); });
  // Nothing but the deadline ends it; the bound only keeps a broken timer
  // from hanging the test.
  ASSERT_EQ(fired.get_future().wait_for(30s), std::future_status::ready);
  ASSERT_TRUE(ctx.err().has_value());
  EXPECT_TRUE(is<DeadlineExceeded>(*ctx.err()));
  cancel();  // cancel after the deadline keeps the first reason
  EXPECT_TRUE(is<DeadlineExceeded>(*ctx.err()));
}

TEST(Context, ChildNeverOutlivesItsParentsDeadline) {
  auto [parent, cancel_parent] = with_timeout(Context::background(), 50ms);
  auto [child, cancel_child] = with_timeout(parent, 1h);
  ASSERT_TRUE(child.deadline().has_value());
  // The child asked for an hour but gets its parent's deadline exactly: the earlier of the two
  // holds.
  EXPECT_EQ(*child.deadline(), *parent.deadline());
  auto [shorter, cancel_shorter] = with_timeout(parent, 1ms);
  EXPECT_LT(*shorter.deadline(), *parent.deadline());
}

TEST(Context, ChildOfAnEndedParentIsEndedAtOnce) {
  auto [parent, cancel] = with_cancel(Context::background());
  cancel();
  auto [child, cancel_child] = with_cancel(parent);
  EXPECT_TRUE(child.done());
}

TEST(Context, OnDoneRunsOnceAndAtOnceWhenAlreadyEnded) {
  auto [ctx, cancel] = with_cancel(Context::background());
  int calls = 0;
  auto cb = ctx.on_done([&] { ++calls; });
  cancel();
  cancel();
  EXPECT_EQ(calls, 1);
  // The context has already ended, so the callback runs inside on_done itself and the count is 2
  // on return.
  auto late = ctx.on_done([&] { ++calls; });
  EXPECT_EQ(calls, 2);
}

TEST(Context, ResetCallbackIsNotCalled) {
  auto [ctx, cancel] = with_cancel(Context::background());
  bool called = false;
  auto cb = ctx.on_done([&] { called = true; });
  // Dropping the handle takes the callback back, as long as it happens before the context ends.
  cb.reset();
  cancel();
  EXPECT_FALSE(called);
}

TEST(Context, WaitWakesOnPredicateOrOnCancel) {
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;
  auto [ctx, cancel] = with_cancel(Context::background());

  std::jthread setter([&] {
    std::this_thread::sleep_for(20ms);
    std::lock_guard lock(mu);
    ready = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(ctx.wait(lock, cv, [&] { return ready; }).has_value());
  }

  // This thread does not notify cv, and the predicate below is constantly false. The wait can
  // finish only if the context wakes it.
  std::jthread canceler([cancel] {
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  std::unique_lock lock(mu);
  auto st = ctx.wait(lock, cv, [] { return false; });
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(is<Canceled>(st.error()));
}

// A context ending just as a wait finishes once deadlocked: the waker held
// up unregistering while it waited for the waiter's mutex.
TEST(Context, EndingWhileAWaitFinishesNeverDeadlocks) {
  // Setter and canceler race for the end of the wait. Either may win, so the result is ignored;
  // what counts is that every round finishes. The closing sleep of 0 to 6 microseconds varies the
  // timing between rounds.
  for (int i = 0; i < 300; ++i) {
    std::mutex mu;
    std::condition_variable cv;
    bool ready = false;
    auto [ctx, cancel] = with_cancel(Context::background());
    std::jthread setter([&] {
      std::lock_guard lock(mu);
      ready = true;
      cv.notify_all();
    });
    std::jthread canceler([cancel] { cancel(); });
    std::unique_lock lock(mu);
    (void)ctx.wait(lock, cv, [&] { return ready; });
    // If the cancel won, the setter may still need this mutex, so it is released before the sleep.
    lock.unlock();
    (void)ctx.sleep(std::chrono::microseconds(i % 7));
  }
}

TEST(Context, SleepReturnsEarlyWhenTheContextEnds) {
  auto [ctx, cancel] = with_timeout(Context::background(), 20ms);
  auto start = Clock::now();
  auto st = ctx.sleep(1h);
  // The context ends after 20ms; ten seconds leave room for a slow machine and are still far from
  // the hour asked for.
  EXPECT_LT(Clock::now() - start, 10s);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(is<DeadlineExceeded>(st.error()));
  EXPECT_TRUE(Context::background().sleep(1ms).has_value());
}

TEST(Context, ManyChildrenOfALongLivedParentAreReleased) {
  auto [parent, cancel] = with_cancel(Context::background());
  for (int i = 0; i < 1000; ++i) {
    auto [child, cancel_child] = with_timeout(parent, 1h);
    (void)child;
  }
  // Cancelling the parent after its children are gone touches none of them.
  cancel();
  EXPECT_TRUE(parent.done());
}

}  // namespace
}  // namespace ovrin
