import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { expectRefusedAt } from '../../common/widgets/refusedAt';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeCommandError } from '../../api/errors';
import { NoteLines, TipLine } from '../../common/widgets';
import { ApiProvider } from '../../shell/apiContext';
import { App } from '../../shell/App';
import { fakeClient, type Answers } from '../../shell/testClient';
import { openView } from '../../shell/testApp';
import { LOAD_YEAR } from './horizon';
import { VIEW_READS } from '../pageAnswers';

function renderSettings(answers: Answers = {}, extra: React.ReactNode = null) {
  const fake = fakeClient({
    ...VIEW_READS,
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
  await openView(/Settings/, 'Settings');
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

  it('a preset waits for "Save settings"; the table has no length of its own to choose', async () => {
    const fake = renderSettings({ updateSettings: {} });
    await openSettings();
    await userEvent.selectOptions(screen.getByLabelText('Calculate into the future for…'), '25');
    expect(callout()).toBe(`🌸 Projecting 25 years into the future — through January ${LOAD_YEAR + 25}.`);
    expect(fake.names()).not.toContain('updateSettings');
    // The Dashboard's table follows its chart's range: a second choice here would change nothing.
    expect(screen.queryByLabelText(/months to show/)).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    await screen.findByText('Settings saved');
    expect(fake.calls.find((c) => c.method === 'updateSettings')?.args[0]).toEqual({
      projection_end_year: LOAD_YEAR + 25,
    });
    expect(localStorage.getItem('forecast_months_display')).toBeNull();
  });

  it('a choice made while the settings are read again is kept when the same stored year arrives', async () => {
    let release: () => void = () => {};
    let reads = 0;
    const stored = { projection_end_year: LOAD_YEAR + 40, default_account_id: null };
    renderSettings({
      getSettings: () => {
        reads += 1;
        if (reads === 1) return stored;
        return new Promise((resolve) => {
          release = () => resolve({ ...stored });
        });
      },
    });
    await openSettings();
    await userEvent.selectOptions(screen.getByLabelText('Calculate into the future for…'), 'custom');
    await act(async () => release());
    expect((screen.getByLabelText('Calculate into the future for…') as HTMLSelectElement).value).toBe(
      'custom',
    );
    expect(screen.getByLabelText('Calculate until…')).toBeTruthy();
  });

  it('a year typed while the saved year is read back stays as typed and can be saved', async () => {
    let release: (() => void) | null = null;
    let hold = false;
    let stored = { projection_end_year: LOAD_YEAR + 40, default_account_id: null };
    const fake = renderSettings({
      getSettings: () => {
        const now = { ...stored };
        if (!hold) return now;
        hold = false;
        return new Promise((resolve) => {
          release = () => resolve(now);
        });
      },
      updateSettings: (body: { projection_end_year: number }) => {
        stored = { ...stored, projection_end_year: body.projection_end_year };
        return {};
      },
    });
    await openSettings();
    await userEvent.selectOptions(screen.getByLabelText('Calculate into the future for…'), 'custom');
    const year = screen.getByLabelText('Calculate until…') as HTMLInputElement;
    await userEvent.clear(year);
    await userEvent.type(year, String(LOAD_YEAR + 60));
    hold = true;
    await userEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    // The save is answered; the settings are being read again.
    await waitFor(() => expect(release).not.toBeNull());
    await userEvent.clear(year);
    await userEvent.type(year, String(LOAD_YEAR + 70));
    await act(async () => release?.());
    expect(year.value).toBe(String(LOAD_YEAR + 70));
    await userEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    await waitFor(() =>
      expect(fake.calls.filter((c) => c.method === 'updateSettings').map((c) => c.args[0])).toEqual([
        { projection_end_year: LOAD_YEAR + 60 },
        { projection_end_year: LOAD_YEAR + 70 },
      ]),
    );
  });

  it('a save asked for while the last one waits is sent once that one is answered', async () => {
    let answer: (() => void) | null = null;
    const fake = renderSettings({
      updateSettings: () =>
        new Promise((resolve) => {
          answer = () => resolve({});
        }),
    });
    await openSettings();
    await userEvent.selectOptions(screen.getByLabelText('Calculate into the future for…'), 'custom');
    const year = screen.getByLabelText('Calculate until…') as HTMLInputElement;
    await userEvent.clear(year);
    await userEvent.type(year, `${LOAD_YEAR + 50}{Enter}`);
    await waitFor(() => expect(answer).not.toBeNull());
    await userEvent.clear(year);
    await userEvent.type(year, `${LOAD_YEAR + 60}{Enter}`);
    await userEvent.clear(year);
    await userEvent.type(year, String(LOAD_YEAR + 65));
    const first = answer as unknown as () => void;
    answer = null;
    await act(async () => first());
    await waitFor(() => expect(answer).not.toBeNull());
    expect(fake.calls.filter((c) => c.method === 'updateSettings').map((c) => c.args[0])).toEqual([
      { projection_end_year: LOAD_YEAR + 50 },
      { projection_end_year: LOAD_YEAR + 60 },
    ]);
    // What was typed after the second save stays, still to be saved.
    expect(year.value).toBe(String(LOAD_YEAR + 65));
  });

  it('a year the back end refuses shows its message under the year, and a new year clears it', async () => {
    renderSettings({
      getSettings: { projection_end_year: LOAD_YEAR + 33 },
      updateSettings: () =>
        Promise.reject(
          makeCommandError('update_settings: invalid: projection_end_year cannot be in the past', 'error', {
            rule: 'year_past',
            field: 'projection_end_year',
            figures: { earliest: LOAD_YEAR + 1 },
          }),
        ),
    });
    await openSettings();
    const year = screen.getByLabelText('Calculate until…');
    await userEvent.clear(year);
    await userEvent.type(year, String(LOAD_YEAR + 2));
    await userEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    await expectRefusedAt(
      document.body,
      'Calculate until…',
      'The forecast must end after this year. Choose next year or a later one.',
    );
    expect((screen.getByRole('button', { name: 'Save settings' }) as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByText('Settings saved')).toBeNull();
    await userEvent.type(year, '{Backspace}');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  // The page knows the years the back end keeps: a year outside them is
  // refused under the field, quoting it, and nothing is sent; the line beside
  // the field shows no figure of it.
  it.each([
    ['a past year', -6],
    ['this year', 0],
    ['a year past the last one kept', 101],
    ['a year far ahead', 99999 - LOAD_YEAR],
  ])('%s is refused before it is sent', async (_, ahead) => {
    const fake = renderSettings({ getSettings: { projection_end_year: LOAD_YEAR + 33 }, updateSettings: {} });
    await openSettings();
    const year = screen.getByLabelText('Calculate until…');
    await userEvent.clear(year);
    await userEvent.type(year, String(LOAD_YEAR + ahead));
    expect(document.querySelector('.settings-callout')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    await expectRefusedAt(
      document.body,
      'Calculate until…',
      `You typed “${LOAD_YEAR + ahead}”. Choose a year from ${LOAD_YEAR + 1} to ${LOAD_YEAR + 100}: the forecast ends after this year and at most 100 years ahead.`,
    );
    expect(fake.names()).not.toContain('updateSettings');
    expect(document.querySelector('.settings-callout')).toBeNull();
    // The hint beside the refusal says which year the forecast runs to in
    // words that do not clash with it: "this year" is the refusal's, the
    // year it is typed in.
    const field = screen.getByLabelText('Calculate until…').closest('.field');
    expect(field?.querySelector('.field-hint')?.textContent).toBe(
      'Your forecast runs through January of the year you type here.',
    );
  });

  it('an emptied year is refused under it on save, and nothing is sent', async () => {
    const fake = renderSettings({ getSettings: { projection_end_year: LOAD_YEAR + 33 }, updateSettings: {} });
    await openSettings();
    await userEvent.clear(screen.getByLabelText('Calculate until…'));
    await userEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    await expectRefusedAt(document.body, 'Calculate until…', 'Type a year in the Calculate until… field.');
    expect(fake.names()).not.toContain('updateSettings');
  });

  it('an end year off the presets shows the custom year', async () => {
    renderSettings({ getSettings: { projection_end_year: LOAD_YEAR + 33 } });
    await openSettings();
    expect((screen.getByLabelText('Calculate into the future for…') as HTMLSelectElement).value).toBe(
      'custom',
    );
    expect(callout()).toContain('Projecting 33 years');
  });

  // The line under the year reads it as the save does, key by key: a year the
  // field refuses shows no figure, not one from a text read halfway ("1e3"
  // is not the year 1, nor the year before it was typed).
  it.each([
    ['1e3', null],
    ['', null],
    ['20,3O', null],
    ['0', null],
    [String(LOAD_YEAR + 101), null],
    [String(LOAD_YEAR + 21), `Projecting 21 years into the future — through January ${LOAD_YEAR + 21}.`],
  ])('a custom year typed as %j shows %j', async (typed, shown) => {
    renderSettings({ getSettings: { projection_end_year: LOAD_YEAR + 33 } });
    await openSettings();
    const year = screen.getByLabelText('Calculate until…');
    await userEvent.clear(year);
    if (typed !== '') await userEvent.type(year, typed);
    const line = document.querySelector('.settings-callout');
    if (shown === null) expect(line).toBeNull();
    else expect(line?.textContent).toContain(shown);
  });

  it('the version label scrolls to "New versions" once; the sidebar later does not', async () => {
    const scrolled: string[] = [];
    // The test page has no layout, so it has no scrolling of its own to spy on.
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.getAttribute('data-section') ?? '');
    };
    renderSettings();
    await screen.findByRole('navigation', { name: 'Views' });
    await userEvent.click(await screen.findByRole('button', { name: /Version 1\.3\.8/ }));
    await screen.findByRole('heading', { name: 'Settings' });
    await waitFor(() => expect(scrolled).toEqual(['versions']));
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
        return null;
      },
    });
    await openSettings();
    const box = await screen.findByRole('checkbox', { name: 'Check for new versions' });
    await waitFor(() => expect((box as HTMLInputElement).disabled).toBe(false));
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
