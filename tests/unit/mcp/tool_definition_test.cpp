#include "tabwright/mcp/tool_definition.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace ovrin::mcp {
namespace {

namespace json = boost::json;

TEST(ToolDefinition, DescriptionIsNineteenLinesOf1871Bytes) {
  const auto& text = toolDescription();
  EXPECT_EQ(text.size(), 1871u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);
  EXPECT_TRUE(text.ends_with("re-snapshot and use a fresh id.\n"));
}

TEST(ToolDefinition, SchemaIsIndentedWithOneArrayElementPerLineAndAFinalLineBreak) {
  const auto& text = inputSchemaText();
  EXPECT_TRUE(text.starts_with("{\n  \"type\": \"object\",\n  \"additionalProperties\": false,\n  \"minProperties\": 1,\n"));
  EXPECT_TRUE(text.ends_with("}\n"));
  EXPECT_NE(text.find("\"required\": [\n          \"tab\",\n          \"output\"\n        ],"), std::string::npos);
}

TEST(ToolDefinition, SchemaStructureFollowsTheKeyOrders) {
  auto schema = json::parse(inputSchemaText()).as_object();
  auto keys = [](const json::object& o) {
    std::vector<std::string> names;
    for (const auto& [k, v] : o) names.emplace_back(k);
    return names;
  };
  using Keys = std::vector<std::string>;
  auto& properties = schema["properties"].as_object();
  EXPECT_EQ(keys(properties), (Keys{"tabs", "browser"}));
  auto& tabs = properties["tabs"].as_object();
  EXPECT_EQ(keys(tabs), (Keys{"type", "minItems", "description", "items"}));
  auto& group = tabs["items"].as_object();
  EXPECT_EQ(keys(group), (Keys{"type", "additionalProperties", "required", "properties"}));
  EXPECT_EQ(keys(group["properties"].as_object()),
            (Keys{"tab", "output", "includeElementIds", "includeAXScope", "excludeAXScope", "match", "section", "actions"}));
  auto& output = group["properties"].as_object()["output"].as_object();
  EXPECT_EQ(keys(output), (Keys{"type", "enum", "description"}));
  auto& action = group["properties"].as_object()["actions"].as_object()["items"].as_object();
  EXPECT_EQ(keys(action["properties"].as_object()),
            (Keys{"reason", "action", "url", "id", "text", "option", "key", "pixels", "duration", "files", "js", "path",
                  "full", "maxHeight"}));
  EXPECT_EQ(keys(action["properties"].as_object()["files"].as_object()), (Keys{"type", "items", "description"}));
  EXPECT_EQ(action["properties"].as_object()["action"].as_object()["enum"].as_array().size(), 15u);
  auto& list = properties["browser"].as_object()["items"].as_object()["properties"].as_object()["action"].as_object();
  EXPECT_EQ(list["enum"].as_array(), json::array({"list"}));
  EXPECT_EQ(std::count(std::string_view(output["description"].as_string()).begin(),
                       std::string_view(output["description"].as_string()).end(), '\n'),
            6);
}

}  // namespace
}  // namespace ovrin::mcp
