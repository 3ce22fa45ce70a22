// The "Remaining this month" summary through the real back end: for any
// choice of accounts, its lines walk from their starting balance to their
// closing, and each line is what `this_month` books to those accounts, the
// closing what `project` closes them at.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, openApp, run, thisMonth } from './fixture.mjs';

// Everyday and Reserve each take income and pay bills, a one-time expense and
// a one-time income land on Reserve, a bill names no payer (the default
// account, Everyday, pays it) and transfers run both ways between them.
function seed(plan, ids) {
  const month = thisMonth();
  const account = (name, type, current_balance, more = {}) =>
    cmd(plan, 'create_account', { body: { name, type, current_balance, ...more } }).id;
  ids.Everyday = account('Everyday', 'checking', 5000);
  ids.Reserve = account('Reserve', 'savings', 8000, { interest_rate: 0.03 });
  cmd(plan, 'update_settings', { body: { default_account_id: ids.Everyday } });
  const monthly = { frequency: 'monthly', start_month: '2020-01-01' };
  for (const [label, amount, payer] of [
    ['Rent', 1000, ids.Everyday],
    ['Gym', 50, ids.Reserve],
    ['Misc', 20, null],
  ]) {
    cmd(plan, 'create_bill', {
      body: { label, default_amount: amount, ...monthly, ...(payer ? { pay_from_account_id: payer } : {}) },
    });
  }
  for (const [label, amount, to] of [
    ['Salary', 3000, ids.Everyday],
    ['Dividends', 100, ids.Reserve],
  ]) {
    cmd(plan, 'create_income_stream', {
      body: { scenario_id: 1, label, amount, ...monthly, deposit_account_id: to },
    });
  }
  cmd(plan, 'create_one_time_expense', {
    body: { label: 'Trip', amount: 600, planned_month: month, pay_from_account_id: ids.Reserve },
  });
  cmd(plan, 'create_one_time_income', {
    body: { label: 'Gift', amount: 70, planned_month: month, deposit_account_id: ids.Reserve },
  });
  for (const [label, amount, from, to] of [
    ['Save', 200, ids.Everyday, ids.Reserve],
    ['Top up', 30, ids.Reserve, ids.Everyday],
  ]) {
    cmd(plan, 'create_transfer', {
      body: {
        label,
        frequency: 'monthly',
        start_month: month,
        amount_mode: 'fixed',
        amount,
        from_account_id: from,
        to_account_id: to,
      },
    });
  }
}

const cents = (v) => Math.round(v * 100);

// A shown amount as a signed number: "+$1.00", "−$1.00" (the minus joined to
// its "$" by U+2060), "$1.00".
function amountOf(text) {
  const n = Number(text.replace(/[^0-9.]/g, ''));
  return /\u2212/.test(text) ? -n : n;
}

// The summary's lines in order, each {label, value}; a transfer that moves
// nothing in or out of the chosen accounts ("⇄") or is skipped counts 0.
async function summaryLines(summary) {
  const rows = await summary
    .locator('.cf-sum-row')
    .evaluateAll((els) => els.map((el) => [...el.children].map((c) => c.textContent.trim())));
  return rows.map(([label, value]) => ({
    label,
    value: label.startsWith('⇄') || value.startsWith('Skipped') ? 0 : amountOf(value),
  }));
}

// What `this_month` and `project` give the chosen accounts, line by line.
function expectedFigures(plan, chosen, defaultId) {
  const month = thisMonth();
  const answer = cmd(plan, 'this_month', { month });
  const within = (id) => chosen.has(id ?? defaultId);
  const open = (rows) => (rows ?? []).filter((r) => !r.completed);
  const total = (rows, pick) => open(rows).reduce((s, r) => s + pick(r), 0);
  const balances = cmd(plan, 'project', { req: {} }).months[month].account_balances;
  const accounts = cmd(plan, 'list_accounts', {});
  return {
    starting: accounts.filter((a) => chosen.has(a.id)).reduce((s, a) => s + a.current_balance, 0),
    income: total(answer.income_streams, (r) => (within(r.deposit_account_id) ? r.amount : 0)),
    oneTimeIncome: total(answer.one_time_income, (r) => (within(r.deposit_account_id) ? r.amount : 0)),
    bills: total(answer.bills, (r) => (within(r.pay_from_account_id) ? r.display_amount : 0)),
    oneTimeExpenses: total(answer.one_time_expenses, (r) => (within(r.pay_from_account_id) ? r.amount : 0)),
    transfers: open(answer.transfers).map((t) => ({
      label: t.label,
      effect: (chosen.has(t.to_account_id) ? t.amount : 0) - (chosen.has(t.from_account_id) ? t.amount : 0),
    })),
    closing: [...chosen].reduce((s, id) => s + balances[String(id)], 0),
  };
}

test('the month summary adds up, line by line, for every choice of accounts', async (t) => {
  const ids = {};
  const app = await openApp(t, { seed: (plan) => seed(plan, ids) });
  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Cash Flow' }).click();
    await page.getByRole('heading', { name: 'Remaining this month' }).waitFor();
    const summary = page.getByRole('complementary', { name: 'Month summary' });
    const picker = summary.locator('.popover-anchor > button');

    // Nothing chosen yet reads Everyday; then Reserve alone; then both.
    for (const names of [['Everyday'], ['Reserve'], ['Everyday', 'Reserve']]) {
      if ((await picker.textContent()) !== `${names.join(', ')} ▾`) {
        await picker.click();
        for (const name of ['Everyday', 'Reserve']) {
          const box = summary.getByRole('checkbox', { name });
          // Check first so the choice is never empty on the way.
          if (names.includes(name)) await box.check();
        }
        for (const name of ['Everyday', 'Reserve']) {
          if (!names.includes(name)) await summary.getByRole('checkbox', { name }).uncheck();
        }
        await picker.click();
      }
      // The ▾ is drawn, not read out.
      await summary.getByRole('button', { name: names.join(', '), exact: true }).waitFor();

      const chosen = new Set(names.map((n) => ids[n]));
      const want = expectedFigures(app.plan, chosen, ids.Everyday);
      const lines = await summaryLines(summary);
      const value = (label) => lines.find((l) => l.label === label)?.value ?? 0;
      const what = names.join(' and ');

      const starting = value('Starting balance');
      const closing = value('Projected closing');
      const between = lines.filter((l) => l.label !== 'Starting balance' && l.label !== 'Projected closing');
      assert.equal(
        cents(starting) + between.reduce((s, l) => s + cents(l.value), 0),
        cents(closing),
        `${what}: the lines add up to the closing (${JSON.stringify(lines)})`,
      );
      assert.deepEqual(
        {
          starting: cents(starting),
          income: cents(value('+ Regular income')),
          oneTimeIncome: cents(value('+ One-time income')),
          bills: 0 - cents(value('− Regular bills')),
          oneTimeExpenses: 0 - cents(value('− One-time expenses')),
          closing: cents(closing),
        },
        {
          starting: cents(want.starting),
          income: cents(want.income),
          oneTimeIncome: cents(want.oneTimeIncome),
          bills: cents(want.bills),
          oneTimeExpenses: cents(want.oneTimeExpenses),
          closing: cents(want.closing),
        },
        `${what}: the lines are what the back end books to the chosen accounts`,
      );
      for (const tr of want.transfers) {
        const shown = between.find((l) => l.label.endsWith(tr.label));
        assert.equal(cents(shown?.value ?? NaN), cents(tr.effect), `${what}: ${tr.label}`);
      }
    }
  });
});
