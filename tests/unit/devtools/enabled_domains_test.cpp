/*
 * Exercises one record of enabled domains kept per session, fed by commands seen and by counted
 * holds that waits take. The two sources meet in is_enabled, and the results of hold and release
 * tell the caller when a domain must be switched on or off.
 */
#include <gtest/gtest.h>

#include "devtools/enabled_domains.h"

namespace ovrin::devtools {
namespace {

TEST(EnabledDomainsTest, CommandsAndWaitsShareOneRecordPerSession) {
  EnabledDomains domains;
  domains.on_command("S", "Network.enable");
  EXPECT_TRUE(domains.is_enabled("S", "Network"));
  EXPECT_FALSE(domains.is_enabled("T", "Network"));
  EXPECT_FALSE(domains.hold("S", "Network")) << "enabled by a command already";
  EXPECT_FALSE(domains.release("S", "Network")) << "a command's domain stays";
  domains.on_command("S", "Network.getResponseBody");
  EXPECT_TRUE(domains.is_enabled("S", "Network"));
  domains.on_command("S", "Network.disable");
  EXPECT_FALSE(domains.is_enabled("S", "Network"));

  // Two holds need two releases: the count goes 1, 2, 1, 0, and just the first and last steps
  // return true.
  EXPECT_TRUE(domains.hold("S", "Fetch"));
  EXPECT_FALSE(domains.hold("S", "Fetch"));
  EXPECT_FALSE(domains.release("S", "Fetch"));
  EXPECT_TRUE(domains.release("S", "Fetch")) << "the last wait disables";
  EXPECT_FALSE(domains.is_enabled("S", "Fetch"));

  EXPECT_TRUE(domains.hold("S", "Log"));
  domains.abandon("S", "Log");
  EXPECT_FALSE(domains.is_enabled("S", "Log"));

  domains.on_command("S", "DOM.enable");
  domains.forget_session("S");
  EXPECT_FALSE(domains.is_enabled("S", "DOM"));
  EXPECT_EQ(domain_of("Page.lifecycleEvent"), "Page");
}

}  // namespace
}  // namespace ovrin::devtools
