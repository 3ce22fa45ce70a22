// Shapes of the answers the page reads. Row answers are JSON objects keyed by
// column name; only the fields a caller relies on are named here.

// A command answer as parsed JSON: rows, records and lists whose fields the
// views read by column name.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Answer = any;

export type Body = Record<string, unknown>;

export interface StartupState {
  blocked: boolean;
  could_not_close?: boolean;
}

export interface PrefsAnswer {
  update_check?: boolean | null;
  current_version?: string;
  [key: string]: unknown;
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
