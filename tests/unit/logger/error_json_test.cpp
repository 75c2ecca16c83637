#include <gtest/gtest.h>

#include "base/context.h"
#include "devtools/errors.h"
#include "devtools/transport.h"
#include "tabwright/browser/connection_errors.h"
#include "tabwright/logger/error_json.h"

namespace ovrin::logger {
namespace {

using namespace std::chrono;

TEST(ErrorJSON, AnErrorsOwnJsonWinsOnlyWhenItIsTheErrorItself) {
  auto rejected = browser::ErrChromeRejected();
  EXPECT_EQ(ErrorJSON(rejected).at("kind"), "chrome_rejected");
  auto error = ErrorJSON(Error::wrap("clicking", rejected));
  EXPECT_EQ(error.at("kind"), "other");
  EXPECT_EQ(error.at("message"), "clicking: Chrome rejected the connection");
  EXPECT_EQ(error.size(), 2u);
}

TEST(ErrorKind, LooksThroughTheChain) {
  auto [ended, cancel] = with_cancel(Context::background());
  cancel();
  auto [expired, release] = with_timeout(Context::background(), nanoseconds(1));
  (void)expired.sleep(milliseconds(50));
  EXPECT_EQ(errorKind(Error::wrap("step", *expired.err())), "timeout");
  EXPECT_EQ(errorKind(Error::wrap("step", *ended.err())), "canceled");
  EXPECT_EQ(errorKind(Error::wrap("x", Error::of<devtools::TransportError>("connection refused"))), "network");
  EXPECT_EQ(errorKind(Error::of<devtools::TransportError>("read timed out", true)), "timeout");
  EXPECT_EQ(errorKind(Error("other")), "other");
  release();
}

}  // namespace
}  // namespace ovrin::logger
