// The one road from the page to the back end: `callCommand` hands a command to
// the shell's bridge, and `api` holds one method per command a view may send,
// typed with the record its command answers.
import commandTable from '../../../tools/merivane-cmd/commands.json';
import { LONGEST_NAME, LONGEST_NOTE } from '../common/refusals';
import { takeEarlyCall } from './early';
import {
  bridgeFailure,
  isFrontendError,
  makeCommandError,
  SYSTEM_FAILURE,
  toFrontendError,
  type Refusal,
} from './errors';
import type {
  AccountRecord,
  BillOverride,
  BillPreview,
  BillRecord,
  Body,
  CloseCheck,
  DeletePreview,
  IncomeAdjustmentRecord,
  IncomeChangePreview,
  IncomeStreamRecord,
  MilestoneRecord,
  OneTimeItemRecord,
  PrefsAnswer,
  ProjectionAnswer,
  SandboxRecord,
  SandboxStop,
  ScenarioRecord,
  ScheduleEntry,
  SettingsRecord,
  SpendingEntry,
  StartupState,
  StatementRecord,
  StrategyCardsAnswer,
  StrategyConfig,
  StrategyPlanAnswer,
  ThisMonthAnswer,
  TransferPreview,
  TransferRecord,
  UpdateInfo,
} from './records';

export type Id = number;

// What the window and the loopback bridge inject before the page's scripts run.
export interface Bridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  // True in the program's own window, which serves the page's files from
  // memory; absent in a browser.
  embedded?: boolean;
  // The window's: `ask` is asked before the window closes and answers
  // whether it may (null takes it back). A browser asks through
  // `beforeunload` instead.
  onCloseAsked?: (ask: (() => Promise<boolean>) | null) => void;
}

declare global {
  interface Window {
    merivane?: Partial<Bridge>;
  }
}

export interface ClientDeps {
  // The bridge as it stands when a call is made; null outside the shell.
  bridge: () => Bridge | null;
  // The answer of this call when it was sent before the page's scripts ran.
  early?: (name: string, args: Record<string, unknown>) => Promise<unknown> | null;
  // The time limit of a call (ANSWER_TIME_LIMIT_MS unless a test sets one).
  timeLimitMs?: number;
}

export const WEBSITE_URL = 'https://www.merivane.com';

// How long a call waits before the page says the back end has not answered.
// A reading command then gives up with the not-answering sentence (it changed
// nothing, and trying again is safe). A command that may change the plan is
// never reported as failed while it may still land: the page says it has not
// answered yet (`onSlowChanges`) and keeps waiting for its answer.
export const ANSWER_TIME_LIMIT_MS = 15_000;
export const NOT_ANSWERED_YET =
  'Merivane has not answered yet. What you saved may still be stored: please wait before trying again.';

// What each command may do, from the command table itself: "read", "write",
// or "preview" (it runs its save's writer and always rolls it back).
const ACCESS: ReadonlyMap<string, string> = new Map(
  (commandTable as { name: string; access: string }[]).map((c) => [c.name, c.access]),
);
export const isPreview = (name: string) => ACCESS.get(name) === 'preview';
// What stores nothing (a read or a preview) gives up after the time limit.
const storesNothing = (name: string) => ACCESS.has(name) && ACCESS.get(name) !== 'write';

// Changes sent and not answered within the time limit, for the page's notice.
let slowChanges = 0;
const slowListeners = new Set<(count: number) => void>();
function countSlowChange(by: number) {
  slowChanges += by;
  for (const listener of slowListeners) listener(slowChanges);
}
export function onSlowChanges(listener: (count: number) => void): () => void {
  slowListeners.add(listener);
  return () => slowListeners.delete(listener);
}
export const slowChangeCount = () => slowChanges;

// What only reads (a reading command, a view's files) gives up after the
// limit with a `GivenUp` naming `what`, which the page words as the back end
// not answering.
export class GivenUp extends Error {}

export function givenUpAfter<T>(what: string, answer: Promise<T>, limit = ANSWER_TIME_LIMIT_MS): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const givenUp = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new GivenUp(`${what}: no answer in ${limit} ms`)), limit);
  });
  return Promise.race([answer, givenUp]).finally(() => clearTimeout(timer));
}

// Every change sent and not answered yet, however long it has waited: a box
// closed meanwhile says its save may still be stored (`useCloseGuard`).
const onTheirWay = new Set<Promise<unknown>>();
export const changesOnTheirWay = (): Promise<unknown>[] => [...onTheirWay];

function withinTimeLimit(name: string, answer: Promise<unknown>, limit: number): Promise<unknown> {
  if (storesNothing(name)) return givenUpAfter(name, answer, limit);
  onTheirWay.add(answer);
  void answer.then(
    () => onTheirWay.delete(answer),
    () => onTheirWay.delete(answer),
  );
  let slow = false;
  const timer = setTimeout(() => {
    slow = true;
    countSlowChange(1);
  }, limit);
  return answer.finally(() => {
    clearTimeout(timer);
    if (slow) countSlowChange(-1);
  });
}

// The typed texts the back end keeps, by key, with their longest length in
// characters. A call carrying a longer one is refused here before it is sent,
// in the back end's own words, so every form shows it under its field as it
// would the back end's refusal, and nothing typed is lost on the way.
export const TEXT_LIMITS: ReadonlyMap<string, number> = new Map([
  ['label', LONGEST_NAME],
  ['name', LONGEST_NAME],
  ['category', LONGEST_NAME],
  ['label_override', LONGEST_NAME],
  ['notes', LONGEST_NOTE],
  ['description', LONGEST_NOTE],
]);

// The back end counts characters, not the UTF-16 units of `length`.
const characters = (text: string) => [...text].length;

// The refusal of the first text longer than the back end keeps, as the
// back end makes it: its sentence, and the rule, key and length it is about.
function tooLongRefusal(args: Record<string, unknown>): { text: string; refusal: Refusal } | null {
  const body = args.body;
  const objects = [
    args,
    ...(typeof body === 'object' && body !== null ? [body as Record<string, unknown>] : []),
  ];
  for (const object of objects) {
    for (const [key, value] of Object.entries(object)) {
      const limit = TEXT_LIMITS.get(key);
      if (limit !== undefined && typeof value === 'string' && characters(value) > limit) {
        return {
          text: `${key} must be at most ${limit} characters long`,
          refusal: { rule: 'too_long', field: key, figures: { most: limit } },
        };
      }
    }
  }
  return null;
}

export function createClient(deps: ClientDeps) {
  async function callCommand(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const bridge = deps.bridge();
    if (bridge === null) {
      // A page with no bridge is a failure of the system, not of the input.
      throw makeCommandError(
        `Command ${name} needs the desktop app: no command bridge in this page`,
        'error',
        {
          rule: SYSTEM_FAILURE,
        },
      );
    }
    const tooLong = tooLongRefusal(args);
    if (tooLong !== null)
      throw makeCommandError(`${name}: invalid: ${tooLong.text}`, 'error', tooLong.refusal);
    try {
      const answer = deps.early?.(name, args) ?? bridge.invoke(name, args);
      return await withinTimeLimit(name, answer, deps.timeLimitMs ?? ANSWER_TIME_LIMIT_MS);
    } catch (rejection) {
      if (rejection instanceof Error && !isFrontendError(rejection)) throw bridgeFailure(rejection);
      throw toFrontendError(rejection);
    }
  }

  // The answer is the back end's record as JSON; its type is the command's.
  const call = <T>(name: string, args: Record<string, unknown>) => callCommand(name, args) as Promise<T>;
  const given = <T>(v: T | null | undefined): v is T => v !== undefined && v !== null;

  // Keys of the argument objects are the commands' own (camelCase at the top,
  // `body` passed through exactly as the view built it): the back end matches
  // them by name, so they must not be renamed.
  const api = {
    getSettings: () => call<SettingsRecord | null>('get_settings', {}),
    updateSettings: (body: Body) => call<SettingsRecord>('update_settings', { body }),
    getAppPrefs: () => call<PrefsAnswer>('get_app_prefs', {}),
    setUpdateCheck: (enabled: boolean) => call<unknown>('set_update_check', { enabled }),
    skipUpdateVersion: (version: string) => call<unknown>('skip_update_version', { version }),
    checkForUpdate: (manual = false) => call<UpdateInfo | null>('check_for_update', { manual }),
    openWebsite: () => call<unknown>('open_website', {}),
    openDownload: (version: string) => call<unknown>('open_download', { version }),
    quitApp: () => call<unknown>('quit_app', {}),
    startupState: () => call<StartupState>('startup_state', {}),
    startupRetry: () => call<StartupState>('startup_retry', {}),
    startupCloseOther: () => call<StartupState>('startup_close_other', {}),
    startupQuit: () => call<unknown>('startup_quit', {}),

    listAccounts: () => call<AccountRecord[]>('list_accounts', {}),
    createAccount: (body: Body) => call<AccountRecord>('create_account', { body }),
    updateAccount: (accountId: Id, body: Body) => call<AccountRecord>('update_account', { accountId, body }),
    deleteAccount: (accountId: Id) => call<unknown>('delete_account', { accountId }),
    updateBalance: (accountId: Id, body: Body) => call<AccountRecord>('update_balance', { accountId, body }),
    closeAccountCheck: (accountId: Id) => call<CloseCheck>('close_account_check', { accountId }),
    closeAccount: (accountId: Id) => call<unknown>('close_account', { accountId }),
    reopenAccount: (accountId: Id) => call<unknown>('reopen_account', { accountId }),
    listClosedAccounts: () => call<AccountRecord[]>('list_closed_accounts', {}),

    listScenarios: () => call<ScenarioRecord[]>('list_scenarios', {}),
    createScenario: (body: Body) => call<ScenarioRecord>('create_scenario', { body }),
    updateScenario: (scenarioId: Id, body: Body) =>
      call<ScenarioRecord>('update_scenario', { scenarioId, body }),
    deleteScenario: (scenarioId: Id) => call<unknown>('delete_scenario', { scenarioId }),

    listAllIncomeStreams: () => call<IncomeStreamRecord[]>('list_income_streams', {}),
    listIncomeStreams: (scenarioId: Id) =>
      call<IncomeStreamRecord[]>('list_scenario_income_streams', { scenarioId }),
    createIncomeStream: (body: Body) => call<IncomeStreamRecord>('create_income_stream', { body }),
    updateIncomeStream: (streamId: Id, body: Body) =>
      call<IncomeStreamRecord>('update_income_stream', { streamId, body }),
    deleteIncomeStream: (streamId: Id) => call<unknown>('delete_income_stream', { streamId }),
    listAdjustments: (streamId: Id) => call<IncomeAdjustmentRecord[]>('list_adjustments', { streamId }),
    createAdjustment: (body: Body) => call<unknown>('create_income_adjustment', { body }),
    updateAdjustment: (adjId: Id, body: Body) => call<unknown>('update_income_adjustment', { adjId, body }),
    previewIncomeChange: (body: Body) => call<IncomeChangePreview>('preview_income_change', { body }),
    deleteAdjustment: (adjId: Id) => call<unknown>('delete_income_adjustment', { adjId }),

    listSwitches: (sandboxId?: Id | null) => call<unknown>('list_switches', { sandboxId: sandboxId ?? null }),
    createSwitch: (body: Body) => call<unknown>('create_scenario_switch', { body }),
    updateSwitch: (switchId: Id, body: Body) => call<unknown>('update_scenario_switch', { switchId, body }),
    deleteSwitch: (switchId: Id) => call<unknown>('delete_scenario_switch', { switchId }),

    listBills: () => call<BillRecord[]>('list_bills', {}),
    createBill: (body: Body) => call<BillRecord>('create_bill', { body }),
    updateBill: (billId: Id, body: Body) => call<BillRecord>('update_bill', { billId, body }),
    deleteBill: (billId: Id) => call<unknown>('delete_bill', { billId }),
    getStatementWindow: (accountId: Id) =>
      call<StatementRecord | null>('get_statement_window', { accountId }),
    setStatementWindow: (accountId: Id, body: Body) =>
      call<unknown>('set_statement_window', { accountId, body }),
    toggleBillLock: (billId: Id) => call<unknown>('toggle_bill_lock', { billId }),
    listSpending: (billId: Id, month: string) => call<SpendingEntry[]>('list_spending', { billId, month }),
    createSpending: (billId: Id, body: Body) => call<unknown>('create_spending', { billId, body }),
    deleteSpending: (billId: Id, entryId: Id) => call<unknown>('delete_spending', { billId, entryId }),
    listOverrides: (billId: Id) => call<BillOverride[]>('list_overrides', { billId }),
    upsertOverride: (billId: Id, monthNumber: number, body: Body) =>
      call<unknown>('upsert_bill_override', { billId, monthNumber, body }),
    deleteOverride: (billId: Id, monthNumber: number) =>
      call<unknown>('delete_bill_override', { billId, monthNumber }),

    listOneTimeIncome: (sandboxId?: Id | null) =>
      call<OneTimeItemRecord[]>('list_one_time_income', { sandboxId: sandboxId ?? null }),
    createOneTimeIncome: (body: Body) => call<OneTimeItemRecord>('create_one_time_income', { body }),
    updateOneTimeIncome: (itemId: Id, body: Body) =>
      call<OneTimeItemRecord>('update_one_time_income', { itemId, body }),
    deleteOneTimeIncome: (itemId: Id) => call<unknown>('delete_one_time_income', { itemId }),
    listOneTimeExpenses: (sandboxId?: Id | null) =>
      call<OneTimeItemRecord[]>('list_one_time_expenses', { sandboxId: sandboxId ?? null }),
    createOneTimeExpense: (body: Body) => call<OneTimeItemRecord>('create_one_time_expense', { body }),
    updateOneTimeExpense: (itemId: Id, body: Body) =>
      call<OneTimeItemRecord>('update_one_time_expense', { itemId, body }),
    deleteOneTimeExpense: (itemId: Id) => call<unknown>('delete_one_time_expense', { itemId }),

    listTransfers: (sandboxId?: Id | null) =>
      call<TransferRecord[]>('list_transfers', { sandboxId: sandboxId ?? null }),
    createTransfer: (body: Body) => call<TransferRecord>('create_transfer', { body }),
    updateTransfer: (itemId: Id, body: Body) => call<TransferRecord>('update_transfer', { itemId, body }),
    deleteTransfer: (itemId: Id) => call<unknown>('delete_transfer', { itemId }),
    setTransferChange: (body: Body) => call<unknown>('set_transfer_change', { body }),
    deleteTransferChange: (itemId: Id) => call<unknown>('delete_transfer_change', { itemId }),
    clearTransferMonth: (transferId: Id, month: string) =>
      call<unknown>('clear_transfer_month', { transferId, month }),
    previewTransfer: (body: Body) => call<TransferPreview>('preview_transfer', { body }),

    listMilestones: () => call<MilestoneRecord[]>('list_milestones', {}),
    createMilestone: (body: Body) => call<MilestoneRecord>('create_milestone', { body }),
    updateMilestone: (milestoneId: Id, body: Body) =>
      call<MilestoneRecord>('update_milestone', { milestoneId, body }),
    deleteMilestone: (milestoneId: Id) => call<unknown>('delete_milestone', { milestoneId }),

    listSandboxes: () => call<SandboxRecord[]>('list_sandboxes', {}),
    createSandbox: (body: Body) => call<SandboxRecord>('create_sandbox', { body }),
    updateSandbox: (sandboxId: Id, body: Body) => call<SandboxRecord>('update_sandbox', { sandboxId, body }),
    deleteSandbox: (sandboxId: Id) => call<unknown>('delete_sandbox', { sandboxId }),
    duplicateSandbox: (sandboxId: Id, body: Body) =>
      call<SandboxRecord>('duplicate_sandbox', { sandboxId, body }),
    listSandboxStreams: (sandboxId: Id) => call<IncomeStreamRecord[]>('list_sandbox_streams', { sandboxId }),
    createSandboxStream: (sandboxId: Id, body: Body) =>
      call<unknown>('create_sandbox_stream', { sandboxId, body }),
    updateSandboxStream: (sandboxId: Id, streamId: Id, body: Body) =>
      call<unknown>('update_sandbox_stream', { sandboxId, streamId, body }),
    deleteSandboxStream: (sandboxId: Id, streamId: Id) =>
      call<unknown>('delete_sandbox_stream', { sandboxId, streamId }),
    listSandboxCutoffs: (sandboxId: Id) => call<SandboxStop[]>('list_sandbox_cutoffs', { sandboxId }),
    createSandboxCutoff: (sandboxId: Id, body: Body) =>
      call<unknown>('create_sandbox_cutoff', { sandboxId, body }),
    deleteSandboxCutoff: (sandboxId: Id, streamId: Id) =>
      call<unknown>('delete_sandbox_cutoff', { sandboxId, streamId }),
    listSandboxBillStops: (sandboxId: Id) => call<SandboxStop[]>('list_sandbox_bill_stops', { sandboxId }),
    createSandboxBillStop: (sandboxId: Id, body: Body) =>
      call<unknown>('create_sandbox_bill_stop', { sandboxId, body }),
    deleteSandboxBillStop: (sandboxId: Id, billId: Id) =>
      call<unknown>('delete_sandbox_bill_stop', { sandboxId, billId }),
    listSandboxBills: (sandboxId: Id) => call<BillRecord[]>('list_sandbox_bills', { sandboxId }),
    createSandboxBill: (sandboxId: Id, body: Body) =>
      call<unknown>('create_sandbox_bill', { sandboxId, body }),
    updateSandboxBill: (sandboxId: Id, billId: Id, body: Body) =>
      call<unknown>('update_sandbox_bill', { sandboxId, billId, body }),
    deleteSandboxBill: (sandboxId: Id, billId: Id) =>
      call<unknown>('delete_sandbox_bill', { sandboxId, billId }),

    runProjection: (req?: Body | null) => call<ProjectionAnswer>('project', { req: req ?? {} }),
    getThisMonth: (month?: string | null) =>
      call<ThisMonthAnswer>('this_month', given(month) ? { month } : {}),
    markComplete: (
      eventType: string,
      eventId: Id,
      month?: string | null,
      occurrence = 0,
      amount: number | null = null,
    ) =>
      call<unknown>(
        'mark_complete',
        given(month)
          ? { eventType, eventId, month, occurrence, amount }
          : { eventType, eventId, occurrence, amount },
      ),
    markIncomplete: (eventType: string, eventId: Id, month?: string | null, occurrence = 0) =>
      call<unknown>(
        'mark_incomplete',
        given(month) ? { eventType, eventId, month, occurrence } : { eventType, eventId, occurrence },
      ),

    getAllBillSchedules: () => call<ScheduleEntry[]>('get_all_bill_schedules', {}),
    createScheduleEntry: (body: Body) => call<unknown>('create_bill_schedule', { body }),
    setMonthOverride: (body: Body) => call<unknown>('set_month_override', { body }),
    setBillUsualAmount: (body: Body) => call<unknown>('set_bill_usual_amount', { body }),
    previewBillChange: (body: Body) => call<BillPreview>('preview_bill_change', { body }),
    previewDelete: (body: Body) => call<DeletePreview>('preview_delete', { body }),
    updateScheduleEntry: (entryId: Id, body: Body) =>
      call<unknown>('update_bill_schedule', { entryId, body }),
    deleteScheduleEntry: (entryId: Id) => call<unknown>('delete_bill_schedule', { entryId }),

    createChart: (body: Body) => call<unknown>('create_chart', { body }),
    updateChart: (chartId: Id, body: Body) => call<unknown>('update_chart', { chartId, body }),
    deleteChart: (chartId: Id) => call<unknown>('delete_chart', { chartId }),
    addChartSeries: (chartId: Id, body: Body) => call<unknown>('add_chart_series', { chartId, body }),
    deleteChartSeries: (chartId: Id, seriesId: Id) =>
      call<unknown>('delete_chart_series', { chartId, seriesId }),

    previewStrategy: (body: Body) => call<StrategyPlanAnswer>('strategy_preview', { body }),
    applyStrategy: (body: Body) => call<StrategyPlanAnswer>('strategy_apply', { body }),
    clearStrategy: () => call<unknown>('strategy_clear', {}),
    getStrategyConfig: () => call<StrategyConfig | null>('get_strategy_config', {}),
    // The order is recommended for the budget given (a plan previewed at it),
    // else for the cards' combined minimums.
    getStrategyCards: (monthlyBudget?: number | null) =>
      call<StrategyCardsAnswer>(
        'strategy_cards',
        typeof monthlyBudget === 'number' ? { monthly_budget: monthlyBudget } : {},
      ),
    ccSetMode: (accountId: Id, body: Body) => call<unknown>('cc_set_mode', { accountId, body }),
  };

  return { callCommand, api };
}

function pageBridge(): Bridge | null {
  const candidate = typeof window === 'undefined' ? undefined : window.merivane;
  if (candidate && typeof candidate.invoke === 'function') {
    const invoke = candidate.invoke.bind(candidate);
    return { invoke };
  }
  return null;
}

const pageClient = createClient({ bridge: pageBridge, early: takeEarlyCall });

export const callCommand = pageClient.callCommand;
export const api = pageClient.api;
export type Api = typeof api;
