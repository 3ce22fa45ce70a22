// For the view tests: what the page asks before a view opens, answered as a
// plan with one checking account (the default) and its baseline scenario,
// no bills and an empty projection.
import type { Answers } from '../shell/testClient';

export const PAGE_ANSWERS: Answers = {
  startupState: { blocked: false },
  getSettings: { projection_end_year: 2060, default_account_id: 1 },
  listAccounts: [{ id: 1, name: 'Everyday', type: 'checking', current_balance: 100 }],
  listScenarios: [{ id: 1, name: 'Current', is_baseline: 1 }],
  listBills: [],
  runProjection: { months: {}, chart_series: [] },
  getAppPrefs: { update_check: false, current_version: '1.3.8' },
};
