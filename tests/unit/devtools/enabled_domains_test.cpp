/*
 * Checks the record of which protocol domains are enabled in each session, whether by an explicit
 * command or by waits that hold a domain for a while.
 */
#include <gtest/gtest.h>

#include "devtools/enabled_domains.h"

namespace ovrin::devtools {
namespace {

TEST(EnabledDomainsTest, CommandsAndWaitsShareOneRecordPerSession) {
  EnabledDomains domains;
  domains.OnCommand("S", "Network.enable");
  EXPECT_TRUE(domains.IsEnabled("S", "Network"));
  EXPECT_FALSE(domains.IsEnabled("T", "Network"));
  EXPECT_FALSE(domains.Hold("S", "Network")) << "enabled by a command already";
  EXPECT_FALSE(domains.Release("S", "Network")) << "a command's domain stays";
  domains.OnCommand("S", "Network.getResponseBody");
  EXPECT_TRUE(domains.IsEnabled("S", "Network"));
  domains.OnCommand("S", "Network.disable");
  EXPECT_FALSE(domains.IsEnabled("S", "Network"));

  // Holds are counted: the first returns true, and only the Release that matches the last one
  // does. With two holds, the first Release returns false.
  EXPECT_TRUE(domains.Hold("S", "Fetch"));
  EXPECT_FALSE(domains.Hold("S", "Fetch"));
  EXPECT_FALSE(domains.Release("S", "Fetch"));
  EXPECT_TRUE(domains.Release("S", "Fetch")) << "the last wait disables";
  EXPECT_FALSE(domains.IsEnabled("S", "Fetch"));

  EXPECT_TRUE(domains.Hold("S", "Log"));
  // Abandon drops the hold without a Release.
  domains.Abandon("S", "Log");
  EXPECT_FALSE(domains.IsEnabled("S", "Log"));

  domains.OnCommand("S", "DOM.enable");
  domains.ForgetSession("S");
  EXPECT_FALSE(domains.IsEnabled("S", "DOM"));
  EXPECT_EQ(domainOf("Page.lifecycleEvent"), "Page");
}

}  // namespace
}  // namespace ovrin::devtools
