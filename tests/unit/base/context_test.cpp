/*
 * Drives cancellation, deadlines and blocking waits through the context and cancel function that
 * withCancel and withTimeout return as a pair. An end travels down from parent to children and
 * never up, and the first reason recorded is the one that stays. Callbacks from OnDone, Wait and
 * Sleep all observe that same end. The threaded cases depend on declaration order: jthreads join
 * on destruction, so they are declared after the mutex, condition variable and flag they use.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace ovrin {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundNeverEnds) {
  auto ctx = Context::Background();
  EXPECT_FALSE(ctx.Err().has_value());
  EXPECT_FALSE(ctx.Deadline().has_value());
}

TEST(Context, CancelEndsTheContextAndItsChildrenButNotItsParent) {
  auto [parent, cancel_parent] = withCancel(Context::Background());
  auto [child, cancel_child] = withCancel(parent);
  // The grandchild has its own hour-long timeout, yet it must report Canceled, since the reason
  // comes from the ancestor that ended it.
  auto [grandchild, cancel_grandchild] = withTimeout(child, 1h);
  cancel_child();
  ASSERT_TRUE(child.Err().has_value());
  EXPECT_TRUE(is<Canceled>(*child.Err()));
  EXPECT_EQ(child.Err()->Message(), "context canceled");
  EXPECT_TRUE(is<Canceled>(*grandchild.Err()));
  EXPECT_FALSE(parent.Err().has_value());
  cancel_child();  // twice is harmless
  cancel_parent();
}

TEST(Context, DeadlineEndsWithDeadlineExceededAndWakesCallbacks) {
  auto [ctx, cancel] = withTimeout(Context::Background(), 30ms);
  std::promise<void> fired;
  // A second set_value on the promise would throw, so the later cancel must not run this callback
  // again.
  auto cb = ctx.OnDone([&] { fired.set_value(); });
  // Nothing but the deadline ends it; the bound only keeps a broken timer
  // from hanging the test.
  ASSERT_EQ(fired.get_future().wait_for(30s), std::future_status::ready);
  ASSERT_TRUE(ctx.Err().has_value());
  EXPECT_TRUE(is<DeadlineExceeded>(*ctx.Err()));
  cancel();  // cancel after the deadline keeps the first reason
  EXPECT_TRUE(is<DeadlineExceeded>(*ctx.Err()));
}

TEST(Context, ChildNeverOutlivesItsParentsDeadline) {
  auto [parent, cancel_parent] = withTimeout(Context::Background(), 50ms);
  auto [child, cancel_child] = withTimeout(parent, 1h);
  ASSERT_TRUE(child.Deadline().has_value());
  // Equality is exact because the child takes over the parent's time point; an hour counted from
  // now would lie far beyond it.
  EXPECT_EQ(*child.Deadline(), *parent.Deadline());
  auto [shorter, cancel_shorter] = withTimeout(parent, 1ms);
  // With the parent ending at T+50 ms, a 1 ms child is strictly earlier as long as under 49 ms
  // pass between the two calls.
  EXPECT_LT(*shorter.Deadline(), *parent.Deadline());
}

TEST(Context, ChildOfAnEndedParentIsEndedAtOnce) {
  auto [parent, cancel] = withCancel(Context::Background());
  cancel();
  auto [child, cancel_child] = withCancel(parent);
  EXPECT_TRUE(child.Done());
}

TEST(Context, OnDoneRunsOnceAndAtOnceWhenAlreadyEnded) {
  auto [ctx, cancel] = withCancel(Context::Background());
  int calls = 0;
  auto cb = ctx.OnDone([&] { ++calls; });
  cancel();
  cancel();
  EXPECT_EQ(calls, 1);
  // The context has already ended, so the callback must run before OnDone returns; the count is
  // checked next with no waiting.
  auto late = ctx.OnDone([&] { ++calls; });
  EXPECT_EQ(calls, 2);
}

TEST(Context, ResetCallbackIsNotCalled) {
  auto [ctx, cancel] = withCancel(Context::Background());
  bool called = false;
  auto cb = ctx.OnDone([&] { called = true; });
  cb.Reset();
  cancel();
  EXPECT_FALSE(called);
}

TEST(Context, WaitWakesOnPredicateOrOnCancel) {
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;
  auto [ctx, cancel] = withCancel(Context::Background());

  std::jthread setter([&] {
    std::this_thread::sleep_for(20ms);
    std::lock_guard lock(mu);
    ready = true;
    cv.notify_all();
  });
  {
    // The inner scope releases mu at its end; the same thread locks it again below.
    std::unique_lock lock(mu);
    EXPECT_TRUE(ctx.Wait(lock, cv, [&] { return ready; }).has_value());
  }

  // This thread touches neither mu nor cv, so Wait itself must arrange to be woken when the
  // context ends.
  std::jthread canceler([cancel] {
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  std::unique_lock lock(mu);
  auto st = ctx.Wait(lock, cv, [] { return false; });
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(is<Canceled>(st.error()));
}

// A context ending just as a wait finishes once deadlocked: the waker held
// up unregistering while it waited for the waiter's mutex.
TEST(Context, EndingWhileAWaitFinishesNeverDeadlocks) {
  // The collision depends on timing, hence many rounds. Either thread may win, so the results of
  // Wait and Sleep are discarded and finishing the loop is the whole check.
  for (int i = 0; i < 300; ++i) {
    std::mutex mu;
    std::condition_variable cv;
    bool ready = false;
    auto [ctx, cancel] = withCancel(Context::Background());
    std::jthread setter([&] {
      std::lock_guard lock(mu);
      ready = true;
      cv.notify_all();
    });
    std::jthread canceler([cancel] { cancel(); });
    std::unique_lock lock(mu);
    (void)ctx.Wait(lock, cv, [&] { return ready; });
    // If the cancel won, the setter may still be blocked on mu, so it is released before sleeping.
    lock.unlock();
    (void)ctx.Sleep(std::chrono::microseconds(i % 7));
  }
}

TEST(Context, SleepReturnsEarlyWhenTheContextEnds) {
  auto [ctx, cancel] = withTimeout(Context::Background(), 20ms);
  auto start = Clock::now();
  auto st = ctx.Sleep(1h);
  EXPECT_LT(Clock::now() - start, 10s);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(is<DeadlineExceeded>(st.error()));
  EXPECT_TRUE(Context::Background().Sleep(1ms).has_value());
}

TEST(Context, ManyChildrenOfALongLivedParentAreReleased) {
  auto [parent, cancel] = withCancel(Context::Background());
  for (int i = 0; i < 1000; ++i) {
    auto [child, cancel_child] = withTimeout(parent, 1h);
    (void)child;
  }
  // Cancelling the parent after its children are gone touches none of them.
  cancel();
  EXPECT_TRUE(parent.Done());
}

}  // namespace
}  // namespace ovrin
