import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeCommandError } from '../api/errors';
import type { ProjectionAnswer, StartupState } from '../api/types';
import { BootPage, MONTHS_SHOWN, type BootClient } from './BootPage';

afterEach(cleanup);

function projection(monthCount: number): ProjectionAnswer {
  const months: Record<string, unknown> = {};
  for (let i = 0; i < monthCount; i++) {
    const y = 2026 + Math.floor((11 + i) / 12);
    const m = ((11 + i) % 12) + 1;
    months[`${y}-${String(m).padStart(2, '0')}-01`] = {
      account_balances: { '1': 1000 + i, '2': -50 },
      bills_applied: {},
      total_income: 3000,
      total_expenses: 2000,
      net_worth: 950 + i,
      one_time_income: [],
      one_time_expenses: [],
      transfers: [],
      active_scenario_name: 'Baseline',
    };
  }
  return {
    accounts: { '1': 'Checking', '2': 'Visa' },
    chart_series: [],
    start_month: '2026-12-01',
    end_month: '2069-01-01',
    months,
  } as unknown as ProjectionAnswer;
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('BootPage', () => {
  it('asks the start-up state before any projection, then shows the first months', async () => {
    const state = deferred<StartupState>();
    const client: BootClient = {
      startupState: vi.fn(() => state.promise),
      runProjection: vi.fn(async () => projection(30)),
    };
    render(<BootPage client={client} />);
    expect(client.runProjection).not.toHaveBeenCalled();
    await act(async () => state.resolve({ blocked: false }));

    const rows = await screen.findAllByRole('row');
    // One heading row and the first months only.
    expect(rows).toHaveLength(1 + MONTHS_SHOWN);
    expect(rows[1].textContent).toContain('December 2026');
    expect(rows[2].textContent).toContain('January 2027');
    expect(rows[1].textContent).toContain('$1,000.00');
    expect(rows[1].textContent).toContain('-$50.00');
    expect(client.runProjection).toHaveBeenCalledWith({});
    expect(screen.getByText('Forecast from December 2026 to January 2069')).toBeTruthy();
  });

  it('sends no projection while another copy holds the database', async () => {
    const client: BootClient = {
      startupState: vi.fn(async () => ({ blocked: true })),
      runProjection: vi.fn(async () => projection(1)),
    };
    render(<BootPage client={client} />);
    expect(await screen.findByText('Merivane is already open.')).toBeTruthy();
    expect(client.runProjection).not.toHaveBeenCalled();
  });

  it('goes on as not blocked when the start-up question fails', async () => {
    const client: BootClient = {
      startupState: vi.fn(async () => {
        throw makeCommandError('Command startup_state not found');
      }),
      runProjection: vi.fn(async () => projection(2)),
    };
    render(<BootPage client={client} />);
    expect(await screen.findByText('December 2026')).toBeTruthy();
  });

  it("shows a failed projection's message for the user", async () => {
    const client: BootClient = {
      startupState: vi.fn(async () => ({ blocked: false })),
      runProjection: vi.fn(async () => {
        throw makeCommandError('load projection: open db: unable to open database file');
      }),
    };
    render(<BootPage client={client} />);
    const line = await screen.findByTestId('projection-error');
    expect(line.textContent).toBe(
      'Merivane could not save this. Please try again. (Technical detail \u2013 load projection: open db: unable to open database file)',
    );
  });
});
