// The records the commands answer, as the page reads them, and the few
// readers of their loosely typed columns. Rows come from SQLite: flags are 0/1
// (some answers send true/false), amounts may be null, months are
// "YYYY-MM-01". Only the columns a caller reads are named.

export type Maybe<T> = T | null | undefined;

// A row of the plan itself, not of a Zareruz what-if.
export const isLive = (x: { sandbox_session_id?: unknown }) =>
  x.sandbox_session_id === null || x.sandbox_session_id === undefined;
// A stored yes/no: 1/0 from a column, true/false from a computed answer.
export type Flag = Maybe<number | boolean>;

// The argument object a view builds for a write, passed through untouched.
export type Body = Record<string, unknown>;

// A finite number, else 0: amounts that are missing count as nothing.
export const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
// A finite number, else null: for amounts whose absence means "not known".
export const numOrNull = (v: unknown): number | null =>
  typeof v === 'number' && Number.isFinite(v) ? v : null;
// A stored flag that is set.
export const flag = (v: unknown): boolean => v === 1 || v === true;

// The account types whose balance is what is owed (kept below 0): credit
// cards and lines of credit.
export const DEBT_TYPES: ReadonlySet<string> = new Set(['credit_card', 'line_of_credit']);
export const isDebtType = (type: unknown): boolean => DEBT_TYPES.has(String(type));
export const isDebtAccount = (a: { type?: unknown } | null | undefined): boolean => isDebtType(a?.type);

export interface StartupState {
  blocked: boolean;
  could_not_close?: boolean;
  // Why the first start could not make the plan, in the back end's sentence.
  plan_not_made?: string;
  // Why the plan that is there can be neither opened nor read (a damaged
  // file, one of a newer version), in the back end's sentence.
  plan_not_opened?: string;
}

export interface LastCheck {
  at?: string | null;
  date?: string | null;
  result?: string | null;
  version?: string | null;
}

export interface PrefsAnswer {
  update_check?: boolean | null;
  current_version?: string;
  skipped_version?: string | null;
  last_check?: LastCheck | null;
}

export interface SettingsRecord {
  default_account_id?: number | null;
  // The account the forecast charges a bill that names no payer: the stored
  // choice or the forecast's fallback (never a card or a credit line).
  default_account_in_use?: number | null;
  projection_end_year?: number | null;
  [key: string]: unknown;
}

export interface AccountRecord {
  id: number;
  name: string;
  type: string;
  current_balance?: number | null;
  balance_updated_at?: string | null;
  credit_limit?: number | null;
  interest_rate?: number | null;
  notes?: string | null;
  cc_payment_account_id?: number | null;
  cc_payment_type?: string | null;
  cc_fixed_amount?: number | null;
  cc_monthly_payment?: number | null;
  cc_closing_day?: number | null;
  cc_payment_day?: number | null;
  cc_is_autopay?: Flag;
  loc_payment_type?: string | null;
  is_active?: Flag;
  sort_order?: number | null;
}

export interface ScenarioRecord {
  id: number;
  name: string;
  description?: string | null;
  is_baseline?: Flag;
}

export interface BillRecord {
  id: number;
  label: string;
  category?: string | null;
  default_amount?: number | null;
  display_amount?: number | null;
  display_month?: string | null;
  computed_payment?: number | null;
  // Whether the bill is its account's payment bill, as the forecast takes it.
  is_payment_bill?: boolean;
  frequency: string;
  start_month?: string | null;
  end_month?: string | null;
  is_active?: Flag;
  is_seasonal?: Flag;
  is_envelope?: Flag;
  is_locked?: Flag;
  is_auto_generated?: Flag;
  is_user_edited?: Flag;
  pay_from_account_id?: number | null;
  pay_to_account_id?: number | null;
  auto_source_account_id?: number | null;
  parent_account_id?: number | null;
  escalation_rate?: number | null;
  raise_month?: number | null;
  pay_anchor_date?: string | null;
  notes?: string | null;
  loan_is_amortized?: Flag;
  loan_original_principal?: number | null;
  loan_annual_rate?: number | null;
  loan_term_months?: number | null;
  loan_origination_date?: string | null;
  sandbox_session_id?: number | null;
  applied_from_sandbox_id?: number | null;
  sort_order?: number | null;
}

export interface IncomeStreamRecord {
  id: number;
  label: string;
  amount?: number | null;
  frequency: string;
  start_month?: string | null;
  end_month?: string | null;
  deposit_account_id?: number | null;
  scenario_id?: number | null;
  escalation_rate?: number | null;
  raise_month?: number | null;
  pay_anchor_date?: string | null;
  schedule_checked?: Flag;
  notes?: string | null;
  sandbox_session_id?: number | null;
  applied_from_sandbox_id?: number | null;
}

// A stored change of an income stream's amount from a month on (or for one
// month only): a new amount ("set") or a percent.
export interface IncomeAdjustmentRecord {
  id: number;
  income_stream_id?: number | null;
  kind: string;
  effective_month?: string | null;
  new_amount?: number | null;
  percent?: number | null;
  label?: string | null;
  one_month?: Flag;
  sandbox_session_id?: number | null;
}

// A one-time income (with its deposit account) or expense (with its payer).
export interface OneTimeItemRecord {
  id: number;
  label: string;
  amount?: number | null;
  planned_month?: string | null;
  deposit_account_id?: number | null;
  pay_from_account_id?: number | null;
  income_stream_id?: number | null;
  is_milestone?: Flag;
  notes?: string | null;
  sandbox_session_id?: number | null;
}

export interface TransferChange {
  id: number;
  kind: string;
  value?: Maybe<number>;
  effective_month: string;
  one_month?: Flag;
  sandbox_session_id?: Maybe<number>;
}

export interface TransferRecord {
  id: number;
  label?: Maybe<string>;
  frequency?: Maybe<string>;
  from_account_id?: Maybe<number>;
  to_account_id?: Maybe<number>;
  amount_mode?: Maybe<string>;
  amount?: Maybe<number>;
  keep_at_least?: Maybe<number>;
  start_month?: Maybe<string>;
  end_month?: Maybe<string>;
  stop_after_total?: Maybe<number>;
  moved_so_far?: Maybe<number>;
  moved_before?: Maybe<number>;
  notes?: Maybe<string>;
  sandbox_session_id?: Maybe<number>;
  changes?: Maybe<TransferChange[]>;
}

export interface MilestoneRecord {
  id: number;
  label: string;
  planned_month?: string | null;
  planned_date?: string | null;
  emoji?: string | null;
  notes?: string | null;
  sandbox_session_id?: number | null;
}

export interface SandboxRecord {
  id: number;
  label: string;
  notes?: string | null;
  color?: string | null;
  is_archived?: Flag;
  created_at?: string | null;
  updated_at?: string | null;
}

// A row of a bill's amount schedule (`get_all_bill_schedules`).
export interface ScheduleEntry {
  id?: number;
  bill_id?: number;
  effective_month?: string | null;
  amount?: number | null;
  label?: string | null;
  // Who set it: "user", "prune", "statement" or "system".
  source?: string | null;
  is_terminator?: Flag;
  one_month?: Flag;
  sandbox_session_id?: number | null;
}

// A row of `this_month`: any of its five kinds, with the month's completion.
export interface ThisMonthRow {
  id: number;
  label?: string | null;
  amount?: number | null;
  display_amount?: number | null;
  default_amount?: number | null;
  completed?: Flag;
  occurrence?: number | null;
  date?: string | null;
  category?: string | null;
  frequency?: string | null;
  start_month?: string | null;
  end_month?: string | null;
  pay_from_account_id?: number | null;
  pay_to_account_id?: number | null;
  deposit_account_id?: number | null;
  is_auto_generated?: Flag;
  is_locked?: Flag;
  is_envelope?: Flag;
  is_seasonal?: Flag;
  reason?: string | null;
  from_account_id?: number | null;
  to_account_id?: number | null;
  remaining?: number | null;
  // What the row moves, as the forecast books it: account id -> amount added
  // (+) or taken (-).
  moves?: Record<string, number>;
  [key: string]: unknown;
}

// A transfer's row in one month's checklist.
export interface TransferMonthRow {
  id: number;
  label?: Maybe<string>;
  from_account_id?: Maybe<number>;
  to_account_id?: Maybe<number>;
  frequency?: Maybe<string>;
  amount_mode?: Maybe<string>;
  mode?: Maybe<string>;
  once?: Maybe<number | boolean>;
  amount?: Maybe<number>;
  planned?: Maybe<number>;
  moved?: Maybe<number>;
  reason?: Maybe<string>;
  keep?: Maybe<number>;
  keep_at_least?: Maybe<number>;
  from_before?: Maybe<number>;
  stop_after_total?: Maybe<number>;
  remaining?: Maybe<number>;
  completed?: Maybe<number | boolean>;
}

// One account's month as `this_month` books it: income, interest and
// transfers are what they add, bills and expenses what they take; a month
// before the forecast has no starting or closing balance.
export interface AccountMonthAnswer {
  starting: number | null;
  closing: number | null;
  regular_income: number;
  one_time_income: number;
  regular_bills: number;
  // Bills paying into a credit card; `line_payments` those into a line of
  // credit.
  card_payments: number;
  line_payments?: number;
  one_time_expenses: number;
  transfers: number;
  interest: number;
}

export interface ThisMonthAnswer {
  month?: string;
  accounts?: Record<string, AccountMonthAnswer>;
  bills?: ThisMonthRow[];
  income_streams?: ThisMonthRow[];
  one_time_income?: ThisMonthRow[];
  one_time_expenses?: ThisMonthRow[];
  transfers?: ThisMonthRow[];
  // The month's rows and how many are ticked, and what the unticked ones
  // bring in and take out.
  // The month's rows still to settle, as the back end counts and adds them;
  // `sections` the rows still to settle of each section the page shows, by
  // its key ("income", "cards", "bills", "one_time_income",
  // "one_time_expenses", "transfers").
  pending?: Maybe<{
    rows: number;
    settled: number;
    income: number;
    outgo: number;
    sections?: Maybe<Record<string, number>>;
  }>;
}

export interface NamedAmount {
  label: string;
  amount: number | null;
}

export interface ProjectionMonthAnswer {
  account_balances: Record<string, number | null>;
  bills_applied: Record<string, number | null>;
  total_income: number | null;
  total_expenses: number | null;
  net_worth: number | null;
  one_time_income: NamedAmount[];
  one_time_expenses: NamedAmount[];
  transfers: { id: number; moved: number | null }[];
  active_scenario_name: string | null;
  [key: string]: unknown;
}

export interface ProjectionAnswer {
  // Keyed by "YYYY-MM-01"; the keys in order are the months in calendar order.
  months: Record<string, ProjectionMonthAnswer>;
  chart_series: { label: string; data: { x: unknown; y: unknown }[] }[];
  // Account id (decimal text) → account name.
  accounts?: Record<string, string>;
  start_month?: string;
  end_month?: string;
  [key: string]: unknown;
}

// What `check_for_update` found: a newer version, or null.
export interface UpdateInfo {
  version: string;
  highlights?: string[];
}

// Where a closing or deleted account is still used.
export interface AccountUse {
  kind: string; // "bill", "income", "one_time_income", "one_time_expense", "transfer"
  role?: string | null; // bills only: "paid_from", "paid_to", "spending_on"
  label?: string | null;
  month?: string | null;
  scenario?: string | null;
}

export interface CloseCheck {
  can_close: boolean;
  can_delete: boolean;
  has_money: boolean;
  balance: number;
  is_default: boolean;
  uses: AccountUse[];
}

// A card's statement window (`get_statement_window`).
export interface StatementRecord {
  paid_this_month?: Flag;
  m1_amount?: number | null;
  m2_amount?: number | null;
}

// A spending entry of an envelope bill in one month.
export interface SpendingEntry {
  id: number;
  label?: string | null;
  amount?: number | null;
}

// A seasonal bill's amount for one calendar month (1–12).
export interface BillOverride {
  month_number: number;
  amount: number | null;
}

// A session's cut-off of a live income stream or stop of a live bill.
export interface SandboxStop {
  id?: number;
  income_stream_id?: number;
  bill_id?: number;
  effective_month?: string | null;
  sandbox_session_id?: number | null;
}

export interface MonthAmount {
  month: string;
  amount: number;
}

export interface StoredChange {
  id: number;
  kind: string;
  value: number;
}

// `preview_income_change`: the stream's amounts under the change, and the
// change already stored at that month.
export interface IncomeChangePreview {
  // The stream's income without the change, month by month.
  current?: MonthAmount[];
  onward?: MonthAmount[];
  this_month_only?: MonthAmount[];
  // The change already stored at that month, as `kind` and `value`.
  existing?: {
    onward?: StoredChange | null;
    this_month_only?: StoredChange | null;
  } | null;
}

// `preview_bill_change`.
export interface BillPreview {
  amount?: Maybe<number>;
  current?: Maybe<MonthAmount[]>;
  this_month_only?: Maybe<MonthAmount[]>;
  onward?: Maybe<MonthAmount[]>;
  usual?: Maybe<{
    now?: Maybe<MonthAmount[]>;
    after?: Maybe<MonthAmount[]>;
    blocked?: Maybe<boolean>;
    governed_by?: Maybe<{ kind?: Maybe<string>; value?: Maybe<number>; effective_month?: Maybe<string> }>;
  }>;
  existing?: Maybe<{
    this_month_only?: Maybe<{ value?: Maybe<number> }>;
    onward?: Maybe<{ value?: Maybe<number> }>;
  }>;
}

// An item `preview_delete` reports on.
export interface PreviewItem {
  item_type?: string | null;
  id?: number | null;
  label?: string | null;
  before?: number | null;
  after?: number | null;
  months?: number | null;
  first_month?: string | null;
  last_month?: string | null;
  every_months?: number | null;
  open_ended?: boolean | null;
  varies?: boolean | null;
  from?: string | null;
  to?: string | null;
  from_before?: string | null;
  from_after?: string | null;
  to_before?: string | null;
  to_after?: string | null;
}

export interface BalanceChange {
  account_id: number;
  name: string;
  before: number | null;
  after: number | null;
  is_debt?: boolean | null;
}

export interface DeletePreview {
  items?: PreviewItem[] | null;
  first_balance_change?: { month: string; accounts: BalanceChange[] } | null;
  new_shortfall?: {
    account_id: number;
    name: string;
    month: string;
    balance: number;
    before: number | null;
  } | null;
}

export interface TransferDip {
  first?: Maybe<string>;
  last?: Maybe<string>;
  lowest?: Maybe<number>;
  lowest_month?: Maybe<string>;
  other_months?: Maybe<number>;
  pull_back?: Maybe<number>;
}

// `preview_transfer`: what a proposed transfer or change would do.
export interface TransferPreview {
  month?: Maybe<string>;
  this_month?: Maybe<{ reason?: Maybe<string>; moved?: Maybe<number> }>;
  below_zero?: Maybe<TransferDip>;
  lowest_balance?: Maybe<{ amount?: Maybe<number>; month?: Maybe<string> }>;
  first_short?: Maybe<{ month?: Maybe<string>; moved?: Maybe<number>; need?: Maybe<number> }>;
  rule?: Maybe<{
    moved?: Maybe<number>;
    stops?: Maybe<string>;
    to_balance?: Maybe<number>;
    keep?: Maybe<number>;
    dip?: Maybe<TransferDip>;
  }>;
}

export interface StrategyPlanCard {
  acct_id: number;
  name: string;
  balance: number | null;
  // What the plan pays the card at the least each month: its minimum and its
  // other bills.
  min_payment: number | null;
  payoff_month: string | null;
  // The months from this one to `payoff_month`.
  payoff_in_months?: number | null;
}

// `strategy_preview` and `strategy_apply`.
export interface StrategyPlanAnswer {
  attack_order?: Maybe<StrategyPlanCard[]>;
  monthly_budget?: Maybe<number>;
  total_interest?: Maybe<number>;
  debt_free_month?: Maybe<string>;
  schedule_entries?: Maybe<
    { bill_id?: number | null; effective_month: string; amount: number | null; label?: string | null }[]
  >;
  // Of the user's own scheduled card payments, how many applying replaces.
  replaces_scheduled_payments?: Maybe<number>;
  // The months up to the last payoff in which the cards are paid less than
  // the budget, and what they are paid.
  months_below_budget?: Maybe<{ month: string; paid: number | null }[]>;
}

// One card a payoff plan can take (`strategy_cards`).
export interface StrategyCardAnswer {
  acct_id: number;
  name: string;
  balance: number | null;
  apr: number | null;
  min_payment: number | null;
  // What the forecast pays into the card, in the first month it pays it.
  payment: number | null;
  payment_month: string | null;
  // Whether that payment is set for that month alone.
  payment_month_only?: boolean;
  payoff_month: string | null;
  payoff_in_months: number | null;
  // Whether a payoff plan can take the card: false for one whose payment bill
  // was deleted or switched off, which other bills pay.
  in_plan?: boolean;
}

// `strategy_cards`: the cards, the budget a plan takes with none typed, and
// the recommended order with each card's reason.
export interface StrategyCardsAnswer {
  budget?: Maybe<number>;
  cards?: Maybe<StrategyCardAnswer[]>;
  recommended?: Maybe<{ acct_id: number; reason: string }[]>;
  searched?: Maybe<boolean>;
  // The last of the cards' payoff months: null while a card is not paid off
  // within the forecast's reach.
  debt_free_month?: Maybe<string>;
  // Why no card can be planned, while none can: null once one can.
  nothing_to_plan?: Maybe<NothingToPlan>;
}

export type NothingToPlan =
  'no_card' | 'no_payment_bill' | 'paid_in_full' | 'nothing_owed' | 'paid_in_full_or_nothing_owed';

// The payoff plan in force (`get_strategy_config`).
export interface StrategyConfig {
  debt_free_month?: Maybe<string>;
}
