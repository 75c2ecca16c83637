#pragma once

#include <functional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

namespace ovrin::mcp {

// One row of the tab roster.
struct tabEntry {
  std::string Tab = {};
  std::string Title = {};
  std::string URL = {};
};

// The slot of one action. Empty fields are left out of the JSON; an absent
// error means success.
struct actionResponse {
  std::string Action = {};
  std::string Target = {};
  std::string Result = {};
  std::vector<tabEntry> Tabs = {};
  std::string Error = {};
  std::string Image = {};  // base64 JPEG of an inline screenshot; sent as an image item, never as JSON
};

struct tabResponse {
  std::string Tab = {};
  std::string Title = {};
  std::string URL = {};
  std::vector<actionResponse> Results = {};
  std::string Output = {};
  std::string Error = {};
};

// The tool's answer.
struct response {
  std::string Error = {};
  std::vector<actionResponse> Browser = {};
  std::vector<tabResponse> Tabs = {};
};

// Gives the JSON value to write for a page-derived text (a group's output, an
// eval's result); the text itself by default.
using PageTextFn = std::function<std::string(const std::string& text)>;

// The JSON structure of an answer, keys in their fixed order, empty fields
// left out.
boost::json::object toJSON(const response& answer, const PageTextFn& page_text = nullptr);

}  // namespace ovrin::mcp
