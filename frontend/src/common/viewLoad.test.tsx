import { render, renderHook, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { NOT_ANSWERING, RESTARTED } from '../api/errors';
import { LoadFailure, overBridge, STARTED_ELSEWHERE, useListLoad, useViewLoad } from './viewLoad';

describe('LoadFailure', () => {
  it.each([
    [NOT_ANSWERING, true, true],
    [RESTARTED, false, false],
    ['That account no longer exists. Choose another one.', false, true],
  ])('%s: the new-address advice %s, Try again %s', (message, advice, retry) => {
    render(<LoadFailure message={message} onRetry={() => {}} />);
    expect(screen.getByRole('alert').textContent).toContain(message);
    expect(screen.queryByText(STARTED_ELSEWHERE) !== null).toBe(advice);
    expect(screen.queryByRole('button', { name: 'Try again' }) !== null).toBe(retry);
  });
});

// The new-address advice is for a page in a browser: the native window's page
// is served by the window itself, at an address that never changes.
it.each([
  ['http:', true],
  ['https:', true],
  ['merivane:', false],
  ['file:', false],
])('a page served over %s came over the bridge: %s', (protocol, bridged) => {
  expect(overBridge(protocol)).toBe(bridged);
});

// A list read through the one loading state: what it holds once answered, a
// failure said (never an empty list), and read again when what it follows changes.
describe('useListLoad and useViewLoad', () => {
  it.each([
    ['a list', () => Promise.resolve([1, 2]), [1, 2], 'loaded'],
    ['an answer that is no list', () => Promise.resolve(null), [], 'loaded'],
    ['a failed read', () => Promise.reject(new Error('list_x: no answer')), null, 'failed'],
  ] as const)('%s', async (_, read, rows, kind) => {
    const { result } = renderHook(() => useListLoad<number>(read));
    await waitFor(() => expect(result.current.load.status.kind).toBe(kind));
    expect(result.current.rows).toEqual(rows);
  });

  it('reads again when what the reads follow changes, and only then', async () => {
    const load = vi.fn(() => Promise.resolve());
    const { rerender } = renderHook(({ again }) => useViewLoad(load, again), {
      initialProps: { again: [1] as unknown },
    });
    await waitFor(() => expect(load).toHaveBeenCalledTimes(1));
    const same = [2];
    rerender({ again: same });
    await waitFor(() => expect(load).toHaveBeenCalledTimes(2));
    rerender({ again: same });
    expect(load).toHaveBeenCalledTimes(2);
  });
});
