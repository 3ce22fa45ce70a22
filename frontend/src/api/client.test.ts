import { describe, expect, it, vi } from 'vitest';
import { createClient, type Bridge, type ClientDeps } from './client';
import { isFrontendError, type FrontendError } from './errors';

const B = { label: 'Rent', amount: 1200 };

type Fallback =
  | { http: [method: string, path: string, body?: unknown] }
  | { answer: unknown }
  | { fails: string }
  | 'bridge only';

type Row = [
  method: string,
  params: unknown[],
  command: string,
  args: Record<string, unknown>,
  fallback: Fallback,
];

const GET = (path: string): Fallback => ({ http: ['GET', path] });
const DEL = (path: string): Fallback => ({ http: ['DELETE', path] });
const POST = (path: string, body?: unknown): Fallback => ({ http: ['POST', path, body] });
const PUT = (path: string, body: unknown): Fallback => ({ http: ['PUT', path, body] });
const PATCH = (path: string, body: unknown): Fallback => ({ http: ['PATCH', path, body] });
const NONE = 'bridge only' as const;

// The contract with the back end: the command each method sends, the exact
// argument object, and what it does without the shell.
const METHODS: Row[] = [
  ['getSettings', [], 'get_settings', {}, GET('/settings')],
  ['updateSettings', [B], 'update_settings', { body: B }, PATCH('/settings', B)],
  ['getAppPrefs', [], 'get_app_prefs', {}, { answer: { update_check: false, current_version: 'dev' } }],
  ['setUpdateCheck', [true], 'set_update_check', { enabled: true }, { answer: null }],
  ['skipUpdateVersion', ['1.4.0'], 'skip_update_version', { version: '1.4.0' }, { answer: null }],
  ['checkForUpdate', [], 'check_for_update', { manual: false }, { answer: null }],
  ['checkForUpdate', [true], 'check_for_update', { manual: true }, { answer: null }],
  [
    'openDownload',
    ['1.4.0'],
    'open_download',
    { version: '1.4.0' },
    { fails: 'no download outside the app' },
  ],
  ['quitApp', [], 'quit_app', {}, { answer: null }],
  ['startupState', [], 'startup_state', {}, { answer: { blocked: false } }],
  ['startupRetry', [], 'startup_retry', {}, NONE],
  ['startupCloseOther', [], 'startup_close_other', {}, NONE],
  ['startupQuit', [], 'startup_quit', {}, NONE],
  ['listAccounts', [], 'list_accounts', {}, GET('/accounts')],
  ['createAccount', [B], 'create_account', { body: B }, POST('/accounts', B)],
  ['updateAccount', [7, B], 'update_account', { accountId: 7, body: B }, PATCH('/accounts/7', B)],
  ['deleteAccount', [7], 'delete_account', { accountId: 7 }, DEL('/accounts/7')],
  ['updateBalance', [7, B], 'update_balance', { accountId: 7, body: B }, PUT('/accounts/7/balance', B)],
  ['closeAccountCheck', [7], 'close_account_check', { accountId: 7 }, NONE],
  ['closeAccount', [7], 'close_account', { accountId: 7 }, NONE],
  ['reopenAccount', [7], 'reopen_account', { accountId: 7 }, NONE],
  ['listClosedAccounts', [], 'list_closed_accounts', {}, NONE],
  ['listScenarios', [], 'list_scenarios', {}, GET('/scenarios')],
  ['createScenario', [B], 'create_scenario', { body: B }, POST('/scenarios', B)],
  ['updateScenario', [3, B], 'update_scenario', { scenarioId: 3, body: B }, PATCH('/scenarios/3', B)],
  ['deleteScenario', [3], 'delete_scenario', { scenarioId: 3 }, DEL('/scenarios/3')],
  ['listAllIncomeStreams', [], 'list_income_streams', {}, GET('/income_streams')],
  [
    'listIncomeStreams',
    [3],
    'list_scenario_income_streams',
    { scenarioId: 3 },
    GET('/scenarios/3/income_streams'),
  ],
  ['createIncomeStream', [B], 'create_income_stream', { body: B }, POST('/income_streams', B)],
  [
    'updateIncomeStream',
    [5, B],
    'update_income_stream',
    { streamId: 5, body: B },
    PATCH('/income_streams/5', B),
  ],
  ['deleteIncomeStream', [5], 'delete_income_stream', { streamId: 5 }, DEL('/income_streams/5')],
  ['listAdjustments', [5], 'list_adjustments', { streamId: 5 }, GET('/income_streams/5/adjustments')],
  ['createAdjustment', [B], 'create_income_adjustment', { body: B }, POST('/income_adjustments', B)],
  [
    'updateAdjustment',
    [4, B],
    'update_income_adjustment',
    { adjId: 4, body: B },
    PATCH('/income_adjustments/4', B),
  ],
  [
    'previewIncomeChange',
    [B],
    'preview_income_change',
    { body: B },
    { fails: 'preview needs the desktop app' },
  ],
  ['deleteAdjustment', [4], 'delete_income_adjustment', { adjId: 4 }, DEL('/income_adjustments/4')],
  ['listSwitches', [], 'list_switches', { sandboxId: null }, GET('/scenario_switches')],
  ['listSwitches', [null], 'list_switches', { sandboxId: null }, GET('/scenario_switches')],
  ['listSwitches', [2], 'list_switches', { sandboxId: 2 }, GET('/scenario_switches?sandbox_id=2')],
  ['createSwitch', [B], 'create_scenario_switch', { body: B }, POST('/scenario_switches', B)],
  [
    'updateSwitch',
    [6, B],
    'update_scenario_switch',
    { switchId: 6, body: B },
    PATCH('/scenario_switches/6', B),
  ],
  ['deleteSwitch', [6], 'delete_scenario_switch', { switchId: 6 }, DEL('/scenario_switches/6')],
  ['listBills', [], 'list_bills', {}, GET('/bills')],
  ['createBill', [B], 'create_bill', { body: B }, POST('/bills', B)],
  ['updateBill', [9, B], 'update_bill', { billId: 9, body: B }, PATCH('/bills/9', B)],
  ['deleteBill', [9], 'delete_bill', { billId: 9 }, DEL('/bills/9')],
  ['getStatementWindow', [7], 'get_statement_window', { accountId: 7 }, GET('/accounts/7/statement_window')],
  [
    'setStatementWindow',
    [7, B],
    'set_statement_window',
    { accountId: 7, body: B },
    POST('/accounts/7/statement_window', B),
  ],
  ['toggleBillLock', [9], 'toggle_bill_lock', { billId: 9 }, POST('/bills/9/toggle_lock')],
  [
    'listSpending',
    [9, '2026-12-01'],
    'list_spending',
    { billId: 9, month: '2026-12-01' },
    GET('/bills/9/spending?month=2026-12-01'),
  ],
  ['createSpending', [9, B], 'create_spending', { billId: 9, body: B }, POST('/bills/9/spending', B)],
  ['deleteSpending', [9, 11], 'delete_spending', { billId: 9, entryId: 11 }, DEL('/bills/9/spending/11')],
  ['listOverrides', [9], 'list_overrides', { billId: 9 }, GET('/bills/9/overrides')],
  [
    'upsertOverride',
    [9, 12, B],
    'upsert_bill_override',
    { billId: 9, monthNumber: 12, body: B },
    PUT('/bills/9/overrides/12', B),
  ],
  [
    'deleteOverride',
    [9, 12],
    'delete_bill_override',
    { billId: 9, monthNumber: 12 },
    DEL('/bills/9/overrides/12'),
  ],
  ['listOneTimeIncome', [], 'list_one_time_income', { sandboxId: null }, GET('/one_time_income')],
  ['listOneTimeIncome', [2], 'list_one_time_income', { sandboxId: 2 }, GET('/one_time_income?sandbox_id=2')],
  ['createOneTimeIncome', [B], 'create_one_time_income', { body: B }, POST('/one_time_income', B)],
  [
    'updateOneTimeIncome',
    [8, B],
    'update_one_time_income',
    { itemId: 8, body: B },
    PATCH('/one_time_income/8', B),
  ],
  ['deleteOneTimeIncome', [8], 'delete_one_time_income', { itemId: 8 }, DEL('/one_time_income/8')],
  ['listOneTimeExpenses', [], 'list_one_time_expenses', { sandboxId: null }, GET('/one_time_expenses')],
  [
    'listOneTimeExpenses',
    [2],
    'list_one_time_expenses',
    { sandboxId: 2 },
    GET('/one_time_expenses?sandbox_id=2'),
  ],
  ['createOneTimeExpense', [B], 'create_one_time_expense', { body: B }, POST('/one_time_expenses', B)],
  [
    'updateOneTimeExpense',
    [8, B],
    'update_one_time_expense',
    { itemId: 8, body: B },
    PATCH('/one_time_expenses/8', B),
  ],
  ['deleteOneTimeExpense', [8], 'delete_one_time_expense', { itemId: 8 }, DEL('/one_time_expenses/8')],
  ['listTransfers', [], 'list_transfers', { sandboxId: null }, NONE],
  ['listTransfers', [2], 'list_transfers', { sandboxId: 2 }, NONE],
  ['createTransfer', [B], 'create_transfer', { body: B }, NONE],
  ['updateTransfer', [8, B], 'update_transfer', { itemId: 8, body: B }, NONE],
  ['deleteTransfer', [8], 'delete_transfer', { itemId: 8 }, NONE],
  ['setTransferChange', [B], 'set_transfer_change', { body: B }, NONE],
  ['deleteTransferChange', [8], 'delete_transfer_change', { itemId: 8 }, NONE],
  [
    'clearTransferMonth',
    [8, '2026-12-01'],
    'clear_transfer_month',
    { transferId: 8, month: '2026-12-01' },
    NONE,
  ],
  ['previewTransfer', [B], 'preview_transfer', { body: B }, NONE],
  ['listMilestones', [], 'list_milestones', {}, GET('/milestones')],
  ['createMilestone', [B], 'create_milestone', { body: B }, POST('/milestones', B)],
  ['updateMilestone', [10, B], 'update_milestone', { milestoneId: 10, body: B }, PATCH('/milestones/10', B)],
  ['deleteMilestone', [10], 'delete_milestone', { milestoneId: 10 }, DEL('/milestones/10')],
  ['listSandboxes', [], 'list_sandboxes', {}, GET('/sandboxes')],
  ['createSandbox', [B], 'create_sandbox', { body: B }, POST('/sandboxes', B)],
  ['updateSandbox', [2, B], 'update_sandbox', { sandboxId: 2, body: B }, PATCH('/sandboxes/2', B)],
  ['deleteSandbox', [2], 'delete_sandbox', { sandboxId: 2 }, DEL('/sandboxes/2')],
  [
    'duplicateSandbox',
    [2, B],
    'duplicate_sandbox',
    { sandboxId: 2, body: B },
    POST('/sandboxes/2/duplicate', B),
  ],
  ['listSandboxStreams', [2], 'list_sandbox_streams', { sandboxId: 2 }, GET('/sandboxes/2/income_streams')],
  [
    'createSandboxStream',
    [2, B],
    'create_sandbox_stream',
    { sandboxId: 2, body: B },
    POST('/sandboxes/2/income_streams', B),
  ],
  [
    'updateSandboxStream',
    [2, 5, B],
    'update_sandbox_stream',
    { sandboxId: 2, streamId: 5, body: B },
    PATCH('/sandboxes/2/income_streams/5', B),
  ],
  [
    'deleteSandboxStream',
    [2, 5],
    'delete_sandbox_stream',
    { sandboxId: 2, streamId: 5 },
    DEL('/sandboxes/2/income_streams/5'),
  ],
  ['listSandboxCutoffs', [2], 'list_sandbox_cutoffs', { sandboxId: 2 }, GET('/sandboxes/2/cutoffs')],
  [
    'createSandboxCutoff',
    [2, B],
    'create_sandbox_cutoff',
    { sandboxId: 2, body: B },
    POST('/sandboxes/2/cutoffs', B),
  ],
  [
    'deleteSandboxCutoff',
    [2, 5],
    'delete_sandbox_cutoff',
    { sandboxId: 2, streamId: 5 },
    DEL('/sandboxes/2/cutoffs/5'),
  ],
  ['listSandboxBillStops', [2], 'list_sandbox_bill_stops', { sandboxId: 2 }, GET('/sandboxes/2/bill_stops')],
  [
    'createSandboxBillStop',
    [2, B],
    'create_sandbox_bill_stop',
    { sandboxId: 2, body: B },
    POST('/sandboxes/2/bill_stops', B),
  ],
  [
    'deleteSandboxBillStop',
    [2, 9],
    'delete_sandbox_bill_stop',
    { sandboxId: 2, billId: 9 },
    DEL('/sandboxes/2/bill_stops/9'),
  ],
  ['listSandboxBills', [2], 'list_sandbox_bills', { sandboxId: 2 }, GET('/sandboxes/2/bills')],
  [
    'createSandboxBill',
    [2, B],
    'create_sandbox_bill',
    { sandboxId: 2, body: B },
    POST('/sandboxes/2/bills', B),
  ],
  [
    'updateSandboxBill',
    [2, 9, B],
    'update_sandbox_bill',
    { sandboxId: 2, billId: 9, body: B },
    PATCH('/sandboxes/2/bills/9', B),
  ],
  [
    'deleteSandboxBill',
    [2, 9],
    'delete_sandbox_bill',
    { sandboxId: 2, billId: 9 },
    DEL('/sandboxes/2/bills/9'),
  ],
  ['runProjection', [], 'project', { req: {} }, POST('/projection', {})],
  [
    'runProjection',
    [{ sandbox_id: 2 }],
    'project',
    { req: { sandbox_id: 2 } },
    POST('/projection', { sandbox_id: 2 }),
  ],
  ['getThisMonth', [], 'this_month', {}, GET('/this_month')],
  [
    'getThisMonth',
    ['2026-12-01'],
    'this_month',
    { month: '2026-12-01' },
    GET('/this_month?month=2026-12-01'),
  ],
  [
    'markComplete',
    ['bill', 7],
    'mark_complete',
    { eventType: 'bill', eventId: 7, occurrence: 0, amount: null },
    POST('/this_month/complete?event_type=bill&event_id=7'),
  ],
  [
    'markComplete',
    ['transfer', 8, '2026-12-01', 2, 150],
    'mark_complete',
    { eventType: 'transfer', eventId: 8, month: '2026-12-01', occurrence: 2, amount: 150 },
    POST('/this_month/complete?event_type=transfer&event_id=8&month=2026-12-01'),
  ],
  [
    'markIncomplete',
    ['income', 5],
    'mark_incomplete',
    { eventType: 'income', eventId: 5, occurrence: 0 },
    DEL('/this_month/complete?event_type=income&event_id=5'),
  ],
  [
    'markIncomplete',
    ['income', 5, '2026-12-01', 1],
    'mark_incomplete',
    { eventType: 'income', eventId: 5, month: '2026-12-01', occurrence: 1 },
    DEL('/this_month/complete?event_type=income&event_id=5&month=2026-12-01'),
  ],
  ['getAllBillSchedules', [], 'get_all_bill_schedules', {}, GET('/bill_schedule/all')],
  ['createScheduleEntry', [B], 'create_bill_schedule', { body: B }, POST('/bill_schedule', B)],
  ['setMonthOverride', [B], 'set_month_override', { body: B }, POST('/bill_schedule/month_override', B)],
  ['setBillUsualAmount', [B], 'set_bill_usual_amount', { body: B }, { fails: 'needs the desktop app' }],
  ['previewBillChange', [B], 'preview_bill_change', { body: B }, { fails: 'preview needs the desktop app' }],
  ['previewDelete', [B], 'preview_delete', { body: B }, { fails: 'preview needs the desktop app' }],
  [
    'updateScheduleEntry',
    [13, B],
    'update_bill_schedule',
    { entryId: 13, body: B },
    PATCH('/bill_schedule/13', B),
  ],
  ['deleteScheduleEntry', [13], 'delete_bill_schedule', { entryId: 13 }, DEL('/bill_schedule/13')],
  ['createChart', [B], 'create_chart', { body: B }, POST('/charts', B)],
  ['updateChart', [14, B], 'update_chart', { chartId: 14, body: B }, PATCH('/charts/14', B)],
  ['deleteChart', [14], 'delete_chart', { chartId: 14 }, DEL('/charts/14')],
  ['addChartSeries', [14, B], 'add_chart_series', { chartId: 14, body: B }, POST('/charts/14/series', B)],
  [
    'deleteChartSeries',
    [14, 15],
    'delete_chart_series',
    { chartId: 14, seriesId: 15 },
    DEL('/charts/14/series/15'),
  ],
  ['previewStrategy', [B], 'strategy_preview', { body: B }, POST('/strategy/preview', B)],
  ['applyStrategy', [B], 'strategy_apply', { body: B }, POST('/strategy/apply', B)],
  ['clearStrategy', [], 'strategy_clear', {}, DEL('/strategy')],
  ['getStrategyConfig', [], 'get_strategy_config', {}, GET('/strategy')],
  ['ccSetMode', [7, B], 'cc_set_mode', { accountId: 7, body: B }, PATCH('/accounts/7/cc_mode', B)],
  // openWebsite opens a tab outside the shell; tested on its own below.
  ['openWebsite', [], 'open_website', {}, NONE],
];

interface Harness {
  client: ReturnType<typeof createClient>;
  invoke: ReturnType<typeof vi.fn>;
  fetch: ReturnType<typeof vi.fn>;
  openTab: ReturnType<typeof vi.fn>;
}

function harness(opts: {
  shell: boolean;
  invoke?: Bridge['invoke'];
  fetch?: ClientDeps['fetch'];
  early?: ClientDeps['early'];
}): Harness {
  const invoke = vi.fn(opts.invoke ?? (async () => ({ ok: 'answer' })));
  const fetchFn = vi.fn(opts.fetch ?? (async () => new Response('{"ok":"dev"}', { status: 200 })));
  const openTab = vi.fn();
  const client = createClient({
    bridge: () => (opts.shell ? { invoke } : null),
    shellPresent: opts.shell,
    fetch: fetchFn as unknown as ClientDeps['fetch'],
    devServer: 'http://dev.test',
    openTab,
    early: opts.early,
  });
  return { client, invoke, fetch: fetchFn, openTab };
}

function callMethod(client: Harness['client'], method: string, params: unknown[]): Promise<unknown> {
  const fn = (client.api as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>)[method];
  return fn(...params);
}

async function rejectionOf(p: Promise<unknown>): Promise<FrontendError> {
  try {
    await p;
  } catch (e) {
    return e as FrontendError;
  }
  throw new Error('expected the call to fail');
}

describe('api', () => {
  it('has a method for every command of the contract and no other', () => {
    const { client } = harness({ shell: true });
    expect(new Set(Object.keys(client.api))).toEqual(new Set(METHODS.map((r) => r[0])));
  });

  it.each(METHODS)('%s%j sends %s', async (method, params, command, args) => {
    const h = harness({ shell: true });
    await expect(callMethod(h.client, method, params)).resolves.toEqual({ ok: 'answer' });
    expect(h.invoke).toHaveBeenCalledTimes(1);
    // Strict: a key left out must be absent, not present as undefined.
    expect(h.invoke.mock.calls[0][0]).toBe(command);
    expect(h.invoke.mock.calls[0][1]).toStrictEqual(args);
    expect(h.fetch).not.toHaveBeenCalled();
  });

  it('passes a body through as the view built it', async () => {
    const h = harness({ shell: true });
    const body = { label: '  x ', amount: 'not a number', extra: { nested: [1, null] } };
    await h.client.api.createBill(body);
    expect(h.invoke.mock.calls[0][1].body).toBe(body);
  });

  describe('outside the shell', () => {
    it.each(METHODS.filter((r) => typeof r[4] === 'object' && 'http' in r[4]))(
      '%s%j asks the development server',
      async (method, params, _command, _args, fallback) => {
        const [verb, path, body] = (fallback as { http: [string, string, unknown?] }).http;
        const h = harness({ shell: false });
        await expect(callMethod(h.client, method, params)).resolves.toEqual({ ok: 'dev' });
        expect(h.invoke).not.toHaveBeenCalled();
        expect(h.fetch).toHaveBeenCalledTimes(1);
        const [url, init] = h.fetch.mock.calls[0];
        expect(url).toBe('http://dev.test' + path);
        expect(init.method).toBe(verb);
        expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
        expect(init.body === undefined ? undefined : JSON.parse(init.body)).toEqual(body);
      },
    );

    it.each(METHODS.filter((r) => typeof r[4] === 'object' && 'answer' in r[4]))(
      '%s%j answers without asking anyone',
      async (method, params, _command, _args, fallback) => {
        const h = harness({ shell: false });
        await expect(callMethod(h.client, method, params)).resolves.toEqual(
          (fallback as { answer: unknown }).answer,
        );
        expect(h.invoke).not.toHaveBeenCalled();
        expect(h.fetch).not.toHaveBeenCalled();
      },
    );

    it.each(METHODS.filter((r) => typeof r[4] === 'object' && 'fails' in r[4]))(
      '%s%j fails with a message for the user',
      async (method, params, _command, _args, fallback) => {
        const h = harness({ shell: false });
        const err = await rejectionOf(callMethod(h.client, method, params));
        const text = (fallback as { fails: string }).fails;
        expect({ ...err }).toEqual({ message: text, code: 'error', detail: text });
        expect(isFrontendError(err)).toBe(true);
        expect(h.fetch).not.toHaveBeenCalled();
      },
    );

    it.each(METHODS.filter((r) => r[4] === NONE && r[0] !== 'openWebsite'))(
      '%s%j fails as a page error because there is no bridge',
      async (method, params) => {
        const h = harness({ shell: false });
        const err = await rejectionOf(callMethod(h.client, method, params));
        expect(isFrontendError(err)).toBe(true);
        expect(err.code).toBe('error');
        expect(h.fetch).not.toHaveBeenCalled();
      },
    );

    it('opens the web site in a new tab', async () => {
      const h = harness({ shell: false });
      await expect(h.client.api.openWebsite()).resolves.toBeNull();
      expect(h.openTab).toHaveBeenCalledWith('https://www.merivane.com');
    });

    it('escapes path and query parts', async () => {
      const h = harness({ shell: false });
      await h.client.api.listSpending(9, '2026-12-01&x=1');
      expect(h.fetch.mock.calls[0][0]).toBe('http://dev.test/bills/9/spending?month=2026-12-01%26x%3D1');
    });
  });
});

describe('callCommand', () => {
  it.each([
    [
      'a CommandError object',
      { code: 'error', detail: 'create_bill: invalid: label required' },
      {
        message: 'Type a short name in the Label field.',
        code: 'error',
        detail: 'create_bill: invalid: label required',
      },
    ],
    [
      'a CommandError whose detail is a table text',
      { code: 'error', detail: 'label required' },
      { message: 'Type a short name in the Label field.', code: 'error', detail: 'label required' },
    ],
    [
      'an unknown command',
      'Command frobnicate not found',
      { message: 'Command frobnicate not found', code: 'error', detail: 'Command frobnicate not found' },
    ],
  ])('turns %s into the page error', async (_name, rejection, expected) => {
    const h = harness({
      shell: true,
      invoke: () => Promise.reject(rejection),
    });
    const err = await rejectionOf(h.client.callCommand('x', {}));
    expect({ ...err }).toEqual(expected);
    expect(isFrontendError(err)).toBe(true);
  });

  it('turns a bridge that throws at once into a page error too', async () => {
    const h = harness({
      shell: true,
      invoke: () => {
        throw 'bridge broke';
      },
    });
    const err = await rejectionOf(h.client.callCommand('x', {}));
    expect(err.detail).toBe('bridge broke');
  });

  it('takes an answer sent before the page ran instead of sending again', async () => {
    const early = vi.fn((name: string) =>
      name === 'list_bills'
        ? Promise.resolve(['early'])
        : name === 'get_settings'
          ? Promise.reject('locked')
          : null,
    );
    const h = harness({ shell: true, early });
    await expect(h.client.callCommand('list_bills', {})).resolves.toEqual(['early']);
    // A failed early answer reaches the page as any failure does.
    expect((await rejectionOf(h.client.callCommand('get_settings', {}))).detail).toBe('locked');
    await expect(h.client.callCommand('list_accounts', {})).resolves.toEqual({ ok: 'answer' });
    expect(h.invoke.mock.calls.map((c) => c[0])).toEqual(['list_accounts']);
    expect(early.mock.calls).toEqual([
      ['list_bills', {}],
      ['get_settings', {}],
      ['list_accounts', {}],
    ]);
  });

  it('lets overlapping calls settle in the order the back end answers', async () => {
    const resolvers: Record<string, (v: unknown) => void> = {};
    const h = harness({
      shell: true,
      invoke: (name) => new Promise((resolve) => (resolvers[name] = resolve)),
    });
    const order: string[] = [];
    const a = h.client.callCommand('a', {}).then(() => order.push('a'));
    const b = h.client.callCommand('b', {}).then(() => order.push('b'));
    resolvers.b(1);
    resolvers.a(2);
    await Promise.all([a, b]);
    expect(order).toEqual(['b', 'a']);
  });
});

describe('devRequest', () => {
  const respond = (status: number, body?: string) => async () =>
    new Response(body ?? null, { status, headers: { 'Content-Type': 'application/json' } });

  it.each([
    ['a 204 answers null', respond(204), { ok: true, value: null }],
    ['a JSON answer is parsed', respond(200, '[{"id":1}]'), { ok: true, value: [{ id: 1 }] }],
    ['a JSON null answer is null', respond(200, 'null'), { ok: true, value: null }],
    [
      'a detail text fails with it',
      respond(400, '{"detail":"label required"}'),
      { ok: false, message: 'Type a short name in the Label field.', detail: 'label required' },
    ],
    [
      'a validation list joins its messages',
      respond(422, '{"detail":[{"msg":"field required"},{"msg":"value is not a number"}]}'),
      {
        ok: false,
        message:
          'Merivane could not save this. Please try again. (Technical detail \u2013 field required; value is not a number)',
        detail: 'field required; value is not a number',
      },
    ],
    [
      'no detail gives the status',
      respond(500, '{"error":"x"}'),
      { ok: false, message: 'HTTP 500', detail: 'HTTP 500' },
    ],
    [
      'a body that is not JSON gives the status',
      respond(502, '<html>bad gateway</html>'),
      { ok: false, message: 'HTTP 502', detail: 'HTTP 502' },
    ],
    [
      'a budget text carries its code',
      respond(400, `{"detail":"budget below the cards' combined minimum payments"}`),
      { ok: false, code: 'budget_below_minimum' },
    ],
  ])('%s', async (_name, fetchImpl, expected) => {
    const h = harness({ shell: false, fetch: fetchImpl as ClientDeps['fetch'] });
    const p = h.client.devRequest('GET', '/x');
    if (expected.ok) {
      await expect(p).resolves.toEqual((expected as { value: unknown }).value);
    } else {
      const err = await rejectionOf(p);
      expect(isFrontendError(err)).toBe(true);
      const { ok: _ok, ...fields } = expected;
      expect(err).toMatchObject(fields);
    }
  });

  it('turns a network failure into a page error', async () => {
    const h = harness({
      shell: false,
      fetch: async () => {
        throw new TypeError('Failed to fetch');
      },
    });
    const err = await rejectionOf(h.client.devRequest('GET', '/settings'));
    expect({ ...err }).toEqual({ message: 'Failed to fetch', code: 'error', detail: 'Failed to fetch' });
  });
});
