// The calls every end-to-end client makes, whatever its transport, and what
// came back.
const tool = "ovrin-browser";

export const callWith = (client, args) => client.callTool({ name: tool, arguments: args });

export async function exercise(client) {
  return {
    server: client.getServerVersion(),
    tools: (await client.listTools()).tools,
    invalid: await callWith(client, { tabs: [{ tab: "zz", output: "none" }] }),
    valid: await callWith(client, { browser: [{ reason: "find the tab", action: "list" }] }),
  };
}

export const callWithoutArguments = (client) => client.callTool({ name: tool });
