#include "tabwright/mcp/tool_definition.h"

#include <gtest/gtest.h>

#include "support/fixture_server.h"

namespace ovrin::mcp {
namespace {

// The agreed texts live in tests/fixtures/mcp, apart from the code that makes
// them: a reworded sentence, a lost line break or a wrong enumeration shows
// up as a difference.
TEST(ToolDefinition, DescriptionAndSchemaAreTheAgreedTextsByteForByte) {
  EXPECT_EQ(toolDescription(), test::fixtureText("mcp/tool_description.txt"));
  EXPECT_EQ(inputSchemaText(), test::fixtureText("mcp/tool_schema.json"));
}

}  // namespace
}  // namespace ovrin::mcp
