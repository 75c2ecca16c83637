// A person's first session with Ovrin, in a real browser: sign in with the
// mailed code, finish the setup, connect Chrome, watch an agent's tab and
// actions arrive, switch a policy off, install into Claude Code, sign out.
// A screenshot of each screen goes into the artifacts folder.
//
// node walkthrough.mjs <ui url> <tool url> <data dir> <code file> <agent page url> <artifacts dir>
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";

const [uiURL, toolURL, home, codeFile, agentPage, artifacts] = process.argv.slice(2);
const email = "ada@example.com";
const seconds = (n) => n * 1000;
mkdirSync(artifacts, { recursive: true });

const browserPath = existsSync("/usr/lib/chromium/chromium") ? "/usr/lib/chromium/chromium" : "/usr/bin/chromium";
const browser = await chromium.launch({ executablePath: browserPath, args: ["--no-sandbox", "--disable-gpu"] });
const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
page.setDefaultTimeout(seconds(30));
const problems = [];
page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));

const heading = (name) => page.getByRole("heading", { name, exact: true });

async function shot(name) {
  await page.screenshot({ path: join(artifacts, `${name}.png`), fullPage: true });
}

async function waitForCode() {
  for (let i = 0; i < 600; i++) {
    if (existsSync(codeFile)) {
      const code = readFileSync(codeFile, "utf8").trim();
      if (code.length === 6) return code;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error("no sign-in code arrived");
}

// What an agent does meanwhile: one call of the tool over MCP.
async function agentCall(args) {
  const { token } = JSON.parse(readFileSync(join(home, "auth.json"), "utf8"));
  const res = await fetch(toolURL, {
    method: "POST",
    headers: {
      Authorization: `Bearer ${token}`,
      "Content-Type": "application/json",
      Accept: "application/json, text/event-stream",
    },
    body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: "ovrin-browser", arguments: args } }),
  });
  const reply = await res.json();
  return reply.result.content.map((item) => item.text ?? "").join("\n");
}

try {
  await page.goto(uiURL);
  if (page.url().includes("token=")) throw new Error("the secret stayed in the address bar");

  // Sign-in, two steps.
  await heading("Sign in to Ovrin").waitFor();
  const continueButton = page.getByRole("button", { name: "Continue" });
  if (await continueButton.isEnabled()) throw new Error("Continue is enabled without an address");
  await page.getByRole("textbox").fill(`  ${email} `);
  await shot("1-sign-in");
  await continueButton.click();
  await page.getByText(`We sent a 6-digit code to ${email}.`).waitFor();
  const verify = page.getByRole("button", { name: "Verify" });
  await page.getByPlaceholder("123456").fill("12345");
  if (await verify.isEnabled()) throw new Error("Verify is enabled with five digits");
  await page.getByPlaceholder("123456").fill(await waitForCode());
  await shot("2-code");
  await verify.click();

  // First-run setup, three steps.
  await heading("Welcome to Ovrin").waitFor();
  await shot("3-setup-welcome");
  await page.getByRole("button", { name: "Next" }).click();
  await heading("Enable Remote Debugging").waitFor();
  await shot("4-setup-debugging");
  await page.getByRole("button", { name: "Next" }).click();
  await heading("Install in AI Agents").waitFor();
  await page.getByText("Other MCP client").waitFor();
  await shot("5-setup-agents");
  await page.getByRole("button", { name: "Finish" }).click();

  // Dashboard: connect, then see the agent's tab.
  await heading("Get Started").waitFor();
  await shot("6-dashboard-disconnected");
  await page.getByRole("button", { name: "Connect to Chrome" }).click();
  await page.getByText("Chrome connected").waitFor();
  const opened = await agentCall({
    tabs: [{ tab: "new", output: "none", actions: [{ action: "open", url: agentPage, reason: "read it" }] }],
  });
  const agentTab = opened.match(/"tab": "([0-9a-f]{7})"/)?.[1];
  if (!agentTab || !opened.includes('"action": "open"')) throw new Error(`the agent's open failed: ${opened}`);
  await page.getByText("Second page").waitFor({ timeout: seconds(20) });
  await shot("7-dashboard-connected");

  // Logs: the agent's action, live.
  await page.getByRole("link", { name: "Logs" }).click();
  await page.getByRole("cell", { name: "open", exact: true }).first().waitFor({ timeout: seconds(60) });
  await agentCall({ browser: [{ action: "list", reason: "look" }] });
  await page.getByRole("cell", { name: "list", exact: true }).first().waitFor({ timeout: seconds(60) });
  await shot("8-logs");

  // Security: the policy that refuses "wait", switched off, lets the next call through.
  const wait = { tabs: [{ tab: agentTab, output: "none", actions: [{ action: "wait", duration: "1ms", reason: "pause" }] }] };
  const refused = await agentCall(wait);
  if (!refused.includes('action "wait" is blocked by policy')) throw new Error(`not refused: ${refused}`);
  await page.getByRole("link", { name: "Security" }).click();
  await page.getByText("No Waiting").waitFor();
  await shot("9-security");
  await page.getByRole("switch").last().click();
  for (let i = 0; i < 100 && (await agentCall(wait)).includes("blocked by policy"); i++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  if ((await agentCall(wait)).includes("blocked by policy")) throw new Error("the switch did not lift the policy");

  // Settings: install into Claude Code, then sign out.
  await page.getByRole("link", { name: "Settings" }).click();
  await page.getByText("Ovrin v").waitFor();
  await shot("10-settings-agent");
  await page.getByRole("tab", { name: "MCP" }).click();
  const claudeCode = page.locator("li, tr, [role=listitem]").filter({ hasText: "Claude Code" }).first();
  await claudeCode.getByRole("button", { name: "Install" }).click();
  await page.getByText("Ovrin MCP installed").waitFor();
  await claudeCode.getByText("Installed").waitFor();
  await shot("11-settings-mcp");
  await page.getByRole("tab", { name: "Account" }).click();
  await page.getByText(`Logged in as ${email}`).waitFor();
  await shot("12-settings-account");
  await page.getByRole("button", { name: "Sign out" }).click();
  await page.getByText("Sign out of Ovrin?").waitFor();
  await page.getByRole("dialog").getByRole("button", { name: "Sign out" }).click();
  await heading("Sign in to Ovrin").waitFor();
  await shot("13-signed-out");

  if (problems.length) throw new Error(problems.join("\n"));
  console.log("walkthrough finished");
} catch (error) {
  await shot("failure").catch(() => {});
  console.error(error.stack ?? String(error));
  process.exitCode = 1;
} finally {
  await browser.close();
}
