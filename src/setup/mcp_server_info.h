#pragma once

#include <string>

#include <boost/json/value_from.hpp>

namespace ovrin::setup {

// What the front end shows for setting a client up by hand.
struct MCPServerInfo {
  std::string url;
  std::string token;  // the tool server's bearer token
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const MCPServerInfo& info);

}  // namespace ovrin::setup
