import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeCommandError } from '../api/errors';

// The back end's refusal of a call that met the plan file held by another
// program: its kind says so, whatever its words.
const BUSY = { code: 'error', detail: 'list_accounts: sqlite: database is locked', rule: 'plan_busy' };
import { bootDelay, mayPassLater, startBoot } from './boot';

describe('boot retries', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('waits 250, 400, … 1,000 ms and gives up after 21 attempts, 17,750 ms in all', async () => {
    expect([0, 1, 2, 3, 4, 5, 19].map(bootDelay)).toEqual([250, 400, 550, 700, 850, 1000, 1000]);
    const load = vi.fn(() => Promise.reject(BUSY));
    const done = vi.fn();
    const failed = vi.fn();
    startBoot(load, done, failed);
    await vi.advanceTimersByTimeAsync(17_749);
    expect(load).toHaveBeenCalledTimes(20);
    expect(failed).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(load).toHaveBeenCalledTimes(21);
    expect(failed).toHaveBeenCalledWith(BUSY);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(load).toHaveBeenCalledTimes(21);
    expect(done).not.toHaveBeenCalled();
  });

  it('stops at the first answer', async () => {
    let calls = 0;
    const load = vi.fn(() => (++calls < 4 ? Promise.reject(BUSY) : Promise.resolve('world')));
    const done = vi.fn();
    startBoot(load, done, vi.fn());
    await vi.advanceTimersByTimeAsync(250 + 400 + 549);
    expect(done).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toHaveBeenCalledWith('world');
    expect(load).toHaveBeenCalledTimes(4);
  });

  it('stores nothing and tries no more once cancelled', async () => {
    let answer!: (v: string) => void;
    const load = vi
      .fn<() => Promise<string>>()
      .mockImplementationOnce(() => Promise.reject(BUSY))
      .mockImplementationOnce(() => new Promise((r) => (answer = r)));
    const done = vi.fn();
    const failed = vi.fn();
    const cancel = startBoot(load, done, failed);
    await vi.advanceTimersByTimeAsync(250);
    expect(load).toHaveBeenCalledTimes(2);
    cancel();
    answer('late');
    await vi.advanceTimersByTimeAsync(20_000);
    expect(done).not.toHaveBeenCalled();
    expect(failed).not.toHaveBeenCalled();

    // Cancelled while waiting between attempts: the next attempt never starts.
    const load2 = vi.fn(() => Promise.reject(BUSY));
    const cancel2 = startBoot(load2, done, failed);
    await vi.advanceTimersByTimeAsync(100);
    cancel2();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(load2).toHaveBeenCalledTimes(1);
  });

  it('gives up at once on a refusal that waiting cannot change', async () => {
    const newer = makeCommandError(
      'this database (schema v9) is newer than this version of Merivane supports (schema v8) — update the app',
      'error',
      { rule: 'plan_newer', figures: { found: 9, supported: 8 } },
    );
    const load = vi.fn(() => Promise.reject(newer));
    const failed = vi.fn();
    startBoot(load, vi.fn(), failed);
    await vi.advanceTimersByTimeAsync(0);
    expect(load).toHaveBeenCalledTimes(1);
    expect(failed).toHaveBeenCalledWith(newer);
  });

  it.each([
    ['the bridge not answering', new TypeError('Failed to fetch'), true],
    [
      'a busy plan file',
      makeCommandError('sqlite: database is locked', 'error', { rule: 'plan_busy' }),
      true,
    ],
    ['the words of a busy plan file without its kind', makeCommandError('sqlite: database is locked'), false],
    [
      'a page of an earlier start',
      { code: 'error', detail: 'forbidden: open the address merivane-web printed', rule: 'stale_key' },
      false,
    ],
    ['a plan file of a newer version', 'this database (schema v9) is newer than this version', false],
  ])('%s may pass later: %s', (_what, error, later) => {
    expect(mayPassLater(error)).toBe(later);
  });
});
