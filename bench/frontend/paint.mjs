// The front end's weight, measured in headless Chromium against the real
// program: time from launching ovrin to the dashboard painted, the bundle's
// size on the wire (gzip), and the program's resident memory while it serves
// an open dashboard. The browser starts first, so its own start-up is not
// counted.
//
// node paint.mjs <ovrin> <data dir> <user home> <account service url> <runs>
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

// playwright-core is installed once, for the end-to-end tests.
const require = createRequire(new URL("../../tests/e2e/frontend/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const [ovrin, home, userHome, accountURL, runsArg] = process.argv.slice(2);
const runs = Number(runsArg);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function startOvrin() {
  return spawn(ovrin, ["-headless"], {
    env: { ...process.env, OVRIN_HOME: home, HOME: userHome, XDG_CONFIG_HOME: join(userHome, ".config"), OVRIN_API: accountURL },
    stdio: "ignore",
  });
}

async function interfaceURL(child) {
  const file = join(home, "ui.json");
  for (let i = 0; i < 6000; i++) {
    if (child.exitCode !== null) throw new Error(`ovrin exited with ${child.exitCode}`);
    if (existsSync(file)) {
      try {
        return JSON.parse(readFileSync(file, "utf8")).url;
      } catch {
        // written atomically, but a read may still race the rename
      }
    }
    await sleep(2);
  }
  throw new Error("ovrin never wrote ui.json");
}

async function stop(child) {
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  await exited;
}

function residentMiB(pid) {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
  return Number(line.split(/\s+/)[1]) / 1024;
}

const browserPath = existsSync("/usr/lib/chromium/chromium") ? "/usr/lib/chromium/chromium" : "/usr/bin/chromium";
const browser = await chromium.launch({ executablePath: browserPath, args: ["--no-sandbox", "--disable-gpu"] });
try {
  const totals = [];
  const pageParts = [];
  let served = null;
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext(); // an empty cache, as at a window's first start
    const page = await context.newPage();
    const launched = performance.now();
    const child = startOvrin();
    const url = await interfaceURL(child);
    const loading = performance.now();
    await page.goto(url);
    await page.getByRole("heading", { name: "Get Started", exact: true }).waitFor({ timeout: 30000 });
    const painted = performance.now();
    totals.push(painted - launched);
    pageParts.push(painted - loading);
    if (i === runs - 1) {
      served = { child, url };
      await sleep(5000); // a few rounds of the page's own polling
      console.log(`resident memory with the dashboard open: ${residentMiB(child.pid).toFixed(1)} MiB`);
    }
    await context.close();
    if (i < runs - 1) await stop(child);
  }
  console.log(
    `launch to the dashboard painted: median ${median(totals).toFixed(0)} ms, min ${Math.min(...totals).toFixed(0)} ms over ${runs} starts` +
      ` (of which the page, from its address: median ${median(pageParts).toFixed(0)} ms)`,
  );

  // What the page loads: index.html and every file under /assets that it or
  // those files name (the style sheet names the fonts).
  const origin = new URL(served.url).origin;
  const index = Buffer.from(await (await fetch(`${origin}/`)).arrayBuffer());
  const references = (bytes) => [...bytes.toString("latin1").matchAll(/\/assets\/[\w.-]+/g)].map((m) => m[0]);
  const files = new Set(references(index));
  let raw = index.length;
  let gzipped = gzipSync(index).length;
  for (const file of files) {
    const bytes = Buffer.from(await (await fetch(`${origin}${file}`)).arrayBuffer());
    if (/\.(css|js)$/.test(file)) for (const named of references(bytes)) files.add(named);
    raw += bytes.length;
    gzipped += gzipSync(bytes).length;
    console.log(`  ${file}: ${(bytes.length / 1024).toFixed(1)} kB, ${(gzipSync(bytes).length / 1024).toFixed(1)} kB gzip`);
  }
  console.log(`bundle: ${(raw / 1024).toFixed(1)} kB, ${(gzipped / 1024).toFixed(1)} kB gzip (index.html and ${files.size} files)`);
  await stop(served.child);
} finally {
  await browser.close();
}
