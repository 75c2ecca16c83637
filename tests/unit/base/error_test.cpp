/*
 * Checks that errors keep a typed kind while text is put around them, and that TRY passes failures
 * on. Wrapping adds a prefix to the message, and is and as still find the kind beneath. The JSON
 * form does not survive wrapping.
 */
#include "base/error.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

namespace ovrin {
namespace {

struct NotFound : ErrorKind {
  std::string what;
  explicit NotFound(std::string w) : what(std::move(w)) {}
  // self is the error that carries this kind, which is how the JSON gets the message without
  // storing it twice.
  std::optional<boost::json::object> json(const Error& self) const override {
    return boost::json::object{{"kind", "not_found"}, {"message", self.message()}};
  }
};
// Put into no error here; it shows that is<> tells kinds apart.
struct Other : ErrorKind {};

TEST(Error, WrapWritesPrefixAndKeepsTheCauseKind) {
  Error root = Error::of<NotFound>("no such tab", "abc");
  Error wrapped = Error::wrap("navigating", Error::wrap("opening tab", root));
  EXPECT_EQ(wrapped.message(), "navigating: opening tab: no such tab");
  EXPECT_TRUE(is<NotFound>(wrapped));
  EXPECT_FALSE(is<Other>(wrapped));
  ASSERT_NE(as<NotFound>(wrapped), nullptr);
  EXPECT_EQ(as<NotFound>(wrapped)->what, "abc");
}

TEST(Error, JsonFormBelongsToTheKindAloneNotToWrappers) {
  Error root = Error::of<NotFound>("gone", "x");
  ASSERT_TRUE(root.json().has_value());
  EXPECT_EQ(boost::json::serialize(*root.json()), R"({"kind":"not_found","message":"gone"})");
  EXPECT_FALSE(Error::wrap("outer", root).json().has_value());
  EXPECT_FALSE(Error("plain").json().has_value());
}

TEST(Error, WithCauseKeepsACauseEmbeddedAnywhere) {
  // The message is taken as given, with no prefix or cause text added; the cause supplies its
  // kind.
  Error err = Error::with_cause("lost (gone). Reconnect", Error::of<NotFound>("gone", "x"));
  EXPECT_EQ(err.message(), "lost (gone). Reconnect");
  EXPECT_TRUE(is<NotFound>(err));
}

Result<int> parse_positive(int v) {
  if (v < 0) return fail("negative");
  return v;
}

Result<int> doubled(int v) {
  // TRY yields the value, or returns the failure from doubled, so -1 never reaches the
  // multiplication.
  int x = TRY(parse_positive(v));
  return x * 2;
}

Status check(int v) {
  TRY(parse_positive(v));
  return {};
}

TEST(Error, TryPropagatesFailuresAndYieldsValues) {
  EXPECT_EQ(doubled(4).value(), 8);
  ASSERT_FALSE(doubled(-1).has_value());
  EXPECT_EQ(doubled(-1).error().message(), "negative");
  EXPECT_TRUE(check(1).has_value());
  EXPECT_FALSE(check(-1).has_value());
}

}  // namespace
}  // namespace ovrin
