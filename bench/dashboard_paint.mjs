// How soon the Dashboard is drawn on the heavy plan: writes the plan with
// generate-heavy-plan, serves it with merivane-web (update check off), loads
// the page 15 times in fresh browser contexts and prints the median and the
// worst `startTime` of the page's "dashboard-drawn" mark.
//
//   node bench/dashboard_paint.mjs [BUILD_DIR]   (default: build-rel, else build)
//
// Where the back end has no list_accounts yet, the page's calls to it are
// answered from the plan's rows, as the browser tests do.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { chromium } from "../frontend/node_modules/playwright-core/index.mjs";
import {
  hasCommand,
  makePlan,
  query,
  writePrefs,
} from "../frontend/e2e/fixture.mjs";

const root = path.resolve(import.meta.dirname, "..");
const buildDir = path.resolve(
  root,
  process.argv[2] ??
    (fs.existsSync(path.join(root, "build-rel", "tools", "merivane-web"))
      ? "build-rel"
      : "build"),
);
process.env.MERIVANE_WEB ??= path.join(buildDir, "tools", "merivane-web");
process.env.MERIVANE_CMD ??= path.join(buildDir, "tools", "merivane-cmd");
const RUNS = 15;

const plan = makePlan();
execFileSync(path.join(buildDir, "bench", "generate-heavy-plan"), [plan.db], {
  stdio: "inherit",
});
writePrefs(plan, { update_check: false });
const stubAccounts = !hasCommand(plan, "list_accounts");
const accounts = stubAccounts
  ? query(
      plan,
      "SELECT * FROM accounts WHERE is_active = 1 ORDER BY sort_order, id",
    )
  : null;

const child = spawn(process.env.MERIVANE_WEB, [], {
  env: plan.env,
  stdio: ["ignore", "pipe", "inherit"],
});
const url = await new Promise((resolve, reject) => {
  readline
    .createInterface({ input: child.stdout })
    .once("line", (l) => resolve(l.trim()));
  child.once("exit", (code) =>
    reject(new Error(`merivane-web ended (code ${code})`)),
  );
});

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run"],
});
const times = [];
try {
  for (let i = 0; i < RUNS; i++) {
    const context = await browser.newContext({
      viewport: { width: 1280, height: 800 },
      locale: "en-US",
    });
    const page = await context.newPage();
    if (accounts) {
      await page.route("**/__merivane/invoke", async (route) => {
        const { name } = JSON.parse(route.request().postData() ?? "{}");
        if (name !== "list_accounts") return route.continue();
        await route.fulfill({
          contentType: "application/json",
          body: JSON.stringify({ ok: true, value: accounts }),
        });
      });
    }
    // The page reports the mark on its console: waiting for it from here
    // (waitForFunction) would load the driver's own script into the page
    // while it is still drawing, and time that too.
    await page.addInitScript(() => {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          if (e.name === "dashboard-drawn") console.log(`dashboard-drawn ${e.startTime}`);
        }
      }).observe({ type: "mark" });
    });
    const drawn = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("no dashboard-drawn mark within 60 s")), 60_000);
      page.on("console", (message) => {
        const text = message.text();
        if (!text.startsWith("dashboard-drawn ")) return;
        clearTimeout(timer);
        resolve(Number(text.slice("dashboard-drawn ".length)));
      });
    });
    await page.goto(url, { waitUntil: "commit" });
    times.push(await drawn);
    await context.close();
  }
} finally {
  await browser.close();
  child.kill("SIGTERM");
  fs.rmSync(plan.tmp, { recursive: true, force: true });
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(
  `dashboard-drawn over ${RUNS} loads: median ${median.toFixed(1)} ms, worst ${times[times.length - 1].toFixed(1)} ms` +
    (stubAccounts ? " (list_accounts answered from the plan)" : ""),
);
