#include "autoupdater/semantic_version.h"

#include <gtest/gtest.h>

namespace ovrin::autoupdater {
namespace {

struct Ranking {
  const char* candidate;
  const char* current;
  bool newer;
};

TEST(IsNewer, RanksBySemanticVersionPrecedence) {
  const Ranking cases[] = {
      // The release against the running 0.6.0.
      {"0.6.0", "0.6.0", false},
      {"v0.6.0", "0.6.0", false},
      {"0.6.0", "v0.6.0", false},
      {"0.6.1", "0.6.0", true},
      {"0.7.0-beta.1", "0.6.0", true},
      {"0.6.0-rc.1", "0.6.0", false},
      {"latest", "0.6.0", false},
      {"0.5.9", "0.6.0", false},
      {"1", "0.6.0", true},
      // Short forms stand for the zeros they leave out.
      {"0.6", "0.6.0", false},
      {"0.7", "0.6.0", true},
      {"0.6.0", "0.6", false},
      // Numbers compare as numbers, however long.
      {"0.10.0", "0.9.0", true},
      {"0.6.100000000000000000000", "0.6.99999999999999999999", true},
      // Build metadata does not count.
      {"0.6.0+build.7", "0.6.0", false},
      {"0.6.0+build.7", "0.6.0+build.6", false},
      // Pre-releases in the order the standard gives.
      {"1.0.0-alpha.1", "1.0.0-alpha", true},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", true},
      {"1.0.0-beta", "1.0.0-alpha.beta", true},
      {"1.0.0-beta.2", "1.0.0-beta", true},
      {"1.0.0-beta.11", "1.0.0-beta.2", true},
      {"1.0.0-rc.1", "1.0.0-beta.11", true},
      {"1.0.0", "1.0.0-rc.1", true},
      {"1.0.0-alpha", "1.0.0-alpha", false},
      // Whatever does not parse ranks below every version and equal to the rest.
      {"0.0.1", "garbage", true},
      {"garbage", "nonsense", false},
      {"01.0.0", "0.6.0", false},
      {"0.6.01", "0.6.0", false},
      {"0.7-beta", "0.6.0", false},
      {"0.7.0-", "0.6.0", false},
      {"0.7.0-beta..1", "0.6.0", false},
      {"0.7.0-beta.01", "0.6.0", false},
      {"0.7.0+", "0.6.0", false},
      {"0.7.0.1", "0.6.0", false},
      {"vv0.7.0", "0.6.0", false},
      {"", "0.6.0", false},
      {"0.7.0 ", "0.6.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNewer(c.candidate, c.current), c.newer) << '"' << c.candidate << "\" against \"" << c.current << '"';
  }
}

}  // namespace
}  // namespace ovrin::autoupdater
