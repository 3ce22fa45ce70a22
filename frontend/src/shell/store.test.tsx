// The store's refresh after a save: what the shown view waits for first, the
// rest once that is drawn, and answers that arrive late never hiding newer ones.
import { act, render, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { AccountRecord, ProjectionAnswer } from '../api/records';
import { ApiProvider } from './apiContext';
import { AppProvider, useApp, type AppStore } from './store';
import { fakeClient, type Answers } from './testClient';

const account = (balance: number): AccountRecord =>
  ({ id: 1, name: 'Everyday', type: 'checking', current_balance: balance }) as AccountRecord;
const projection = (label: string): ProjectionAnswer =>
  ({ months: {}, chart_series: [{ label, data: [] }] }) as unknown as ProjectionAnswer;

// The boot's reads are answered at once; after `startByHand()`, the accounts
// and the projection wait until the test answers a call of its choice.
function renderStore(answers: Answers = {}) {
  const open: Record<string, ((v: unknown) => void)[]> = {};
  let byHand = false;
  const hand = (method: string, boot: unknown) => () =>
    byHand ? new Promise((resolve) => (open[method] ??= []).push(resolve)) : boot;
  const fake = fakeClient({
    getSettings: { projection_end_year: 2060 },
    listAccounts: hand('listAccounts', [account(100)]),
    listScenarios: [],
    listBills: [],
    runProjection: hand('runProjection', projection('boot')),
    ...answers,
  });
  const seen: { store: AppStore | null } = { store: null };
  function Probe() {
    seen.store = useApp();
    return null;
  }
  render(
    <ApiProvider client={fake.client}>
      <AppProvider>
        <Probe />
      </AppProvider>
    </ApiProvider>,
  );
  const store = () => {
    if (seen.store === null) throw new Error('no store drawn');
    return seen.store;
  };
  return {
    fake,
    store,
    booted: () => waitFor(() => expect(store().state.loading).toBe(false)),
    startByHand: () => {
      byHand = true;
      fake.calls.length = 0;
    },
    // Settles call `index` (0 = the oldest) of `method` still open.
    answer: async (method: string, index: number, value: unknown) => {
      const [settle] = open[method]?.splice(index, 1) ?? [];
      if (!settle) throw new Error(`no open call ${index} of ${method}`);
      await act(async () => settle(value));
    },
  };
}

const painted = () =>
  act(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

describe('refreshWorld', () => {
  it('reads the lists the shown view waits for, the others and the projection once that is drawn', async () => {
    const s = renderStore();
    await s.booted();
    s.startByHand();
    await act(() => s.store().refreshWorld(['bills']));
    expect(s.fake.names()).toEqual(['listBills']);
    await painted();
    expect(s.fake.names().slice(1).sort()).toEqual([
      'getSettings',
      'listAccounts',
      'listScenarios',
      'runProjection',
    ]);
  });

  it('reads every list at once by default, then the projection', async () => {
    const s = renderStore();
    await s.booted();
    s.startByHand();
    let refreshed!: Promise<void>;
    act(() => {
      refreshed = s.store().refreshWorld();
    });
    expect(s.fake.names().sort()).toEqual(['getSettings', 'listAccounts', 'listBills', 'listScenarios']);
    await s.answer('listAccounts', 0, [account(200)]);
    await act(() => refreshed);
    expect(s.store().state.accounts).toEqual([account(200)]);
    expect(s.fake.names()).not.toContain('runProjection');
    await painted();
    expect(s.fake.names().at(-1)).toBe('runProjection');
  });

  it('keeps the lists it held when one read of them fails', async () => {
    let fail = false;
    const s = renderStore({
      listBills: () => {
        if (fail) throw new Error('read failed');
        return [{ id: 3, label: 'Rent' }];
      },
    });
    await s.booted();
    fail = true;
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await act(() => s.store().reloadLists(['bills', 'settings']));
    expect(s.store().state.bills).toEqual([{ id: 3, label: 'Rent' }]);
    vi.restoreAllMocks();
  });
});

describe('answers that arrive late', () => {
  it('a list read before another is never put over it', async () => {
    const s = renderStore();
    await s.booted();
    s.startByHand();
    act(() => {
      void s.store().reloadLists(['accounts']);
      void s.store().reloadLists(['accounts']);
    });
    // The newer read answers first; the older one's answer then comes too late.
    await s.answer('listAccounts', 1, [account(300)]);
    await s.answer('listAccounts', 0, [account(200)]);
    expect(s.store().state.accounts).toEqual([account(300)]);
  });

  it('a saved account stands against a list read sent before the save', async () => {
    const s = renderStore();
    await s.booted();
    s.startByHand();
    act(() => void s.store().reloadLists(['accounts']));
    act(() => s.store().putAccount(account(500)));
    expect(s.store().state.accounts).toEqual([account(500)]);
    await s.answer('listAccounts', 0, [account(100)]);
    expect(s.store().state.accounts).toEqual([account(500)]);
    // A read sent after the save is put in the store.
    act(() => void s.store().reloadLists(['accounts']));
    await s.answer('listAccounts', 0, [account(600)]);
    expect(s.store().state.accounts).toEqual([account(600)]);
  });

  it('a saved account not among the open accounts changes nothing', async () => {
    const s = renderStore();
    await s.booted();
    const before = s.store().state;
    act(() => s.store().putAccount({ ...account(5), id: 9 }));
    expect(s.store().state.accounts).toBe(before.accounts);
  });

  it('only the last projection asked for is shown, and it ends "projecting"', async () => {
    const s = renderStore();
    await s.booted();
    s.startByHand();
    act(() => {
      void s.store().runProjection();
      void s.store().runProjection();
    });
    expect(s.store().state.projecting).toBe(true);
    await s.answer('runProjection', 1, projection('newer'));
    expect(s.store().state.projection?.chart_series?.[0]?.label).toBe('newer');
    expect(s.store().state.projecting).toBe(false);
    await s.answer('runProjection', 0, projection('older'));
    expect(s.store().state.projection?.chart_series?.[0]?.label).toBe('newer');
  });
});
