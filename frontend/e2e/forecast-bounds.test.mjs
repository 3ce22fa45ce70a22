// The forecast's bounds through the real back end: Cash Flow offers no month
// after the forecast's last one and shows a past month without invented
// balances; Settings says why the back end refuses an end year.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { callInPage, cmd, money, openApp, run, screenshot } from './fixture.mjs';

const thisYear = new Date().getFullYear();
const endYear = thisYear + 2;
const last = `${endYear}-01-01`;

async function openCashFlow(page) {
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Cash Flow' }).click();
  await page.getByRole('heading', { name: 'Cash Flow' }).waitFor();
}

test("Cash Flow stops at the forecast's last month and shows a past month as a record", async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      cmd(plan, 'update_settings', { body: { projection_end_year: endYear } });
      cmd(plan, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: 3200 } });
      cmd(plan, 'create_bill', {
        body: { label: 'Rent', default_amount: 1500, frequency: 'monthly', start_month: '2020-01-01' },
      });
    },
  });
  const projection = cmd(app.plan, 'project', { req: {} });
  const months = Object.keys(projection.months).sort();
  assert.equal(months[months.length - 1], last, 'the forecast ends in January of its end year');

  await run(app, async (page) => {
    await openCashFlow(page);
    const year = page.getByRole('combobox', { name: 'Year' });
    const month = page.getByRole('combobox', { name: 'Month' });
    const years = await year.locator('option').allTextContents();
    assert.equal(years[0], String(endYear));
    await year.selectOption(String(endYear));
    await page.locator('.cf-month-title', { hasText: `January ${endYear}` }).waitFor();
    assert.deepEqual(await month.locator('option').allTextContents(), ['January']);
    // Both steps forward are switched off at the forecast's last month.
    assert.ok(await page.getByRole('button', { name: 'Next month' }).isDisabled());
    assert.ok(await page.getByRole('button', { name: 'Next year' }).isDisabled());
    assert.equal(await page.locator('.cf-month-title').innerText(), `January ${endYear}`);
    const summary = page.getByRole('complementary', { name: 'Month summary' });
    const closing = projection.months[last].account_balances['1'];
    await summary
      .locator('.cf-sum-row', { hasText: 'Projected closing' })
      .getByText(money(closing))
      .waitFor();
    await screenshot(app, 'cashflow-last-month');

    // A link to a month after the forecast opens its last month.
    await callInPage(page, 'navigateTo', 'cashflow', { month: '2199-06-01' });
    await page.locator('.cf-month-title', { hasText: `January ${endYear}` }).waitFor();

    // A past month: its rows, and no balance nobody projected.
    await callInPage(page, 'navigateTo', 'cashflow', { month: '2020-01-01' });
    await page.locator('.cf-month-title', { hasText: 'January 2020' }).waitFor();
    await page.getByText('◷ Historical record for January 2020').waitFor();
    await summary
      .getByText('This month is before the forecast, so it has no starting balance or projected closing.')
      .waitFor();
    assert.equal(await summary.getByText('Projected closing', { exact: true }).count(), 0);
    assert.equal(await summary.getByText('Starting balance', { exact: true }).count(), 0);
    assert.equal(await summary.getByText('$3,200.00').count(), 0);
    await screenshot(app, 'cashflow-past-month');
  });
});

test('Settings shows the refusal of an end year and never a negative count', async (t) => {
  const app = await openApp(t, {
    seed: (plan) => {
      cmd(plan, 'create_account', { body: { name: 'Everyday', type: 'checking', current_balance: 3200 } });
    },
  });
  const before = cmd(app.plan, 'get_settings', {}).projection_end_year;
  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    await page.getByLabel('Calculate into the future for…').selectOption('custom');
    const year = page.getByLabel('Calculate until…');
    await year.fill(String(thisYear - 6));
    // A year the field refuses draws no line of years at all, so never a
    // negative count.
    const callout = page.locator('.settings-callout');
    assert.equal(await callout.count(), 0);
    assert.doesNotMatch(await page.locator('main').innerText(), /Projecting\s+[-−]/);
    await page.getByRole('button', { name: 'Save settings' }).click();
    // The refusal stands under the year it is about, quoting it, and nothing
    // is sent.
    const alert = page.locator('.field', { has: year }).getByRole('alert');
    await alert.waitFor();
    assert.equal(
      await alert.innerText(),
      `You typed “${thisYear - 6}”. Choose a year from ${thisYear + 1} to ${thisYear + 100}: the forecast ends after this year and at most 100 years ahead.`,
    );
    assert.equal(cmd(app.plan, 'get_settings', {}).projection_end_year, before);
    await screenshot(app, 'settings-refused-year');
    await page.getByRole('heading', { name: 'Projection horizon' }).scrollIntoViewIfNeeded();
    await screenshot(app, 'settings-refused-year-horizon');

    await year.fill(String(thisYear + 30));
    assert.equal(await alert.count(), 0);
    await callout.getByText(`through January ${thisYear + 30}`).waitFor();
  });
});
