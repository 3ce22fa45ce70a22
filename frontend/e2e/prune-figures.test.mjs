// Prune's figures through the real back end: a card whose payment bill was
// deleted and that two other bills pay, a card with an extra bill beside its
// payment bill, and a recommended order that is the best of every order on
// the plan's own figures (two orders debt-free in the same month, one
// charged less interest). Every figure expected here is read from the back
// end's answers (`project`, `list_bills`, `strategy_cards`, `strategy_preview`)
// on the same file.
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
  thisMonth,
} from './fixture.mjs';

test("Prune lists every card with the forecast's payment, budgets with it and recommends the best order", async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = seedEveryday(plan);
      const monthly = { frequency: 'monthly', start_month: thisMonth(), pay_from_account_id: everyday.id };
      // Visa's payment bill deleted: two bills of 100 and 200 pay it instead.
      ids.Visa = seedCard(plan, everyday, 'Visa', { current_balance: 2000, interest_rate: 0.05 });
      const own = cmd(plan, 'list_bills', {}).find((b) => b.pay_to_account_id === ids.Visa);
      cmd(plan, 'delete_bill', { billId: own.id });
      for (const amount of [100, 200]) {
        cmd(plan, 'create_bill', {
          body: {
            label: `Visa by hand ${amount}`,
            default_amount: amount,
            ...monthly,
            pay_to_account_id: ids.Visa,
          },
        });
      }
      // Big is paid a fixed 50 by its payment bill and 25 more by another
      // bill; Small its minimum, which shrinks as it is paid off.
      ids.Big = seedCard(plan, everyday, 'Big', {
        current_balance: 500,
        interest_rate: 0,
        cc_payment_type: 'fixed',
        cc_fixed_amount: 50,
      });
      cmd(plan, 'create_bill', {
        body: { label: 'Big extra', default_amount: 25, ...monthly, pay_to_account_id: ids.Big },
      });
      ids.Small = seedCard(plan, everyday, 'Small', { current_balance: 400, interest_rate: 0.3 });
    },
  });
  const names = { [ids.Visa]: 'Visa', [ids.Big]: 'Big', [ids.Small]: 'Small' };

  // What the forecast pays each card this month: every bill into it.
  const bills = cmd(app.plan, 'list_bills', {});
  const month = cmd(app.plan, 'project', { req: {} }).months[thisMonth()];
  const paid = (id) =>
    bills
      .filter((b) => b.pay_to_account_id === id)
      .reduce((sum, b) => sum + (month.bills_applied[String(b.id)] ?? 0), 0);
  const payments = { Visa: paid(ids.Visa), Big: paid(ids.Big), Small: paid(ids.Small) };
  assert.equal(payments.Visa, 300, 'the forecast pays Visa its two bills');
  // A plan steers a card's payment bill: Visa, without one, is not in it.
  const budget = Math.round((payments.Big + payments.Small) * 100) / 100;

  // Every order previewed with no budget; the best is debt-free soonest, then
  // charged the least interest.
  const orders = [
    [ids.Big, ids.Small],
    [ids.Small, ids.Big],
  ].map((order) => ({ order, plan: cmd(app.plan, 'strategy_preview', { body: { attack_order: order } }) }));
  const better = (a, b) =>
    a.plan.debt_free_month !== b.plan.debt_free_month
      ? a.plan.debt_free_month < b.plan.debt_free_month
      : a.plan.total_interest < b.plan.total_interest;
  const best = better(orders[0], orders[1]) ? orders[0] : orders[1];
  const bestNames = best.order.map((id) => names[id]);
  const reasons = cmd(app.plan, 'strategy_cards', {}).recommended.map((r) => r.reason);

  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Prune' }).click();
    await page.getByRole('heading', { name: 'Prune', exact: true }).waitFor();
    // (a) Visa is listed, paid what the forecast pays it, and says why it is
    // not in a plan.
    await page
      .locator('.prune-tile', { hasText: 'Visa' })
      .getByText('Not in a payoff plan: it has no payment bill of its own for the plan to change.')
      .waitFor();
    for (const name of ['Visa', 'Big', 'Small']) {
      await page
        .locator('.prune-tile', { hasText: name })
        .locator('.prune-tile-terms')
        .getByText(new RegExp(`· ${money(payments[name]).replace(/[$.]/g, '\\$&')}/mo$`))
        .waitFor();
    }

    // (c) The recommended order, and the list below, start with the best one.
    const recommended = page.locator('.prune-recommended li');
    await recommended.first().waitFor();
    assert.deepEqual(await page.locator('.prune-recommended .prune-order-name').allTextContents(), bestNames);
    assert.deepEqual(await page.locator('.prune-recommended .prune-reason').allTextContents(), reasons);
    assert.deepEqual(await page.locator('.prune-order .prune-order-name').allTextContents(), bestNames);

    // (b) Left blank, the budget is every bill into the cards, and the plan
    // shows it, each card's least payment and each month as the back end
    // answers them.
    const field = page.getByLabel('Monthly debt budget');
    await field.fill('');
    await page
      .getByText(`Using the cards' combined minimum payments, ${money(budget)}. Type a budget to use more.`)
      .waitFor();
    await page.getByRole('button', { name: 'Preview' }).click();
    await page.getByText('Payoff timeline').waitFor();
    await page
      .locator('.prune-summary')
      .getByText(`up to ${money(budget)}`)
      .waitFor();
    await page
      .locator('.prune-summary')
      .getByText(money(best.plan.total_interest), { exact: true })
      .waitFor();
    const rows = page.locator('.prune-timeline li');
    assert.equal(await rows.count(), 2);
    for (const [i, card] of best.plan.attack_order.entries()) {
      const row = rows.nth(i);
      assert.equal(await row.locator('.prune-order-name').textContent(), card.name);
      assert.equal(
        card.min_payment,
        payments[card.name],
        `${card.name}'s least payment is what the forecast pays it`,
      );
      await row.getByText(`${money(card.balance)} · ${money(card.min_payment)}/mo min`).waitFor();
      await row.getByText(`${monthName(card.payoff_month)} (${card.payoff_in_months} mo)`).waitFor();
    }
    if (best.plan.months_below_budget.length > 0) {
      const summary = `Months that pay less than the budget (${best.plan.months_below_budget.length})`;
      await page.getByText(summary).click();
      const below = page.locator('details', { hasText: summary }).locator('li');
      assert.deepEqual(
        await below.allTextContents(),
        best.plan.months_below_budget.map((m) => `${monthName(m.month)}${money(m.paid)}`),
      );
    }
    await page.getByText('Payoff timeline').scrollIntoViewIfNeeded();
    await screenshot(app, 'prune-figures');
  });
});

// After a preview at a budget the recommended order and its reasons are the
// back end's for that budget, and the list, which the user has not moved,
// follows it: the plan previewed is then the best of every order previewed at
// that budget (debt-free soonest, then the least interest). Three cards whose
// best order at 1,000 a month is not their best at the minimums.
test('after a preview the order recommended and previewed is the best one for the budget previewed', async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = seedEveryday(plan);
      ids['Visa Rewards'] = seedCard(plan, everyday, 'Visa Rewards', {
        current_balance: 6000,
        interest_rate: 0.18,
      });
      ids['Store card'] = seedCard(plan, everyday, 'Store card', {
        current_balance: 400,
        interest_rate: 0.26,
      });
      ids['Gas card'] = seedCard(plan, everyday, 'Gas card', {
        current_balance: 1500,
        interest_rate: 0.22,
        cc_payment_type: 'fixed',
        cc_fixed_amount: 100,
      });
    },
  });
  const names = Object.fromEntries(Object.entries(ids).map(([name, id]) => [id, name]));
  const budget = 1000;
  const atMinimums = cmd(app.plan, 'strategy_cards', {}).recommended.map((r) => names[r.acct_id]);
  const atBudget = cmd(app.plan, 'strategy_cards', { monthly_budget: budget });
  const recommended = atBudget.recommended.map((r) => names[r.acct_id]);
  assert.notDeepEqual(recommended, atMinimums, 'the fixture recommends another order at the budget');

  const all = Object.values(ids);
  const orders = all.flatMap((a) =>
    all.filter((b) => b !== a).map((b) => [a, b, ...all.filter((c) => c !== a && c !== b)]),
  );
  const plans = orders.map((order) => ({
    order,
    plan: cmd(app.plan, 'strategy_preview', { body: { attack_order: order, monthly_budget: budget } }),
  }));
  const better = (a, b) =>
    a.plan.debt_free_month !== b.plan.debt_free_month
      ? a.plan.debt_free_month < b.plan.debt_free_month
      : a.plan.total_interest < b.plan.total_interest;
  const best = plans.reduce((a, b) => (better(b, a) ? b : a));
  assert.deepEqual(
    recommended,
    best.order.map((id) => names[id]),
  );

  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Prune' }).click();
    await page.getByRole('heading', { name: 'Prune', exact: true }).waitFor();
    const listed = page.locator('.prune-order .prune-order-name');
    const shown = page.locator('.prune-recommended .prune-order-name');
    await shown.first().waitFor();
    assert.deepEqual(await listed.allTextContents(), atMinimums);

    await page.getByLabel('Monthly debt budget').fill(String(budget));
    await page.getByRole('button', { name: 'Preview' }).click();
    // The list takes the order once the back end answers for the budget.
    const until = Date.now() + 60_000;
    while (JSON.stringify(await listed.allTextContents()) !== JSON.stringify(recommended)) {
      assert.ok(Date.now() < until, 'the list in the order recommended for the budget');
      await page.waitForTimeout(50);
    }
    assert.deepEqual(await shown.allTextContents(), recommended);
    assert.deepEqual(
      await page.locator('.prune-recommended .prune-reason').allTextContents(),
      atBudget.recommended.map((r) => r.reason),
    );
    await page
      .locator('.prune-summary')
      .getByText(money(best.plan.total_interest), { exact: true })
      .waitFor();
    await page.locator('.prune-summary').getByText(monthName(best.plan.debt_free_month)).first().waitFor();
    assert.equal(
      await page.getByRole('button', { name: '↺ Reset to recommended order' }).count(),
      0,
      'the list is in the order recommended',
    );
  });
});
