import type { MCPServerInfo } from "../service/records";

/** The text an MCP client's configuration takes to reach Ovrin. */
export function mcpConfigText(info: MCPServerInfo): string {
  const config = {
    mcpServers: {
      ovrin: {
        type: "http",
        url: info.URL,
        headers: { Authorization: `Bearer ${info.Token}` },
      },
    },
  };
  return JSON.stringify(config, null, 2);
}
