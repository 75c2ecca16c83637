#pragma once

#include <functional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

namespace ovrin::mcp {

// One row of the tab roster.
struct TabEntry {
  std::string tab = {};
  std::string title = {};
  std::string url = {};
};

// The slot of one action. Empty fields are left out of the JSON; an absent
// error means success.
struct ActionResponse {
  std::string action = {};
  std::string target = {};
  std::string result = {};
  std::vector<TabEntry> tabs = {};
  std::string error = {};
  bool errorHasPageText = false;  // the error quotes the page, so it is fenced too
  std::string image = {};  // base64 JPEG of an inline screenshot; sent as an image item, never as JSON
};

struct TabResponse {
  std::string tab = {};
  std::string title = {};
  std::string url = {};
  std::vector<ActionResponse> results = {};
  std::string output = {};
  std::string error = {};
};

// The tool's answer.
struct ToolResponse {
  std::string error = {};
  std::vector<ActionResponse> browser = {};
  std::vector<TabResponse> tabs = {};
};

// Gives the JSON value to write for a page-derived text (a group's output, an
// action's result, an error quoting the page); the text itself by default.
using PageTextFn = std::function<std::string(const std::string& text)>;

// The JSON structure of an answer, keys in their fixed order, empty fields
// left out.
boost::json::object toJSON(const ToolResponse& answer, const PageTextFn& pageText = nullptr);

}  // namespace ovrin::mcp
