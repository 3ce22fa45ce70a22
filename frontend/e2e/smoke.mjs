// Browser end-to-end check through the real parts: starts the loopback bridge
// on a fresh database and application data folder, opens the page in headless
// Chromium, and checks that the page shows the projection and that a refused
// command reaches the page with its error object intact.
//
// MERIVANE_WEB: path of the merivane-web program (set by CTest).
// MERIVANE_E2E_KEEP=1: keep the temporary folder (screenshot, logs) afterwards.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

const CHROMIUM = process.env.MERIVANE_CHROMIUM ?? '/usr/bin/chromium';
const START_TIMEOUT_MS = 30_000;
const PAGE_TIMEOUT_MS = 30_000;

const MONTH_NAMES = [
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

function fail(message) {
  throw new Error(message);
}

function check(condition, message) {
  if (!condition) fail(message);
}

function sameJson(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

// Waits for the bridge's first stdout line, its address.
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
    child.once('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
  });
}

// Ends the bridge with SIGTERM, as it is meant to be ended; a bridge that
// ignores it is killed and reported.
async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) {
    return { code: child.exitCode, signal: child.signalCode, early: true };
  }
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  child.kill('SIGTERM');
  const timeout = new Promise((resolve) => setTimeout(() => resolve(null), 5_000));
  const result = await Promise.race([exited, timeout]);
  if (result === null) {
    child.kill('SIGKILL');
    await exited;
    return { hung: true };
  }
  return result;
}

async function main() {
  const web = process.env.MERIVANE_WEB;
  check(
    web && fs.existsSync(web),
    `MERIVANE_WEB must name the merivane-web program (got ${web ?? 'nothing'})`,
  );

  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'merivane-e2e-'));
  const dbDir = path.join(tmp, 'db');
  const dataHome = path.join(tmp, 'xdg-data');
  fs.mkdirSync(dbDir);
  fs.mkdirSync(dataHome);
  const logFile = path.join(tmp, 'merivane-web.log');
  let keep = process.env.MERIVANE_E2E_KEEP === '1';

  const child = spawn(web, [], {
    env: {
      ...process.env,
      MERIVANE_DB: path.join(dbDir, 'merivane.db'),
      XDG_DATA_HOME: dataHome,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stderr.on('data', (chunk) => fs.appendFileSync(logFile, chunk));

  let context = null;
  try {
    const url = await readAddress(child, logFile);
    check(
      /^http:\/\/127\.0\.0\.1:\d+\/$/.test(url),
      `first line is not a loopback address: ${JSON.stringify(url)}`,
    );

    context = await chromium.launchPersistentContext(path.join(tmp, 'chromium-profile'), {
      executablePath: CHROMIUM,
      headless: true,
      viewport: { width: 1280, height: 800 },
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    });
    const page = context.pages()[0] ?? (await context.newPage());
    const problems = [];
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    page.on('console', (m) => {
      if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
    });
    page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
    page.on('response', (r) => {
      if (r.status() >= 400) problems.push(`HTTP ${r.status()} for ${r.url()}`);
    });

    await page.goto(url, { waitUntil: 'load', timeout: PAGE_TIMEOUT_MS });
    check((await page.title()) === 'Merivane', `page title is ${JSON.stringify(await page.title())}`);

    // The projection: a fresh plan still projects month by month from this month.
    const rows = page.locator('[data-testid="projection-months"] tbody tr');
    try {
      await rows.first().waitFor({ timeout: PAGE_TIMEOUT_MS });
    } catch {
      const shown = await page.locator('body').innerText();
      fail(`no projected months on the page; it shows: ${JSON.stringify(shown.slice(0, 500))}`);
    }
    const monthKeys = await rows.evaluateAll((trs) => trs.map((tr) => tr.getAttribute('data-month')));
    check(monthKeys.length === 12, `expected the first 12 months, got ${monthKeys.length}`);
    const now = new Date();
    const thisMonth = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-01`;
    check(monthKeys[0] === thisMonth, `first month is ${monthKeys[0]}, expected ${thisMonth}`);
    check(
      monthKeys.every((k, i) => i === 0 || k > monthKeys[i - 1]),
      `months are not in calendar order: ${monthKeys.join(', ')}`,
    );
    const firstRow = await rows.first().innerText();
    const label = `${MONTH_NAMES[now.getMonth()]} ${now.getFullYear()}`;
    check(firstRow.includes(label), `first row does not name ${label}: ${JSON.stringify(firstRow)}`);
    check(firstRow.includes('$0.00'), `a fresh plan should show zero amounts: ${JSON.stringify(firstRow)}`);

    // The bundled fonts are served by the bridge and used.
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family}/${f.weight}`);
    });
    for (const face of ['Sora/400', 'IBM Plex Mono/400']) {
      check(
        fonts.some((f) => f.replaceAll('"', '') === face),
        `font ${face} not loaded (loaded: ${fonts.join(', ')})`,
      );
    }

    // A name in Latin Extended letters is drawn in the same face, from the
    // second file of the face.
    const extended = await page.evaluate(async () => {
      const faces = await document.fonts.load('400 16px Sora', '\u0141\u00f3d\u017a');
      return faces.map((f) => `${f.status} ${f.unicodeRange}`);
    });
    check(
      extended.some((f) => f.startsWith('loaded ') && /U\+100-2BA/i.test(f)),
      `no Latin Extended face of Sora was loaded: ${JSON.stringify(extended)}`,
    );

    // Refusals keep their shape across the bridge: a command's error is an
    // object, an argument error or unknown name a bare text.
    const refusals = await page.evaluate(async () => {
      const settle = async (p) => {
        try {
          return { resolved: await p };
        } catch (e) {
          return { rejected: e, type: typeof e, isArray: Array.isArray(e) };
        }
      };
      const bad = { eventType: 'not_a_type', eventId: 1, occurrence: 0, amount: null };
      return {
        raw: await settle(window.merivane.invoke('mark_complete', bad)),
        viaClient: await settle(window.__merivaneCallCommand('mark_complete', bad)),
        missingKey: await settle(window.merivane.invoke('mark_complete', {})),
        unknown: await settle(window.merivane.invoke('no_such_command', {})),
      };
    });
    const detail = 'mark_complete: invalid: Invalid event_type: not_a_type';
    check(
      refusals.raw.type === 'object' &&
        !refusals.raw.isArray &&
        sameJson(refusals.raw.rejected, { code: 'error', detail }),
      `mark_complete refusal did not arrive as the CommandError object: ${JSON.stringify(refusals.raw)}`,
    );
    check(
      sameJson(refusals.viaClient.rejected, { message: detail, code: 'error', detail }),
      `the client did not turn the refusal into the page error: ${JSON.stringify(refusals.viaClient)}`,
    );
    check(
      refusals.missingKey.type === 'string' &&
        refusals.missingKey.rejected.startsWith('invalid args `eventType` for command `mark_complete`'),
      `an argument error did not arrive as the bare text: ${JSON.stringify(refusals.missingKey)}`,
    );
    check(
      refusals.unknown.type === 'string' && refusals.unknown.rejected === 'Command no_such_command not found',
      `an unknown command did not arrive as the bare text: ${JSON.stringify(refusals.unknown)}`,
    );

    const shot = path.join(tmp, 'page.png');
    await page.screenshot({ path: shot, fullPage: true });
    check(fs.statSync(shot).size > 10_000, 'the screenshot is suspiciously small');

    check(problems.length === 0, `the page reported problems:\n  ${problems.join('\n  ')}`);
    console.log(`ok: ${monthKeys.length} months from ${monthKeys[0]}; refusals arrive intact`);
  } catch (e) {
    keep = true;
    throw e;
  } finally {
    if (context) await context.close().catch(() => {});
    const ended = await stop(child);
    if (ended.hung) {
      keep = true;
      console.error('merivane-web did not end within 5 s of SIGTERM');
      process.exitCode = 1;
    } else if (ended.early) {
      keep = true;
      console.error(`merivane-web had ended on its own (code ${ended.code}, signal ${ended.signal})`);
      process.exitCode = 1;
    }
    if (keep) {
      console.error(`kept ${tmp} (bridge log: ${logFile})`);
    } else {
      fs.rmSync(tmp, { recursive: true, force: true });
    }
  }
}

main().catch((e) => {
  console.error(`FAIL: ${e.message}`);
  process.exitCode = 1;
});
