// A card's payoff month through the real back end: the Dashboard's tile, its
// chart's "Paid off" mark and Prune's pace all name the month the projection
// first closes the card at 0 or above, not today's minimum carried forward.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cmd, MONTH_NAMES, openApp, run, screenshot, seedMinimumVisa } from './fixture.mjs';

const parts = (m) => [Number(m.slice(0, 4)), Number(m.slice(5, 7))];
const between = (a, b) => (parts(b)[0] - parts(a)[0]) * 12 + (parts(b)[1] - parts(a)[1]);

test('the tile, the chart and Prune name the month the projection pays a card off', async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = cmd(plan, 'create_account', {
        body: { name: 'Everyday', type: 'checking', current_balance: 90000 },
      });
      // On minimum payments the payment shrinks with the balance, so the card
      // is paid off years after today's minimum carried forward would say.
      ids.visa = seedMinimumVisa(plan, everyday);
    },
    beforeGoto: (page) =>
      page.addInitScript((id) => {
        localStorage.setItem('dashboard_chart_range', 'null');
        localStorage.setItem('dashboard_active_series', JSON.stringify([`account_${id}`]));
      }, ids.visa),
  });
  const projection = cmd(app.plan, 'project', { req: {} });
  const months = Object.keys(projection.months).sort();
  const payoff = months.find((m) => projection.months[m].account_balances[String(ids.visa)] >= 0);
  assert.ok(payoff, 'the seeded card is paid off within the forecast');
  const bill = cmd(app.plan, 'list_bills', {}).find((b) => b.pay_to_account_id === ids.visa);
  // Today's minimum carried forward: the month the old formula named.
  let owed = 3000;
  let n = 0;
  while (owed > 0) {
    owed = owed * (1 + 0.2 / 12) - bill.display_amount;
    n++;
  }
  assert.ok(n < between(months[0], payoff), 'the two rules name different months on this plan');
  const [y, m] = parts(payoff);

  await run(app, async (page) => {
    const tile = page.locator('.dash-tile', { hasText: 'Visa' });
    await tile
      .locator('.dash-tile-status', { hasText: `Paid off ${MONTH_NAMES[m - 1].slice(0, 3)} ${y}` })
      .waitFor();

    // The mark stands on the payoff month of the whole projection (range All).
    const mark = page.locator('.dash-paid-off');
    await mark.getByText('Paid off').waitFor();
    assert.equal(await mark.count(), 1);
    const cx = Number(await mark.locator('circle').getAttribute('cx'));
    const want = 72 + (months.indexOf(payoff) / (months.length - 1)) * 604;
    assert.ok(Math.abs(cx - want) < 0.01, `the mark stands at ${cx}, the payoff month at ${want}`);
    await page.getByRole('heading', { name: 'Dashboard' }).scrollIntoViewIfNeeded();
    await screenshot(app, 'dashboard-card-minimum');

    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Prune' }).click();
    const pace = page.locator('.prune-tile', { hasText: 'Visa' }).locator('.prune-tile-pace');
    await pace.getByText(`${MONTH_NAMES[m - 1]} ${y} (${between(months[0], payoff)} mo)`).waitFor();
    await screenshot(app, 'prune-card-minimum');
  });
});
