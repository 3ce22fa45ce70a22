import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startEarlyCalls } from '../../api/early';
import { bridgeFailure, makeCommandError, NOT_ANSWERING } from '../../api/errors';
import { STARTED_ELSEWHERE } from '../../common/viewLoad';
import type { ProjectionAnswer } from '../../api/records';
import { addMonths, currentMonth } from '../../common/format';
import { openView, renderApp } from '../../shell/testApp';
import { VIEW_READS } from '../pageAnswers';

const current = currentMonth();
const checking = { id: 1, name: 'Everyday', type: 'checking', current_balance: 2500, is_active: 1 };

// A projection of `count` months from this one, Everyday closing at `balance`.
function projection(count: number, balance: number): ProjectionAnswer {
  const months: ProjectionAnswer['months'] = {};
  for (let i = 0; i < count; i++) {
    months[addMonths(current, i)] = {
      account_balances: { '1': balance },
      bills_applied: {},
      total_income: 0,
      total_expenses: 0,
      net_worth: balance,
      one_time_income: [],
      one_time_expenses: [],
      transfers: [],
      active_scenario_name: null,
    };
  }
  return { months, chart_series: [] };
}

const nextMonthRow = () => document.querySelector(`tr[data-month="${addMonths(current, 1)}"]`);

// The plan's answers; `runProjection` answers the window (an end month) with
// 13 months closing at 111 and the whole plan with 40 months closing at 222.
function renderDashboard(extra: Record<string, unknown> = {}) {
  return renderApp({
    ...VIEW_READS,
    startupState: { blocked: false },
    getSettings: { projection_end_year: 2060 },
    listAccounts: [checking],
    listScenarios: [],
    listBills: [],
    listMilestones: [],
    listTransfers: [],
    getAllBillSchedules: [],
    getAppPrefs: { update_check: false, current_version: '1.3.8' },
    runProjection: (req?: { end_month?: string }) =>
      req?.end_month ? projection(13, 111) : projection(40, 222),
    ...extra,
  });
}

const projectCalls = (fake: ReturnType<typeof renderDashboard>) =>
  fake.calls.filter((c) => c.method === 'runProjection').map((c) => c.args[0]);

describe('Dashboard first projection', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    localStorage.clear();
    delete window.__merivaneEarly;
  });

  it('draws the shown window first, then the whole plan', async () => {
    const fake = renderDashboard();
    await waitFor(() => expect(nextMonthRow()?.textContent).toContain('$222.00'));
    // The window was asked for once, then the whole.
    expect(projectCalls(fake)).toEqual([{ end_month: addMonths(current, 12) }, {}]);
    const names = fake.names();
    expect(names.indexOf('runProjection')).toBeLessThan(names.indexOf('listMilestones'));
  });

  it('shows the window while the whole plan is on its way', async () => {
    let answerWhole!: (p: ProjectionAnswer) => void;
    renderDashboard({
      runProjection: (req?: { end_month?: string }) =>
        req?.end_month ? projection(13, 111) : new Promise((r) => (answerWhole = r)),
    });
    await waitFor(() => expect(nextMonthRow()?.textContent).toContain('$111.00'));
    expect(await screen.findByRole('button', { name: /Running…/ })).toHaveProperty('disabled', true);
    // The table below the chart is laid out lazily only while the window is
    // shown: once the whole plan is in, the page lays it out as always.
    const scroller = () => nextMonthRow()?.closest('.dash-table-scroll');
    expect(scroller()?.classList.contains('dash-table-lazy')).toBe(true);
    await act(async () => answerWhole(projection(40, 222)));
    expect(nextMonthRow()?.textContent).toContain('$222.00');
    expect(screen.getByRole('button', { name: /Refresh/ })).toHaveProperty('disabled', false);
    expect(scroller()?.classList.contains('dash-table-lazy')).toBe(false);
  });

  it.each([
    ['the range is All', { dashboard_chart_range: 'null' }, { projection_end_year: 2060 }],
    ['the plan ends inside the range', {}, { projection_end_year: Number(current.slice(0, 4)) + 1 }],
  ])('asks for the whole plan alone when %s', async (_, stored, settings) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    const fake = renderDashboard({
      getSettings: settings,
      runProjection: (req?: { end_month?: string }) =>
        req?.end_month ? projection(13, 111) : projection(14, 222),
    });
    await waitFor(() => expect(nextMonthRow()?.textContent).toContain('$222.00'));
    const whole = projectCalls(fake).filter((a) => !(a as { end_month?: string }).end_month);
    expect(whole).toHaveLength(1);
    // A window asked for at boot that the view cannot use is never drawn.
    expect(document.body.textContent).not.toContain('$111.00');
  });

  it('still asks for the whole plan when the window fails', async () => {
    const fake = renderDashboard({
      runProjection: (req?: { end_month?: string }) =>
        req?.end_month ? Promise.reject({ message: 'busy', code: 'error' }) : projection(40, 222),
    });
    await waitFor(() => expect(nextMonthRow()?.textContent).toContain('$222.00'));
    expect(projectCalls(fake)).toHaveLength(2);
  });

  it("starts from the page's early answers without asking again", async () => {
    const early: Record<string, unknown> = {
      startup_state: { blocked: false },
      get_settings: { projection_end_year: 2060 },
      list_accounts: [checking],
      list_scenarios: [],
      list_bills: [],
      project: projection(13, 111),
    };
    startEarlyCalls({ invoke: (name: string) => Promise.resolve(early[name]) });
    await act(() => new Promise((r) => setTimeout(r, 0)));
    let answerWhole!: (p: ProjectionAnswer) => void;
    const fake = renderDashboard({
      runProjection: (req?: { end_month?: string }) =>
        req?.end_month ? projection(13, 111) : new Promise((r) => (answerWhole = r)),
    });
    // The first drawing already holds the window's chart; the table below it
    // comes in the next frame, still from the window.
    expect(document.querySelector('[data-series="account_1"] path')).not.toBeNull();
    expect(nextMonthRow()).toBeNull();
    await waitFor(() => expect(nextMonthRow()?.textContent).toContain('$111.00'));
    await waitFor(() => expect(answerWhole).toBeDefined());
    await act(async () => answerWhole(projection(40, 222)));
    expect(nextMonthRow()?.textContent).toContain('$222.00');
    expect(projectCalls(fake)).toEqual([{}]);
    for (const name of ['startupState', 'getSettings', 'listAccounts', 'listScenarios', 'listBills']) {
      expect(fake.names()).not.toContain(name);
    }
  });
});

// A back end that can be stopped and started again: `live(answer)` answers
// while it runs and rejects as the page's bridge does once nothing answers at
// its address.
function stoppable() {
  const backEnd = {
    stopped: false,
    gone: () => Promise.reject(bridgeFailure(new TypeError('Failed to fetch'))),
    live:
      <T,>(answer: T) =>
      () =>
        backEnd.stopped ? backEnd.gone() : answer,
  };
  return backEnd;
}

describe('Dashboard with a stopped back end', () => {
  afterEach(() => localStorage.clear());

  it('says the back end is not answering, marks the figures, and keeps the milestone', async () => {
    const backEnd = stoppable();
    const live = backEnd.live;
    renderDashboard({
      listMilestones: live([{ planned_month: addMonths(current, 2), label: 'Trip', emoji: '🚩' }]),
      runProjection: (req?: { end_month?: string }) =>
        backEnd.stopped ? backEnd.gone() : req?.end_month ? projection(13, 111) : projection(40, 222),
      listClosedAccounts: live([]),
    });
    await waitFor(() => expect(nextMonthRow()?.textContent).toContain('$222.00'));
    await screen.findByText(/Trip/);
    expect(screen.queryByRole('alert')).toBeNull();

    backEnd.stopped = true;
    await userEvent.click(screen.getByRole('button', { name: /Refresh/ }));
    const alert = await screen.findByRole('alert');
    // A page in a browser also says where a back end started again answers.
    expect(alert.textContent).toBe(
      `${NOT_ANSWERING} The figures below are from Merivane's last answer and may not be current.${STARTED_ELSEWHERE}`,
    );
    expect(screen.getByText('Live forecast').textContent).toContain('not current');
    expect(nextMonthRow()?.textContent).toContain('$222.00');

    // Shown again while the back end is still gone: the milestone stays.
    await openView(/Accounts/, 'Accounts');
    await openView(/Dashboard/, 'Dashboard');
    await screen.findByRole('alert');
    expect(screen.getByText(/Trip/)).toBeTruthy();

    // Back again: the next forecast clears the mark.
    backEnd.stopped = false;
    await userEvent.click(screen.getByRole('button', { name: /Refresh/ }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });

  it('leaves "not current" by itself once the back end answers again', async () => {
    const backEnd = stoppable();
    const live = backEnd.live;
    renderDashboard({
      listMilestones: live([]),
      listTransfers: live([]),
      getAppPrefs: live({ update_check: false, current_version: '1.3.8' }),
      runProjection: (req?: { end_month?: string }) =>
        backEnd.stopped ? backEnd.gone() : req?.end_month ? projection(13, 111) : projection(40, 222),
    });
    await waitFor(() => expect(nextMonthRow()?.textContent).toContain('$222.00'));
    backEnd.stopped = true;
    await userEvent.click(screen.getByRole('button', { name: /Refresh/ }));
    await screen.findByRole('alert');
    expect(screen.getByText('Live forecast').textContent).toContain('not current');

    // Nothing is pressed: the view finds the back end answering again.
    backEnd.stopped = false;
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull(), { timeout: 15_000 });
    expect(screen.getByText('Live forecast').textContent).not.toContain('not current');
    expect(nextMonthRow()?.textContent).toContain('$222.00');
  });
});

describe('Dashboard net worth', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => localStorage.clear());

  const netWorthHeaders = () =>
    [...document.querySelectorAll('.dash-balances th[scope="col"]')].filter(
      (th) => th.textContent === 'Net worth',
    );

  it.each([
    ['off', null, 0],
    ['on', 'true', 2],
  ])('with the setting %s, the table shows %s Net worth columns', async (_, stored, columns) => {
    if (stored) localStorage.setItem('dashboard_show_net_worth', stored);
    renderDashboard();
    await waitFor(() => expect(nextMonthRow()?.textContent).toContain('$222.00'));
    expect(netWorthHeaders()).toHaveLength(columns);
    expect(screen.queryAllByRole('button', { name: 'Net worth' })).toHaveLength(columns === 0 ? 0 : 1);
  });
});

// The note under the balances table explains the card mark only when a
// column of the table is a credit card's.
describe('Dashboard balances footnote', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => localStorage.clear());

  const visa = { id: 2, name: 'Visa', type: 'credit_card', current_balance: 300, is_active: 1 };
  it.each([
    ['no card', [checking], false],
    ['a card', [checking, visa], true],
  ])('with %s, the mark is explained: %s', async (_, accounts, explained) => {
    renderDashboard({ listAccounts: accounts });
    await waitFor(() => expect(nextMonthRow()?.textContent).toContain('$222.00'));
    const note = document.querySelector('.dash-footnote')?.textContent ?? '';
    expect(note).toContain('Checking & savings columns show month-end closing balances.');
    expect(note.includes('* marks a credit card column.')).toBe(explained);
  });
});

describe('Dashboard quick balance update', () => {
  afterEach(() => localStorage.clear());

  it('shows the saved balance on its tile and in the table before the lists are read again', async () => {
    let saved = false;
    let listed: ((v: unknown) => void) | undefined;
    renderDashboard({
      updateBalance: (id: number, body: { current_balance: number }) => {
        saved = true;
        return { ...checking, id, current_balance: body.current_balance };
      },
      listAccounts: () => (saved ? new Promise((resolve) => (listed = resolve)) : [checking]),
    });
    await waitFor(() => expect(nextMonthRow()?.textContent).toContain('$222.00'));
    const tiles = screen.getByRole('region', { name: 'Account tiles' });
    await userEvent.click(within(tiles).getByRole('button', { name: /Everyday/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Update Everyday' });
    const input = within(dialog).getByLabelText('Current balance');
    await userEvent.clear(input);
    await userEvent.type(input, '3000');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Update to $3,000.00' }));

    // The lists are asked for again, and not answered yet.
    await waitFor(() => expect(listed).toBeTypeOf('function'));
    expect(within(tiles).getByRole('button', { name: /Everyday/ }).textContent).toContain('$3,000.00');
    const table = screen.getByRole('region', { name: 'Account balances' });
    expect(within(table).getByRole('row', { name: /Actual/ }).textContent).toContain('$3,000.00');
    await act(async () => listed?.([{ ...checking, current_balance: 3000 }]));
    expect(within(tiles).getByRole('button', { name: /Everyday/ }).textContent).toContain('$3,000.00');
  });

  // A refused text is never read as some figure: the button names none.
  it.each([
    ['1e3', 'Update balance'],
    ['', 'Update balance'],
    ['1,234.50', 'Update to $1,234.50'],
  ])('a balance typed as %j reads %s on the button', async (typed, label) => {
    renderDashboard({});
    const tiles = await screen.findByRole('region', { name: 'Account tiles' });
    await userEvent.click(within(tiles).getByRole('button', { name: /Everyday/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Update Everyday' });
    const input = within(dialog).getByLabelText('Current balance');
    await userEvent.clear(input);
    if (typed) await userEvent.type(input, typed);
    expect(within(dialog).getByRole('button', { name: label })).toBeTruthy();
    expect(within(dialog).queryByRole('button', { name: 'Update to $0.00' })).toBeNull();
  });

  it("shows the back end's message when the update fails, and keeps the dialog", async () => {
    renderDashboard({
      updateBalance: () =>
        Promise.reject(
          makeCommandError('update_balance: invalid: account 1 not found', 'error', {
            rule: 'not_found',
            kind: 'account',
            figures: { id: 1 },
          }),
        ),
    });
    const tiles = await screen.findByRole('region', { name: 'Account tiles' });
    await userEvent.click(within(tiles).getByRole('button', { name: /Everyday/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Update Everyday' });
    await userEvent.click(within(dialog).getByRole('button', { name: /^Update to/ }));
    await screen.findByText('Update failed: That account no longer exists.');
    expect(document.body.textContent).not.toContain('[object Object]');
    expect(screen.getByRole('dialog', { name: 'Update Everyday' })).toBeTruthy();
  });
});
