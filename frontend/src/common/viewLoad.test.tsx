import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { NOT_ANSWERING, RESTARTED } from '../api/errors';
import { LoadFailure, STARTED_ELSEWHERE } from './viewLoad';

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
