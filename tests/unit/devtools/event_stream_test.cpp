/*
 * Checks that a stream opened on an event hub hands over its own session's events in the order
 * they were published, and that closing it ends both queued and waiting reads with an error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "devtools/event_hub.h"

namespace ovrin::devtools {
namespace {

using namespace std::chrono_literals;

EventPtr event(std::string session, std::string method) {
  return std::make_shared<const Event>(Event{std::move(session), std::move(method), {}});
}

TEST(EventStream, QueuesItsSessionsEventsInOrderUntilClosed) {
  EventHub hub;
  auto stream = EventStream::Open(hub, "s1");
  hub.Publish(event("s1", "A"));
  hub.Publish(event("s2", "B"));
  hub.Publish(event("s1", "C"));
  auto ctx = withTimeout(Context::Background(), 10s);
  EXPECT_EQ((*stream.Next(ctx.ctx))->method, "A");
  EXPECT_EQ((*stream.Next(ctx.ctx))->method, "C");

  // Closing throws away what is still queued, so the next read reports the close and not this
  // event.
  hub.Publish(event("s1", "queued, then dropped"));
  stream.Close();
  hub.Publish(event("s1", "after closing"));
  auto closed = stream.Next(ctx.ctx);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().Message(), "event stream closed: closed by its owner");
}

TEST(EventStream, ClosingWakesAWaitingConsumer) {
  EventHub hub;
  auto stream = EventStream::Open(hub);
  // Declared after the stream, so it is joined before the stream it closes is destroyed.
  std::jthread closer([&] {
    std::this_thread::sleep_for(50ms);
    stream.Close();
  });
  // Far longer than the 50ms before the close: a consumer that was not woken ends with
  // DeadlineExceeded, which the last check tells apart from the close.
  auto ctx = withTimeout(Context::Background(), 30s);
  auto next = stream.Next(ctx.ctx);
  ASSERT_FALSE(next);
  EXPECT_FALSE(is<DeadlineExceeded>(next.error())) << next.error().Message();
}

}  // namespace
}  // namespace ovrin::devtools
