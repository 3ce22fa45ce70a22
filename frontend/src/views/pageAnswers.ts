// For the view tests: what the page asks before a view opens, answered as a
// plan with one checking account (the default) and its baseline scenario,
// no bills and an empty projection.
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
  getAppPrefs: { update_check: false, current_version: '1.3.8' },
};

export const PAGE_ANSWERS: Answers = {
  ...VIEW_READS,
  startupState: { blocked: false },
  getSettings: { projection_end_year: 2060, default_account_id: 1 },
  listAccounts: [{ id: 1, name: 'Everyday', type: 'checking', current_balance: 100 }],
  listScenarios: [{ id: 1, name: 'Current', is_baseline: 1 }],
  listBills: [],
  runProjection: { months: {}, chart_series: [] },
};
