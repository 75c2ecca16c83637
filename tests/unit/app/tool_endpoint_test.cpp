/*
 * Checks how toolEndpoint turns OVRIN_TOOL_PORT into a loopback address and URL, or into an error
 * that quotes the value.
 */
#include "app/tool_endpoint.h"

#include <gtest/gtest.h>

#include "support/error_text.h"
#include "support/scoped_env.h"

namespace ovrin::app {
namespace {

TEST(ToolEndpoint, DefaultsTo16767AndTakesThePortTheEnvironmentNames) {
  {
    test::ScopedEnv unset("OVRIN_TOOL_PORT", nullptr);
    auto endpoint = toolEndpoint();
    ASSERT_TRUE(endpoint) << endpoint.error().Message();
    EXPECT_EQ(endpoint->Address(), "127.0.0.1:16767");
    EXPECT_EQ(endpoint->URL(), "http://127.0.0.1:16767/mcp");
  }
  // 1 and 65535 are the ends of the accepted range.
  for (const auto& [given, port] : {std::pair{"1", 1}, {"23456", 23456}, {"65535", 65535}}) {
    test::ScopedEnv set("OVRIN_TOOL_PORT", given);
    auto endpoint = toolEndpoint();
    ASSERT_TRUE(endpoint) << endpoint.error().Message();
    EXPECT_EQ(endpoint->port, port);
    EXPECT_EQ(endpoint->URL(), "http://127.0.0.1:" + std::string(given) + "/mcp");
  }
}

TEST(ToolEndpoint, AValueThatIsNoPortIsAnError) {
  // Besides numbers just outside the range, this covers text that a lenient number parser might
  // take: a plus sign, a trailing space, a hex prefix and a value too large for 64 bits.
  for (const char* given : {"0", "65536", "-1", "+80", "80 ", "0x50", "http", "99999999999999999999"}) {
    SCOPED_TRACE(given);
    test::ScopedEnv set("OVRIN_TOOL_PORT", given);
    EXPECT_EQ(test::errorText(toolEndpoint()),
              "OVRIN_TOOL_PORT must be a port number from 1 to 65535, got \"" + std::string(given) + "\"");
  }
}

}  // namespace
}  // namespace ovrin::app
