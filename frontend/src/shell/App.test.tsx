import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeCommandError } from '../api/errors';
import { useApp } from './store';
import { appStore, renderApp } from './testApp';
import type { Answers } from './testClient';

const world: Answers = {
  getSettings: { projection_end_year: 2060 },
  listAccounts: [],
  listScenarios: [],
  listBills: [],
  runProjection: { months: {}, chart_series: [] },
  getAppPrefs: { update_check: false, current_version: '1.3.8' },
};

const DATABASE = ['getSettings', 'listAccounts', 'listScenarios', 'listBills', 'runProjection'];

describe('start-up', () => {
  afterEach(() => vi.restoreAllMocks());

  it('sends no database command until the other copy is closed', async () => {
    let answerClose!: (v: unknown) => void;
    const fake = renderApp({
      ...world,
      startupState: { blocked: true },
      startupCloseOther: () => new Promise((r) => (answerClose = r)),
    });
    await screen.findByRole('alertdialog', { name: 'Merivane is already open.' });
    await userEvent.click(screen.getByRole('button', { name: 'Close the other Merivane and continue here' }));
    expect(screen.getByRole('button', { name: 'Closing the other Merivane…' })).toHaveProperty(
      'disabled',
      true,
    );
    expect(screen.getByRole('button', { name: 'Keep using the open one' })).toHaveProperty('disabled', true);
    expect(fake.names().filter((n) => DATABASE.includes(n))).toEqual([]);

    await act(async () => answerClose({ blocked: false }));
    await screen.findByRole('navigation', { name: 'Views' });
    expect(fake.names()).toEqual(
      expect.arrayContaining(['getSettings', 'listAccounts', 'listScenarios', 'listBills']),
    );
  });

  it('keeps the dialog with the error line when the other copy will not close, and tries again', async () => {
    const answers = [{ blocked: true, could_not_close: true }, { blocked: false }];
    renderApp({ ...world, startupState: { blocked: true }, startupCloseOther: () => answers.shift() });
    await userEvent.click(
      await screen.findByRole('button', { name: 'Close the other Merivane and continue here' }),
    );
    expect((await screen.findByRole('alert')).textContent).toContain('The other Merivane did not close.');
    await userEvent.click(screen.getByRole('button', { name: 'Close the other Merivane and continue here' }));
    await screen.findByRole('navigation', { name: 'Views' });
  });

  it('says at once why the first start could not make the plan, and sends no database command', async () => {
    const sentence =
      'The folder of your plan at /home/u/plan.db is missing and cannot be made: make sure the folders above it exist and are yours to write, and start Merivane again.';
    const fake = renderApp({ ...world, startupState: { blocked: false, plan_not_made: sentence } });
    await screen.findByRole('heading', { name: 'Merivane could not make your plan.' });
    expect(screen.getByTestId('boot-error').textContent).toBe(sentence);
    expect(fake.names().filter((n) => DATABASE.includes(n))).toEqual([]);
  });

  it('says at once why the plan there cannot be read, and sends no database command', async () => {
    const sentence =
      'The file at /home/u/plan.db is not a Merivane plan or is damaged: put a backup of your plan in its place and start Merivane again.';
    const fake = renderApp({ ...world, startupState: { blocked: false, plan_not_opened: sentence } });
    await screen.findByRole('heading', { name: 'Merivane could not read your plan.' });
    expect(screen.getByTestId('boot-error').textContent).toBe(sentence);
    expect(screen.queryByRole('button', { name: 'Try again' })).toBeNull();
    expect(fake.names().filter((n) => DATABASE.includes(n))).toEqual([]);
  });

  it('opens the gate when the question fails', async () => {
    renderApp({ ...world, startupState: () => Promise.reject(new Error('no bridge')) });
    await screen.findByRole('heading', { name: 'Welcome to Merivane' });
  });

  it('fails the boot on a missing command like on any other failure', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { listBills: _none, ...rest } = world;
    renderApp({ ...rest, startupState: { blocked: false } });
    await screen.findByRole('progressbar');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(17_750);
    });
    await screen.findByRole('heading', { name: 'Merivane could not read your plan.' });
    expect(screen.getByTestId('boot-error').textContent).toBe(
      'Merivane could not save this. Please try again. (Technical detail \u2013 Command listBills not found)',
    );
    expect(warn).not.toHaveBeenCalled();
    vi.useRealTimers();
  });

  it('shows the failure screen at once for a plan file no waiting can mend, and boots again on "Try again"', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    let broken = true;
    const fake = renderApp({
      ...world,
      startupState: { blocked: false },
      getSettings: () =>
        broken
          ? Promise.reject(makeCommandError('open db: database schema version 9 is newer than this app'))
          : { projection_end_year: 2060 },
    });
    expect(await screen.findByRole('heading', { name: 'Merivane could not read your plan.' })).toBeTruthy();
    expect(screen.getByTestId('boot-error').textContent).toContain('schema version 9');
    expect(fake.names().filter((n) => n === 'getSettings')).toHaveLength(1);
    expect(error).toHaveBeenCalledWith('Boot failed:', expect.anything());
    broken = false;
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await screen.findByRole('navigation', { name: 'Views' });
  });
});

describe('navigation', () => {
  it('rebuilds Cash Flow on every navigation to it', async () => {
    let mounts = 0;
    const { VIEW_TABLE } = await import('./viewTable');
    const original = VIEW_TABLE.cashflow;
    VIEW_TABLE.cashflow = function Counting() {
      const { state } = useApp();
      // Counted once per mounted instance.
      useMountCounter(() => mounts++);
      return <h1>Cash Flow {String(state.navParams.cashflow?.month ?? '')}</h1>;
    };
    try {
      renderApp({ ...world, startupState: { blocked: false } });
      await screen.findByRole('navigation', { name: 'Views' });
      await act(async () => appStore().navigateTo('cashflow', { month: '2027-01-01' }));
      await act(async () => appStore().navigateTo('cashflow', { month: '2027-01-01' }));
      expect(screen.getByRole('heading', { name: 'Cash Flow 2027-01-01' })).toBeTruthy();
      expect(mounts).toBe(2);
      await act(async () => appStore().consumeNav('cashflow', 'month'));
      expect(screen.getByRole('heading', { name: 'Cash Flow' })).toBeTruthy();
    } finally {
      VIEW_TABLE.cashflow = original;
    }
  });

  it('refuses the store outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Orphan() {
      useApp();
      return null;
    }
    expect(() => render(<Orphan />)).toThrow('useApp must be used inside AppProvider');
  });
});

import { useEffect } from 'react';
function useMountCounter(count: () => void) {
  useEffect(() => {
    count();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
