// Starts `ovrin -mcp` the way an agent client does, with the TypeScript MCP
// SDK's stdio transport, and prints what it saw as one JSON document.
// Usage: node bridge.mjs <ovrin executable> <data directory> <output file>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

import { writeFileSync } from "node:fs";

import { exercise } from "./calls.mjs";

const [executable, home, output] = process.argv.slice(2);
const transport = new StdioClientTransport({
  command: executable,
  args: ["-mcp"],
  env: { ...process.env, OVRIN_HOME: home },
  stderr: "inherit",
});
const client = new Client({ name: "ovrin-e2e", version: "1.0.0" });
await client.connect(transport);

const seen = await exercise(client);
await client.close();
writeFileSync(output, JSON.stringify(seen));
