/*
 * Converts the hand-setup details to JSON, bearer token included.
 */
#include "setup/mcp_server_info.h"

namespace ovrin::setup {

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const MCPServerInfo& info) {
  out = {{"URL", info.URL}, {"Token", info.Token}};
}

}  // namespace ovrin::setup
