// The end-to-end fixture: each test gets its own database, application data
// folder and browser context (its own storage and cookies, in the one Chromium
// a test file starts), seeded before the bridge starts. Nothing leaves
// the machine: the bridge's HTTPS proxy points at a closed loopback port, and
// a stub `xdg-open` first on its PATH records what would have been opened.
//
// MERIVANE_WEB: the merivane-web program; MERIVANE_CMD: merivane-cmd (both set
// by CTest: its build's, or with MERIVANE_E2E_PLAIN a build of the two without
// sanitizers). MERIVANE_E2E_KEEP=1 keeps every temporary folder; a failing
// test keeps its own and says where.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { after } from 'node:test';
import { chromium } from 'playwright-core';

// Debian's headless shell of Chromium where it is installed (scripts/deps
// installs it): the same engine, so the same layout, paint, fonts and
// screenshots, without the full browser's window and its display
// compositor, at about two thirds of the CPU a file takes in the full one.
// Otherwise the full browser, headless.
const CHROMIUM =
  process.env.MERIVANE_CHROMIUM ??
  ['/usr/bin/chromium-headless-shell', '/usr/bin/chromium'].find((p) => fs.existsSync(p)) ??
  '/usr/bin/chromium';
// Every wait of the browser tests is on a state (a heading shown, an answer
// received); these limits only report a hang, however busy the machine.
export const PAGE_TIMEOUT_MS = 60_000;
const START_TIMEOUT_MS = PAGE_TIMEOUT_MS;

// A long file runs as several CTest tests at once, each started with
// MERIVANE_E2E_SHARD="k/n": it takes every n-th of the file's cases, from the
// k-th on, in the order the file names them (the same in every shard), so
// each case runs in exactly one of them. Without it a file runs whole.
const SHARD = (() => {
  const m = /^(\d+)\/(\d+)$/.exec(process.env.MERIVANE_E2E_SHARD ?? '');
  const shard = m ? { k: Number(m[1]), n: Number(m[2]) } : { k: 1, n: 1 };
  if (shard.k < 1 || shard.k > shard.n)
    throw new Error(`MERIVANE_E2E_SHARD ${process.env.MERIVANE_E2E_SHARD}`);
  return shard;
})();
let casesNamed = 0;
// Whether the next case the file names is this shard's.
export const inShard = () => casesNamed++ % SHARD.n === SHARD.k - 1;

// The months as the page writes them in full; monthName('2027-04') is "April 2027".
export const MONTH_NAMES = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
];
export const monthName = (month) => `${MONTH_NAMES[Number(month.slice(5, 7)) - 1]} ${month.slice(0, 4)}`;

// An amount as the page writes it: "$1,234.50", and "−$17,800.00" with the
// minus joined to its "$" (U+2060) so it never stands on a line of its own.
export const money = (v) =>
  `${v < 0 ? '\u2212\u2060' : ''}$${Math.abs(v).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;

// The first of this month as the plan stores months, "YYYY-MM-01".
export function thisMonth() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-01`;
}

// A checking account "Everyday" holding 20,000; answers its record.
export const seedEveryday = (plan) =>
  cmd(plan, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: 20000 } });

// A credit card paid from `everyday`, 3,000 at 20 % on its minimum unless
// `fields` say otherwise; answers its id.
export const seedCard = (plan, everyday, name, fields = {}) =>
  cmd(plan, 'create_account', {
    body: {
      name,
      type: 'credit_card',
      current_balance: 3000,
      interest_rate: 0.2,
      cc_payment_type: 'minimum',
      cc_payment_account_id: everyday.id,
      ...fields,
    },
  }).id;

// A monthly salary of 5,000 in the baseline from `start`, with `fields` over
// it (its deposit account, for one); answers its record.
export const seedSalary = (plan, start, fields = {}) =>
  cmd(plan, 'create_income_stream', {
    body: {
      scenario_id: 1,
      label: 'Salary',
      amount: 5000,
      frequency: 'monthly',
      start_month: start,
      ...fields,
    },
  });

// A card of 3,000 at 20 % paid at its minimum from `everyday`; answers its id.
export const seedMinimumVisa = (plan, everyday) => seedCard(plan, everyday, 'Visa');

// The time zone the bridge and the browser share, so "today" is one date.
const TZ = process.env.TZ || 'UTC';

function programPath(variable, fallback) {
  const p = process.env[variable] ?? path.resolve(import.meta.dirname, '..', '..', 'build', fallback);
  if (!fs.existsSync(p)) throw new Error(`${variable} must name the program (got ${p})`);
  return p;
}

async function closedPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function readAddress(child, logFile) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`merivane-web printed no address within ${START_TIMEOUT_MS} ms`)),
      START_TIMEOUT_MS,
    );
    const lines = readline.createInterface({ input: child.stdout });
    let first = true;
    lines.on('line', (line) => {
      fs.appendFileSync(logFile, line + '\n');
      if (first) {
        first = false;
        clearTimeout(timer);
        resolve(line.trim());
      }
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`merivane-web ended before printing its address (code ${code}, signal ${signal})`));
    });
  });
}

// A bridge that has not ended this long after SIGTERM is hung. The sanitized
// build checks its heap for leaks on the way out, which on a loaded machine
// takes seconds, so the limit leaves room for that.
const STOP_WAIT_MS = 20_000;

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return { early: true, code: child.exitCode };
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  child.kill('SIGTERM');
  // The limit's timer is cleared once the bridge has ended: a timer still
  // pending keeps node, and so the file's test, running to its end.
  let timer;
  const result = await Promise.race([
    exited,
    new Promise((r) => {
      timer = setTimeout(() => r(null), STOP_WAIT_MS);
    }),
  ]);
  clearTimeout(timer);
  if (result === null) {
    child.kill('SIGKILL');
    await exited;
    return { hung: true };
  }
  return result;
}

// A fresh plan folder with its database created by the back end's own
// start-up step, not yet served.
export function makePlan() {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'merivane-e2e-'));
  const dataHome = path.join(tmp, 'xdg-data');
  const appData = path.join(dataHome, 'com.merivane');
  fs.mkdirSync(appData, { recursive: true });
  const stubDir = path.join(tmp, 'stub-bin');
  fs.mkdirSync(stubDir);
  const opened = path.join(tmp, 'xdg-open.log');
  fs.writeFileSync(path.join(stubDir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${opened}'\n`, {
    mode: 0o755,
  });
  const plan = {
    tmp,
    dataHome,
    appData,
    db: path.join(tmp, 'merivane.db'),
    stubDir,
    openedLog: opened,
    env: {},
  };
  plan.env = {
    ...process.env,
    MERIVANE_DB: plan.db,
    XDG_DATA_HOME: dataHome,
    TZ,
    PATH: `${stubDir}:${process.env.PATH}`,
  };
  return plan;
}

// Runs one command through merivane-cmd on the plan; answers its JSON.
export function cmd(plan, name, args = {}) {
  let out;
  try {
    out = execFileSync(programPath('MERIVANE_CMD', 'tools/merivane-cmd'), [name, JSON.stringify(args)], {
      env: plan.env,
      encoding: 'utf8',
    });
  } catch (e) {
    // The runner's answer is on its standard output: a failure says it.
    e.message = `${e.message.split('\n')[0]}\nanswered: ${e.stdout ?? ''}\n${e.stderr ?? ''}`.trim();
    throw e;
  }
  return out.trim() === '' ? null : JSON.parse(out);
}

// A seed that many tests of one file share runs its commands once: its plan
// file is kept, and each later plan starts from a copy of it. The seed must
// only write the plan (it answers nothing and keeps nothing of its own).
const seededPlans = new Map();
process.once('exit', () => {
  for (const file of seededPlans.values()) fs.rmSync(path.dirname(file), { recursive: true, force: true });
});
export function seedOnce(seed) {
  return (plan) => {
    const kept = seededPlans.get(seed);
    if (kept) {
      fs.copyFileSync(kept, plan.db);
      return;
    }
    seed(plan);
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'merivane-e2e-seed-')), 'merivane.db');
    fs.copyFileSync(plan.db, file);
    seededPlans.set(seed, file);
  };
}

// The sqlite3 tool waits this long for a lock the page's own commands may
// hold (it gives up at once by default).
const WAIT_FOR_LOCK = ['-cmd', '.timeout 5000'];

// Writes rows the commands cannot make yet straight into the plan file.
export function sql(plan, statements) {
  execFileSync('sqlite3', [...WAIT_FOR_LOCK, plan.db], { input: statements, encoding: 'utf8' });
}

export function writePrefs(plan, prefs) {
  fs.writeFileSync(
    path.join(plan.appData, 'app-prefs.json'),
    JSON.stringify({ update_check: null, skipped_version: null, last_check: null, ...prefs }, null, 2),
  );
}

export function readPrefs(plan) {
  return JSON.parse(fs.readFileSync(path.join(plan.appData, 'app-prefs.json'), 'utf8'));
}

export function openedUrls(plan) {
  return fs.existsSync(plan.openedLog)
    ? fs.readFileSync(plan.openedLog, 'utf8').split('\n').filter(Boolean)
    : [];
}

function startBridge(plan, proxy, logFile, args) {
  const child = spawn(programPath('MERIVANE_WEB', 'tools/merivane-web'), args, {
    env: {
      ...plan.env,
      HTTPS_PROXY: proxy,
      https_proxy: proxy,
      HTTP_PROXY: proxy,
      http_proxy: proxy,
      ALL_PROXY: proxy,
      all_proxy: proxy,
      NO_PROXY: '',
      no_proxy: '',
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stderr.on('data', (chunk) => fs.appendFileSync(logFile, chunk));
  return child;
}

// Ends the bridge under the open page, as a quit or a crash would.
export async function stopBridge(app) {
  await stop(app.child);
  app.stopped = true;
}

// Starts the bridge again on the port it had: the page's address still
// reaches it, but the new start has a secret of its own. Answers the address
// it printed.
export async function restartBridge(app) {
  const port = new URL(app.url).port;
  app.child = startBridge(app.plan, app.proxy, app.logFile, ['--port', port]);
  app.stopped = false;
  return readAddress(app.child, app.logFile);
}

// One Chromium per test file, started at its first page: a context of its own
// per test keeps the tests apart (storage, cookies, session) at a fraction of
// the cost of a browser each. It ends with the file's last test.
let browser = null;
function sharedBrowser() {
  if (!browser) {
    browser = chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: [
        '--lang=en-US',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    });
  }
  return browser;
}
after(async () => {
  if (browser) await (await browser).close();
});

// Starts the bridge on the plan and opens the page. Options:
//   seed(plan): runs before the bridge starts (the database already exists);
//   updateCheck: leave the update-check preference alone (default: turned off);
//   allowErrors: patterns of console errors the test expects;
//   beforeGoto(page): runs before the first navigation (routes, init scripts);
//   newDatabase: do not create the database first (a first run).
export async function openApp(t, options = {}) {
  const plan = options.plan ?? makePlan();
  if (!options.newDatabase && !fs.existsSync(plan.db)) cmd(plan, 'project', { req: {} });
  if (!options.updateCheck) writePrefs(plan, { update_check: false });
  if (options.seed) await options.seed(plan);

  const proxy = `http://127.0.0.1:${await closedPort()}`;
  const logFile = path.join(plan.tmp, 'merivane-web.log');
  const child = startBridge(plan, proxy, logFile, []);

  const app = {
    plan,
    child,
    proxy,
    logFile,
    url: '',
    context: null,
    page: null,
    problems: [],
    allowed: options.allowErrors ?? [],
  };
  t.after(async () => {
    if (app.context) await app.context.close().catch(() => {});
    const ended = app.stopped ? {} : await stop(app.child);
    let keep = process.env.MERIVANE_E2E_KEEP === '1' || app.failed;
    if (ended.hung || ended.early) keep = true;
    if (keep) console.error(`kept ${plan.tmp}`);
    else fs.rmSync(plan.tmp, { recursive: true, force: true });
    if (ended.hung) throw new Error(`merivane-web did not end within ${STOP_WAIT_MS / 1000} s of SIGTERM`);
    if (ended.early) throw new Error(`merivane-web had ended on its own (code ${ended.code})`);
  });

  // The address carries the bridge's secret; the page keeps it in the tab's
  // session storage (a reload finds it there) and sends it with every command
  // in a header. A new tab opened on the bare address has no secret.
  app.url = await readAddress(child, logFile);
  app.context = await (
    await sharedBrowser()
  ).newContext({
    viewport: { width: 1280, height: 800 },
    locale: 'en-US',
    timezoneId: TZ,
  });
  const page = await app.context.newPage();
  // Generous: the tests share the machine with builds and other test runs.
  page.setDefaultTimeout(PAGE_TIMEOUT_MS);
  app.page = page;
  const unexpected = (text) => !app.allowed.some((re) => re.test(text));
  page.on('pageerror', (e) => app.problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && unexpected(m.text())) app.problems.push(`console error: ${m.text()}`);
  });
  // A reload or navigation cancels the calls still in flight (ERR_ABORTED);
  // that is the browser's doing, not a problem of the page.
  page.on('requestfailed', (r) => {
    const why = r.failure()?.errorText ?? '';
    if (why !== 'net::ERR_ABORTED') app.problems.push(`request failed: ${r.url()} ${why}`);
  });
  page.on('response', (r) => {
    if (r.status() >= 400) app.problems.push(`HTTP ${r.status()} for ${r.url()}`);
  });
  if (options.beforeGoto) await options.beforeGoto(page);
  await page.goto(app.url, { waitUntil: 'load', timeout: PAGE_TIMEOUT_MS });
  return app;
}

// Fails the test when the page reported an error it did not expect.
export function checkNoProblems(app) {
  if (app.problems.length > 0) {
    app.failed = true;
    throw new Error(`the page reported problems:\n  ${app.problems.join('\n  ')}`);
  }
}

// Saves a screenshot in the test's folder and checks it is not blank: a page
// of one colour compresses to almost nothing.
// The question a panel still holding typed text asks when it is closed.
export const dropTypedQuestion = (page) =>
  page.getByRole('dialog', { name: 'Close without saving what you typed?' });

// Answers that question by dropping what was typed.
export async function dropTyped(page) {
  const question = dropTypedQuestion(page);
  await question.getByRole('button', { name: 'Confirm', exact: true }).click();
  await question.waitFor({ state: 'detached' });
}

export async function screenshot(app, name) {
  const file = path.join(app.plan.tmp, `${name}.png`);
  await app.page.screenshot({ path: file });
  const dir = process.env.MERIVANE_E2E_SHOTS;
  if (dir) {
    fs.mkdirSync(dir, { recursive: true });
    fs.copyFileSync(file, path.join(dir, `${name}.png`));
  }
  if (fs.statSync(file).size < 8_000) {
    app.failed = true;
    throw new Error(`screenshot ${name} looks blank (${fs.statSync(file).size} bytes)`);
  }
  return file;
}

// Marks the app so its folder is kept when the test body throws.
export async function run(app, body) {
  try {
    await body(app.page);
    checkNoProblems(app);
  } catch (e) {
    app.failed = true;
    throw e;
  }
}

// Runs the commands named in `answers` inside the page instead of the back
// end ({name: value or (args) => value}); every command the page sends is
// recorded in `sent`, in order.
// Calls `method` of an object the page's React tree hands its components
// through a context (the store's `navigateTo`, the command client's
// `markComplete`…) and settles to {resolved} or {rejected}: the page keeps
// no hooks for tests on window.
export async function callInPage(page, method, ...args) {
  return page.evaluate(
    async ([method, args]) => {
      const root = document.getElementById('root');
      const key = Object.keys(root).find((k) => k.startsWith('__reactContainer$'));
      const fibers = [root[key]];
      let target = null;
      while (fibers.length > 0 && target === null) {
        const f = fibers.pop();
        const values = [f.memoizedProps?.value];
        for (let d = f.dependencies?.firstContext; d; d = d.next) values.push(d.memoizedValue);
        target = values.find((v) => typeof v?.[method] === 'function') ?? null;
        if (f.sibling) fibers.push(f.sibling);
        if (f.child) fibers.push(f.child);
      }
      if (target === null) throw new Error(`no context of the page has ${method}`);
      try {
        return { resolved: (await target[method](...args)) ?? null };
      } catch (e) {
        return { rejected: e };
      }
    },
    [method, args],
  );
}

export async function stubCommands(page, answers) {
  const sent = [];
  await page.route('**/__merivane/invoke', async (route) => {
    const { name, args } = JSON.parse(route.request().postData() ?? '{}');
    sent.push(name);
    if (Object.hasOwn(answers, name)) {
      const a = answers[name];
      const value = typeof a === 'function' ? await a(args) : a;
      await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, value }) });
      return;
    }
    await route.continue();
  });
  return sent;
}

// Fails the test when the back end lacks any of `names`: a test drives the
// real commands, never a stand-in, and a missing one is a fault to see.
export function requireCommands(plan, ...names) {
  const missing = names.filter((name) => {
    try {
      cmd(plan, name, {});
      return false;
    } catch (e) {
      return `${e.stdout ?? ''}${e.stderr ?? ''}${e.message}`.includes(`Command ${name} not found`);
    }
  });
  if (missing.length > 0) throw new Error(`the back end lacks ${missing.join(', ')}`);
}

// Polls `check` (which may throw while its subject is not there yet).
export async function waitFor(check, what, ms = PAGE_TIMEOUT_MS) {
  const until = Date.now() + ms;
  for (;;) {
    try {
      if (check()) return;
    } catch {
      /* not there yet */
    }
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Answers rows of a query on the plan file as objects.
export function query(plan, statement) {
  const out = execFileSync('sqlite3', [...WAIT_FOR_LOCK, '-json', plan.db, statement], { encoding: 'utf8' });
  return out.trim() === '' ? [] : JSON.parse(out);
}

// Tabs round the page until the focus comes back to where it started;
// answers the controls Tab never reached, those focused without a visible
// ring and the inputs without a label.
export async function keyboardWalk(page) {
  // An open modal panel or dialog keeps Tab inside it, so its controls are
  // the ones Tab must reach.
  const controls = await page.evaluate(() =>
    [
      ...([...document.querySelectorAll('[aria-modal="true"]')].pop() ?? document).querySelectorAll(
        'a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"])',
      ),
    ]
      .filter((el) => !el.disabled && el.getClientRects().length > 0 && el.getAttribute('tabindex') !== '-1')
      .map(
        (el) =>
          `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''} "${(el.innerText || el.getAttribute('aria-label') || '').trim().slice(0, 40)}"`,
      ),
  );
  const seen = [];
  for (let i = 0; i < controls.length + 5; i++) {
    await page.keyboard.press('Tab');
    // The walk ends back on the element it started from, told by a mark on
    // it rather than by its name: two controls may share a name (the ▲ of
    // the month and of the year).
    const f = await page.evaluate((first) => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      if (!first && el.hasAttribute('data-walk-start')) return { again: true };
      if (first) {
        document.querySelectorAll('[data-walk-start]').forEach((x) => x.removeAttribute('data-walk-start'));
        el.setAttribute('data-walk-start', '');
      }
      const style = getComputedStyle(el);
      const ring =
        (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) ||
        (style.boxShadow && style.boxShadow !== 'none');
      const labelled =
        !el.matches('input, select, textarea') ||
        (el.labels && [...el.labels].some((l) => l.innerText.trim() !== '')) ||
        !!el.getAttribute('aria-label') ||
        !!el.getAttribute('aria-labelledby');
      const name = `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''} "${(el.innerText || el.getAttribute('aria-label') || '').trim().slice(0, 40)}"`;
      return { name, ring, labelled };
    }, seen.length === 0);
    if (!f) continue;
    if (f.again) break;
    seen.push(f);
  }
  const names = seen.map((f) => f.name);
  return {
    missed: controls.filter((c) => !names.includes(c)),
    noRing: seen.filter((f) => !f.ring).map((f) => f.name),
    unlabelled: seen.filter((f) => !f.labelled).map((f) => f.name),
  };
}
