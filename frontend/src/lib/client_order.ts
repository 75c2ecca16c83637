import { type MCPClientStatus, mcpClientIDs } from "../service/records";

const fixedOrder: string[] = [mcpClientIDs.claudeDesktop, mcpClientIDs.claudeCode, mcpClientIDs.codex];

/** The clients in the order Claude Desktop, Claude Code, Codex; others after them. */
export function sortClients(clients: readonly MCPClientStatus[]): MCPClientStatus[] {
  const rank = (client: MCPClientStatus) => {
    const index = fixedOrder.indexOf(client.ID);
    return index < 0 ? fixedOrder.length : index;
  };
  return [...clients].sort((a, b) => rank(a) - rank(b) || a.Name.localeCompare(b.Name));
}
