// An agent client that starts `ovrin -mcp` the way Claude Desktop does, with
// the TypeScript MCP SDK's stdio transport, driven by the calling test one
// request at a time: a JSON request per line on standard input, its answer
// as a JSON line on standard output.
//   {"exercise": true}    the calls every end-to-end client makes
//   {"call": arguments}   the tool with these arguments
// The end of the input closes the client, and with it the bridge.
// Usage: node bridge.mjs <ovrin executable> <data directory>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

import { createInterface } from "node:readline";

import { callWith, exercise } from "./calls.mjs";

const [executable, home] = process.argv.slice(2);
const transport = new StdioClientTransport({
  command: executable,
  args: ["-mcp"],
  env: { ...process.env, OVRIN_HOME: home },
  stderr: "inherit",
});
const client = new Client({ name: "ovrin-e2e", version: "1.0.0" });
await client.connect(transport);

async function answer(request) {
  try {
    return "call" in request ? await callWith(client, request.call) : await exercise(client);
  } catch (err) {
    // The test reads it as a failed step instead of waiting for a line.
    return { thrown: String(err) };
  }
}

for await (const line of createInterface({ input: process.stdin })) {
  process.stdout.write(JSON.stringify(await answer(JSON.parse(line))) + "\n");
}
await client.close();
