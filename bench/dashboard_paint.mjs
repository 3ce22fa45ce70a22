// How soon the Dashboard is drawn on the heavy plan: writes the plan with
// generate-heavy-plan, serves it with merivane-web (update check off), loads
// the page 15 times in fresh browser contexts and prints the median and the
// worst `startTime` of the page's "dashboard-drawn" mark (the first screen:
// tiles and chart lines), and the median of its "dashboard-table-drawn" mark
// (the balances table's rows below it, drawn in a later frame). A build whose
// page has no table mark drew the table with the first screen. Beside them,
// the floor: a short static page from a loopback server, loaded the same way
// in its own fresh contexts, which marks its first frame.
//
//   node bench/dashboard_paint.mjs [BUILD_DIR] [--before MERIVANE_WEB] [--loads N]
//
// BUILD_DIR defaults to build-rel, else build. --before names another
// merivane-web (a copy kept from an earlier build): it serves its own copy of
// the plan and its loads alternate with this build's in one run, so the two
// medians are comparable on a busy machine. --loads sets the loads of each.
//
// Where the back end has no list_accounts yet, the page's calls to it are
// answered from the plan's rows, as the browser tests do.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import readline from "node:readline";
import { chromium } from "../frontend/node_modules/playwright-core/index.mjs";
import {
  hasCommand,
  makePlan,
  query,
  writePrefs,
} from "../frontend/e2e/fixture.mjs";
import { benchArgs } from "./bench_args.mjs";

const cli = benchArgs();
const { beforeWeb } = cli;
const RUNS = Number(cli.option("--loads") ?? 15);
const buildDir = cli.buildDir();
process.env.MERIVANE_WEB ??= path.join(buildDir, "tools", "merivane-web");

const seed = makePlan();
execFileSync(path.join(buildDir, "bench", "generate-heavy-plan"), [seed.db], {
  stdio: "inherit",
});
const stubAccounts = !hasCommand(seed, "list_accounts");
const accounts = stubAccounts
  ? query(
      seed,
      "SELECT * FROM accounts WHERE is_active = 1 ORDER BY sort_order, id",
    )
  : null;

// One program serving its own copy of the plan.
async function serve(name, program) {
  const plan = makePlan();
  fs.copyFileSync(seed.db, plan.db);
  writePrefs(plan, { update_check: false });
  const child = spawn(program, [], {
    env: plan.env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  const url = await new Promise((resolve, reject) => {
    readline
      .createInterface({ input: child.stdout })
      .once("line", (l) => resolve(l.trim()));
    child.once("exit", (code) =>
      reject(new Error(`${program} ended (code ${code})`)),
    );
  });
  return { name, plan, child, url, times: [] };
}
// The floor's page: some text and one block, its first frame marked as the
// Dashboard marks its own.
const FLOOR_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Floor</title></head>
<body style="margin:0;font-family:sans-serif"><h1>A static page</h1><p>Shown by a fresh context.</p>
<div style="width:480px;height:160px;background:#d9774b"></div>
<script>requestAnimationFrame(() => performance.mark("dashboard-drawn"));</script></body></html>`;
const floorServer = http.createServer((_, response) => {
  response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
  response.end(FLOOR_PAGE);
});
await new Promise((resolve) => floorServer.listen(0, "127.0.0.1", resolve));
const floor = { url: `http://127.0.0.1:${floorServer.address().port}/`, times: [] };

const sides = [await serve("this build", process.env.MERIVANE_WEB)];
if (beforeWeb !== null) sides.push(await serve("before", beforeWeb));

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run"],
});
try {
  for (let i = 0; i < RUNS; i++) {
    // Alternate which side loads first, so neither always follows the other.
    for (const side of i % 2 ? [...sides].reverse() : sides) side.times.push(await load(side.url));
    floor.times.push((await load(floor.url, false)).first);
  }
} finally {
  await browser.close();
  floorServer.close();
  for (const side of sides) {
    side.child.kill("SIGTERM");
    fs.rmSync(side.plan.tmp, { recursive: true, force: true });
  }
  fs.rmSync(seed.tmp, { recursive: true, force: true });
}
const medianOf = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const floorMedian = medianOf(floor.times);
console.log(`floor (a static page, fresh context): median ${floorMedian.toFixed(1)} ms`);
for (const side of sides) {
  const times = side.times.map((t) => t.first);
  const median = medianOf(times);
  console.log(
    `${beforeWeb === null ? "" : `${side.name}: `}dashboard-drawn over ${RUNS} loads: median ${median.toFixed(1)} ms, worst ${Math.max(...times).toFixed(1)} ms` +
      ` (ratio to the floor ${(median / floorMedian).toFixed(2)}; target <= 200 ms: ${median <= 200 ? "met" : "not met"})` +
      `; table rows drawn: median ${medianOf(side.times.map((t) => t.table)).toFixed(1)} ms` +
      (stubAccounts ? " (list_accounts answered from the plan)" : ""),
  );
}

// One load in a fresh context: the marks' times (with `table`, the table's
// mark is waited for as well).
async function load(url, table = true) {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 800 },
    locale: "en-US",
  });
  try {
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
    // The page reports the marks on its console: waiting for them from here
    // (waitForFunction) would load the driver's own script into the page
    // while it is still drawing, and time that too.
    await page.addInitScript(() => {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          if (e.name.startsWith("dashboard-")) console.log(`${e.name} ${e.startTime}`);
        }
      }).observe({ type: "mark" });
    });
    const marks = {};
    const arrived = {};
    // A mark's time once the page reports it, or null after `ms`.
    const until = (name, ms) =>
      name in marks
        ? Promise.resolve(marks[name])
        : new Promise((resolve) => {
            const timer = setTimeout(() => resolve(null), ms);
            arrived[name] = (time) => {
              clearTimeout(timer);
              resolve(time);
            };
          });
    page.on("console", (message) => {
      const [name, time] = message.text().split(" ");
      if (!name.startsWith("dashboard-")) return;
      marks[name] = Number(time);
      arrived[name]?.(marks[name]);
    });
    await page.goto(url, { waitUntil: "commit" });
    const first = await until("dashboard-drawn", 60_000);
    if (first === null) throw new Error("no dashboard-drawn mark within 60 s");
    if (!table) return { first };
    // A page without the table mark drew the table with the first screen.
    return { first, table: (await until("dashboard-table-drawn", 2_000)) ?? first };
  } finally {
    await context.close();
  }
}
