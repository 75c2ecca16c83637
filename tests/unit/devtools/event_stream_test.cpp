/*
 * Publishes events to a hub and reads them back through a stream opened for one session, then
 * checks what closing does to queued events and to a blocked reader.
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
  auto stream = EventStream::open(hub, "s1");
  hub.publish(event("s1", "A"));
  hub.publish(event("s2", "B"));
  hub.publish(event("s1", "C"));
  auto ctx = with_timeout(Context::background(), 10s);
  EXPECT_EQ((*stream.next(ctx.ctx))->method, "A");
  EXPECT_EQ((*stream.next(ctx.ctx))->method, "C");

  hub.publish(event("s1", "queued, then dropped"));
  stream.close();
  hub.publish(event("s1", "after closing"));
  // The deadline is still far off and an event was queued before close, so this error shows that
  // closing discards the queue instead of draining it.
  auto closed = stream.next(ctx.ctx);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message(), "event stream closed: closed by its owner");
}

TEST(EventStream, ClosingWakesAWaitingConsumer) {
  EventHub hub;
  auto stream = EventStream::open(hub);
  std::jthread closer([&] {
    std::this_thread::sleep_for(50ms);
    stream.close();
  });
  auto ctx = with_timeout(Context::background(), 30s);
  auto next = stream.next(ctx.ctx);
  ASSERT_FALSE(next);
  // The 30s deadline is just a backstop. Ending by it would mean that close did not wake the
  // reader.
  EXPECT_FALSE(is<DeadlineExceeded>(next.error())) << next.error().message();
}

}  // namespace
}  // namespace ovrin::devtools
