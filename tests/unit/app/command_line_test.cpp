/*
 * Checks that parseCommandLine returns either Options or a UsageRequest with a message and an exit
 * status, and that usageText mentions the flags and environment variables listed here.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace ovrin::app {
namespace {

TEST(CommandLine, ReadsFlagsAsGoDoes) {
  struct Case {
    std::vector<std::string> args;
    bool mcp, headless, version;
  };
  // One or two dashes are equivalent, and "=false" leaves a flag off. Both a plain word and "--"
  // end the flags, so a later "-mcp" has no effect.
  for (const auto& c : std::vector<Case>{
           {{}, false, false, false},
           {{"-mcp"}, true, false, false},
           {{"--mcp"}, true, false, false},
           {{"-mcp=false", "--headless"}, false, true, false},
           {{"-headless=true", "rest", "-mcp"}, false, true, false},  // reading stops at "rest"
           {{"--", "-mcp"}, false, false, false},
           {{"--version"}, false, false, true},
       }) {
    auto parsed = parseCommandLine(c.args);
    // Checked first because std::get throws when the variant holds a UsageRequest.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << c.args.size();
    EXPECT_EQ(std::get<Options>(parsed).mcp, c.mcp);
    EXPECT_EQ(std::get<Options>(parsed).headless, c.headless);
    EXPECT_EQ(std::get<Options>(parsed).version, c.version);
  }
}

TEST(CommandLine, UndefinedFlagsAndBadValuesAskForUsage) {
  auto undefined = std::get<UsageRequest>(parseCommandLine({"-verbose"}));
  EXPECT_EQ(undefined.message, "flag provided but not defined: -verbose");
  EXPECT_EQ(undefined.exitStatus, 2);
  EXPECT_EQ(std::get<UsageRequest>(parseCommandLine({"-mcp=maybe"})).exitStatus, 2);
  // Asking for help is no mistake, so it exits with 0 where a bad flag or value exits with 2.
  EXPECT_EQ(std::get<UsageRequest>(parseCommandLine({"-h"})).exitStatus, 0);
  auto usage = usageText("ovrin");
  EXPECT_NE(usage.find("Run as an MCP stdio bridge that forwards to the local Ovrin app (used by Claude Desktop)."),
            std::string::npos);
  for (const char* option : {"-headless", "-mcp", "-version", "OVRIN_HOME", "OVRIN_API", "OVRIN_UPDATE_URL", "OVRIN_TOOL_PORT"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace ovrin::app
