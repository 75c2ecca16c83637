#include <gtest/gtest.h>

#include "app/command_line.h"

namespace ovrin::app {
namespace {

TEST(CommandLine, ReadsFlagsAsGoDoes) {
  struct Case {
    std::vector<std::string> args;
    bool mcp, headless;
  };
  for (const auto& c : std::vector<Case>{
           {{}, false, false},
           {{"-mcp"}, true, false},
           {{"--mcp"}, true, false},
           {{"-mcp=false", "--headless"}, false, true},
           {{"-headless=true", "rest", "-mcp"}, false, true},  // reading stops at "rest"
           {{"--", "-mcp"}, false, false},
       }) {
    auto parsed = parseCommandLine(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << c.args.size();
    EXPECT_EQ(std::get<Options>(parsed).mcp, c.mcp);
    EXPECT_EQ(std::get<Options>(parsed).headless, c.headless);
  }
}

TEST(CommandLine, UndefinedFlagsAndBadValuesAskForUsage) {
  auto undefined = std::get<UsageRequest>(parseCommandLine({"-verbose"}));
  EXPECT_EQ(undefined.message, "flag provided but not defined: -verbose");
  EXPECT_EQ(undefined.exit_status, 2);
  EXPECT_EQ(std::get<UsageRequest>(parseCommandLine({"-mcp=maybe"})).exit_status, 2);
  EXPECT_EQ(std::get<UsageRequest>(parseCommandLine({"-h"})).exit_status, 0);
  auto usage = usageText("ovrin");
  EXPECT_NE(usage.find("Run as an MCP stdio bridge that forwards to the local Ovrin app (used by Claude Desktop)."),
            std::string::npos);
}

}  // namespace
}  // namespace ovrin::app
