// A back end that stopped answering never reads as an empty plan: every view
// of the sidebar, whether its files had arrived or not, says so and offers to
// try again; once the back end was started again with a new secret, the page
// says to open its new address instead.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { commandsSent, watchWaits } from './calm.mjs';
import {
  callInPage,
  cmd,
  openApp,
  restartBridge,
  run,
  seedCard,
  seedEveryday,
  seedSalary,
  stopBridge,
  thisMonth,
  waitFor,
} from './fixture.mjs';

const NOT_ANSWERING = "Merivane's background service is not answering. Please try again in a moment.";
const RESTARTED = 'Merivane was restarted, so this page no longer reaches it.';
// A page in a browser reaches the back end at the address it was opened
// from: a back end started again prints a new one, which the page cannot know.
const STARTED_ELSEWHERE =
  'If Merivane was started again, it printed a new address: open that one instead of trying here.';

// What a view shows when its plan is empty; none may stand for a plan that
// did not arrive.
const EMPTY_PLAN = [
  'No income streams yet',
  'No transfers planned',
  'No planned expenses',
  'No scenarios yet',
  'outside the projection range',
  'Plant your first seed',
  'No recurring bills yet',
  'No active credit cards',
];

// Failures a page of a stopped or restarted back end logs on its way.
const ALLOWED_ERRORS = [
  /Failed to load resource/,
  /Unable to preload CSS/,
  /A view could not be shown/,
  /Reload failed/,
  /status of 403/,
  /Failed to fetch dynamically imported module/,
  /The above error occurred/,
];

// Opens the page on the Dashboard and answers the views as the sidebar
// lists them, the one shown now first.
async function sidebarViews(page) {
  const nav = page.getByRole('navigation', { name: 'Views' });
  await nav.waitFor();
  await page.getByRole('heading', { name: 'Dashboard', exact: true }).waitFor();
  const views = await nav
    .locator('button[data-view]')
    .evaluateAll((buttons) => buttons.map((b) => ({ id: b.dataset.view, name: b.textContent.trim() })));
  assert.equal(views.length, 10, `the sidebar lists ${JSON.stringify(views)}`);
  return { nav, views };
}

test('with the back end stopped every view says it is not answering, then that it was restarted', async (t) => {
  const app = await openApp(t, { seed: (plan) => seedEveryday(plan), allowErrors: ALLOWED_ERRORS });
  await run(app, async (page) => {
    const { nav, views } = await sidebarViews(page);
    // The one shown now is walked last, so that each is opened afresh.
    const walk = [...views.slice(1), views[0]];

    await stopBridge(app);
    const main = page.locator('main.content');
    for (const view of walk) {
      await nav.locator(`button[data-view="${view.id}"]`).click();
      await main.getByText(NOT_ANSWERING).waitFor();
      // Where to look next, said once.
      assert.equal(
        await main.getByText(STARTED_ELSEWHERE).count(),
        1,
        `${view.name}: the new-address advice`,
      );
      // A way to try again: the Dashboard's is its Refresh.
      await main
        .getByRole('button', { name: /^(Try again|Refresh)$/ })
        .first()
        .waitFor();
      const text = await main.innerText();
      for (const empty of EMPTY_PLAN) {
        assert.ok(!text.includes(empty), `${view.name} shows "${empty}" with no answer:\n${text}`);
      }
    }

    // Started again on the same address: the commands are refused for the
    // page's old secret, and trying again cannot help. A view whose files did
    // not arrive says so when opened again; the Dashboard on its Refresh.
    await restartBridge(app);
    await nav.locator(`button[data-view="${walk[0].id}"]`).click();
    await main.getByText(RESTARTED, { exact: false }).waitFor();
    assert.equal(await main.getByRole('button', { name: 'Try again' }).count(), 0);
    await nav.locator(`button[data-view="${views[0].id}"]`).click();
    await main
      .getByRole('button', { name: /^(Try again|Refresh)$/ })
      .first()
      .click();
    await main.getByText(RESTARTED, { exact: false }).waitFor();
    assert.equal(await main.getByRole('button', { name: 'Try again' }).count(), 0);
    app.problems = app.problems.filter((p) => !p.startsWith('request failed:') && !p.startsWith('HTTP 403'));
  });
});

// Views never opened before the back end was started again on the same
// address: their files are refused for the page's old secret like its
// commands, and each says it was restarted, without a Try again that could
// never help.
test('a view first opened after the back end restarted says so, with no endless try again', async (t) => {
  const app = await openApp(t, { seed: (plan) => seedEveryday(plan), allowErrors: ALLOWED_ERRORS });
  await run(app, async (page) => {
    const { nav, views } = await sidebarViews(page);
    await stopBridge(app);
    await restartBridge(app);
    const main = page.locator('main.content');
    for (const view of views.slice(1)) {
      await nav.locator(`button[data-view="${view.id}"]`).click();
      await main.getByText(RESTARTED, { exact: false }).waitFor();
      assert.equal(await main.getByRole('button', { name: 'Try again' }).count(), 0, view.name);
      assert.equal(await main.getByText(NOT_ANSWERING).count(), 0, view.name);
    }
    app.problems = app.problems.filter((p) => !p.startsWith('request failed:') && !p.startsWith('HTTP 403'));
  });
});

// The client's time limit, and a little more.
const TIME_LIMIT_MS = 15_000;
const PAST_LIMIT_MS = TIME_LIMIT_MS + 1_000;
const NOT_ANSWERED_YET =
  'Merivane has not answered yet. What you saved may still be stored: please wait before trying again.';

// Holds the page's clock where it is: from now on it moves only when the test
// moves it, so a view's time limit is measured from the moment it was opened.
async function holdClock(page) {
  const now = await page.evaluate(() => Date.now());
  // A moment ahead: the page's time moves on while the test reads it.
  await page.clock.pauseAt(now + 1_000);
}

const isCommand = (request) => request.url().includes('/__merivane/invoke');

// The commands that may change the plan, from the command table itself.
const WRITES = new Set(
  JSON.parse(fs.readFileSync(new URL('../../tools/merivane-cmd/commands.json', import.meta.url), 'utf8'))
    .filter((c) => c.access === 'write')
    .map((c) => c.name),
);
const isWrite = (request) => isCommand(request) && WRITES.has(JSON.parse(request.postData() ?? '{}').name);

// Counts the commands the page is seen to send (the page counts them too,
// `watchWaits`): asked before its scripts run.
async function countSeen(page) {
  const seen = { commands: 0 };
  page.on('request', (r) => isCommand(r) && (seen.commands += 1));
  await watchWaits(page);
  return seen;
}

// Waits until the page has run every task it had queued (React's work among
// them): a key's work is done by then. A message, not a frame or a timer,
// which the clock the test holds would hold too.
const handled = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(null);
      }),
  );

// Opens each view in turn with the back end hung and the page's clock held:
// each says it is not answering once the time limit has passed since it was
// opened (whether its files had come or not), and not a moment before, with
// no spinner left and no empty plan shown.
async function eachSaysNotAnswering(page, nav, main, walk, seen) {
  await holdClock(page);
  for (const view of walk) {
    // What the view asks for leaves with its limit started (the clock held,
    // at the moment it was opened): its files or a command, the first
    // request made after the click. Every command sent before it is seen
    // first, so none of those is taken for the view's.
    const sent = (await commandsSent(page)).filter((n) => n !== '(fetch)').length;
    await waitFor(() => seen.commands >= sent, 'the commands sent so far');
    const asked = page.waitForRequest((r) => isCommand(r) || r.resourceType() === 'script');
    await nav.locator(`button[data-view="${view.id}"]`).click();
    await asked;
    await page.clock.runFor(TIME_LIMIT_MS - 1);
    assert.equal(await main.getByText(NOT_ANSWERING).count(), 0, `${view.name}: said before the limit`);
    await page.clock.runFor(1);
    await main
      .getByText(NOT_ANSWERING)
      .first()
      .waitFor()
      .catch(() => {
        throw new Error(`${view.name}: at the time limit it does not say the back end is not answering`);
      });
    const text = await main.innerText();
    for (const empty of EMPTY_PLAN) {
      assert.ok(!text.includes(empty), `${view.name} shows "${empty}" with no answer:\n${text}`);
    }
    assert.equal(await main.getByRole('progressbar', { name: 'Loading' }).count(), 0, view.name);
  }
  await page.clock.resume();
}

// The controls of the page a box holding `text` stands over: where the centre
// of a visible button, link or field is, the page shows the box instead. With
// a dialog or panel open, its controls (the page behind is under its
// backdrop).
async function controlsUnder(page, text) {
  return page.evaluate((said) => {
    const box = [...document.querySelectorAll('[role="status"]')].find((el) => el.textContent === said);
    if (!box) return ['no notice'];
    const covered = [];
    const front = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].at(-1) ?? document;
    for (const el of front.querySelectorAll('button, a[href], input, select, textarea')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || box.contains(el)) continue;
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) continue;
      if (box.contains(document.elementFromPoint(x, y))) covered.push(el.textContent.trim() || el.outerHTML);
    }
    return covered;
  }, text);
}

// A back end that takes the connection and never answers (stopped: the
// kernel still accepts connections for it). Past the client's time limit
// every view of the sidebar says so, whether its files had arrived or not,
// and none shows an empty plan; a change sent meanwhile waits with its
// notice, never claims success, and lands once the back end goes on.
test('with the back end hung every view says it is not answering past the time limit', async (t) => {
  let seen;
  const app = await openApp(t, {
    seed: seedSaves,
    // A view whose files did not come in time logs why.
    allowErrors: [...ALLOWED_ERRORS, /view files: no answer in \d+ ms/],
    // The page's own clock, moved on by the test: no wait of 15 s per view.
    beforeGoto: async (page) => {
      await page.clock.install();
      seen = await countSeen(page);
    },
  });
  await run(app, async (page) => {
    const { nav, views } = await sidebarViews(page);
    // Cash Flow's files arrive before the back end hangs; the others' do not.
    await nav.locator('button[data-view="cashflow"]').click();
    await page.getByRole('heading', { name: 'Cash Flow', exact: true }).waitFor();
    const walk = [...views.slice(1), views[0]];
    const main = page.locator('main.content');
    app.child.kill('SIGSTOP');
    try {
      await eachSaysNotAnswering(page, nav, main, walk, seen);

      await page.getByTitle('Click to update Everyday').click();
      const box = page.getByRole('dialog', { name: 'Update Everyday' });
      await box.getByRole('textbox', { name: /^Current balance/ }).fill('1234');
      // The change leaves with its limit started.
      const sent = page.waitForRequest(isWrite);
      await box.getByRole('button', { name: 'Update to $1,234.00' }).click();
      await sent;
      await page.clock.fastForward(PAST_LIMIT_MS);
      await page.getByText(NOT_ANSWERED_YET).waitFor();
      // The notice may stand for long: it covers no control, wide or narrow.
      const wide = page.viewportSize();
      for (const size of [wide, { width: 320, height: 640 }]) {
        await page.setViewportSize(size);
        assert.deepEqual(await controlsUnder(page, NOT_ANSWERED_YET), [], `covered at ${size.width} px`);
      }
      await page.setViewportSize(wide);
      assert.equal(await page.getByText(/updated to/).count(), 0, 'a change not answered claims success');
      await box.getByRole('button', { name: 'Saving…' }).waitFor();
    } finally {
      app.child.kill('SIGCONT');
    }
    await page.getByText('Everyday updated to $1,234.00').waitFor();
    await page.getByText(NOT_ANSWERED_YET).waitFor({ state: 'detached' });

    // Each save of a dialog, a panel or a long view, sent to a hung back
    // end: past the limit the sentence is in sight where it was sent from,
    // and the button clicked is the one that says it is busy.
    // Views whose files did not come while hung are loaded afresh.
    await page.reload();
    await nav.waitFor();
    const failures = [];
    for (const save of SAVES) {
      await nav.locator(`button[data-view="${save.view}"]`).click();
      await main.locator('h1.view-title').first().waitFor();
      await main.getByRole('progressbar', { name: 'Loading' }).first().waitFor({ state: 'detached' });
      const { button, busy, idle } = await save.open(page);
      app.child.kill('SIGSTOP');
      try {
        const sent = page.waitForRequest(isWrite);
        await button.click();
        await sent;
        await page.clock.fastForward(PAST_LIMIT_MS);
        await page.getByText(NOT_ANSWERED_YET).waitFor();
        const seen = await whereSaid(page, NOT_ANSWERED_YET);
        if (seen !== 'in sight') failures.push(`${save.name}: the sentence is ${seen}`);
        if (!(await busy.isVisible()))
          failures.push(`${save.name}: the button clicked does not say it is busy`);
        if (idle && !(await idle.isVisible()))
          failures.push(`${save.name}: a button not clicked says it is busy`);
      } finally {
        app.child.kill('SIGCONT');
      }
      await page.getByText(NOT_ANSWERED_YET).waitFor({ state: 'detached' });
      const open = page.locator('[role="dialog"], [role="alertdialog"]');
      for (let i = 0; i < 3 && (await open.count()) > 0; i++) {
        await page.keyboard.press('Escape');
        await handled(page);
      }
    }
    assert.deepEqual(failures, []);
    app.problems = app.problems.filter((p) => !p.startsWith('request failed:'));
  });
});

// Everyday and Savings, a Visa on its minimum, a seasonal water bill, a
// groceries envelope, a salary and a monthly sweep to Savings.
function seedSaves(plan) {
  const month = thisMonth();
  const everyday = seedEveryday(plan);
  const savings = cmd(plan, 'create_account', {
    body: { name: 'Savings', type: 'savings', current_balance: 0 },
  });
  cmd(plan, 'update_settings', { body: { default_account_id: everyday.id } });
  seedCard(plan, everyday, 'Visa');
  for (const [label, more] of [
    ['Water', { default_amount: 90, is_seasonal: 1 }],
    ['Groceries', { default_amount: 400, is_envelope: 1 }],
  ]) {
    cmd(plan, 'create_bill', {
      body: { label, frequency: 'monthly', start_month: month, pay_from_account_id: everyday.id, ...more },
    });
  }
  seedSalary(plan, month, { deposit_account_id: everyday.id });
  cmd(plan, 'create_transfer', {
    body: {
      label: 'Sweep',
      frequency: 'monthly',
      from_account_id: everyday.id,
      to_account_id: savings.id,
      start_month: month,
      amount_mode: 'above',
      keep_at_least: 500,
    },
  });
}

// Where the sentence stands: in sight means inside the front-most open
// dialog or panel when one is open, inside the window, and on top at its
// centre (no panel or backdrop over it).
async function whereSaid(page, text) {
  return page.evaluate((said) => {
    const notices = [...document.querySelectorAll('[role="status"]')].filter((el) => el.textContent === said);
    if (notices.length !== 1) return `said ${notices.length} times`;
    const [notice] = notices;
    const boxes = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')];
    const front = boxes.at(-1);
    if (front && !front.contains(notice))
      return `outside the front-most dialog "${front.getAttribute('data-dialog')}"`;
    const r = notice.getBoundingClientRect();
    if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth)
      return `out of the window (at y = ${Math.round(r.top)})`;
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return notice.contains(top) ? 'in sight' : `covered by ${top?.outerHTML.slice(0, 80)}`;
  }, text);
}

// The saves of the dialogs, panels and long views, each opened on its view:
// `open` fills what the save needs and answers the button to click, what
// then says it is busy and (`idle`) a button that must not.
const typeIn = async (box, label, value) => box.getByLabel(label, { exact: true }).fill(value);
// The choice of how a change applies, once the form offers it.
async function choose(box, name) {
  const radio = box.getByRole('radio', { name }).first();
  await radio.waitFor();
  await radio.check();
}
// A save button that says "Saving…" while its change waits.
const saving = (box, name) => ({
  button: box.getByRole('button', { name, exact: true }),
  busy: box.getByRole('button', { name: 'Saving…' }),
});
const SAVES = [
  {
    name: 'Seasonal amounts',
    view: 'bills',
    async open(page) {
      await page
        .getByRole('row', { name: 'Edit Water' })
        .getByRole('button', { name: 'Seasonal amounts' })
        .click();
      const box = page.getByRole('dialog', { name: 'Seasonal amounts — Water' });
      await typeIn(box, 'August amount', '95');
      return saving(box, 'Save amounts');
    },
  },
  {
    name: 'Pay a different amount going forward',
    view: 'cashflow',
    async open(page) {
      await page.getByRole('button', { name: 'Pay a different amount this month: Visa payment' }).click();
      const box = page.getByRole('dialog', { name: 'Pay different amount — Visa payment' });
      await typeIn(box, 'Amount this month', '250');
      return {
        button: box.getByRole('button', { name: 'Fixed amount going forward' }),
        busy: box.getByRole('button', { name: 'Saving…' }),
        idle: box.getByRole('button', { name: 'Just this month' }),
      };
    },
  },
  {
    name: 'Add transfer',
    view: 'transfers',
    async open(page) {
      await page.getByRole('button', { name: 'Add transfer' }).first().click();
      const box = page.getByRole('dialog', { name: 'New transfer' });
      await box.getByRole('button', { name: 'Every month' }).click();
      await box.getByLabel('From *', { exact: true }).selectOption({ label: 'Everyday' });
      await box.getByLabel('To *', { exact: true }).selectOption({ label: 'Savings' });
      await typeIn(box, 'Amount *', '200');
      return saving(box, 'Add transfer');
    },
  },
  {
    name: 'Income adjustment',
    view: 'income',
    async open(page) {
      await page
        .getByRole('row', { name: 'Edit Salary' })
        .getByRole('button', { name: 'Adjustments', exact: true })
        .click();
      await page.getByRole('button', { name: 'Add adjustment' }).click();
      const box = page.getByRole('dialog', { name: 'New change — Salary' });
      await box.getByRole('textbox', { name: /^New amount, or %/ }).fill('5200');
      await choose(box, /./);
      return saving(box, 'Save change');
    },
  },
  {
    name: 'Transfer month',
    view: 'cashflow',
    async open(page) {
      await page
        .getByRole('button', { name: /^Sweep/ })
        .first()
        .click();
      const box = page.getByRole('dialog');
      await typeIn(box, 'Keep at least in Everyday', '600');
      await choose(box, / only\b/);
      return saving(box, 'Save');
    },
  },
  {
    name: 'Spending',
    view: 'cashflow',
    async open(page) {
      await page
        .getByRole('button', { name: /^Groceries/ })
        .first()
        .click();
      const box = page.getByRole('dialog', { name: 'Groceries — Spending' });
      await box.getByRole('textbox', { name: /^Amount spent/ }).fill('40');
      return {
        button: box.getByRole('button', { name: '+ Add' }),
        busy: box.getByRole('button', { name: '…' }),
      };
    },
  },
  {
    name: 'Change mode',
    view: 'accounts',
    async open(page) {
      await page
        .getByRole('row', { name: 'Edit Visa', exact: true })
        .getByRole('button', { name: 'Change mode', exact: true })
        .click();
      const box = page.getByRole('dialog', { name: 'Change payment mode' });
      await box.getByLabel('Payment mode').selectOption('fixed');
      await box.getByRole('textbox', { name: /^Fixed monthly payment/ }).fill('150');
      return saving(box, 'Change mode');
    },
  },
  {
    name: 'Check now, scrolled to',
    view: 'settings',
    async open(page) {
      const button = page.getByRole('button', { name: 'Check now' });
      await button.scrollIntoViewIfNeeded();
      return { button, busy: page.getByText('Checking…') };
    },
  },
  {
    name: 'Apply strategy, scrolled to',
    view: 'strategy',
    async open(page) {
      await page.getByLabel('Monthly debt budget').fill('400');
      await page.getByRole('button', { name: 'Preview' }).click();
      await page.getByText('Payoff timeline').waitFor();
      const button = page.getByRole('button', { name: 'Apply strategy' });
      await button.scrollIntoViewIfNeeded();
      return { button, busy: page.getByRole('button', { name: 'Applying…' }) };
    },
  },
];

// Saves the back end took and never answered hold the browser's few
// connections to it (about six per host), and every read after them waits
// behind them. A view whose files had already arrived, opened meanwhile,
// still says the back end is not answering once the time limit is past:
// never a spinner for good, nor what it held as if it were current. The
// saves never claim success; once the back end goes on they land, and a view
// opened again reads its plan.
test('with saves hung, every view opened meanwhile says the back end is not answering', async (t) => {
  let seen;
  const app = await openApp(t, {
    seed: (plan) => seedEveryday(plan),
    allowErrors: ALLOWED_ERRORS,
    beforeGoto: async (page) => {
      await page.clock.install();
      seen = await countSeen(page);
    },
  });
  await run(app, async (page) => {
    const { nav, views } = await sidebarViews(page);
    const walk = [...views.slice(1), views[0]];
    const main = page.locator('main.content');
    const drawn = async (view) => {
      await nav.locator(`button[data-view="${view.id}"]`).click();
      await main.locator('h1.view-title').first().waitFor();
      await main.getByRole('progressbar', { name: 'Loading' }).first().waitFor({ state: 'detached' });
    };
    // Every view's files arrive before the back end hangs.
    for (const view of walk) await drawn(view);

    app.child.kill('SIGSTOP');
    const saves = [];
    try {
      for (let i = 1; i <= 8; i++) {
        const save = { settled: false };
        save.done = callInPage(page, 'createMilestone', {
          label: `Hung ${i}`,
          planned_month: '2031-01',
        }).then((answer) => {
          save.settled = true;
          return answer;
        });
        saves.push(save);
      }
      await eachSaysNotAnswering(page, nav, main, walk, seen);
      assert.deepEqual(
        saves.filter((s) => s.settled),
        [],
        'a save the back end never answered settled',
      );
    } finally {
      app.child.kill('SIGCONT');
    }
    for (const save of saves) {
      const answer = await save.done;
      assert.ok('resolved' in answer, `a hung save lands once answered: ${JSON.stringify(answer)}`);
    }
    // Opened again, the view reads its plan.
    await nav.locator('button[data-view="accounts"]').click();
    await main.getByText('Everyday').first().waitFor();
    assert.equal(await main.getByText(NOT_ANSWERING).count(), 0);
    app.problems = app.problems.filter((p) => !p.startsWith('request failed:'));
  });
});
