/*
 * Checks that errors keep a typed kind beneath their message and that the Result helpers pass
 * failures on. Wrap adds a prefix and WithCause replaces the text, but is and as still find the
 * kind through the chain of causes. The JSON form is different: it comes from the error's own kind
 * and is not inherited by wrappers.
 */
#include "base/error.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

namespace ovrin {
namespace {

// A kind with its own data: Error::Of takes the message first and passes the rest to this
// constructor, so what holds "abc" while the message stays "no such tab".
struct NotFound : ErrorKind {
  std::string what;
  explicit NotFound(std::string w) : what(std::move(w)) {}
  std::optional<boost::json::object> JSON(const Error& self) const override {
    return boost::json::object{{"kind", "not_found"}, {"message", self.Message()}};
  }
};
struct Other : ErrorKind {};

TEST(Error, WrapWritesPrefixAndKeepsTheCauseKind) {
  Error root = Error::Of<NotFound>("no such tab", "abc");
  Error wrapped = Error::Wrap("navigating", Error::Wrap("opening tab", root));
  EXPECT_EQ(wrapped.Message(), "navigating: opening tab: no such tab");
  EXPECT_TRUE(is<NotFound>(wrapped));
  EXPECT_FALSE(is<Other>(wrapped));
  ASSERT_NE(as<NotFound>(wrapped), nullptr);
  EXPECT_EQ(as<NotFound>(wrapped)->what, "abc");
}

TEST(Error, JSONFormBelongsToTheKindAloneNotToWrappers) {
  Error root = Error::Of<NotFound>("gone", "x");
  ASSERT_TRUE(root.JSON().has_value());
  EXPECT_EQ(boost::json::serialize(*root.JSON()), R"({"kind":"not_found","message":"gone"})");
  EXPECT_FALSE(Error::Wrap("outer", root).JSON().has_value());
  EXPECT_FALSE(Error("plain").JSON().has_value());
}

TEST(Error, WithCauseKeepsACauseEmbeddedAnywhere) {
  Error err = Error::WithCause("lost (gone). Reconnect", Error::Of<NotFound>("gone", "x"));
  EXPECT_EQ(err.Message(), "lost (gone). Reconnect");
  EXPECT_TRUE(is<NotFound>(err));
}

Result<int> parsePositive(int v) {
  if (v < 0) return fail("negative");
  return v;
}

Result<int> doubled(int v) {
  int x = TRY(parsePositive(v));
  return x * 2;
}

Status check(int v) {
  // TRY also works where the success types differ: the int is dropped and only a failure leaves
  // the function.
  TRY(parsePositive(v));
  return {};
}

TEST(Error, TryPropagatesFailuresAndYieldsValues) {
  EXPECT_EQ(doubled(4).value(), 8);
  ASSERT_FALSE(doubled(-1).has_value());
  EXPECT_EQ(doubled(-1).error().Message(), "negative");
  EXPECT_TRUE(check(1).has_value());
  EXPECT_FALSE(check(-1).has_value());
}

}  // namespace
}  // namespace ovrin
