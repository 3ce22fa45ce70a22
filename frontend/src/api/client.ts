// The one road from the page to the back end: `callCommand` hands a command to
// the shell's bridge, and `api` holds one method per command a view may send.
// Outside the shell (a plain browser on the dev server) the methods that have
// an HTTP equivalent talk to a development server instead.
import { takeEarlyCall } from './early';
import { makeCommandError, toFrontendError, type FrontendError } from './errors';
import type { Answer, Body, PrefsAnswer, ProjectionAnswer, StartupState } from './types';

export type Id = number;

// What the window and the loopback bridge inject before the page's scripts run.
export interface Bridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    merivane?: Partial<Bridge>;
  }
}

export interface ClientDeps {
  // The bridge as it stands when a call is made; null outside the shell.
  bridge: () => Bridge | null;
  // Whether the shell's bridge was there when the page's script loaded.
  shellPresent: boolean;
  fetch: typeof fetch;
  devServer: string;
  openTab: (url: string) => void;
  // The answer of this call when it was sent before the page's scripts ran.
  early?: (name: string, args: Record<string, unknown>) => Promise<unknown> | null;
}

export const WEBSITE_URL = 'https://www.merivane.com';
const DEFAULT_DEV_SERVER = 'http://127.0.0.1:8000';

// A failure whose text is already meant for the user, shown as it is.
function plainFailure(text: string): FrontendError {
  const err = makeCommandError(text, 'error');
  err.message = text;
  return err;
}

export function createClient(deps: ClientDeps) {
  async function callCommand(name: string, args: Record<string, unknown> = {}): Promise<Answer> {
    const bridge = deps.bridge();
    if (bridge === null) {
      throw makeCommandError(`Command ${name} needs the desktop app: no command bridge in this page`);
    }
    try {
      return await (deps.early?.(name, args) ?? bridge.invoke(name, args));
    } catch (rejection) {
      throw toFrontendError(rejection);
    }
  }

  async function devRequest(method: string, path: string, body?: unknown): Promise<Answer> {
    let res: Response;
    try {
      res = await deps.fetch(deps.devServer + path, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
    } catch (e) {
      throw makeCommandError(e instanceof Error ? e.message : String(e));
    }
    if (res.status === 204) return null;
    let parsed: unknown = undefined;
    let parseError: unknown = null;
    try {
      parsed = await res.json();
    } catch (e) {
      parseError = e;
    }
    if (!res.ok) throw makeCommandError(httpFailureText(parsed, res.status));
    if (parseError !== null) {
      throw makeCommandError(parseError instanceof Error ? parseError.message : String(parseError));
    }
    return parsed;
  }

  // Picks the bridge inside the shell and the development server outside it.
  function routed(name: string, args: Record<string, unknown>, fallback?: () => Promise<Answer>) {
    if (deps.shellPresent || fallback === undefined) return callCommand(name, args);
    return fallback();
  }

  const enc = encodeURIComponent;
  const get = (path: string) => () => devRequest('GET', path);
  const del = (path: string) => () => devRequest('DELETE', path);
  const post = (path: string, body?: unknown) => () => devRequest('POST', path, body);
  const put = (path: string, body: unknown) => () => devRequest('PUT', path, body);
  const patch = (path: string, body: unknown) => () => devRequest('PATCH', path, body);
  const answer = (value: unknown) => () => Promise.resolve(value);
  const fail = (text: string) => () => Promise.reject(plainFailure(text));
  const sandboxQuery = (sandboxId?: Id | null) =>
    sandboxId === undefined || sandboxId === null ? '' : `?sandbox_id=${enc(sandboxId)}`;
  const given = <T>(v: T | null | undefined): v is T => v !== undefined && v !== null;

  // Keys of the argument objects are the commands' own (camelCase at the top,
  // `body` passed through exactly as the view built it): the back end matches
  // them by name, so they must not be renamed.
  const api = {
    getSettings: () => routed('get_settings', {}, get('/settings')),
    updateSettings: (body: Body) => routed('update_settings', { body }, patch('/settings', body)),
    getAppPrefs: (): Promise<PrefsAnswer> =>
      routed('get_app_prefs', {}, answer({ update_check: false, current_version: 'dev' })),
    setUpdateCheck: (enabled: boolean) => routed('set_update_check', { enabled }, answer(null)),
    skipUpdateVersion: (version: string) => routed('skip_update_version', { version }, answer(null)),
    checkForUpdate: (manual = false) => routed('check_for_update', { manual }, answer(null)),
    openWebsite: () =>
      routed('open_website', {}, () => {
        deps.openTab(WEBSITE_URL);
        return Promise.resolve(null);
      }),
    openDownload: (version: string) =>
      routed('open_download', { version }, fail('no download outside the app')),
    quitApp: () => routed('quit_app', {}, answer(null)),
    startupState: (): Promise<StartupState> => routed('startup_state', {}, answer({ blocked: false })),
    startupRetry: (): Promise<StartupState> => routed('startup_retry', {}),
    startupCloseOther: (): Promise<StartupState> => routed('startup_close_other', {}),
    startupQuit: () => routed('startup_quit', {}),

    listAccounts: () => routed('list_accounts', {}, get('/accounts')),
    createAccount: (body: Body) => routed('create_account', { body }, post('/accounts', body)),
    updateAccount: (accountId: Id, body: Body) =>
      routed('update_account', { accountId, body }, patch(`/accounts/${enc(accountId)}`, body)),
    deleteAccount: (accountId: Id) =>
      routed('delete_account', { accountId }, del(`/accounts/${enc(accountId)}`)),
    updateBalance: (accountId: Id, body: Body) =>
      routed('update_balance', { accountId, body }, put(`/accounts/${enc(accountId)}/balance`, body)),
    closeAccountCheck: (accountId: Id) => routed('close_account_check', { accountId }),
    closeAccount: (accountId: Id) => routed('close_account', { accountId }),
    reopenAccount: (accountId: Id) => routed('reopen_account', { accountId }),
    listClosedAccounts: () => routed('list_closed_accounts', {}),

    listScenarios: () => routed('list_scenarios', {}, get('/scenarios')),
    createScenario: (body: Body) => routed('create_scenario', { body }, post('/scenarios', body)),
    updateScenario: (scenarioId: Id, body: Body) =>
      routed('update_scenario', { scenarioId, body }, patch(`/scenarios/${enc(scenarioId)}`, body)),
    deleteScenario: (scenarioId: Id) =>
      routed('delete_scenario', { scenarioId }, del(`/scenarios/${enc(scenarioId)}`)),

    listAllIncomeStreams: () => routed('list_income_streams', {}, get('/income_streams')),
    listIncomeStreams: (scenarioId: Id) =>
      routed(
        'list_scenario_income_streams',
        { scenarioId },
        get(`/scenarios/${enc(scenarioId)}/income_streams`),
      ),
    createIncomeStream: (body: Body) =>
      routed('create_income_stream', { body }, post('/income_streams', body)),
    updateIncomeStream: (streamId: Id, body: Body) =>
      routed('update_income_stream', { streamId, body }, patch(`/income_streams/${enc(streamId)}`, body)),
    deleteIncomeStream: (streamId: Id) =>
      routed('delete_income_stream', { streamId }, del(`/income_streams/${enc(streamId)}`)),
    listAdjustments: (streamId: Id) =>
      routed('list_adjustments', { streamId }, get(`/income_streams/${enc(streamId)}/adjustments`)),
    createAdjustment: (body: Body) =>
      routed('create_income_adjustment', { body }, post('/income_adjustments', body)),
    updateAdjustment: (adjId: Id, body: Body) =>
      routed('update_income_adjustment', { adjId, body }, patch(`/income_adjustments/${enc(adjId)}`, body)),
    previewIncomeChange: (body: Body) =>
      routed('preview_income_change', { body }, fail('preview needs the desktop app')),
    deleteAdjustment: (adjId: Id) =>
      routed('delete_income_adjustment', { adjId }, del(`/income_adjustments/${enc(adjId)}`)),

    listSwitches: (sandboxId?: Id | null) =>
      routed(
        'list_switches',
        { sandboxId: sandboxId ?? null },
        get(`/scenario_switches${sandboxQuery(sandboxId)}`),
      ),
    createSwitch: (body: Body) =>
      routed('create_scenario_switch', { body }, post('/scenario_switches', body)),
    updateSwitch: (switchId: Id, body: Body) =>
      routed(
        'update_scenario_switch',
        { switchId, body },
        patch(`/scenario_switches/${enc(switchId)}`, body),
      ),
    deleteSwitch: (switchId: Id) =>
      routed('delete_scenario_switch', { switchId }, del(`/scenario_switches/${enc(switchId)}`)),

    listBills: () => routed('list_bills', {}, get('/bills')),
    createBill: (body: Body) => routed('create_bill', { body }, post('/bills', body)),
    updateBill: (billId: Id, body: Body) =>
      routed('update_bill', { billId, body }, patch(`/bills/${enc(billId)}`, body)),
    deleteBill: (billId: Id) => routed('delete_bill', { billId }, del(`/bills/${enc(billId)}`)),
    getStatementWindow: (accountId: Id) =>
      routed('get_statement_window', { accountId }, get(`/accounts/${enc(accountId)}/statement_window`)),
    setStatementWindow: (accountId: Id, body: Body) =>
      routed(
        'set_statement_window',
        { accountId, body },
        post(`/accounts/${enc(accountId)}/statement_window`, body),
      ),
    toggleBillLock: (billId: Id) =>
      routed('toggle_bill_lock', { billId }, post(`/bills/${enc(billId)}/toggle_lock`)),
    listSpending: (billId: Id, month: string) =>
      routed('list_spending', { billId, month }, get(`/bills/${enc(billId)}/spending?month=${enc(month)}`)),
    createSpending: (billId: Id, body: Body) =>
      routed('create_spending', { billId, body }, post(`/bills/${enc(billId)}/spending`, body)),
    deleteSpending: (billId: Id, entryId: Id) =>
      routed('delete_spending', { billId, entryId }, del(`/bills/${enc(billId)}/spending/${enc(entryId)}`)),
    listOverrides: (billId: Id) =>
      routed('list_overrides', { billId }, get(`/bills/${enc(billId)}/overrides`)),
    upsertOverride: (billId: Id, monthNumber: number, body: Body) =>
      routed(
        'upsert_bill_override',
        { billId, monthNumber, body },
        put(`/bills/${enc(billId)}/overrides/${enc(monthNumber)}`, body),
      ),
    deleteOverride: (billId: Id, monthNumber: number) =>
      routed(
        'delete_bill_override',
        { billId, monthNumber },
        del(`/bills/${enc(billId)}/overrides/${enc(monthNumber)}`),
      ),

    listOneTimeIncome: (sandboxId?: Id | null) =>
      routed(
        'list_one_time_income',
        { sandboxId: sandboxId ?? null },
        get(`/one_time_income${sandboxQuery(sandboxId)}`),
      ),
    createOneTimeIncome: (body: Body) =>
      routed('create_one_time_income', { body }, post('/one_time_income', body)),
    updateOneTimeIncome: (itemId: Id, body: Body) =>
      routed('update_one_time_income', { itemId, body }, patch(`/one_time_income/${enc(itemId)}`, body)),
    deleteOneTimeIncome: (itemId: Id) =>
      routed('delete_one_time_income', { itemId }, del(`/one_time_income/${enc(itemId)}`)),
    listOneTimeExpenses: (sandboxId?: Id | null) =>
      routed(
        'list_one_time_expenses',
        { sandboxId: sandboxId ?? null },
        get(`/one_time_expenses${sandboxQuery(sandboxId)}`),
      ),
    createOneTimeExpense: (body: Body) =>
      routed('create_one_time_expense', { body }, post('/one_time_expenses', body)),
    updateOneTimeExpense: (itemId: Id, body: Body) =>
      routed('update_one_time_expense', { itemId, body }, patch(`/one_time_expenses/${enc(itemId)}`, body)),
    deleteOneTimeExpense: (itemId: Id) =>
      routed('delete_one_time_expense', { itemId }, del(`/one_time_expenses/${enc(itemId)}`)),

    listTransfers: (sandboxId?: Id | null) => routed('list_transfers', { sandboxId: sandboxId ?? null }),
    createTransfer: (body: Body) => routed('create_transfer', { body }),
    updateTransfer: (itemId: Id, body: Body) => routed('update_transfer', { itemId, body }),
    deleteTransfer: (itemId: Id) => routed('delete_transfer', { itemId }),
    setTransferChange: (body: Body) => routed('set_transfer_change', { body }),
    deleteTransferChange: (itemId: Id) => routed('delete_transfer_change', { itemId }),
    clearTransferMonth: (transferId: Id, month: string) =>
      routed('clear_transfer_month', { transferId, month }),
    previewTransfer: (body: Body) => routed('preview_transfer', { body }),

    listMilestones: () => routed('list_milestones', {}, get('/milestones')),
    createMilestone: (body: Body) => routed('create_milestone', { body }, post('/milestones', body)),
    updateMilestone: (milestoneId: Id, body: Body) =>
      routed('update_milestone', { milestoneId, body }, patch(`/milestones/${enc(milestoneId)}`, body)),
    deleteMilestone: (milestoneId: Id) =>
      routed('delete_milestone', { milestoneId }, del(`/milestones/${enc(milestoneId)}`)),

    listSandboxes: () => routed('list_sandboxes', {}, get('/sandboxes')),
    createSandbox: (body: Body) => routed('create_sandbox', { body }, post('/sandboxes', body)),
    updateSandbox: (sandboxId: Id, body: Body) =>
      routed('update_sandbox', { sandboxId, body }, patch(`/sandboxes/${enc(sandboxId)}`, body)),
    deleteSandbox: (sandboxId: Id) =>
      routed('delete_sandbox', { sandboxId }, del(`/sandboxes/${enc(sandboxId)}`)),
    duplicateSandbox: (sandboxId: Id, body: Body) =>
      routed('duplicate_sandbox', { sandboxId, body }, post(`/sandboxes/${enc(sandboxId)}/duplicate`, body)),
    listSandboxStreams: (sandboxId: Id) =>
      routed('list_sandbox_streams', { sandboxId }, get(`/sandboxes/${enc(sandboxId)}/income_streams`)),
    createSandboxStream: (sandboxId: Id, body: Body) =>
      routed(
        'create_sandbox_stream',
        { sandboxId, body },
        post(`/sandboxes/${enc(sandboxId)}/income_streams`, body),
      ),
    updateSandboxStream: (sandboxId: Id, streamId: Id, body: Body) =>
      routed(
        'update_sandbox_stream',
        { sandboxId, streamId, body },
        patch(`/sandboxes/${enc(sandboxId)}/income_streams/${enc(streamId)}`, body),
      ),
    deleteSandboxStream: (sandboxId: Id, streamId: Id) =>
      routed(
        'delete_sandbox_stream',
        { sandboxId, streamId },
        del(`/sandboxes/${enc(sandboxId)}/income_streams/${enc(streamId)}`),
      ),
    listSandboxCutoffs: (sandboxId: Id) =>
      routed('list_sandbox_cutoffs', { sandboxId }, get(`/sandboxes/${enc(sandboxId)}/cutoffs`)),
    createSandboxCutoff: (sandboxId: Id, body: Body) =>
      routed(
        'create_sandbox_cutoff',
        { sandboxId, body },
        post(`/sandboxes/${enc(sandboxId)}/cutoffs`, body),
      ),
    deleteSandboxCutoff: (sandboxId: Id, streamId: Id) =>
      routed(
        'delete_sandbox_cutoff',
        { sandboxId, streamId },
        del(`/sandboxes/${enc(sandboxId)}/cutoffs/${enc(streamId)}`),
      ),
    listSandboxBillStops: (sandboxId: Id) =>
      routed('list_sandbox_bill_stops', { sandboxId }, get(`/sandboxes/${enc(sandboxId)}/bill_stops`)),
    createSandboxBillStop: (sandboxId: Id, body: Body) =>
      routed(
        'create_sandbox_bill_stop',
        { sandboxId, body },
        post(`/sandboxes/${enc(sandboxId)}/bill_stops`, body),
      ),
    deleteSandboxBillStop: (sandboxId: Id, billId: Id) =>
      routed(
        'delete_sandbox_bill_stop',
        { sandboxId, billId },
        del(`/sandboxes/${enc(sandboxId)}/bill_stops/${enc(billId)}`),
      ),
    listSandboxBills: (sandboxId: Id) =>
      routed('list_sandbox_bills', { sandboxId }, get(`/sandboxes/${enc(sandboxId)}/bills`)),
    createSandboxBill: (sandboxId: Id, body: Body) =>
      routed('create_sandbox_bill', { sandboxId, body }, post(`/sandboxes/${enc(sandboxId)}/bills`, body)),
    updateSandboxBill: (sandboxId: Id, billId: Id, body: Body) =>
      routed(
        'update_sandbox_bill',
        { sandboxId, billId, body },
        patch(`/sandboxes/${enc(sandboxId)}/bills/${enc(billId)}`, body),
      ),
    deleteSandboxBill: (sandboxId: Id, billId: Id) =>
      routed(
        'delete_sandbox_bill',
        { sandboxId, billId },
        del(`/sandboxes/${enc(sandboxId)}/bills/${enc(billId)}`),
      ),

    runProjection: (req?: Body | null): Promise<ProjectionAnswer> =>
      routed('project', { req: req ?? {} }, post('/projection', req ?? {})),
    getThisMonth: (month?: string | null) =>
      routed(
        'this_month',
        given(month) ? { month } : {},
        get(`/this_month${given(month) ? `?month=${enc(month)}` : ''}`),
      ),
    markComplete: (
      eventType: string,
      eventId: Id,
      month?: string | null,
      occurrence = 0,
      amount: number | null = null,
    ) =>
      routed(
        'mark_complete',
        given(month)
          ? { eventType, eventId, month, occurrence, amount }
          : { eventType, eventId, occurrence, amount },
        post(completionPath(eventType, eventId, month)),
      ),
    markIncomplete: (eventType: string, eventId: Id, month?: string | null, occurrence = 0) =>
      routed(
        'mark_incomplete',
        given(month) ? { eventType, eventId, month, occurrence } : { eventType, eventId, occurrence },
        del(completionPath(eventType, eventId, month)),
      ),

    getAllBillSchedules: () => routed('get_all_bill_schedules', {}, get('/bill_schedule/all')),
    createScheduleEntry: (body: Body) =>
      routed('create_bill_schedule', { body }, post('/bill_schedule', body)),
    setMonthOverride: (body: Body) =>
      routed('set_month_override', { body }, post('/bill_schedule/month_override', body)),
    setBillUsualAmount: (body: Body) =>
      routed('set_bill_usual_amount', { body }, fail('needs the desktop app')),
    previewBillChange: (body: Body) =>
      routed('preview_bill_change', { body }, fail('preview needs the desktop app')),
    previewDelete: (body: Body) => routed('preview_delete', { body }, fail('preview needs the desktop app')),
    updateScheduleEntry: (entryId: Id, body: Body) =>
      routed('update_bill_schedule', { entryId, body }, patch(`/bill_schedule/${enc(entryId)}`, body)),
    deleteScheduleEntry: (entryId: Id) =>
      routed('delete_bill_schedule', { entryId }, del(`/bill_schedule/${enc(entryId)}`)),

    createChart: (body: Body) => routed('create_chart', { body }, post('/charts', body)),
    updateChart: (chartId: Id, body: Body) =>
      routed('update_chart', { chartId, body }, patch(`/charts/${enc(chartId)}`, body)),
    deleteChart: (chartId: Id) => routed('delete_chart', { chartId }, del(`/charts/${enc(chartId)}`)),
    addChartSeries: (chartId: Id, body: Body) =>
      routed('add_chart_series', { chartId, body }, post(`/charts/${enc(chartId)}/series`, body)),
    deleteChartSeries: (chartId: Id, seriesId: Id) =>
      routed(
        'delete_chart_series',
        { chartId, seriesId },
        del(`/charts/${enc(chartId)}/series/${enc(seriesId)}`),
      ),

    previewStrategy: (body: Body) => routed('strategy_preview', { body }, post('/strategy/preview', body)),
    applyStrategy: (body: Body) => routed('strategy_apply', { body }, post('/strategy/apply', body)),
    clearStrategy: () => routed('strategy_clear', {}, del('/strategy')),
    getStrategyConfig: () => routed('get_strategy_config', {}, get('/strategy')),
    ccSetMode: (accountId: Id, body: Body) =>
      routed('cc_set_mode', { accountId, body }, patch(`/accounts/${enc(accountId)}/cc_mode`, body)),
  };

  function completionPath(eventType: string, eventId: Id, month?: string | null) {
    const monthPart = given(month) ? `&month=${enc(month)}` : '';
    return `/this_month/complete?event_type=${enc(eventType)}&event_id=${enc(eventId)}${monthPart}`;
  }

  return { callCommand, devRequest, api };
}

// The message of a failed development-server answer: a validation list's
// messages, else its `detail`, else the bare status.
function httpFailureText(parsed: unknown, status: number): string {
  const detail =
    typeof parsed === 'object' && parsed !== null ? (parsed as { detail?: unknown }).detail : undefined;
  if (Array.isArray(detail)) {
    return detail
      .map((item) =>
        typeof item === 'object' && item !== null ? (item as { msg?: unknown }).msg : undefined,
      )
      .map((msg) => (msg === undefined || msg === null ? '' : String(msg)))
      .join('; ');
  }
  if (detail !== undefined && detail !== null) {
    return typeof detail === 'string' ? detail : JSON.stringify(detail);
  }
  return `HTTP ${status}`;
}

function pageBridge(): Bridge | null {
  const candidate = typeof window === 'undefined' ? undefined : window.merivane;
  if (candidate && typeof candidate.invoke === 'function') {
    const invoke = candidate.invoke.bind(candidate);
    return { invoke };
  }
  return null;
}

// Decided once: the shell injects its bridge before any of the page's scripts run.
export const shellPresent = pageBridge() !== null;

const pageClient = createClient({
  bridge: pageBridge,
  shellPresent,
  fetch: (input, init) => fetch(input, init),
  devServer: (import.meta.env.VITE_MERIVANE_DEV_SERVER as string | undefined) ?? DEFAULT_DEV_SERVER,
  openTab: (url) => {
    window.open(url, '_blank', 'noopener');
  },
  early: takeEarlyCall,
});

export const callCommand = pageClient.callCommand;
export const devRequest = pageClient.devRequest;
export const api = pageClient.api;
export type Api = typeof api;
