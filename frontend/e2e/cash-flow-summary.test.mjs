// What the page shows of the forecast, through the real back end, for plans
// whose money goes through cards and credit lines: Cash Flow's rows and its
// month summary for each choice of accounts, Prune's cards and Dashboard's
// card tiles. Every expected figure is read from the back end's answers on
// the same file (`this_month`, `project`, `strategy_cards`), never worked
// out here by a booking rule of the test's own.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, money, monthName, openApp, run, seedCard, thisMonth } from './fixture.mjs';

const monthly = { frequency: 'monthly', start_month: '2020-01-01' };

const account = (plan, name, type, current_balance, more = {}) =>
  cmd(plan, 'create_account', { body: { name, type, current_balance, ...more } });

// Checking 5,000 (the default account) and a Reserve savings account, with a
// salary, rent and transfers both ways; each case adds its cards.
function household(plan, ids) {
  const checking = account(plan, 'Checking', 'checking', 5000);
  ids.Checking = checking.id;
  ids.Reserve = account(plan, 'Reserve', 'savings', 8000, { interest_rate: 0.03 }).id;
  cmd(plan, 'update_settings', { body: { default_account_id: ids.Checking } });
  cmd(plan, 'create_bill', {
    body: { label: 'Rent', default_amount: 1000, ...monthly, pay_from_account_id: ids.Checking },
  });
  cmd(plan, 'create_income_stream', {
    body: { scenario_id: 1, label: 'Salary', amount: 3000, ...monthly, deposit_account_id: ids.Checking },
  });
  for (const [label, amount, from, to] of [
    ['Save', 200, ids.Checking, ids.Reserve],
    ['Top up', 30, ids.Reserve, ids.Checking],
  ]) {
    cmd(plan, 'create_transfer', {
      body: {
        label,
        ...monthly,
        start_month: thisMonth(),
        amount_mode: 'fixed',
        amount,
        from_account_id: from,
        to_account_id: to,
      },
    });
  }
  return checking;
}

const paymentBillOf = (plan, card) =>
  cmd(plan, 'list_bills', {}).find((b) => b.pay_to_account_id === card && b.is_payment_bill);

const CASES = [
  {
    name: 'a one-time expense charged to a card',
    seed(plan, ids) {
      const checking = household(plan, ids);
      ids.Visa = seedCard(plan, checking, 'Visa');
      cmd(plan, 'create_one_time_expense', {
        body: { label: 'New TV', amount: 600, planned_month: thisMonth(), pay_from_account_id: ids.Visa },
      });
    },
    cards: ['Visa'],
    // The summary may be of the card alone: what it owes, the TV charged to
    // it, its payment and its interest.
    choices: [['Checking'], ['Visa'], ['Checking', 'Visa']],
  },
  {
    name: 'a card whose payment bill was deleted, paid by two other bills',
    seed(plan, ids) {
      const checking = household(plan, ids);
      ids.Visa = seedCard(plan, checking, 'Visa');
      cmd(plan, 'delete_bill', { billId: paymentBillOf(plan, ids.Visa).id });
      for (const amount of [100, 200]) {
        cmd(plan, 'create_bill', {
          body: {
            label: `Visa extra ${amount}`,
            default_amount: amount,
            ...monthly,
            pay_from_account_id: ids.Checking,
            pay_to_account_id: ids.Visa,
          },
        });
      }
    },
    cards: ['Visa'],
    // Bills pay into the Visa, but it has no payment bill a plan can steer.
    nothingToPlan: 'no_payment_bill',
  },
  {
    name: 'two extra bills into a card that keeps its payment bill',
    seed(plan, ids) {
      const checking = household(plan, ids);
      ids.Visa = seedCard(plan, checking, 'Visa');
      ids.Store = seedCard(plan, checking, 'Store', { current_balance: 400, interest_rate: 0.25 });
      for (const amount of [100, 200]) {
        cmd(plan, 'create_bill', {
          body: {
            label: `Visa extra ${amount}`,
            default_amount: amount,
            ...monthly,
            pay_from_account_id: ids.Checking,
            pay_to_account_id: ids.Visa,
          },
        });
      }
    },
    cards: ['Visa', 'Store'],
  },
  {
    name: 'a card paid in full',
    seed(plan, ids) {
      const checking = household(plan, ids);
      ids.Amex = seedCard(plan, checking, 'Amex', { current_balance: 750, cc_payment_type: 'full' });
    },
    cards: ['Amex'],
    nothingToPlan: 'paid_in_full',
  },
  {
    name: 'a credit line, chosen in the summary',
    seed(plan, ids) {
      household(plan, ids);
      ids.Line = account(plan, 'Line', 'line_of_credit', 2000, {
        interest_rate: 0.12,
        loc_payment_type: 'fixed',
        cc_fixed_amount: 150,
        cc_payment_account_id: ids.Checking,
      }).id;
    },
    cards: [],
    // A credit line is not a card: the plan has no card at all.
    nothingToPlan: 'no_card',
    choices: [['Checking'], ['Checking', 'Line'], ['Line']],
  },
];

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

// What the back end books to the chosen accounts this month: each line the
// sum of `this_month`'s figures of those accounts (what a kind of row took is
// shown below 0), each transfer the sum of its moves in them, the closing
// what `project` closes them at.
function expectedFigures(plan, chosen) {
  const month = thisMonth();
  const answer = cmd(plan, 'this_month', { month });
  const sum = (key) => chosen.reduce((s, id) => s + answer.accounts[String(id)][key], 0);
  const balances = cmd(plan, 'project', { req: {} }).months[month].account_balances;
  return {
    figures: {
      starting: cents(sum('starting')),
      income: cents(sum('regular_income')),
      oneTimeIncome: cents(sum('one_time_income')),
      bills: 0 - cents(sum('regular_bills')),
      cards: 0 - cents(sum('card_payments')),
      lines: 0 - cents(sum('line_payments')),
      oneTimeExpenses: 0 - cents(sum('one_time_expenses')),
      interest: cents(sum('interest')),
      closing: cents(chosen.reduce((s, id) => s + balances[String(id)], 0)),
    },
    transfers: answer.transfers
      .filter((t) => !t.completed)
      .map((t) => ({
        label: t.label,
        effect: chosen.reduce((s, id) => s + (t.moves[String(id)] ?? 0), 0),
        // Whether it moves money in a chosen account at all: one between two
        // accounts left unchosen has no line.
        touches: chosen.some((id) => String(id) in t.moves),
      })),
    rows: answer,
  };
}

async function openView(page, name, heading) {
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name }).click();
  await page.getByRole('heading', { name: heading, exact: true }).first().waitFor();
}

for (const c of CASES) {
  test(`the page shows the back end's figures: ${c.name}`, async (t) => {
    const ids = {};
    const app = await openApp(t, { seed: (plan) => c.seed(plan, ids) });
    await run(app, async (page) => {
      await openView(page, 'Cash Flow', 'Remaining this month');
      // This month's status line says what `this_month` counts as settled
      // and pending.
      const pending = cmd(app.plan, 'this_month', { month: thisMonth() }).pending;
      assert.equal(
        await page.locator('.cf-status').textContent(),
        `${pending.settled} of ${pending.rows} settled +\u2060${money(pending.income)} · ${money(-pending.outgo)} pending`,
        `${c.name}: the status line`,
      );
      // Each section's header says how many of its rows `this_month` counts
      // as still to settle.
      const titles = {
        income: 'Income',
        cards: 'Credit cards and credit lines',
        one_time_income: 'One-time income',
        one_time_expenses: 'One-time expenses',
        transfers: 'Transfers',
        bills: 'Bills',
      };
      for (const [key, title] of Object.entries(titles)) {
        const head = page
          .getByRole('region', { name: title, exact: true })
          .locator('.cf-section-head .muted');
        if ((await head.count()) === 0) continue;
        const open = pending.sections[key];
        const said = (await head.textContent()) ?? '';
        if (open === 0) assert.equal(said, 'All done ✓', `${c.name}: the ${title} header`);
        else assert.match(said, new RegExp(`^${open} of \\d+ pending$`), `${c.name}: the ${title} header`);
      }
      const summary = page.getByRole('complementary', { name: 'Month summary' });
      const picker = summary.locator('.popover-anchor > button');
      // Every account is offered, cards and credit lines too.
      const choosable = Object.keys(ids);
      for (const names of c.choices ?? [['Checking'], ['Reserve'], ['Checking', 'Reserve']]) {
        if ((await picker.textContent()) !== `${names.join(', ')} ▾`) {
          await picker.click();
          // Check first so the choice is never empty on the way.
          for (const n of choosable)
            if (names.includes(n)) await summary.getByRole('checkbox', { name: n }).check();
          for (const n of choosable)
            if (!names.includes(n)) await summary.getByRole('checkbox', { name: n }).uncheck();
          await picker.click();
        }
        await summary.getByRole('button', { name: names.join(', '), exact: true }).waitFor();
        const what = `${c.name}, ${names.join(' and ')}`;
        const want = expectedFigures(
          app.plan,
          names.map((n) => ids[n]),
        );
        const lines = await summaryLines(summary);
        const value = (...labels) => lines.find((l) => labels.includes(l.label))?.value ?? 0;
        const starting = value('Starting balance');
        const closing = value('Projected closing');
        const between = lines.filter(
          (l) => l.label !== 'Starting balance' && l.label !== 'Projected closing',
        );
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
            bills: cents(value('− Regular bills', '+ Regular bills')),
            cards: cents(value('− Credit card payments', '+ Credit card payments')),
            lines: cents(value('− Credit line payments', '+ Credit line payments')),
            oneTimeExpenses: cents(value('− One-time expenses', '+ One-time expenses')),
            interest: cents(value('+ Interest earned', '− Interest charged')),
            closing: cents(closing),
          },
          want.figures,
          `${what}: the lines are what the back end books to the chosen accounts`,
        );
        for (const tr of want.transfers) {
          const shown = between.find((l) => l.label.endsWith(tr.label));
          assert.equal(shown !== undefined, tr.touches, `${what}: whether ${tr.label} has a line`);
          if (tr.effect !== 0)
            assert.equal(cents(shown?.value ?? NaN), cents(tr.effect), `${what}: ${tr.label}`);
        }
      }

      // Each row shows the amount the back end answers for it.
      const rows = want(app.plan).rows;
      for (const r of [...rows.one_time_expenses, ...rows.bills.filter((b) => b.pay_to_account_id)]) {
        const amount = r.display_amount ?? r.amount;
        await page
          .locator('li', { hasText: r.label })
          .filter({ hasText: money(-amount).replace('\u2212\u2060', '') })
          .first()
          .waitFor();
      }

      // Prune names each card with the payment and pace `strategy_cards`
      // answers, and a card it cannot plan for not at all.
      const answer = cmd(app.plan, 'strategy_cards', {});
      await openView(page, 'Prune', 'Prune');
      // With no card to plan, the page says why as the back end answers it.
      const nothing = {
        no_payment_bill: 'No active credit cards with payment bills found.',
        paid_in_full: 'Every card is paid in full each month: there is no balance to pay down.',
        no_card: 'There is no credit card in the plan.',
      };
      assert.equal(answer.nothing_to_plan, c.nothingToPlan ?? null, `${c.name}: why no card can be planned`);
      if (answer.nothing_to_plan) {
        await page.getByText(nothing[answer.nothing_to_plan], { exact: true }).first().waitFor();
        for (const [why, text] of Object.entries(nothing))
          if (why !== answer.nothing_to_plan) assert.equal(await page.getByText(text).count(), 0, text);
      }
      for (const name of c.cards) {
        const card = answer.cards.find((x) => x.name === name);
        const tile = page.locator('.prune-tile', {
          has: page.locator('.prune-tile-name', { hasText: name }),
        });
        if (!card) {
          assert.equal(await tile.count(), 0, `${c.name}: ${name} is not offered to a payoff plan`);
          continue;
        }
        await tile.getByText(`${(card.apr * 100).toFixed(1)}% APR · ${money(card.payment)}/mo`).waitFor();
        const pace = card.payoff_month
          ? `${monthName(card.payoff_month)} (${card.payoff_in_months} mo)`
          : 'never';
        await tile.getByText(`At current pace: ${pace}`).waitFor();
      }
      if (answer.recommended.length > 0) {
        const reasons = page.locator('.prune-recommended li');
        for (const [i, r] of answer.recommended.entries()) {
          const name = answer.cards.find((x) => x.acct_id === r.acct_id).name;
          await reasons.nth(i).getByText(name, { exact: true }).waitFor();
          await reasons.nth(i).getByText(r.reason).waitFor();
        }
        // The attack order starts in the recommended order.
        assert.deepEqual(
          await page.locator('.prune-order .prune-order-name').allTextContents(),
          answer.recommended.map((r) => answer.cards.find((x) => x.acct_id === r.acct_id).name),
        );
      }

      // The Dashboard's card tile names the month `project` pays the card off.
      const months = cmd(app.plan, 'project', { req: {} }).months;
      await openView(page, 'Dashboard', 'Dashboard');
      for (const name of c.cards) {
        const id = ids[name];
        const card = cmd(app.plan, 'list_accounts', {}).find((a) => a.id === id);
        if (card.cc_payment_type === 'full') continue;
        const paidOff = Object.keys(months).find((m) => months[m].account_balances[String(id)] >= 0);
        if (!paidOff) continue;
        const short = `${monthName(paidOff).slice(0, 3)} ${paidOff.slice(0, 4)}`;
        await page.getByTitle(`Click to update ${name}`).getByText(`Paid off ${short}`).waitFor();
      }
    });
  });
}

function want(plan) {
  return expectedFigures(plan, []);
}
