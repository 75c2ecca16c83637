// Drives the tool server with the TypeScript MCP SDK's own client and prints
// what it saw as one JSON document for the calling test to check.
// Usage: node spine.mjs <url> <token> <output file>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

import { writeFileSync } from "node:fs";

import { callWithoutArguments, exercise } from "./calls.mjs";

const [url, token, output] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: "ovrin-e2e", version: "1.0.0" });
await client.connect(transport);

const seen = { ...(await exercise(client)), empty: await callWithoutArguments(client) };
await client.ping();
await client.close();
writeFileSync(output, JSON.stringify(seen));
