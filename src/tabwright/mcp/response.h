#pragma once

#include <functional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

namespace ovrin::mcp {

// One row of the tab roster.
struct TabEntry {
  std::string Tab = {};
  std::string Title = {};
  std::string URL = {};
};

// The slot of one action. Empty fields are left out of the JSON; an absent
// error means success.
struct ActionResponse {
  std::string Action = {};
  std::string Target = {};
  std::string Result = {};
  std::vector<TabEntry> Tabs = {};
  std::string Error = {};
  bool ErrorHasPageText = false;  // the error quotes the page, so it is fenced too
  std::string Image = {};  // base64 JPEG of an inline screenshot; sent as an image item, never as JSON
};

struct TabResponse {
  std::string Tab = {};
  std::string Title = {};
  std::string URL = {};
  std::vector<ActionResponse> Results = {};
  std::string Output = {};
  std::string Error = {};
};

// The tool's answer.
struct ToolResponse {
  std::string Error = {};
  std::vector<ActionResponse> Browser = {};
  std::vector<TabResponse> Tabs = {};
};

// Gives the JSON value to write for a page-derived text (a group's output, an
// action's result, an error quoting the page); the text itself by default.
using PageTextFn = std::function<std::string(const std::string& text)>;

// The JSON structure of an answer, keys in their fixed order, empty fields
// left out.
boost::json::object toJSON(const ToolResponse& answer, const PageTextFn& page_text = nullptr);

}  // namespace ovrin::mcp
