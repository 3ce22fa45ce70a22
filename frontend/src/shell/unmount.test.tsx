import { act, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { ApiProvider } from './apiContext';
import { App } from './App';
import { fakeClient } from './testClient';

afterEach(() => vi.useRealTimers());

it('a page that goes away stops the boot: no further attempt, nothing stored', async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const fake = fakeClient({
    startupState: { blocked: false },
    getSettings: () =>
      Promise.reject({ code: 'error', detail: 'open db: database is locked', rule: 'plan_busy' }),
    listAccounts: [],
    listScenarios: [],
    listBills: [],
  });
  const { unmount } = render(
    <ApiProvider client={fake.client}>
      <App />
    </ApiProvider>,
  );
  await screen.findByRole('progressbar');
  await act(async () => {
    await vi.advanceTimersByTimeAsync(250 + 400);
  });
  const before = fake.names().filter((n) => n === 'getSettings').length;
  expect(before).toBe(3);
  unmount();
  await act(async () => {
    await vi.advanceTimersByTimeAsync(20_000);
  });
  expect(fake.names().filter((n) => n === 'getSettings').length).toBe(before);
  expect(error).not.toHaveBeenCalled();
  error.mockRestore();
});
