// For the view tests: what the page asks before a view opens, answered as a
// plan with one checking account (the default) and its baseline scenario,
// no bills and an empty projection.
import type { TransferRecord } from '../api/records';
import type { Answers } from '../shell/testClient';

// What the views read when they open, answered empty: a view whose reads
// fail says so instead of drawing, so a test answers them all.
export const VIEW_READS: Answers = {
  listClosedAccounts: [],
  getAllBillSchedules: [],
  listTransfers: [],
  listMilestones: [],
  listOneTimeIncome: [],
  listOneTimeExpenses: [],
  listSandboxes: [],
  listAllIncomeStreams: [],
  getStrategyConfig: null,
  getStrategyCards: { budget: 0, cards: [], recommended: [], searched: false },
  getAppPrefs: { update_check: false, current_version: '1.3.8' },
};

export const PAGE_ANSWERS: Answers = {
  ...VIEW_READS,
  startupState: { blocked: false },
  getSettings: { projection_end_year: 2060, default_account_id: 1, default_account_in_use: 1 },
  listAccounts: [{ id: 1, name: 'Everyday', type: 'checking', current_balance: 100 }],
  listScenarios: [{ id: 1, name: 'Current', is_baseline: 1 }],
  listBills: [],
  runProjection: { months: {}, chart_series: [] },
};

// A credit card paid by its minimum, and the bill that pays it.
export const card = (id: number, name: string, balance: number) => ({
  id,
  name,
  type: 'credit_card',
  is_active: 1,
  cc_payment_type: 'minimum',
  current_balance: balance,
  interest_rate: 0.24,
});
// A card as `strategy_cards` answers it, paid `payment` this month.
export const strategyCard = (
  id: number,
  name: string,
  balance: number,
  payment: number,
  payoff: string | null,
) => ({
  acct_id: id,
  name,
  balance,
  apr: 0.24,
  min_payment: payment,
  payment,
  payment_month: null,
  payoff_month: payoff,
  payoff_in_months: null,
});
export const paymentBill = (id: number, to: number, amount: number) => ({
  id,
  label: `Card ${to} payment`,
  pay_to_account_id: to,
  parent_account_id: to,
  default_amount: amount,
  display_amount: amount,
  is_active: 1,
  is_auto_generated: 0,
});

// A one-time transfer from account 1 to account 2.
export const ONCE_TRANSFER: TransferRecord = {
  id: 7,
  label: 'To Savings',
  frequency: 'once',
  from_account_id: 1,
  to_account_id: 2,
  amount_mode: 'fixed',
  amount: 5,
  start_month: '2027-01-01',
};

// A plan with two cards paid by their minimums (Visa, Amex) and their bills,
// as Prune opens on it.
export const PRUNE_ANSWERS: Answers = {
  ...VIEW_READS,
  startupState: { blocked: false },
  getSettings: { projection_end_year: 2060 },
  listAccounts: [card(1, 'Visa', 1000), card(2, 'Amex', 400)],
  listScenarios: [],
  listBills: [paymentBill(10, 1, 45), paymentBill(11, 2, 20)],
  runProjection: { months: {}, chart_series: [] },
  getAppPrefs: { update_check: false, current_version: '1.3.8' },
  getStrategyConfig: null,
  getStrategyCards: {
    budget: 65,
    cards: [strategyCard(1, 'Visa', 1000, 45, '2028-09-01'), strategyCard(2, 'Amex', 400, 20, '2027-08-01')],
    recommended: [
      { acct_id: 2, reason: 'smallest balance — clears fastest, freeing payment for the next card' },
      { acct_id: 1, reason: 'attacked last — will receive the full cascaded budget' },
    ],
    searched: true,
    debt_free_month: '2028-09-01',
  },
};

// A quarterly seasonal bill, paid from the Everyday account.
export const WATER = {
  id: 4,
  label: 'Water',
  default_amount: 90,
  display_amount: 90,
  frequency: 'quarterly',
  start_month: '2027-02-01',
  is_seasonal: 1,
  pay_from_account_id: 1,
};

// This month's envelope bill with 120 of its 450 left.
export const GROCERIES_ENVELOPE = {
  id: 2,
  label: 'Groceries',
  default_amount: 450,
  display_amount: 450,
  remaining_amount: 120,
  is_envelope: 1,
  completed: false,
};
