// One figure for a card's payment through the real back end: the month a card
// is paid off still shows its last payment in Cash Flow, Prune comes back to
// the plan that was applied, and Bills leaves a payment the card works out to
// the card's own setting.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  cmd,
  money,
  monthName,
  openApp,
  run,
  screenshot,
  seedEveryday,
  seedMinimumVisa,
  sql,
  stubCommands,
  thisMonth,
} from './fixture.mjs';

test('the month a card is paid off shows its last payment, and the rows add up to the summary', async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = seedEveryday(plan);
      // 750 at 0% paid 150 a month: the fifth payment closes it at exactly 0.
      ids.visa = cmd(plan, 'create_account', {
        body: {
          name: 'Visa',
          type: 'credit_card',
          current_balance: 750,
          interest_rate: 0,
          cc_payment_type: 'fixed',
          cc_fixed_amount: 150,
          cc_payment_account_id: everyday.id,
        },
      }).id;
    },
  });
  const projection = cmd(app.plan, 'project', { req: {} });
  const months = Object.keys(projection.months).sort();
  const bill = cmd(app.plan, 'list_bills', {}).find((b) => b.pay_to_account_id === ids.visa);
  const payoff = months.find((m) => projection.months[m].account_balances[String(ids.visa)] >= 0);
  assert.equal(projection.months[payoff].bills_applied[String(bill.id)], 150, 'the payoff month charges 150');
  const after = months[months.indexOf(payoff) + 1];

  await run(app, async (page) => {
    const nav = page.getByRole('navigation', { name: 'Views' });
    await nav.getByRole('button', { name: 'Cash Flow' }).click();
    await page.getByRole('heading', { name: 'Cash Flow' }).waitFor();
    const title = page.locator('.cf-month-title');
    while ((await title.textContent()) !== monthName(payoff)) {
      await page.getByRole('button', { name: 'Next month' }).click();
    }
    const cards = page.getByRole('region', { name: 'Credit cards and credit lines' });
    const row = cards.locator('.cf-row', { hasText: 'Visa payment' });
    await row.locator('.cf-amount', { hasText: '$150.00' }).waitFor();
    // It can be ticked like any other payment of a later month.
    await page.getByRole('button', { name: `Unlock completions for ${monthName(payoff)}` }).click();
    await row.getByRole('button', { name: /Mark as already paid: Visa payment/ }).waitFor();
    const summary = page.getByRole('complementary', { name: 'Month summary' });
    const shown = await summary.innerText();
    assert.match(shown, /\$150\.00/, 'the summary charges the payment shown');
    await row.scrollIntoViewIfNeeded();
    await screenshot(app, 'cashflow-payoff-month');

    // A month later the forecast charges nothing: the row goes.
    await page.getByRole('button', { name: 'Next month' }).click();
    await title.getByText(monthName(after)).waitFor();
    await page.getByText(`Forecast for ${monthName(after)}`, { exact: false }).waitFor();
    assert.equal(await page.locator('.cf-row', { hasText: 'Visa payment' }).count(), 0);
  });
});

test('Prune comes back to the applied plan, and every view names its payment', async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = seedEveryday(plan);
      ids.visa = cmd(plan, 'create_account', {
        body: {
          name: 'Visa',
          type: 'credit_card',
          current_balance: 9000,
          interest_rate: 0.2,
          cc_payment_type: 'minimum',
          cc_payment_account_id: everyday.id,
        },
      }).id;
    },
  });
  const minimum = cmd(app.plan, 'list_bills', {}).find(
    (b) => b.pay_to_account_id === ids.visa,
  ).computed_payment;
  assert.ok(minimum < 400, 'the plan pays more than the minimum');

  await run(app, async (page) => {
    const nav = page.getByRole('navigation', { name: 'Views' });
    await nav.getByRole('button', { name: 'Prune' }).click();
    await page.getByRole('heading', { name: 'Prune', exact: true }).waitFor();
    const budget = page.getByLabel('Monthly debt budget');
    await budget.fill('400');
    await page.getByRole('button', { name: 'Preview' }).click();
    await page.getByText('Payoff timeline').waitFor();
    await page.getByRole('button', { name: 'Apply strategy' }).click();
    await page.getByText('Strategy applied — charts updated').waitFor();

    // Away and back: the page opens on what was applied.
    await nav.getByRole('button', { name: 'Dashboard' }).click();
    await page.locator('.dash-tile', { hasText: 'Visa' }).getByText('Prune plan · $400.00/mo').waitFor();
    await nav.getByRole('button', { name: 'Prune' }).click();
    await page.getByRole('heading', { name: 'Prune', exact: true }).waitFor();
    await page
      .getByText(`Payment changes take effect starting ${monthName(thisMonth())}.`, { exact: false })
      .waitFor();
    assert.equal(await page.getByLabel('Monthly debt budget').inputValue(), '400');
    assert.equal(await page.getByText('No future payment changes were needed', { exact: false }).count(), 0);
    await page.locator('.prune-tile', { hasText: 'Visa' }).getByText('20.0% APR · $400.00/mo').waitFor();
    await page.locator('.prune-order').getByText('$400.00/mo', { exact: false }).waitFor();
    assert.equal(await page.getByText(/you scheduled yourself/).count(), 0);
    await page.getByRole('heading', { name: 'Prune', exact: true }).scrollIntoViewIfNeeded();
    await screenshot(app, 'prune-applied-plan');
    await page.getByText('Applied payment changes (1)').click();
    await page.locator('.prune-note').getByText('Prune: attack payment').waitFor();
    await page.getByLabel('Monthly debt budget').scrollIntoViewIfNeeded();
    await screenshot(app, 'prune-applied-changes');
  });
});

test("Bills shows a payment worked out from the card read only, and leads to the card's setting", async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = seedEveryday(plan);
      ids.visa = seedMinimumVisa(plan, everyday);
    },
  });
  const bill = cmd(app.plan, 'list_bills', {}).find((b) => b.pay_to_account_id === ids.visa);

  await run(app, async (page) => {
    const nav = page.getByRole('navigation', { name: 'Views' });
    await nav.getByRole('button', { name: 'Bills' }).click();
    await page.getByRole('heading', { name: 'Regular bills' }).waitFor();
    const row = page.getByRole('row', { name: `Edit ${bill.label}` });
    await row.getByText(money(bill.display_amount)).waitFor();
    await row.click();
    const panel = page.getByRole('dialog', { name: 'Edit bill' });
    const amount = panel.getByLabel('Amount', { exact: true });
    assert.equal(await amount.inputValue(), money(bill.display_amount));
    assert.equal(await amount.getAttribute('readonly'), '');
    await panel
      .getByText("This payment follows Visa's payment setting (minimum payment)", { exact: false })
      .waitFor();
    await screenshot(app, 'bills-card-payment');

    // The rest of the bill still saves, and the amount stays the card's.
    await panel.getByLabel('Category').fill('Debt');
    await panel.getByRole('button', { name: 'Save bill' }).click();
    await page.getByText('Bill updated').waitFor();
    const saved = cmd(app.plan, 'list_bills', {}).find((b) => b.id === bill.id);
    assert.equal(saved.category, 'Debt');
    assert.equal(saved.default_amount, bill.default_amount);

    await row.click();
    await panel.getByRole('button', { name: "Change Visa's payment setting" }).click();
    await page.getByRole('dialog', { name: 'Change payment mode' }).waitFor();
    await page.getByText('Change how Visa payments are computed.').waitFor();
  });
});

test('a past card payment with no recorded amount reads — with a note', async (t) => {
  const ids = {};
  const current = thisMonth();
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = seedEveryday(plan);
      ids.visa = seedMinimumVisa(plan, everyday);
      // Paid since last year, so last month has its row.
      sql(
        plan,
        `UPDATE bills SET start_month = '${Number(current.slice(0, 4)) - 1}-01-01' WHERE pay_to_account_id = ${ids.visa}`,
      );
    },
    // A back end that knows no amount for a past month's worked-out payment
    // answers none for it.
    beforeGoto: (page) =>
      stubCommands(page, {
        this_month: (args) => {
          const answer = cmd(app.plan, 'this_month', args);
          if (String(args.month) >= current) return answer;
          for (const b of answer.bills ?? []) if (b.pay_to_account_id === ids.visa) b.display_amount = null;
          return answer;
        },
      }),
  });

  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Cash Flow' }).click();
    await page.getByRole('heading', { name: 'Cash Flow' }).waitFor();
    await page.getByRole('button', { name: 'Previous month' }).click();
    await page.getByText(/Historical record for/).waitFor();
    const row = page.locator('.cf-row', { hasText: 'Visa payment' });
    await row.getByText('No amount was recorded for this payment.').waitFor();
    assert.equal(await row.locator('.cf-amount').innerText(), '—');
    await screenshot(app, 'cashflow-past-card-payment');
  });
});
