import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NoteLines, TipLine } from '../../common/widgets';
import { ApiProvider } from '../../shell/apiContext';
import { App } from '../../shell/App';
import { fakeClient, type Answers } from '../../shell/testClient';
import { openView } from '../../shell/testApp';
import { LOAD_YEAR } from './horizon';

function renderSettings(answers: Answers = {}, extra: React.ReactNode = null) {
  const fake = fakeClient({
    startupState: { blocked: false },
    getSettings: { projection_end_year: LOAD_YEAR + 40, default_account_id: null },
    listAccounts: [],
    listScenarios: [],
    listBills: [],
    runProjection: { months: {}, chart_series: [] },
    getAppPrefs: { update_check: false, current_version: '1.3.8', last_check: null },
    ...answers,
  });
  render(
    <ApiProvider client={fake.client}>
      <App />
      {extra}
    </ApiProvider>,
  );
  return fake;
}

async function openSettings() {
  await openView(/Settings/, 'Settings', 10_000);
}

const callout = () => screen.getByText(/years into the future/).textContent;

afterEach(() => {
  vi.restoreAllMocks();
});

describe('Settings view', () => {
  it('turning tips off hides every tip line at once, without saving', async () => {
    const fake = renderSettings(
      {},
      <>
        <TipLine text="first" />
        <NoteLines lines={[{ text: 'a warning' }, { text: 'second', tip: true }]} />
      </>,
    );
    await openSettings();
    expect(document.querySelectorAll('.tip-line').length).toBeGreaterThan(0);
    await userEvent.click(screen.getByRole('checkbox', { name: 'Show tips' }));
    expect(document.querySelectorAll('.tip-line')).toHaveLength(0);
    expect(screen.getByText('a warning')).toBeTruthy();
    expect(localStorage.getItem('tips_show')).toBe('false');
    expect(fake.names()).not.toContain('updateSettings');
  });

  it('a preset and the table length wait for "Save settings"', async () => {
    const fake = renderSettings({ updateSettings: {} });
    await openSettings();
    await userEvent.selectOptions(screen.getByLabelText('Calculate into the future for…'), '25');
    await userEvent.selectOptions(screen.getByLabelText(/months to show/), '120');
    expect(callout()).toBe(`🌸 Projecting 25 years into the future — through ${LOAD_YEAR + 25}.`);
    expect(localStorage.getItem('forecast_months_display')).toBeNull();
    expect(fake.names()).not.toContain('updateSettings');
    await userEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    await screen.findByText('Settings saved');
    expect(fake.calls.find((c) => c.method === 'updateSettings')?.args[0]).toEqual({
      projection_end_year: LOAD_YEAR + 25,
    });
    expect(localStorage.getItem('forecast_months_display')).toBe('120');
  });

  it('a refused year stores nothing and says nothing', async () => {
    const fake = renderSettings({
      updateSettings: () => Promise.reject(new Error('update_settings: invalid: year out of range')),
    });
    await openSettings();
    await userEvent.selectOptions(screen.getByLabelText(/months to show/), '60');
    await userEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    await vi.waitFor(() => expect(fake.names()).toContain('updateSettings'));
    expect((screen.getByRole('button', { name: 'Save settings' }) as HTMLButtonElement).disabled).toBe(false);
    expect(localStorage.getItem('forecast_months_display')).toBeNull();
    expect(screen.queryByText('Settings saved')).toBeNull();
  });

  it('an end year off the presets shows the custom year; an empty or 0 year keeps it', async () => {
    renderSettings({ getSettings: { projection_end_year: LOAD_YEAR + 33 } });
    await openSettings();
    expect((screen.getByLabelText('Calculate into the future for…') as HTMLSelectElement).value).toBe(
      'custom',
    );
    expect(callout()).toContain('Projecting 33 years');
    const year = screen.getByLabelText('Calculate until…');
    await userEvent.clear(year);
    expect(callout()).toContain(`through ${LOAD_YEAR + 33}.`);
    await userEvent.type(year, '0');
    expect(callout()).toContain(`through ${LOAD_YEAR + 33}.`);
    await userEvent.clear(year);
    await userEvent.type(year, String(LOAD_YEAR + 21));
    expect(callout()).toContain(`Projecting 21 years into the future — through ${LOAD_YEAR + 21}.`);
  });

  it('the version label scrolls to "New versions" once; the sidebar later does not', async () => {
    const scrolled: string[] = [];
    // The test page has no layout, so it has no scrolling of its own to spy on.
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.getAttribute('data-section') ?? '');
    };
    renderSettings();
    await screen.findByRole('navigation', { name: 'Views' }, { timeout: 10_000 });
    await userEvent.click(
      await screen.findByRole('button', { name: /Version 1\.3\.8/ }, { timeout: 10_000 }),
    );
    await screen.findByRole('heading', { name: 'Settings' });
    await vi.waitFor(() => expect(scrolled).toEqual(['versions']));
    const nav = screen.getByRole('navigation', { name: 'Views' });
    await userEvent.click(within(nav).getByRole('button', { name: /Dashboard/ }));
    await userEvent.click(within(nav).getByRole('button', { name: /Settings/ }));
    await screen.findByRole('heading', { name: 'Settings' });
    await act(async () => {});
    expect(scrolled).toEqual(['versions']);
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });

  it('the update check box applies at once; "Check now" reads the last check again', async () => {
    let prefs = { update_check: false, current_version: '1.3.8', last_check: null as unknown };
    const fake = renderSettings({
      getAppPrefs: () => prefs,
      setUpdateCheck: (enabled: boolean) => ({ ...prefs, update_check: enabled }),
      checkForUpdate: () => {
        prefs = { ...prefs, last_check: { date: '2026-12-12', result: 'no_answer' } };
        return Promise.reject(new Error('no answer'));
      },
    });
    await openSettings();
    const box = await screen.findByRole('checkbox', { name: 'Check for new versions' });
    await vi.waitFor(() => expect((box as HTMLInputElement).disabled).toBe(false));
    await userEvent.click(box);
    expect((box as HTMLInputElement).checked).toBe(true);
    expect(fake.calls.find((c) => c.method === 'setUpdateCheck')?.args).toEqual([true]);
    await userEvent.click(screen.getByRole('button', { name: 'Check now' }));
    await screen.findByText('Last check: December 12, 2026. No answer from the website.');
    expect(fake.calls.find((c) => c.method === 'checkForUpdate')?.args).toEqual([true]);
  });

  it('the theme applies at once', async () => {
    renderSettings();
    await openSettings();
    await userEvent.click(screen.getByRole('button', { name: /Night/ }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('night');
    expect(localStorage.getItem('merivane_theme')).toBe('night');
    expect(screen.getByRole('button', { name: /Night/ }).getAttribute('aria-pressed')).toBe('true');
  });
});
