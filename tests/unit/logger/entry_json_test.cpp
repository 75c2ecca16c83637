/*
 * Checks how a log entry and its error become JSON. Entries are built by hand and serialized whole
 * or as an object, while error kinds are also checked directly on wrapped errors. The two differ
 * on wrapping: errorKind looks down the chain, but an error's own JSON is used only when it is
 * outermost.
 */
#include <gtest/gtest.h>

#include "base/context.h"
#include "devtools/errors.h"
#include "devtools/transport.h"
#include "tabwright/browser/connection_errors.h"
#include "tabwright/logger/entry_json.h"

namespace ovrin::logger {
namespace {

using namespace std::chrono;

TEST(EntryJSON, KeysInOrderAndEmptyOnesLeftOut) {
  Entry bare{.Time = system_clock::time_point(seconds(1700000000)), .Action = "list"};
  EXPECT_EQ(MarshalJSON(bare).value(), R"({"ts":"2023-11-14T22:13:20Z","action_name":"list"})");
  // The extra 120 ns are the fraction .000000120, printed as .00000012 because trailing zeros are
  // dropped; bare has no fraction at all.
  Entry full{.Time = system_clock::time_point(seconds(1700000000) + nanoseconds(120)),
             .Action = "open",
             .Target = "https://example.test/?a=<b>",
             .URL = "https://example.test/",
             .Data = "abc1234",
             .Reason = "read it",
             .Error = Error("boom")};
  EXPECT_EQ(MarshalJSON(full).value(),
            R"({"ts":"2023-11-14T22:13:20.00000012Z","action_name":"open","target":"https://example.test/?a=\u003cb\u003e",)"
            R"("url":"https://example.test/","data":"abc1234","reason":"read it","error":{"kind":"other","message":"boom"}})");
}

TEST(EntryJSON, AnErrorsOwnJsonWinsOnlyWhenItIsTheErrorItself) {
  auto rejected = browser::ErrChromeRejected();
  Entry own{.Action = "click", .Error = rejected};
  EXPECT_EQ(EntryJSON(own).at("error").as_object().at("kind"), "chrome_rejected");
  Entry wrapped{.Action = "click", .Error = Error::wrap("clicking", rejected)};
  auto error = EntryJSON(wrapped).at("error").as_object();
  EXPECT_EQ(error.at("kind"), "other");
  EXPECT_EQ(error.at("message"), "clicking: Chrome rejected the connection");
  // Exactly kind and message: nothing from the wrapped error's own JSON may leak in.
  EXPECT_EQ(error.size(), 2u);
}

TEST(ErrorKind, LooksThroughTheChain) {
  auto [ended, cancel] = with_cancel(Context::background());
  cancel();
  // The 1 ns deadline has passed once the 50 ms sleep ends, so err() holds a value to dereference.
  auto [expired, release] = with_timeout(Context::background(), nanoseconds(1));
  (void)expired.sleep(milliseconds(50));
  EXPECT_EQ(errorKind(Error::wrap("step", *expired.err())), "timeout");
  EXPECT_EQ(errorKind(Error::wrap("step", *ended.err())), "canceled");
  EXPECT_EQ(errorKind(Error::wrap("x", Error::of<devtools::TransportError>("connection refused"))), "network");
  // The true argument turns the kind from network into timeout.
  EXPECT_EQ(errorKind(Error::of<devtools::TransportError>("read timed out", true)), "timeout");
  EXPECT_EQ(errorKind(Error("other")), "other");
  release();
}

}  // namespace
}  // namespace ovrin::logger
