// The Welcome screen's box about new versions starts from the stored choice,
// and "Add your first account" stores what the box shows.
import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { VIEW_READS } from '../views/pageAnswers';
import { renderApp } from './testApp';

const BOX = 'Check for new versions when Merivane starts';

function renderWelcome(prefs: unknown) {
  return renderApp({
    ...VIEW_READS,
    startupState: { blocked: false },
    getSettings: { projection_end_year: 2060 },
    listAccounts: [],
    listScenarios: [],
    listBills: [],
    runProjection: { months: {}, chart_series: [] },
    getAppPrefs: prefs,
    setUpdateCheck: {},
  });
}

describe('Welcome screen: checking for new versions', () => {
  it.each([
    ['a stored "no"', false, false, false],
    ['a stored "yes"', true, true, true],
    ['nothing stored', null, true, true],
    ['a stored "no", ticked by the user', false, true, true],
    ['nothing stored, cleared by the user', null, false, false],
  ])('%s', async (_, stored, clicked, sent) => {
    const fake = renderWelcome({ update_check: stored, current_version: '1.3.8' });
    await screen.findByRole('heading', { name: 'Welcome to Merivane' });
    await waitFor(() => expect(fake.names()).toContain('getAppPrefs'));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    const box = screen.getByLabelText<HTMLInputElement>(BOX);
    await waitFor(() => expect(box.checked).toBe(stored ?? true));
    if (clicked !== box.checked) await userEvent.click(box);
    await userEvent.click(screen.getByRole('button', { name: 'Add your first account' }));
    await screen.findByRole('heading', { name: 'Accounts' });
    const stores = fake.calls.filter((c) => c.method === 'setUpdateCheck').map((c) => c.args[0]);
    expect(stores).toEqual([sent]);
  });

  it('stores nothing when the stored choice cannot be read and the box was left alone', async () => {
    const fake = renderWelcome(() => Promise.reject(new Error('no answer')));
    await screen.findByRole('heading', { name: 'Welcome to Merivane' });
    await waitFor(() => expect(fake.names()).toContain('getAppPrefs'));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    await userEvent.click(screen.getByRole('button', { name: 'Add your first account' }));
    await screen.findByRole('heading', { name: 'Accounts' });
    await waitFor(() => expect(fake.names().filter((m) => m === 'getAppPrefs').length).toBeGreaterThan(1));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(fake.names()).not.toContain('setUpdateCheck');
  });
});
