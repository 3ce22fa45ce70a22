// One figure, one source, through the real back end: every amount the page
// names for a month is the forecast's, whichever view shows it; and what the
// page says when the back end is gone or was started again.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  cmd,
  money,
  monthName,
  openApp,
  run,
  screenshot,
  seedCard,
  seedEveryday,
  seedMinimumVisa,
  thisMonth,
} from './fixture.mjs';

const openView = async (page, name, heading) => {
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name }).click();
  await page.getByRole('heading', { name: heading, exact: true }).waitFor();
};

const addMonths = (month, n) => {
  const d = new Date(Number(month.slice(0, 4)), Number(month.slice(5, 7)) - 1 + n, 1);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-01`;
};

test("a fixed card's payment is the forecast's in Accounts, Change mode and Bills, with a payoff plan too", async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = seedEveryday(plan);
      ids.visa = seedCard(plan, everyday, 'Visa', { cc_payment_type: 'fixed', cc_fixed_amount: 150 });
      ids.bill = cmd(plan, 'list_bills', {}).find((b) => b.pay_to_account_id === ids.visa).id;
      cmd(plan, 'update_bill', { billId: ids.bill, body: { default_amount: 220 } });
    },
  });
  await run(app, async (page) => {
    await openView(page, /Accounts/, 'Accounts');
    const row = page.getByRole('row', { name: 'Edit Visa' });
    await row.getByText('Fixed $220.00').waitFor();
    await row.getByRole('button', { name: 'Change mode' }).click();
    const panel = page.getByRole('dialog', { name: 'Change payment mode' });
    assert.equal(await panel.getByLabel('Fixed monthly payment').inputValue(), '220');
    await panel.getByRole('button', { name: 'Cancel' }).click();

    // A payoff plan in force: every view names the plan's payment.
    cmd(app.plan, 'strategy_apply', { body: { attack_order: [ids.visa], monthly_budget: 398.01 } });
    const charged = cmd(app.plan, 'list_bills', {}).find((b) => b.id === ids.bill).display_amount;
    assert.equal(charged, 398.01);
    await page.reload();
    await openView(page, /Accounts/, 'Accounts');
    await row.getByText(`Fixed ${money(charged)}`).waitFor();
    await screenshot(app, 'figures-accounts-plan');

    await openView(page, /Bills/, 'Regular bills');
    await page.getByRole('row', { name: 'Edit Visa payment' }).getByText(money(charged)).waitFor();
    await page
      .getByRole('row', { name: 'Edit Visa payment' })
      .getByRole('button', { name: 'Edit', exact: true })
      .click();
    const form = page.getByRole('dialog', { name: 'Edit bill' });
    const amount = form.getByLabel(/^Amount/);
    assert.equal(await amount.getAttribute('readonly'), '');
    assert.equal(await amount.inputValue(), money(charged));
    await form.getByText('Your payoff plan in Prune sets this payment', { exact: false }).waitFor();
    await screenshot(app, 'figures-bill-plan');
  });
});

test("the Dashboard tile of a card paid in full names the forecast's payment, not its old statement", async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = seedEveryday(plan);
      ids.card = seedCard(plan, everyday, 'Amex', { current_balance: 300, cc_payment_type: 'full' });
      cmd(plan, 'set_statement_window', {
        accountId: ids.card,
        body: { paid_this_month: false, m1_amount: 300, m2_amount: null },
      });
      cmd(plan, 'update_balance', { accountId: ids.card, body: { current_balance: 0 } });
    },
  });
  await run(app, async (page) => {
    await page.getByRole('heading', { name: 'Dashboard', exact: true }).waitFor();
    const tile = page.locator('.dash-tile', { hasText: 'Amex' });
    await tile.getByText('Pays in full each month').waitFor();
    assert.equal(await tile.getByText('$300.00/mo', { exact: false }).count(), 0);
    await page.reload();
    await tile.getByText('Pays in full each month').waitFor();
    await screenshot(app, 'figures-dashboard-statement');
  });
});

test("Prune's debt-free date covers a card the plan leaves out, and names it", async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = seedEveryday(plan);
      ids.visa = seedMinimumVisa(plan, everyday);
      cmd(plan, 'strategy_apply', { body: { attack_order: [ids.visa], monthly_budget: 300 } });
      seedCard(plan, everyday, 'Store card', { current_balance: 4000, interest_rate: 0.25 });
    },
  });
  const applied = cmd(app.plan, 'get_strategy_config', {}).debt_free_month;
  await run(app, async (page) => {
    await openView(page, /Prune/, 'Prune');
    // The forecast's debt-free month, as the cards' answer gives it.
    const forecast = cmd(app.plan, 'strategy_cards', {}).debt_free_month;
    const note = page.locator('.prune-note');
    await note.getByText('The plan leaves out Store card', { exact: false }).waitFor();
    const text = await note.innerText();
    assert.ok(!text.includes(`Projected debt-free: ${monthName(applied)}.`), text);
    assert.notEqual(forecast, applied, 'the card left out is paid off after the plan');
    if (forecast === null) assert.ok(text.includes('Not debt-free within the forecast'), text);
    else assert.ok(text.includes(`Projected debt-free: ${monthName(forecast)}.`), `${text} / ${forecast}`);
    await note.scrollIntoViewIfNeeded();
    await screenshot(app, 'figures-prune-left-out');
  });
});

test('the income change choices name the month each amount is for when this month is ticked', async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = seedEveryday(plan);
      const [scenario] = cmd(plan, 'list_scenarios', {});
      ids.pay = cmd(plan, 'create_income_stream', {
        body: {
          scenario_id: scenario.id,
          label: 'Pay',
          amount: 3000,
          frequency: 'monthly',
          start_month: thisMonth(),
          deposit_account_id: everyday.id,
        },
      }).id;
      cmd(plan, 'mark_complete', { eventType: 'income', eventId: ids.pay, occurrence: 0, amount: null });
    },
  });
  const next = cmd(app.plan, 'preview_income_change', {
    body: { income_stream_id: ids.pay, effective_month: thisMonth(), new_amount: 3200, count: 2 },
  }).onward[0].month;
  assert.notEqual(next, thisMonth(), "the back end leaves this month's ticked pay out");
  await run(app, async (page) => {
    await openView(page, /Income/, /^Income streams/);
    await page.getByRole('row', { name: 'Edit Pay' }).getByRole('button', { name: 'Adjustments' }).click();
    await page
      .getByRole('dialog', { name: 'Adjustments — Pay' })
      .getByRole('button', { name: /Add adjustment/ })
      .click();
    const form = page.getByRole('dialog', { name: 'New change — Pay' });
    await form.getByLabel('New amount, or %').fill('3200');
    await form.getByText(`$3,200.00 a month, starting ${monthName(next)}`).waitFor();
    await form.getByText(`${monthName(thisMonth())} only: no payment left to change`).waitFor();
    await form.getByText(`After that, ${monthName(next)} is $3,000.00 again`).waitFor();
    await screenshot(app, 'figures-income-preview');
  });
});

for (const theme of ['spring', 'night']) {
  test(`with the back end stopped the Dashboard says so and marks its figures (${theme})`, async (t) => {
    const app = await openApp(t, {
      beforeGoto: (page) => page.addInitScript((th) => localStorage.setItem('merivane_theme', th), theme),
      seed: (plan) => {
        const everyday = seedEveryday(plan);
        cmd(plan, 'create_milestone', {
          body: { label: 'Trip', planned_month: addMonths(thisMonth(), 3) },
        });
        seedMinimumVisa(plan, everyday);
      },
      allowErrors: [/Failed to load resource/, /Reload failed/],
    });
    await run(app, async (page) => {
      await page.getByRole('heading', { name: 'Dashboard', exact: true }).waitFor();
      await page.locator('.dash-chart-card').getByText('Trip', { exact: false }).waitFor();
      // Nothing answers at the bridge's address any more.
      await page.route('**/__merivane/invoke', (route) => route.abort('connectionrefused'));
      await page.getByRole('button', { name: /Refresh/ }).click();
      await page
        .getByRole('alert')
        .getByText("Merivane's background service is not answering. Please try again in a moment.", {
          exact: false,
        })
        .waitFor();
      await page.getByText('· not current').waitFor();
      await openView(page, /Accounts/, 'Accounts');
      await openView(page, /Dashboard/, 'Dashboard');
      await page.getByRole('alert').waitFor();
      await page.locator('.dash-chart-card').getByText('Trip', { exact: false }).waitFor();
      await screenshot(app, `figures-dashboard-stopped-${theme}`);
      app.problems = app.problems.filter((p) => !p.startsWith('request failed:'));
    });
  });
}

test('money keeps its minus sign on the line of its digits in a narrow column', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = seedEveryday(plan);
      seedMinimumVisa(plan, everyday);
    },
  });
  await run(app, async (page) => {
    await openView(page, /Accounts/, 'Accounts');
    const owed = page.getByRole('row', { name: 'Edit Visa' }).locator('td').nth(3).locator('span');
    await owed.waitFor();
    // Squeezed to the width of one character, the amount may only break
    // where its text lets it: it stays one line high.
    const heights = await owed.evaluate((el) => {
      el.style.display = 'inline-block';
      const one = el.getBoundingClientRect().height;
      el.style.width = '1ch';
      const squeezed = el.getBoundingClientRect().height;
      el.style.display = '';
      el.style.width = '';
      return { one, squeezed };
    });
    assert.equal(heights.squeezed, heights.one, `the amount breaks: ${JSON.stringify(heights)}`);
    assert.equal((await owed.innerText()).replace('\u2060', ''), '\u2212$3,000.00');
    await screenshot(app, 'figures-accounts-narrow');
  });
});

test('a page opened without the printed address says it has no key', async (t) => {
  const app = await openApp(t, { allowErrors: [/status of 403/, /Boot failed/] });
  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).waitFor();
    // The address without its secret, in a tab of its own: no key at all.
    await page.evaluate(() => sessionStorage.removeItem('merivane.secret'));
    await page.reload();
    await page.getByText('Open the address Merivane printed when it started.', { exact: false }).waitFor();
    await page.getByRole('heading', { name: "This page was opened without Merivane's key." }).waitFor();
    assert.equal(await page.getByText('Merivane was restarted', { exact: false }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Try again' }).count(), 0);
    app.problems = app.problems.filter((p) => !p.startsWith('HTTP 403'));
  });
});

// The page tells the bridge's two refusals of its key apart by their kind:
// the bridge's sentences may be worded anew and the page still says which.
test('a refusal of the key is read by its kind, whatever its sentence', async (t) => {
  const app = await openApp(t, { allowErrors: [/status of 403/, /Boot failed/] });
  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).waitFor();
    for (const [rule, heading] of [
      ['no_key', "This page was opened without Merivane's key."],
      ['stale_key', 'Merivane was restarted.'],
    ]) {
      await page.unroute('**/__merivane/invoke');
      await page.route('**/__merivane/invoke', (route) =>
        route.fulfill({
          status: 403,
          contentType: 'application/json',
          body: JSON.stringify({ code: 'error', detail: `forbidden: reworded ${rule}`, rule }),
        }),
      );
      await page.reload();
      await page.getByRole('heading', { name: heading }).waitFor();
      assert.equal(await page.getByText('reworded', { exact: false }).count(), 0);
      assert.equal(await page.getByRole('button', { name: 'Try again' }).count(), 0);
    }
    app.problems = app.problems.filter((p) => !p.startsWith('HTTP 403'));
  });
});

test('a page of an earlier start says Merivane was restarted', async (t) => {
  const app = await openApp(t, { allowErrors: [/status of 403/, /Boot failed/] });
  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).waitFor();
    // The secret of the start before: the bridge refuses every command.
    await page.evaluate(() => sessionStorage.setItem('merivane.secret', 'an-earlier-start'));
    await page.reload();
    await page
      .getByText('Merivane was restarted, so this page no longer reaches it.', { exact: false })
      .waitFor();
    await page.getByRole('heading', { name: 'Merivane was restarted.' }).waitFor();
    assert.equal(await page.getByText('Technical detail', { exact: false }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Try again' }).count(), 0);
    await screenshot(app, 'figures-restarted');
    app.problems = app.problems.filter((p) => !p.startsWith('HTTP 403'));
  });
});
