/*
 * Checks how an error becomes the logger's JSON object and its short kind string, both on its own
 * and wrapped in a step name.
 */
#include <gtest/gtest.h>

#include "base/context.h"
#include "devtools/errors.h"
#include "devtools/transport.h"
#include "tabwright/browser/connection_errors.h"
#include "tabwright/logger/error_json.h"

namespace ovrin::logger {
namespace {

using namespace std::chrono;

TEST(ErrorJSON, AnErrorsOwnJSONWinsOnlyWhenItIsTheErrorItself) {
  auto rejected = browser::ErrChromeRejected();
  EXPECT_EQ(errorJSON(rejected).at("kind"), "chrome_rejected");
  auto error = errorJSON(Error::Wrap("clicking", rejected));
  EXPECT_EQ(error.at("kind"), "other");
  EXPECT_EQ(error.at("message"), "clicking: Chrome rejected the connection");
  // Exactly two fields: nothing of the wrapped error's own JSON may leak in beside kind and
  // message.
  EXPECT_EQ(error.size(), 2u);
}

TEST(ErrorKind, LooksThroughTheChain) {
  auto [ended, cancel] = withCancel(Context::Background());
  cancel();
  auto [expired, release] = withTimeout(Context::Background(), nanoseconds(1));
  (void)expired.Sleep(milliseconds(50));
  EXPECT_EQ(errorKind(Error::Wrap("step", *expired.Err())), "timeout");
  EXPECT_EQ(errorKind(Error::Wrap("step", *ended.Err())), "canceled");
  EXPECT_EQ(errorKind(Error::Wrap("x", Error::Of<devtools::TransportError>("connection refused"))), "network");
  // Same error type as the case above; the true flag turns its kind from network into timeout.
  EXPECT_EQ(errorKind(Error::Of<devtools::TransportError>("read timed out", true)), "timeout");
  EXPECT_EQ(errorKind(Error("other")), "other");
  release();
}

}  // namespace
}  // namespace ovrin::logger
