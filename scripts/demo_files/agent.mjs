// The agent's side of the demo: serves the sample page, connects Ovrin to
// the browser through its service interface, then calls the ovrin-browser
// tool over MCP (plain HTTP JSON-RPC with the bearer token) and prints each
// answer as an agent would see it.
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";

const [home, samplePath, screenshotPath, accountLog] = process.argv.slice(2);
const ui = JSON.parse(readFileSync(join(home, "ui.json"), "utf8"));
const { token: mcpToken } = JSON.parse(readFileSync(join(home, "auth.json"), "utf8"));
const mcpURL = "http://127.0.0.1:16767/mcp";

const page = readFileSync(samplePath);
const server = createServer((req, res) => {
  res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
  res.end(page);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const sampleURL = `http://127.0.0.1:${server.address().port}/`;

async function service(method, ...args) {
  const res = await fetch(`${ui.api}/${method}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${ui.token}`, "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  const body = await res.json();
  if (!res.ok) throw new Error(`${method}: ${body.message}`);
  return body;
}

// The account service prints each code it would mail; the demo reads it there.
async function mailedCode(email) {
  const line = new RegExp(`^sign-in code for ${email.replace(/[.]/g, "\\.")}: (\\d{6})$`, "m");
  for (let i = 0; i < 100; i++) {
    const found = readFileSync(accountLog, "utf8").match(line);
    if (found) return found[1];
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`no sign-in code for ${email} in ${accountLog}`);
}

let nextID = 1;
async function rpc(method, params) {
  const res = await fetch(mcpURL, {
    method: "POST",
    headers: {
      Authorization: `Bearer ${mcpToken}`,
      "Content-Type": "application/json",
      Accept: "application/json, text/event-stream",
    },
    body: JSON.stringify({ jsonrpc: "2.0", id: nextID++, method, params }),
  });
  if (!res.ok) throw new Error(`${method}: HTTP ${res.status} ${await res.text()}`);
  const reply = await res.json();
  if (reply.error) throw new Error(`${method}: ${reply.error.message}`);
  return reply.result;
}

function show(title, args, result) {
  console.log(`\n== ${title}`);
  console.log(`-> ${JSON.stringify(args)}`);
  for (const item of result.content) {
    if (item.type === "text") console.log(item.text);
    else console.log(`[${item.type} ${item.mimeType}, ${item.data.length} base64 characters]`);
  }
  if (result.isError) throw new Error(`${title} failed`);
}

// Prints the answer and returns its text.
async function tool(title, args) {
  const result = await rpc("tools/call", { name: "ovrin-browser", arguments: args });
  show(title, args, result);
  return result.content.filter((item) => item.type === "text").map((item) => item.text).join("\n");
}

try {
  const email = "demo@example.com";
  console.log(`== signing in as ${email} with the code the account service prints`);
  await service("RequestSignInCode", email);
  await service("VerifySignInCode", email, await mailedCode(email));
  console.log(`signed in: ${await service("IsLoggedIn")}`);

  console.log(`\n== connecting Ovrin to the browser (service interface ${ui.api})`);
  await service("Connect");
  console.log(`connected: ${await service("IsConnected")}`);

  const init = await rpc("initialize", {
    protocolVersion: "2025-11-25",
    capabilities: {},
    clientInfo: { name: "ovrin-demo-agent", version: "1.0.0" },
  });
  console.log(`\n== MCP server: ${init.serverInfo.name} ${init.serverInfo.version} (protocol ${init.protocolVersion})`);
  const { tools } = await rpc("tools/list", {});
  console.log(`tools: ${tools.map((t) => t.name).join(", ")}`);

  await tool("list the tabs", { browser: [{ action: "list", reason: "see what is open" }] });
  await tool("open the sample page in a new tab", {
    tabs: [{ tab: "new", output: "none", actions: [{ action: "open", url: sampleURL, reason: "read the sample" }] }],
  });
  const tabs = await service("Tabs");
  const tab = tabs.find((t) => t.URL === sampleURL);
  if (!tab) throw new Error("the new tab is not among the attached tabs");
  const snapshot = await tool("read the page title, then the page as an accessibility snapshot", {
    tabs: [{ tab: tab.Prefix, output: "snapshot", actions: [{ action: "eval", js: "document.title", reason: "check which page is open" }] }],
  });
  const searchBox = snapshot.match(/\[([0-9a-f]{7})\] searchbox/);
  if (!searchBox) throw new Error("the snapshot shows no search box");
  await tool("search: type into the search box by its id, press Enter, then read the About section as Markdown", {
    tabs: [{
      tab: tab.Prefix,
      output: "markdown",
      section: "About",
      actions: [
        { action: "type", id: searchBox[1], text: "ovrin", reason: "search the page for ovrin" },
        { action: "key", key: "Enter", reason: "submit the search" },
      ],
    }],
  });
  await tool("take a full-page screenshot", {
    tabs: [{ tab: tab.Prefix, output: "none", actions: [{ action: "screenshot", full: true, path: screenshotPath, reason: "keep a picture of the page" }] }],
  });
  await tool("close the tab", {
    tabs: [{ tab: tab.Prefix, output: "none", actions: [{ action: "close", reason: "done with the page" }] }],
    browser: [{ action: "list", reason: "confirm the tab is gone" }],
  });
  const { entries } = await service("GetLog");
  console.log(`\n== the activity log at the account service, newest first`);
  for (const entry of entries) console.log(`${entry.ts} ${entry.action_name}${entry.url ? " " + entry.url : ""}${entry.error ? " (" + entry.error.message + ")" : ""}`);
  console.log(`\ndemo finished; the screenshot is at ${screenshotPath}`);
} finally {
  server.close();
}
