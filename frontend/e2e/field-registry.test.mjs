// Every registered number field, sent the same table of typed values through
// the real back end: a value is stored as typed, or it is refused under the
// field (marked invalid, described by the refusal, holding the text as typed)
// and the plan stays as it was. The fields come from the page's own registry,
// so a field registered later is walked without anyone adding it here: a
// registered number field with no opener below fails the first test.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { describe, test } from 'node:test';
import {
  cmd,
  dropTyped,
  dropTypedQuestion,
  monthName,
  openApp,
  query,
  run,
  seedCard,
  seedMinimumVisa,
  seedOnce,
  seedSalary,
  thisMonth,
  waitFor,
  inShard,
} from './fixture.mjs';
import { drawn } from './calm.mjs';
import { newWalk, quiet, scopeOf, showView, walkBoxes, walkPage } from './walk.mjs';

const registry = JSON.parse(
  fs.readFileSync(new URL('../src/common/fieldRegistry.json', import.meta.url), 'utf8'),
);

const MINUS = '\u2212';
const TYPED = [
  '1 234,50',
  '1,23',
  '1e3',
  '3,2OO',
  `${MINUS}5`,
  '5-3',
  '+5',
  '-0',
  '-',
  '$',
  '',
  '0.004',
  '1,234.50',
  '$12',
];

// What each kind of field makes of a typed text: the number stored, null for
// nothing stored, or REFUSED. `least` is the smallest amount a form takes
// besides its kind's own limits (a payoff budget must cover the minimums).
const REFUSED = Symbol('refused');
const ZERO_RATE = Symbol('0, or none');
function expected(field, typed, least = -Infinity) {
  const want = byKind(field, typed);
  return typeof want === 'number' && want < least ? REFUSED : want;
}

// Texts a kind takes or refuses beyond the table: a year is one after this
// one and at most a hundred ahead.
const YEAR = new Date().getFullYear();
const KIND_TEXTS = {
  year: {
    [String(YEAR + 100)]: YEAR + 100,
    [String(YEAR + 101)]: REFUSED,
    99999: REFUSED,
    [String(YEAR)]: REFUSED,
  },
};
const kindTexts = (field) => Object.keys(KIND_TEXTS[field.kind] ?? {});

function byKind(field, typed) {
  const { kind, required } = field;
  const own = KIND_TEXTS[kind] ?? {};
  if (typed in own) return own[typed];
  const money = kind.startsWith('money');
  const percent = kind.startsWith('percent');
  if (typed === '') return required || kind === 'money-positive' ? REFUSED : null;
  const table = {
    '1,234.50': money ? 1234.5 : REFUSED, // a percent stops at 1,000
    $12: money ? 12 : REFUSED,
    0.004: percent ? 0.004 : REFUSED,
    [`${MINUS}5`]: kind === 'money-signed' || kind === 'percent-signed' ? -5 : REFUSED,
    // Typed with a minus sign, which only a signed field takes; a rate of 0
    // some forms store as none.
    '-0': kind === 'money-signed' ? 0 : kind === 'percent-signed' ? ZERO_RATE : REFUSED,
    // "+5", and a sign or "$" alone, are refused like any text that is not a
    // plain number: none of them reads as 5 or as an empty field.
  };
  return typed in table ? table[typed] : REFUSED;
}

const NUMBER_KINDS = new Set([
  'money',
  'money-signed',
  'money-positive',
  'percent',
  'percent-signed',
  'integer',
  'year',
]);

async function openView(page, button, heading) {
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: button }).click();
  await page.getByRole('heading', { name: heading, exact: true }).waitFor();
}

// Everyday, Savings, a Visa on its minimum, an Amex paid in full, a rent, a
// seasonal water bill, a groceries envelope, a salary, a planned trip, three
// monthly transfers to Savings (a set amount, a sweep and one that stops
// after a total) and a what-if session with a side income.
const seedPlan = seedOnce((plan) => {
  const month = thisMonth();
  const everyday = cmd(plan, 'create_account', {
    body: { name: 'Everyday', type: 'checking', current_balance: 20000 },
  });
  const savings = cmd(plan, 'create_account', {
    body: { name: 'Savings', type: 'savings', current_balance: 0 },
  });
  cmd(plan, 'update_settings', { body: { default_account_id: everyday.id } });
  seedMinimumVisa(plan, everyday);
  seedCard(plan, everyday, 'Amex', { current_balance: 800, cc_payment_type: 'full' });
  for (const [label, more] of [
    ['Water', { default_amount: 90, is_seasonal: 1 }],
    ['Groceries', { default_amount: 400, is_envelope: 1 }],
  ]) {
    cmd(plan, 'create_bill', {
      body: { label, frequency: 'monthly', start_month: month, pay_from_account_id: everyday.id, ...more },
    });
  }
  const session = cmd(plan, 'create_sandbox', { body: { label: 'Try' } });
  cmd(plan, 'create_sandbox_stream', {
    sandboxId: session.id,
    body: {
      label: 'Side',
      amount: 300,
      frequency: 'monthly',
      start_month: month,
      deposit_account_id: everyday.id,
    },
  });
  cmd(plan, 'create_bill', {
    body: {
      label: 'Rent',
      default_amount: 1850,
      frequency: 'monthly',
      start_month: '2020-01-01',
      pay_from_account_id: everyday.id,
    },
  });
  seedSalary(plan, '2020-01-01', { deposit_account_id: everyday.id });
  cmd(plan, 'create_one_time_expense', {
    body: { label: 'Trip', amount: 600, planned_month: month, pay_from_account_id: everyday.id },
  });
  for (const [label, fields] of [
    ['Move', { amount_mode: 'fixed', amount: 100 }],
    ['Sweep', { amount_mode: 'above', keep_at_least: 500 }],
    ['Capped', { amount_mode: 'fixed', amount: 100, stop_after_total: 5000 }],
  ]) {
    cmd(plan, 'create_transfer', {
      body: {
        frequency: 'monthly',
        from_account_id: everyday.id,
        to_account_id: savings.id,
        start_month: month,
        label,
        ...fields,
      },
    });
  }
});

// The first column of the first row, or null when there is no row.
const one = (plan, statement) => {
  const rows = query(plan, statement);
  return rows.length === 0 ? null : Object.values(rows[0])[0];
};

const idOf = (plan, table, where) => one(plan, `SELECT id FROM ${table} WHERE ${where}`);
const round2 = (n) => Math.round(n * 100) / 100;

// The text input of a field by its label, with or without the required mark.
const byLabel = (panel, label) =>
  panel
    .getByRole('textbox', { name: new RegExp(`^${label.replace(/[.*+?^$()|[\]\\/]/g, '\\$&')}( \\*)?$`) })
    .first();

async function expand(panel, name) {
  const more = panel.getByRole('button', { name });
  if ((await more.count()) > 0 && (await more.getAttribute('aria-expanded')) === 'false') await more.click();
}

// A form that cannot be saved as it stands keeps its save button disabled
// (its refusal already stands under the field).
const clickSave = (panel, name) => async () => {
  const button = panel.getByRole('button', { name, exact: true });
  if (await button.isEnabled()) await button.click();
};

// Saves a form that asks how a typed amount applies before it saves it: the
// choice named is checked once the form offers it (when it has read the
// amount and the plan has answered), then the save is clicked. A refused
// amount offers no choice and saves at once.
async function chooseAndSave(panel, choice, saveName) {
  const radio = panel.getByRole('radio', { name: choice }).first();
  const save = panel.getByRole('button', { name: saveName });
  await radio.or(save).first().waitFor();
  if ((await radio.count()) > 0) await radio.check();
  await save.click();
}

// How to reach each registered form on the seeded plan. `view` opens its view
// once; `open` opens the form afresh for one typed value (round n) and answers
// its panel, the field's input and the save, and how to read back what was
// stored: `where`, the stored row's key (a WHERE clause on the field's
// registered table), or `read`, which answers the stored value (null for
// none). A form that stays open after a save says `stays`; `least` is the
// smallest amount it takes and `empty` what it stores for an empty field when
// that is not nothing. `fields` are the registered labels it covers; `more`,
// by label, texts a field refuses beyond its kind's rules, sent after the table.
const OPENERS = {
  'New account': {
    fields: ['Current balance', 'Credit limit', 'Annual interest rate (%)'],
    view: (page) => openView(page, /Accounts/, 'Accounts'),
    async open(page, field, n) {
      await page.getByRole('button', { name: 'Add account' }).click();
      const panel = page.getByRole('dialog', { name: 'New account' });
      const name = `Line ${n}`;
      await panel.getByLabel('Account name').fill(name);
      await panel.getByLabel('Type').selectOption('line_of_credit');
      // A line of credit shows all three: its balance and limit by labels of their own.
      const label = { 'Current balance': 'Current balance drawn', 'Credit limit': 'Credit limit (max draw)' };
      if (field.label !== 'Current balance') await byLabel(panel, 'Current balance drawn').fill('0');
      return {
        panel,
        input: byLabel(panel, label[field.label] ?? field.label),
        save: clickSave(panel, 'Save account'),
        where: `name = '${name}'`,
      };
    },
  },
  'Card set-up': {
    fields: ['Current balance', 'Monthly payment amount', 'Interest rate / APR (%)'],
    // A card's balance below 0 is a credit, which the form refuses as such;
    // "-0" holds none and is the balance 0.
    reads: { 'Current balance': { '-0': 0 } },
    view: (page) => openView(page, /Accounts/, 'Accounts'),
    async open(page, field, n) {
      await page.getByRole('button', { name: 'Add account' }).click();
      const panel = page.getByRole('dialog', { name: 'New account' });
      const name = `Card ${n}`;
      await panel.getByLabel('Account name').fill(name);
      await panel.getByLabel('Type').selectOption('credit_card');
      // A fixed payment is asked for up front; the other fields stand on a card on its minimum.
      const fixed = field.label === 'Monthly payment amount';
      await panel.getByText(fixed ? 'Fixed monthly payment' : 'Minimum payment', { exact: true }).click();
      if (field.label !== 'Current balance') await byLabel(panel, 'Current balance').fill('100');
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Add card →'),
        where: `name = '${name}'`,
      };
    },
  },
  'Edit account': {
    fields: ['Current balance', 'Credit limit', 'Annual interest rate / APR (%)'],
    view: (page) => openView(page, /Accounts/, 'Accounts'),
    async open(page, field) {
      const name = field.label === 'Current balance' ? 'Everyday' : 'Visa';
      await page
        .getByRole('row', { name: `Edit ${name}`, exact: true })
        .getByRole('button', { name: 'Edit', exact: true })
        .click();
      const panel = page.getByRole('dialog', { name: 'Edit account' });
      if (field.label.startsWith('Annual interest')) await expand(panel, /interest rate/);
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save account'),
        where: `name = '${name}'`,
      };
    },
  },
  'Change mode': {
    fields: ['Fixed monthly payment'],
    view: (page) => openView(page, /Accounts/, 'Accounts'),
    async open(page, field) {
      await page
        .getByRole('row', { name: 'Edit Visa', exact: true })
        .getByRole('button', { name: 'Change mode', exact: true })
        .click();
      const panel = page.getByRole('dialog', { name: 'Change payment mode' });
      await panel.getByLabel('Payment mode').selectOption('fixed');
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Change mode'),
        where: "name = 'Visa'",
      };
    },
  },
  Bill: {
    fields: ['Amount', 'Yearly increase, estimate (%)'],
    view: (page) => openView(page, /Bills/, 'Regular bills'),
    async open(page, field) {
      await page.getByRole('row', { name: 'Edit Rent' }).click();
      const panel = page.getByRole('dialog', { name: 'Edit bill' });
      if (field.label.startsWith('Yearly')) await expand(panel, /yearly increase/);
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save bill'),
        where: "label = 'Rent'",
      };
    },
  },
  'Income stream': {
    fields: ['Amount of one paycheck', 'Yearly raise, estimate (%)'],
    view: (page) => openView(page, /Income/, /^Income streams/),
    async open(page, field) {
      await page.getByRole('row', { name: 'Edit Salary' }).click();
      const panel = page.getByRole('dialog', { name: 'Edit income stream' });
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save stream'),
        where: "label = 'Salary'",
      };
    },
  },
  'One-time item': {
    fields: ['Amount'],
    view: (page) => openView(page, /Events/, 'Income events'),
    async open(page, field) {
      await page.getByRole('button', { name: 'Edit Trip', exact: true }).click();
      const panel = page.getByRole('dialog', { name: 'Edit planned expense' });
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save expense'),
        where: "label = 'Trip'",
      };
    },
  },
  Transfer: {
    fields: ['Amount', 'Everything above', 'Total', 'Moved so far', 'Keep at least'],
    view: (page) => openView(page, /Transfers/, 'Transfers'),
    async open(page, field, n, plan) {
      // A set amount, a sweep's floor, a capped transfer's total and what it moved.
      const label =
        { 'Everything above': 'Sweep', Total: 'Capped', 'Moved so far': 'Capped' }[field.label] ?? 'Move';
      await page.getByRole('row', { name: `Edit ${label}` }).click();
      const panel = page.getByRole('dialog', { name: 'Edit transfer' });
      if (field.label === 'Keep at least') await expand(panel, /keep at least/);
      const moved = () => cmd(plan, 'list_transfers', {}).find((t) => t.label === label).moved_so_far;
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save'),
        where: `label = '${label}'`,
        // Nothing moved yet reads as none; an empty field leaves what was ticked.
        ...(field.label === 'Moved so far' ? { read: () => moved() || null } : {}),
      };
    },
  },

  'Update balance': {
    fields: ['Current balance', 'Posted balance', 'Pending charge {n} amount'],
    // A card's balance below 0 is a credit, which the form refuses as such;
    // "-0" holds none and is the balance 0.
    reads: { 'Posted balance': { '-0': 0 } },
    // A charge each field takes but that takes the card's balance past the
    // largest amount the plan keeps.
    more: { 'Pending charge {n} amount': ['1,000,000,000,000'] },
    view: (page) => openView(page, /Accounts/, 'Accounts'),
    async open(page, field, n, plan) {
      // A pending charge is added to a card's posted balance.
      const name = field.label === 'Current balance' ? 'Everyday' : 'Visa';
      await page
        .getByRole('row', { name: `Edit ${name}`, exact: true })
        .getByRole('button', { name: 'Update balance', exact: true })
        .click();
      const panel = page.getByRole('dialog', { name: 'Update balance' });
      return {
        panel,
        save: clickSave(panel, 'Update balance'),
        ...(await balanceField(panel, field, name, plan)),
      };
    },
  },
  'Quick balance update': {
    fields: ['Current balance', 'Posted balance', 'Pending charge {n} amount'],
    // A card's balance below 0 is a credit, which the form refuses as such;
    // "-0" holds none and is the balance 0.
    reads: { 'Posted balance': { '-0': 0 } },
    // A charge each field takes but that takes the card's balance past the
    // largest amount the plan keeps.
    more: { 'Pending charge {n} amount': ['1,000,000,000,000'] },
    view: (page) => openView(page, /Dashboard/, 'Dashboard'),
    async open(page, field, n, plan) {
      const name = field.label === 'Current balance' ? 'Everyday' : 'Visa';
      await page
        .getByRole('region', { name: 'Account tiles' })
        .getByRole('button', { name: new RegExp(name) })
        .click();
      const panel = page.getByRole('dialog', { name: `Update ${name}` });
      const { input, ...rest } = await balanceField(panel, field, name, plan);
      const save =
        name === 'Everyday' ? () => input.press('Enter') : clickSave(panel, /^Update (to |balance$)/);
      return { panel, input, save, ...rest };
    },
  },
  Statement: {
    fields: ['{month} payment'],
    view: (page) => openView(page, /Dashboard/, 'Dashboard'),
    async open(page, field, n, plan) {
      await page.getByRole('region', { name: 'Account tiles' }).getByRole('button', { name: /Amex/ }).click();
      const panel = page.getByRole('dialog', { name: 'Update Amex' });
      const accountId = idOf(plan, 'accounts', "name = 'Amex'");
      return {
        panel,
        input: panel.getByLabel(`${monthName(thisMonth())} payment`, { exact: true }),
        save: clickSave(panel, /^Update to /),
        read: () => cmd(plan, 'get_statement_window', { accountId })?.m1_amount ?? null,
      };
    },
  },
  'Seasonal amounts': {
    fields: ['{month}'],
    view: (page) => openView(page, /Bills/, 'Regular bills'),
    async open(page, field, n, plan) {
      await page
        .getByRole('row', { name: 'Edit Water' })
        .getByRole('button', { name: 'Seasonal amounts' })
        .click();
      const panel = page.getByRole('dialog', { name: 'Seasonal amounts — Water' });
      const billId = idOf(plan, 'bills', "label = 'Water'");
      return {
        panel,
        input: panel.getByLabel('August amount', { exact: true }),
        save: () => panel.getByRole('button', { name: /^Save/ }).click(),
        read: () =>
          one(plan, `SELECT amount FROM monthly_overrides WHERE bill_id = ${billId} AND month_number = 8`),
        stays: true,
      };
    },
  },
  'Income change': {
    fields: ['New amount, or %'],
    // A "+" in front is this field's word for an extra beside the pay, which
    // the form sends to Cash Flow (its own test holds that).
    ownTexts: ['+5'],
    view: (page) => openView(page, /Income/, /^Income streams/),
    async open(page, field, n, plan) {
      await page
        .getByRole('row', { name: 'Edit Salary' })
        .getByRole('button', { name: 'Adjustments', exact: true })
        .click();
      await page.getByRole('button', { name: 'Add adjustment' }).click();
      const panel = page.getByRole('dialog', { name: 'New change — Salary' });
      const streamId = idOf(plan, 'income_streams', "label = 'Salary'");
      const input = byLabel(panel, field.label);
      return {
        panel,
        input,
        // A new change asks how long it lasts.
        save: () => chooseAndSave(panel, /./, /^(Save change|Edit that change)$/),
        read: () =>
          one(
            plan,
            `SELECT value FROM amount_changes WHERE item_type = 'income' AND item_id = ${streamId} AND kind = 'set'`,
          ),
      };
    },
  },
  'Transfer month': {
    fields: ['Keep at least in {account}'],
    view: (page) => openView(page, /Cash Flow/, 'Cash Flow'),
    async open(page, field, n, plan) {
      await page
        .getByRole('button', { name: /^Sweep/ })
        .first()
        .click();
      const panel = page.getByRole('dialog');
      const transferId = idOf(plan, 'transfers', "label = 'Sweep'");
      return {
        panel,
        input: panel.getByLabel('Keep at least in Everyday', { exact: true }),
        save: () => chooseAndSave(panel, / only\b/, /^Save$/),
        read: () =>
          one(plan, `SELECT value FROM transfer_changes WHERE transfer_id = ${transferId} AND kind = 'keep'`),
      };
    },
  },
  'Cash Flow add': {
    fields: ['Amount'],
    view: (page) => openView(page, /Cash Flow/, 'Cash Flow'),
    async open(page, field, n) {
      await page.getByRole('button', { name: 'Add a one-time expense' }).first().click();
      const panel = page.getByRole('dialog', { name: 'Add expense' });
      const label = `Extra ${n}`;
      await byLabel(panel, 'Label').fill(label);
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Add event'),
        where: `label = '${label}'`,
      };
    },
  },
  'Cash Flow one-time': {
    fields: ['Amount'],
    view: (page) => openView(page, /Cash Flow/, 'Cash Flow'),
    async open(page, field) {
      await page.getByRole('button', { name: /^Trip/ }).first().click();
      const panel = page.getByRole('dialog', { name: 'Edit expense' });
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save changes'),
        where: "label = 'Trip'",
      };
    },
  },
  'Pay different amount': {
    fields: ['Amount this month'],
    view: (page) => openView(page, /Cash Flow/, 'Cash Flow'),
    async open(page, field, n, plan) {
      await page.getByRole('button', { name: 'Pay a different amount this month: Visa payment' }).click();
      const panel = page.getByRole('dialog', { name: 'Pay different amount — Visa payment' });
      const billId = cmd(plan, 'list_bills', {}).find(
        (b) => b.pay_to_account_id === idOf(plan, 'accounts', "name = 'Visa'"),
      ).id;
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Just this month'),
        read: () =>
          one(
            plan,
            `SELECT value FROM amount_changes WHERE item_type = 'bill' AND item_id = ${billId} AND one_month = 1 AND effective_month = '${thisMonth()}'`,
          ),
      };
    },
  },
  Spending: {
    fields: ['Amount spent'],
    view: (page) => openView(page, /Cash Flow/, 'Cash Flow'),
    async open(page, field, n, plan) {
      await page
        .getByRole('button', { name: /^Groceries/ })
        .first()
        .click();
      const panel = page.getByRole('dialog', { name: 'Groceries — Spending' });
      const last = one(plan, 'SELECT max(id) FROM spending_entries') ?? 0;
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, '+ Add'),
        read: () => one(plan, `SELECT amount FROM spending_entries WHERE id > ${last}`),
        stays: true,
      };
    },
  },
  'Bill month': {
    fields: ['{month} amount'],
    view: (page) => openView(page, /Cash Flow/, 'Cash Flow'),
    async open(page, field, n, plan) {
      await page.getByRole('button', { name: /^Rent/ }).first().click();
      const panel = page.getByRole('dialog', { name: 'Edit bill' });
      const billId = idOf(plan, 'bills', "label = 'Rent'");
      const input = panel.getByLabel(`${monthName(thisMonth())} amount`, { exact: true });
      return {
        panel,
        input,
        save: () => chooseAndSave(panel, / only\b/, /^Save$/),
        read: () =>
          one(
            plan,
            `SELECT value FROM amount_changes WHERE item_type = 'bill' AND item_id = ${billId} AND one_month = 1 AND effective_month = '${thisMonth()}'`,
          ),
      };
    },
  },
  'Prune budget': {
    fields: ['Monthly debt budget'],
    // The cards' combined minimums, as a preview of the plan without a budget lists them.
    async view(page) {
      await openView(page, /Prune/, 'Prune');
      await page.getByRole('button', { name: 'Preview', exact: true }).click();
      await page.getByText('Payoff timeline').waitFor();
      const mins = await page.getByText(/\/mo min$/).allTextContents();
      this.minimums = round2(
        mins.reduce((sum, t) => sum + Number(/\$([\d,.]+)\/mo min$/.exec(t)[1].replace(/,/g, '')), 0),
      );
    },
    async open(page, field, n, plan) {
      const panel = page.locator('main.content');
      const input = byLabel(panel, field.label);
      return {
        panel,
        input,
        async save() {
          await panel.getByRole('button', { name: 'Preview', exact: true }).click();
          const refused = panel.locator('input[aria-invalid="true"]');
          await panel.getByText('Payoff timeline').or(refused).first().waitFor();
          if ((await refused.count()) === 0) {
            await panel.getByRole('button', { name: /^(Re-a|A)pply strategy$/ }).click();
          }
        },
        read: () => one(plan, 'SELECT monthly_budget FROM strategy_config'),
        // The budget pays at least the cards' minimums; left empty, it is them.
        least: this.minimums,
        empty: this.minimums,
        stays: true,
      };
    },
  },
  Settings: {
    fields: ['Calculate until…'],
    view: (page) => openView(page, /Settings/, 'Settings'),
    async open(page, field) {
      const panel = page.locator('main.content');
      await panel.getByLabel('Calculate into the future for…').selectOption('custom');
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save settings'),
        where: 'id = (SELECT min(id) FROM user_settings)',
        stays: true,
      };
    },
  },
  'Zareruz item': {
    fields: ['Amount', 'Annual COLA %'],
    async view(page) {
      await openView(page, /Zareruz/, 'Zareruz');
      const session = page.getByRole('button', { name: 'Try', exact: true });
      if ((await session.count()) > 0) await session.first().click();
      await page.getByRole('heading', { name: 'Try' }).waitFor();
    },
    async open(page, field, n, plan) {
      await page.getByRole('button', { name: 'Edit Side', exact: true }).click();
      const panel = page.getByRole('dialog', { name: 'Edit income stream' });
      if (field.label.startsWith('Annual')) await expand(panel, /yearly raise/);
      const column = field.label === 'Amount' ? 'amount' : 'escalation_rate';
      return {
        panel,
        input: byLabel(panel, field.label),
        save: clickSave(panel, 'Save changes'),
        read: () =>
          one(
            plan,
            `SELECT ${column} FROM income_streams WHERE label = 'Side' AND sandbox_session_id IS NOT NULL`,
          ),
      };
    },
  },
};

// A balance field, or a pending charge added to a card's balance: what the
// charge stored is how far the balance moved.
async function balanceField(panel, field, name, plan) {
  if (field.label === 'Current balance' || field.label === 'Posted balance') {
    return { input: byLabel(panel, field.label), where: `name = '${name}'` };
  }
  await panel.getByRole('button', { name: '+ Add pending charge' }).click();
  const balance = () => one(plan, `SELECT current_balance FROM accounts WHERE name = '${name}'`);
  const before = balance();
  return {
    input: panel.getByLabel('Pending charge 1 amount', { exact: true }),
    // An empty row adds nothing.
    read: () => round2(balance() - before) || null,
  };
}

// The refusal stands under the field: the input is marked invalid, described
// by an alert inside its field that names the text it read (first, then by
// the field's hint, which still says what the field takes), and holds the
// text as it was typed. When it does not, the failure says what the field
// showed instead.
async function refusedUnder(input, typed, what) {
  const state = (el) => {
    const ids = (el.getAttribute('aria-describedby') ?? '').split(' ').filter(Boolean);
    const alert = ids
      .map((id) => document.getElementById(id))
      .find((m) => m?.getAttribute('role') === 'alert');
    return {
      invalid: el.getAttribute('aria-invalid'),
      described: ids.map((id) => document.getElementById(id)?.textContent ?? null),
      alert: alert?.textContent ?? null,
      underField: Boolean(alert && el.closest('.field')?.contains(alert)),
      value: el.value,
    };
  };
  try {
    await input.page().waitForFunction(
      ([el, text]) => {
        const ids = (el.getAttribute('aria-describedby') ?? '').split(' ').filter(Boolean);
        const alert = ids
          .map((id) => document.getElementById(id))
          .find((m) => m?.getAttribute('role') === 'alert');
        const hint = el.closest('.field')?.querySelector(':scope > .field-hint');
        return (
          el.getAttribute('aria-invalid') === 'true' &&
          alert &&
          ids[0] === alert.id &&
          (!hint || ids.slice(1).includes(hint.id)) &&
          alert.textContent !== '' &&
          el.closest('.field')?.contains(alert) &&
          alert.textContent.includes(text) &&
          el.value === text
        );
      },
      [await input.elementHandle(), typed],
    );
  } catch (e) {
    const shown = await input.evaluate(state).catch(() => 'the field is gone');
    throw new Error(`${what}: not refused under the field; it shows ${JSON.stringify(shown)}`, {
      cause: e,
    });
  }
}

// Escape closes the top box; one that still holds typed text asks first,
// and the question is answered by dropping what was typed.
async function escapeDroppingTyped(page) {
  await page.keyboard.press('Escape');
  if (
    await dropTypedQuestion(page)
      .isVisible()
      .catch(() => false)
  )
    await dropTyped(page);
}

// Every box a round opened is closed before the next round opens a fresh
// form (a form may leave the panel it was opened from).
async function closeBoxes(page) {
  const boxes = page.getByRole('dialog');
  for (let i = 0; i < 3 && (await boxes.count()) > 0; i++) {
    await escapeDroppingTyped(page);
    await drawn(page);
  }
}

// The whole plan file as text: a refused value changes none of it.
const planFile = (plan) =>
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', plan.db, '.dump'], { encoding: 'utf8' });

// Texts a form refuses in one field beyond its kind's rules (`more`).
const moreTexts = (opener, field) => opener.more?.[field.label] ?? [];

const numberFields = (form) => form.fields.filter((f) => NUMBER_KINDS.has(f.kind));
const key = (form, field) => `${form.form}: ${field.label}`;

(inShard() ? test : test.skip)('every registered number field has an opener here', () => {
  const registered = registry.forms.flatMap((form) => numberFields(form).map((f) => key(form, f)));
  const walked = Object.entries(OPENERS).flatMap(([form, o]) => o.fields.map((l) => `${form}: ${l}`));
  assert.deepEqual(
    registered.filter((k) => !walked.includes(k)),
    [],
    'registered number fields with no opener',
  );
  assert.deepEqual(
    walked.filter((k) => !registered.includes(k)),
    [],
    'openers for fields the registry does not list',
  );
});

// What the field stored, read back the way its opener says.
function storedValue(plan, field, { read, where }) {
  if (read) return read();
  const [table, column] = field.stored.split('.');
  return one(plan, `SELECT ${column} FROM ${table} WHERE ${where}`);
}

// Each form gets a plan and a browser of its own, so two forms are walked at
// once.
describe('every registered form', { concurrency: 2 }, () => {
  for (const form of registry.forms) {
    const opener = OPENERS[form.form];
    if (!opener) continue;
    const fields = numberFields(form).filter((f) => opener.fields.includes(f.label));
    if (!inShard()) continue;
    test(`${form.form}: every number field stores what was typed or refuses it under the field`, async (t) => {
      const app = await openApp(t, { seed: seedPlan, beforeGoto: (page) => page.addInitScript(countWaits) });
      await run(app, async (page) => {
        await opener.view(page);
        let round = 0;
        for (const field of fields) {
          // A refused text leaves its form open with the refusal under the
          // field: the next text of the field is typed over it, as a user
          // would correct a typo, and a form is opened afresh after a save.
          let refusedDoor = null;
          for (const typed of [...TYPED, ...kindTexts(field), ...moreTexts(opener, field)]) {
            if (opener.ownTexts?.includes(typed)) continue;
            round += 1;
            const what = `${form.form} ${field.label} "${typed}"`;
            const before = planFile(app.plan);
            const door = refusedDoor ?? (await opener.open(page, field, round, app.plan));
            refusedDoor = null;
            const { panel, input, save } = door;
            const own = opener.reads?.[field.label];
            const want = moreTexts(opener, field).includes(typed)
              ? REFUSED
              : own && typed in own
                ? own[typed]
                : expected(field, typed, door.least);
            await input.fill(typed);
            assert.equal(await input.inputValue(), typed, `${what}: the text is kept as typed`);
            await save();
            if (want === REFUSED) {
              await refusedUnder(input, typed, what);
              assert.equal(planFile(app.plan), before, `${what}: nothing is stored`);
              refusedDoor = door;
              continue;
            } else {
              // What an empty field stores: nothing, unless its form says otherwise.
              const scaled =
                want === null
                  ? (door.empty ?? null)
                  : want === ZERO_RATE
                    ? 0
                    : Number((want * (field.scale ?? 1)).toFixed(10));
              const stored = () => storedValue(app.plan, field, door);
              // A form that stays open says nothing when it is done: its row is read until it holds the value.
              // A rate of 0 may be stored as nothing, which a read of the row cannot tell from not yet: there
              // the page's answer to the save is waited for first, and then either is the end of the wait.
              // The limit only reports a save that never lands; the check below says what was stored.
              if (door.stays) {
                if (want === ZERO_RATE) await answered(page);
                const landed = () => stored() === scaled || (want === ZERO_RATE && stored() === null);
                await waitFor(landed, `${what} stored`, 20_000).catch(() => {});
              } else {
                await panel.waitFor({ state: 'detached' }).catch((e) => {
                  throw new Error(`${what}: the form stayed open`, { cause: e });
                });
              }
              if (want !== ZERO_RATE || stored() !== null) {
                assert.equal(stored(), scaled, `${what}: stored ${stored()}`);
              }
              // The page reads its lists again after a save: the next form
              // is opened once it has its answers, as a user sees it done.
              await answered(page);
            }
            await closeBoxes(page);
          }
          await closeBoxes(page);
        }
      });
    });
  }
});

// A text no number field takes, and a second one.
const UNREADABLE = ['1e3', '3,2OO'];

// A registered number field of the form standing in `panel` beside the one
// its opener opened, or null: the label may carry more words ("Current
// balance drawn") or its required mark.
async function besideIn(panel, form, opened) {
  for (const field of numberFields(form)) {
    if (field.label === opened.label || field.label.includes('{n}')) continue;
    const escaped = field.label.replace(/[.*+?^$()|[\]\\/]/g, '\\$&');
    const input = panel.getByRole('textbox', { name: new RegExp(`^${escaped}( \\*| .*)?$`) }).first();
    if ((await input.count()) > 0 && (await input.isVisible())) return { field, input };
  }
  // A field the form words its own way for this item (a card's "Posted
  // balance"): any other visible number field of the form.
  const others = panel.locator('.field input[inputmode="decimal"]:visible');
  for (let i = 0; i < (await others.count()); i++) {
    const input = others.nth(i);
    const name = await input.evaluate((el) => el.labels?.[0]?.textContent?.replace('*', '').trim() ?? '');
    if (!name.startsWith(opened.label.replace(/ ?\{n\}.*$/, ''))) return { field: { label: name }, input };
  }
  return null;
}

// A save marks every refused field at once: for every registered form with
// two or more number fields, two refused texts are each marked under their
// own field, the focus stands in the first of them in the form's order, and
// nothing is stored.
describe('a save marks every refused field of a form', { concurrency: 2 }, () => {
  for (const form of registry.forms) {
    const opener = OPENERS[form.form];
    const fields = opener ? numberFields(form).filter((f) => opener.fields.includes(f.label)) : [];
    if (fields.length < 2 || !inShard()) continue;
    test(`${form.form}: two refused fields are both marked`, async (t) => {
      const app = await openApp(t, { seed: seedPlan });
      await run(app, async (page) => {
        await opener.view(page);
        let pair = null;
        for (const [round, field] of fields.entries()) {
          const door = await opener.open(page, field, round + 1, app.plan);
          const beside = await besideIn(door.panel, form, field);
          if (beside) {
            pair = { door, field, beside };
            break;
          }
          for (let i = 0; i < 3 && (await page.getByRole('dialog').count()) > 0; i++) {
            await escapeDroppingTyped(page);
            await drawn(page);
          }
        }
        assert.ok(pair, `${form.form}: no two number fields stand in one panel`);
        const { door, field, beside } = pair;
        const before = planFile(app.plan);
        await door.input.fill(UNREADABLE[0]);
        await beside.input.fill(UNREADABLE[1]);
        await door.save();
        const what = `${form.form}: ${field.label} and ${beside.field.label}`;
        await refusedUnder(door.input, UNREADABLE[0], `${what} (${field.label})`);
        await refusedUnder(beside.input, UNREADABLE[1], `${what} (${beside.field.label})`);
        const focused = await page.evaluate(
          ([a, b]) => {
            const first = a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? a : b;
            return document.activeElement === first;
          },
          [await door.input.elementHandle(), await beside.input.elementHandle()],
        );
        assert.ok(focused, `${what}: the focus stands in the first refused field`);
        assert.equal(planFile(app.plan), before, `${what}: nothing is stored`);
      });
    });
  }
});

// Texts no number field of the kind takes as they stand; each is a number
// half read ("1e3" as 13, "3,2OO" as 32) if anything but the one reader looks
// at it. A field that also takes a percent is sent some with a "%".
const HALF_READ = [
  '1 234,50',
  '1,23',
  '1e3',
  '3,2OO',
  '5-3',
  '1.500,50',
  `${MINUS}5`,
  '0.004',
  '3,2OO%',
  '1e3%',
];
const refusedTexts = (field) =>
  [...HALF_READ, ...kindTexts(field)].filter((typed) => byKind(field, typed) === REFUSED);

// Runs in the page before its scripts: counts the short timers still to fire
// (a line that waits for typing to pause) and the commands still on their
// way, so a check can wait until what was typed has been fully answered.
function countWaits() {
  const timers = new Set();
  let calls = 0;
  const { setTimeout: set, clearTimeout: clear, fetch: send } = window;
  window.setTimeout = (fn, ms, ...rest) => {
    const id = set(
      (...args) => {
        timers.delete(id);
        if (typeof fn === 'function') fn(...args);
      },
      ms,
      ...rest,
    );
    if (typeof ms === 'number' && ms > 0 && ms <= 1_000) timers.add(id);
    return id;
  };
  window.clearTimeout = (id) => {
    timers.delete(id);
    clear(id);
  };
  window.fetch = (...args) => {
    calls += 1;
    return send(...args).finally(() => {
      calls -= 1;
    });
  };
  window.merivaneIdle = () => timers.size === 0 && calls === 0;
}

// Waits until no short timer is pending and no command is on its way, over two
// frames in a row, so the answers that arrived are drawn.
async function answered(page) {
  for (;;) {
    await page.waitForFunction(() => window.merivaneIdle());
    const still = await page.evaluate(
      () =>
        new Promise((resolve) =>
          requestAnimationFrame(() => requestAnimationFrame(() => resolve(window.merivaneIdle()))),
        ),
    );
    if (still) return;
  }
}

// The figures the panel shows (amounts, percents, counts and years), leaving
// out the field's own refusal and any quote of what was typed, each with how
// often it stands.
async function figuresIn(panel, input) {
  const text = await panel.evaluate(
    (root, el) => {
      const own = (el.getAttribute('aria-describedby') ?? '')
        .split(' ')
        .map((id) => document.getElementById(id))
        .filter((m) => m && m.getAttribute('role') === 'alert');
      const copy = root.cloneNode(true);
      const keep = [...root.querySelectorAll('*')];
      const copies = [...copy.querySelectorAll('*')];
      for (const m of own) copies[keep.indexOf(m)]?.remove();
      return copy.textContent;
    },
    await input.elementHandle(),
  );
  const counts = new Map();
  const unquoted = text.replace(/“[^”]*”/g, '');
  for (const m of unquoted.matchAll(/[−+-]?\$?\d[\d,]*(?:\.\d+)?(?:\s?%)?/g)) {
    counts.set(m[0], (counts.get(m[0]) ?? 0) + 1);
  }
  return counts;
}

// Figures shown now that were not shown with the field empty.
function newFigures(blank, now) {
  return [...now].filter(([figure, n]) => n > (blank.get(figure) ?? 0)).map(([figure]) => figure);
}

// A line beside a field (a preview, an advice line, a button's label) reads
// the field through the one reader: while the field holds a text it refuses,
// the form shows no figure it did not show with the field empty, never one
// worked out from a half-read text.
describe('no line beside a field reads a refused text', { concurrency: 2 }, () => {
  for (const form of registry.forms) {
    const opener = OPENERS[form.form];
    if (!opener) continue;
    const fields = numberFields(form).filter((f) => opener.fields.includes(f.label));
    if (!inShard()) continue;
    test(`${form.form}: a refused text shows no figure of its own`, async (t) => {
      const app = await openApp(t, { seed: seedPlan, beforeGoto: (page) => page.addInitScript(countWaits) });
      await run(app, async (page) => {
        await opener.view(page);
        const shown = [];
        let round = 0;
        for (const field of fields) {
          round += 1;
          const { panel, input } = await opener.open(page, field, round, app.plan);
          await input.fill('');
          await answered(page);
          const blank = await figuresIn(panel, input);
          for (const typed of [...refusedTexts(field), ...moreTexts(opener, field)]) {
            await input.fill(typed);
            await answered(page);
            const extra = newFigures(blank, await figuresIn(panel, input));
            if (extra.length > 0) shown.push(`${field.label} "${typed}": ${extra.join(', ')}`);
          }
          await closeBoxes(page);
        }
        assert.deepEqual(shown, [], `${form.form}: figures shown for refused texts`);
      });
    });
  }
});

// Runs in the page: each field of the open box (`scope`) whose choice is
// blank, a drop-down on its empty choice or radio buttons none of which is
// checked (its own controls, not those of a field inside it), with whether
// it is marked required to the eye ("*") and to assistive technology, and
// whether a refusal stands on it: every control invalid and described by an
// alert inside the field.
function blankChoices(scope) {
  const found = [];
  const box = [...document.querySelectorAll(scope)].at(-1);
  for (const field of box?.querySelectorAll('.field') ?? []) {
    if (!field.checkVisibility()) continue;
    const own = [...field.querySelectorAll('select, input[type="radio"]')].filter(
      (el) => el.closest('.field') === field && !el.disabled && el.checkVisibility(),
    );
    const radios = own.filter((el) => el.type === 'radio');
    const blank =
      own.some((el) => el.localName === 'select' && el.value === '') ||
      (radios.length > 0 && !radios.some((r) => r.checked));
    if (!blank) continue;
    const alertOn = (el) =>
      (el.getAttribute('aria-describedby') ?? '')
        .split(/\s+/)
        .map((id) => (id ? document.getElementById(id) : null))
        .some((m) => m?.getAttribute('role') === 'alert' && field.contains(m) && m.textContent.trim() !== '');
    found.push({
      label: (field.querySelector('.field-label')?.textContent ?? '').replace('*', '').trim(),
      radios: radios.length > 0,
      marked: Boolean(field.querySelector('.field-label .field-required')),
      says: own.every((el) => el.required || el.getAttribute('aria-required') === 'true'),
      refused: own.every((el) => el.getAttribute('aria-invalid') === 'true' && alertOn(el)),
    });
  }
  return found;
}

// A blank required choice is refused like a blank number: one save of a form
// left blank marks every required drop-down and set of radio buttons still
// without a choice at once, and a choice a save refuses for being blank is
// marked required before it is tried. Every dialog and panel of the page-wide
// walk that opens with a required or radio choice blank is saved as it opened.
(inShard() ? test : test.skip)(
  'a save marks every blank required choice at once, and each is marked required',
  async (t) => {
    await walkPage(t, async (page, states) => {
      const found = [];
      const walk = newWalk(page);
      for (const state of states) {
        await showView(page, state);
        const visit = async (box) => {
          if (box.scope === 'view') return;
          const scope = scopeOf(box);
          const before = await page.evaluate(blankChoices, scope);
          if (!before.some((c) => c.marked || c.radios)) return;
          const save = page.locator(scope).last().locator('button[data-primary]:enabled').last();
          if ((await save.count()) === 0) return;
          await save.click();
          await quiet(page);
          const where = `${state.view}, ${box.name}`;
          if ((await page.locator(scope).count()) === 0) {
            for (const c of before.filter((c) => c.marked))
              found.push(`${where}: saved with "${c.label}" blank`);
            return;
          }
          const after = await page.evaluate(blankChoices, scope);
          for (const c of after) {
            const was = before.find((b) => b.label === c.label);
            if (was?.marked && !c.refused)
              found.push(`${where}: "${c.label}" is blank and not marked refused`);
            if (c.refused && !(c.marked && c.says))
              found.push(`${where}: "${c.label}" is refused as blank but not marked required`);
          }
        };
        const failures = await walkBoxes(page, state, walk, visit, { popovers: false });
        found.push(...failures.map((f) => `${state.view}, ${f}`));
      }
      assert.deepEqual(found, []);
    });
  },
);
