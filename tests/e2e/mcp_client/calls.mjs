// The calls every end-to-end client makes, whatever its transport, and what
// came back.
const tool = "ovrin-browser";

export async function exercise(client) {
  return {
    server: client.getServerVersion(),
    tools: (await client.listTools()).tools,
    invalid: await client.callTool({ name: tool, arguments: { tabs: [{ tab: "zz", output: "none" }] } }),
    valid: await client.callTool({ name: tool, arguments: { browser: [{ reason: "find the tab", action: "list" }] } }),
  };
}

export const callWithoutArguments = (client) => client.callTool({ name: tool });
