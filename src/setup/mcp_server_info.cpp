/*
 * Lets boost::json::value_from turn an MCPServerInfo into a JSON object.
 */
#include "setup/mcp_server_info.h"

namespace ovrin::setup {

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const MCPServerInfo& info) {
  out = {{"URL", info.url}, {"Token", info.token}};
}

}  // namespace ovrin::setup
