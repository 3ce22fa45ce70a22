// How long a save takes until the screen shows it, on the heavy plan, in
// Debian's Chromium through merivane-web (window/window_save_to_screen times
// the same saves in the window):
//
//   bill    on the Bills page, from the click on "Save bill" (answered "Yes,
//           it is already paid") until the new bill's row is drawn;
//   tick    in Cash Flow this month, from the click on a bill's tick until
//           its row is drawn ticked;
//   balance on the Dashboard, from the click on "Update to $…" of a tile's
//           quick update until the tile is drawn with the new balance.
//
// "Drawn" is the animation frame after the change reaches the page's
// document, as `dashboard_paint.mjs` times the Dashboard. Each action runs
// ten times on a page that stays open (the app in use, after its first
// Dashboard and whole projection); between two saves everything the page
// asked for has arrived and been drawn. Beside each, the floor: the same
// commands the save sent, sent again from the page through the same bridge
// with nothing drawn, in the same round.
//
//   node bench/save_to_screen.mjs [BUILD_DIR] [--before MERIVANE_WEB] [--shot FILE.png]
//
// BUILD_DIR defaults to build-rel, else build. --before names another
// merivane-web (a copy kept from an earlier build): it serves its own copy of
// the same plan and is measured alternately with this build's in one run, so
// the two medians are comparable. --shot writes a screenshot of this build's
// Bills page as soon as the first new bill's row is drawn.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { chromium } from "../frontend/node_modules/playwright-core/index.mjs";
import { makePlan, query, writePrefs } from "../frontend/e2e/fixture.mjs";
import { benchArgs } from "./bench_args.mjs";

const cli = benchArgs();
const { beforeWeb } = cli;
const shotOption = cli.option("--shot");
const shot = shotOption === null ? null : path.resolve(shotOption);
const buildDir = cli.buildDir();
const ROUNDS = 10;

const money = new Intl.NumberFormat("en-US", { style: "currency", currency: "USD" });
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// In every page: the watch and the floor the window's benchmark runs too.
const watchScript = path.join(import.meta.dirname, "save_watch.js");

async function startWeb(program, plan) {
  const child = spawn(program, [], { env: plan.env, stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once("line", (l) => resolve(l.trim()));
    child.once("exit", (code) => reject(new Error(`${program} ended (code ${code})`)));
  });
  return { child, url };
}

// One program serving its own copy of the plan, its page open on the
// Dashboard with everything it asked for drawn.
async function openSide(browser, name, program, db) {
  const plan = makePlan();
  fs.copyFileSync(db, plan.db);
  writePrefs(plan, { update_check: false });
  const web = await startWeb(program, plan);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: "en-US" });
  const page = await context.newPage();
  const side = { name, plan, web, context, page, inflight: 0, quietSince: 0, sent: [] };
  const isInvoke = (r) => r.url().endsWith("/__merivane/invoke");
  page.on("request", (r) => {
    if (!isInvoke(r)) return;
    side.inflight++;
    side.sent.push(JSON.parse(r.postData() ?? "{}"));
  });
  const done = (r) => {
    if (!isInvoke(r)) return;
    side.inflight--;
    side.quietSince = Date.now();
  };
  page.on("requestfinished", done);
  page.on("requestfailed", done);
  page.on("pageerror", (e) => console.error(`${name}: page error: ${e.message}`));
  await page.addInitScript({ path: watchScript });
  await page.goto(web.url);
  await page.getByRole("heading", { name: "Dashboard" }).waitFor();
  await settle(side);
  return side;
}

// Until no command has been on its way for 400 ms, then one more frame drawn.
async function settle(side) {
  for (;;) {
    if (side.inflight === 0 && Date.now() - side.quietSince >= 400) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  await side.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
}

async function goTo(side, view, heading) {
  await side.page.getByRole("navigation", { name: "Views" }).getByRole("button", { name: view }).click();
  await side.page.getByRole("heading", { name: heading, exact: true }).waitFor();
  await settle(side);
}

// Clicks `target` with the watch armed; answers the milliseconds until drawn
// and the commands the page sent meanwhile. `drawn` runs as soon as it is.
async function timedClick(side, target, kind, arg, drawn = async () => undefined) {
  await side.page.evaluate(([k, a]) => window.__benchArm(k, a), [kind, arg]);
  side.sent = [];
  await target.click();
  const ms = await side.page.evaluate(() => window.__benchResult);
  await drawn();
  await settle(side);
  return { ms, sent: side.sent };
}

const sentArgs = (sent, name) => sent.find((c) => c.name === name)?.args;

// The floor: `calls` sent from the page one after another, timed there.
async function floor(side, calls) {
  return side.page.evaluate((list) => window.__benchFloor(list), calls);
}

const actions = {
  async bill(side, round) {
    const { page } = side;
    // Sorted first by label, so its row is drawn at the top of the table.
    const label = `A bench bill ${round + 1}`;
    await page.getByRole("button", { name: "Add bill" }).click();
    const panel = page.getByRole("dialog", { name: "New bill" });
    await panel.getByLabel("Label").fill(label);
    await panel.getByLabel("Amount").fill("123.45");
    await panel.getByRole("radio", { name: "Yes, it is already paid" }).check();
    const photo =
      shot !== null && round === 0 && side.name === "this build"
        ? () => page.screenshot({ path: shot })
        : undefined;
    const ui = await timedClick(side, panel.getByRole("button", { name: "Save bill" }), "row", label, photo);
    const body = { ...sentArgs(ui.sent, "create_bill").body, label: `${label} floor` };
    const tick = sentArgs(ui.sent, "mark_complete");
    const f = await floor(side, [
      ["create_bill", { body }],
      ["mark_complete", tick, "eventId"],
    ]);
    await floor(side, [["delete_bill", { billId: f.answers[0].id }]]);
    return { ms: ui.ms, floor: f.ms };
  },
  async tick(side) {
    const { page } = side;
    const row = await page.evaluate(
      () => document.querySelector('li.cf-row[data-row^="bill-"]:not(.done) .cf-tick')?.closest("li")?.dataset.row,
    );
    if (!row) throw new Error(`${side.name}: no bill left to tick this month`);
    const button = page.locator(`li[data-row="${row}"] .cf-tick`);
    const ui = await timedClick(side, button, "ticked", row);
    const tick = sentArgs(ui.sent, "mark_complete");
    const { occurrence, amount, ...undo } = tick;
    void amount;
    await floor(side, [["mark_incomplete", { ...undo, occurrence }]]);
    const f = await floor(side, [["mark_complete", tick]]);
    return { ms: ui.ms, floor: f.ms };
  },
  async balance(side, round) {
    const { page } = side;
    const name = side.tileName;
    const value = 4000 + round * 111.11;
    await page.locator(`button[title="Click to update ${name}"]`).click();
    const dialog = page.getByRole("dialog", { name: `Update ${name}` });
    await dialog.getByLabel("Current balance").fill(value.toFixed(2));
    const button = dialog.getByRole("button", { name: /^Update to/ });
    const ui = await timedClick(side, button, "tile", [name, money.format(value)]);
    const update = sentArgs(ui.sent, "update_balance");
    const f = await floor(side, [["update_balance", update]]);
    return { ms: ui.ms, floor: f.ms };
  },
};
const VIEWS = {
  bill: ["Bills", "Regular bills"],
  tick: ["Cash Flow", "Cash Flow"],
  balance: ["Dashboard", "Dashboard"],
};
const TITLES = {
  bill: "add a bill (Bills)",
  tick: "tick a bill (Cash Flow)",
  balance: "quick balance update (Dashboard)",
};

const seed = makePlan();
execFileSync(path.join(buildDir, "bench", "generate-heavy-plan"), [seed.db], { stdio: "inherit" });
const [tile] = query(
  seed,
  "SELECT name FROM accounts WHERE is_active = 1 AND type = 'checking' ORDER BY sort_order, id LIMIT 1",
);

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run"],
});
const sides = [];
const results = {};
try {
  sides.push(await openSide(browser, "this build", path.join(buildDir, "tools", "merivane-web"), seed.db));
  if (beforeWeb) sides.push(await openSide(browser, "before", beforeWeb, seed.db));
  for (const side of sides) side.tileName = tile.name;
  for (const kind of Object.keys(actions)) {
    for (const side of sides) await goTo(side, ...VIEWS[kind]);
    for (let round = 0; round < ROUNDS; round++) {
      // Alternate which side goes first, so neither always follows the other.
      const order = round % 2 ? [...sides].reverse() : sides;
      for (const side of order) {
        const r = await actions[kind](side, round);
        const key = `${kind}/${side.name}`;
        (results[key] ??= { ms: [], floor: [] }).ms.push(r.ms);
        results[key].floor.push(r.floor);
      }
    }
  }
} finally {
  await browser.close();
  for (const side of sides) {
    side.web.child.kill("SIGTERM");
    fs.rmSync(side.plan.tmp, { recursive: true, force: true });
  }
  fs.rmSync(seed.tmp, { recursive: true, force: true });
}

const f1 = (x) => x.toFixed(1);
console.log(`save until drawn, heavy plan, medians of ${ROUNDS} (ms); floor = the save's own commands alone`);
for (const kind of Object.keys(actions)) {
  const mine = results[`${kind}/this build`];
  const m = median(mine.ms);
  const fl = median(mine.floor);
  let line = `${TITLES[kind].padEnd(34)} ${f1(m).padStart(7)}  floor ${f1(fl).padStart(6)}  ratio ${(m / fl).toFixed(2)}`;
  line += `  [${f1(Math.min(...mine.ms))}..${f1(Math.max(...mine.ms))}]`;
  const before = results[`${kind}/before`];
  if (before) line += `  before ${f1(median(before.ms))} (floor ${f1(median(before.floor))})`;
  console.log(line);
}
