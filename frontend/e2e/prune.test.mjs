// The Prune view through the real back end: a payoff plan reordered by
// keyboard, refused for a low budget, previewed, applied and cleared.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { drawn } from './calm.mjs';
import { cmd, keyboardWalk, openApp, run, screenshot, thisMonth } from './fixture.mjs';

test('a payoff plan is reordered, refused below the minimums, previewed, applied and cleared', async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = cmd(plan, 'create_account', {
        body: { name: 'Everyday', type: 'checking', current_balance: 5000 },
      });
      const card = (name, balance, rate) =>
        cmd(plan, 'create_account', {
          body: {
            name,
            type: 'credit_card',
            current_balance: balance,
            interest_rate: rate,
            cc_payment_type: 'minimum',
            cc_payment_account_id: everyday.id,
          },
        }).id;
      ids.visa = card('Visa', 1000, 0.24);
      ids.store = card('Store', 300, 0.18);
    },
  });
  const paymentOf = (id) => {
    const bill = cmd(app.plan, 'list_bills', {}).find((b) => b.pay_to_account_id === id);
    return cmd(app.plan, 'project', { req: {} }).months[thisMonth()].bills_applied[String(bill.id)];
  };
  const before = { Visa: paymentOf(ids.visa), Store: paymentOf(ids.store) };
  // The list starts in the order the back end recommends.
  const recommended = cmd(app.plan, 'strategy_cards', {}).recommended.map((r) =>
    r.acct_id === ids.visa ? 'Visa' : 'Store',
  );
  const [first, second] = recommended;

  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Prune' }).click();
    await page.getByRole('heading', { name: 'Prune', exact: true }).waitFor();
    const visa = page.locator('.prune-tile', { hasText: 'Visa' });
    await visa.getByText('24.0% APR · $45.00/mo').waitFor();
    await visa.getByText(/At current pace: \w+ \d{4} \(\d+ mo\)/).waitFor();
    await page.getByRole('heading', { name: 'Recommended attack order' }).waitFor();
    assert.deepEqual(await keyboardWalk(page), { missed: [], noRing: [], unlabelled: [] });
    await page.getByRole('heading', { name: 'Prune', exact: true }).scrollIntoViewIfNeeded();
    await screenshot(app, 'prune');

    const order = page.locator('.prune-order .prune-order-name');
    assert.deepEqual(await order.allTextContents(), recommended);
    await page
      .getByRole('button', { name: /^Drag to reorder / })
      .first()
      .focus();
    await page.keyboard.press('Space');
    await page.locator('.prune-order li.dragging').waitFor();
    await page.getByText(`Picked up ${first}, at position 1 of 2.`).waitFor({ state: 'attached' });
    // The row is drawn moved before the list knows which row it is over; on a
    // busy machine a drop in between lands where it started. The list says
    // where the row is once it knows, by the card's name and place. A step
    // taken before the list had measured its rows leaves the lifted row where
    // it was (once the key's work is drawn): it is taken again.
    const moved = page.getByText(`${first} moved to position 2 of 2.`);
    const lifted = page.locator('.prune-order li.dragging');
    for (let step = 0; step < 3 && (await moved.count()) === 0; step++) {
      await page.keyboard.press('ArrowDown');
      await drawn(page);
      if (await lifted.evaluate((li) => new DOMMatrix(li.style.transform || 'none').m42 > 0)) break;
    }
    await moved.waitFor({ state: 'attached' });
    await page.keyboard.press('Space');
    await page.locator('.prune-order li').first().getByText(second).waitFor();
    assert.deepEqual(await order.allTextContents(), [second, first]);

    const budget = page.getByLabel('Monthly debt budget');
    // Left empty, the budget is the cards' minimums, and the field says so.
    await budget.fill('');
    await page.waitForFunction(
      (el) =>
        (el.getAttribute('aria-describedby') ?? '')
          .split(' ')
          .some((id) =>
            /^Using the cards' combined minimum payments, \$[\d,]+\.\d\d\./.test(
              document.getElementById(id)?.textContent ?? '',
            ),
          ),
      await budget.elementHandle(),
    );
    // A typed 0 is a budget like 10: sent, and refused under the budget, which
    // is marked refused and described by the refusal.
    for (const [typed, shown] of [
      ['0', '\\$0\\.00'],
      ['10', '\\$10\\.00'],
    ]) {
      await budget.fill(typed);
      await page.getByRole('button', { name: 'Preview' }).click();
      await page.waitForFunction(
        ([el, shown]) =>
          el.getAttribute('aria-invalid') === 'true' &&
          (el.getAttribute('aria-describedby') ?? '')
            .split(' ')
            .some((id) =>
              new RegExp(`^A monthly budget of ${shown} is below the cards' combined minimum payments`).test(
                document.getElementById(id)?.textContent ?? '',
              ),
            ),
        [await budget.elementHandle(), shown],
      );
      assert.equal(await page.getByText('Payoff timeline', { exact: true }).count(), 0, typed);
    }

    await budget.fill('150');
    await page.getByRole('button', { name: 'Preview' }).click();
    await page.getByText('Payoff timeline').waitFor();
    await page.getByText(/^Debt-free \w+ \d{4}$/).waitFor();
    await page.getByText('Payoff timeline').scrollIntoViewIfNeeded();
    await screenshot(app, 'prune-plan');

    // A budget typed after the preview, refused or not, is not the one the
    // timeline shows: the timeline goes and Apply waits for a new preview.
    const apply = page.getByRole('button', { name: 'Apply strategy' });
    for (const typed of ['1e3', '200']) {
      await budget.fill(typed);
      await page.getByText('Click Preview first to see your payoff timeline.').waitFor();
      assert.equal(await page.getByText('Payoff timeline', { exact: true }).count(), 0, typed);
      assert.equal(await apply.isDisabled(), true, typed);
      await page.getByRole('button', { name: 'Preview' }).click();
      if (typed === '1e3') {
        await page.getByText('Type an amount like 1,234.50').waitFor();
        assert.equal(await page.getByText('Payoff timeline', { exact: true }).count(), 0);
        assert.equal(await apply.isDisabled(), true);
      }
    }
    await budget.fill('150');
    await page.getByRole('button', { name: 'Preview' }).click();
    await page.getByText('Payoff timeline').waitFor();

    await apply.click();
    await page.getByText('Strategy applied — charts updated').waitFor();
    await page.getByText(/A payoff strategy is active/).waitFor();
    await page.getByText(/Strategy active\./).waitFor();
    assert.ok(
      paymentOf(second === 'Visa' ? ids.visa : ids.store) > before[second],
      'the first card of the order gets more than its minimum',
    );

    await page.getByRole('button', { name: 'Clear strategy' }).click();
    // Clearing removes the plan's card payments, so it asks first.
    await page
      .getByRole('dialog', { name: 'Clear the payoff strategy?' })
      .getByRole('button', { name: 'Confirm', exact: true })
      .click();
    await page.getByText('Strategy cleared').waitFor();
    assert.equal(await page.getByText(/A payoff strategy is active/).count(), 0);
    assert.equal(await page.getByText(/Strategy active\./).count(), 0);
    assert.deepEqual({ Visa: paymentOf(ids.visa), Store: paymentOf(ids.store) }, before);
  });
});

// A card's payment on the Prune page is the forecast's, on its tile and in the
// previewed timeline alike: a card the minimum clears this month pays its
// balance and a month's interest in cents as the forecast rounds them, as
// does a card whose minimum lands on half a cent.
test('the tiles and the payoff timeline name the payment the forecast makes', async (t) => {
  const ids = {};
  const app = await openApp(t, {
    seed: (plan) => {
      const everyday = cmd(plan, 'create_account', {
        body: { name: 'Everyday', type: 'checking', current_balance: 5000 },
      });
      for (const [name, balance] of [
        ['Visa', 30],
        ['Store', 6],
        ['Big', 1000],
      ]) {
        ids[name] = cmd(plan, 'create_account', {
          body: {
            name,
            type: 'credit_card',
            current_balance: balance,
            interest_rate: 0.25,
            cc_payment_type: 'minimum',
            cc_payment_account_id: everyday.id,
          },
        }).id;
      }
    },
  });
  const bills = cmd(app.plan, 'list_bills', {});
  const applied = cmd(app.plan, 'project', { req: {} }).months[thisMonth()].bills_applied;
  const money = (n) => `$${n.toFixed(2)}`;
  const forecast = Object.fromEntries(
    Object.entries(ids).map(([name, id]) => [
      name,
      money(applied[String(bills.find((b) => b.pay_to_account_id === id).id)]),
    ]),
  );
  // The cards the rounding of the minimum tells apart.
  assert.deepEqual([forecast.Visa, forecast.Store], ['$25.63', '$6.13']);

  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Prune' }).click();
    await page.getByRole('heading', { name: 'Prune', exact: true }).waitFor();
    await page.getByLabel('Monthly debt budget').fill('200');
    await page.getByRole('button', { name: 'Preview' }).click();
    await page.getByText('Payoff timeline').waitFor();
    for (const name of Object.keys(ids)) {
      const tile = await page
        .locator('.prune-tile', { hasText: name })
        .locator('.prune-tile-terms')
        .innerText();
      const line = await page.locator('.prune-timeline li', { hasText: name }).locator('.muted').innerText();
      assert.equal(tile.split(' · ')[1], `${forecast[name]}/mo`, `${name}'s tile`);
      assert.equal(line.split(' · ')[1], `${forecast[name]}/mo min`, `${name}'s timeline`);
    }
  });
});
