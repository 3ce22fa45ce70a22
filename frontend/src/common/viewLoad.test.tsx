import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { NOT_ANSWERING, RESTARTED } from '../api/errors';
import { LoadFailure, overBridge, STARTED_ELSEWHERE } from './viewLoad';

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
