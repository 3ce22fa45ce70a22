// Settings: how far ahead the forecast runs (the one setting the back end
// keeps), the display preferences this page remembers, the theme, the check
// for new versions, and what the application is.
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode, type Ref } from 'react';
import { useTypedSaved } from '../../common/unsaved';
import { readAgain, useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import type { FrontendError } from '../../api/errors';
import type { PrefsAnswer } from '../../api/records';
import type { FieldProblem } from '../../common/fieldChecks';
import { Button, CheckLine, Field, FormError, NumberInput, Select, ViewHeader } from '../../common/widgets';
import { useApi } from '../../shell/apiContext';
import { lastCheckText, UPDATE_CHECK_SENTENCE, type LastCheck } from '../../shell/appPrefs';
import { applyTheme, readTheme, type ThemeId } from '../../shell/theme';
import { useChange } from '../../common/change';
import { useApp, useNavParams } from '../../shell/store';
import { UpdateAvailableDialog, type UpdateInfo } from '../../shell/UpdateDialogs';
import {
  readDashboardShowNetWorth,
  readHelpShowToggle,
  readTipsShow,
  writeDashboardShowNetWorth,
  writeHelpShowToggle,
  writeTipsShow,
} from '../../storage';
import {
  CUSTOM,
  CUSTOM_YEAR_LABEL,
  customEndYear,
  endYearForChoice,
  endYearOf,
  HORIZON_OPTIONS,
  horizonChoiceOf,
  horizonLine,
  readCustomYear,
  LOAD_YEAR,
} from './horizon';
import './settings.css';

const THEMES: { id: ThemeId; name: string; detail: string }[] = [
  { id: 'spring', name: '🌸 Spring', detail: 'Bright, warm, growth-oriented' },
  { id: 'night', name: '🌺 Night', detail: 'Refined dark mode' },
];

function isUpdate(v: unknown): v is UpdateInfo {
  return typeof v === 'object' && v !== null && typeof (v as UpdateInfo).version === 'string';
}

// One card of the page, named by its heading. A card the page scrolls to
// (given its ref) carries its id in `data-section`.
function SettingsSection({
  id,
  title,
  sectionRef,
  children,
}: {
  id: string;
  title: string;
  sectionRef?: Ref<HTMLElement>;
  children: ReactNode;
}) {
  return (
    <section
      className="card settings-section"
      aria-labelledby={`settings-${id}`}
      ref={sectionRef}
      data-section={sectionRef ? id : undefined}
    >
      <h2 className="section-title" id={`settings-${id}`}>
        {title}
      </h2>
      {children}
    </section>
  );
}

// A check box kept in local storage: it shows what is stored and stores each change.
function StoredCheckLine({
  label,
  read,
  write,
}: {
  label: string;
  read: () => boolean;
  write: (on: boolean) => void;
}) {
  const [on, setOn] = useState(read);
  return (
    <CheckLine
      label={label}
      checked={on}
      onChange={(next) => {
        setOn(next);
        write(next);
      }}
    />
  );
}

export default function SettingsView() {
  const client = useApi();
  const { state, refreshWorld, readLists, notify, consumeNav } = useApp();
  const change = useChange();
  const nav = useNavParams('settings');
  const versionsRef = useRef<HTMLElement>(null);
  // A saved year is the plan's: leaving the view then drops nothing.
  const typedSaved = useTypedSaved();

  const [endYear, setEndYear] = useState(LOAD_YEAR + 40);
  const [choice, setChoice] = useState('40');
  const [customText, setCustomText] = useState(String(LOAD_YEAR + 40));
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<FrontendError | FieldProblem | null>(null);
  const [theme, setTheme] = useState<ThemeId>(() => readTheme());
  const [prefs, setPrefs] = useState<PrefsAnswer | null>(null);
  const [checking, setChecking] = useState(false);
  const [checkFailed, setCheckFailed] = useState<string | null>(null);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);

  // The form follows the stored year when it changes, not every time the
  // settings are read again: a choice made while they are read is kept. The
  // year this form saved itself is the one it shows already, and what was
  // typed after the save (while the settings were read again) stays.
  const storedEnd = state.settings?.projection_end_year;
  const savedEnd = useRef<number | null>(null);
  useEffect(() => {
    const end = endYearOf(storedEnd, LOAD_YEAR);
    const own = savedEnd.current === end;
    savedEnd.current = null;
    if (own) return;
    setEndYear(end);
    setCustomText(String(end));
    setChoice(horizonChoiceOf(end, LOAD_YEAR));
  }, [storedEnd]);

  // The application's preferences, and the settings read again: the form
  // starts from what is stored now.
  const firstRead = useCallback(async () => {
    const [p] = await Promise.all([client.getAppPrefs(), readLists(['settings'])]);
    if (p && typeof p === 'object') setPrefs(p);
  }, [client, readLists]);
  const load = useViewLoad(firstRead);

  // Each navigation asking for the versions section scrolls to it once; the
  // parameter is consumed so a later visit from the sidebar stays at the top.
  const section = nav.section;
  useEffect(() => {
    if (section !== 'versions') return;
    versionsRef.current?.scrollIntoView?.({ block: 'start' });
    consumeNav('settings', 'section');
  }, [section, consumeNav]);

  const chooseHorizon = (value: string) => {
    setChoice(value);
    const end = endYearForChoice(value, endYear, LOAD_YEAR);
    setEndYear(end);
    setCustomText(String(end));
    setSaveError(null);
  };

  const typeCustom = (text: string) => {
    setCustomText(text);
    setEndYear((previous) => customEndYear(text, previous));
    setSaveError(null);
  };
  // The line reads the year as the save would: a custom year the field
  // reader refuses (or a half-typed one it has not read yet) shows no figure.
  const custom = choice === CUSTOM ? readCustomYear(customText) : null;
  const shownEnd = custom === null ? endYear : custom.value;
  const line = shownEnd === null ? null : horizonLine(shownEnd, LOAD_YEAR);

  const chooseTheme = (id: ThemeId) => {
    applyTheme(id);
    setTheme(id);
  };

  const toggleUpdateCheck = (enabled: boolean) => {
    setPrefs((p) => ({ ...(p ?? {}), update_check: enabled }));
    void change(() => client.setUpdateCheck(enabled)).then((set) => {
      // A choice that was not stored is taken back, and the toast says why.
      if (!set.ok) setPrefs((p) => ({ ...(p ?? {}), update_check: !enabled }));
      else if (set.value && typeof set.value === 'object') setPrefs(set.value as PrefsAnswer);
    });
  };

  const checkNow = async () => {
    setChecking(true);
    setCheckFailed(null);
    // A check that failed says so and why in the line, never "no update".
    const checked = await change(() => client.checkForUpdate(true), {
      say: (said) => setCheckFailed(`The check for a new version failed: ${said}`),
    });
    const found = checked.ok ? checked.value : null;
    // The line reads the last check again; one that cannot be read keeps
    // what it showed, and says so.
    await readAgain(async () => {
      const p = await client.getAppPrefs();
      if (p && typeof p === 'object') setPrefs(p);
    }, notify);
    setChecking(false);
    if (isUpdate(found)) setUpdate(found);
  };

  // The year the form would save now: a custom year the field reader
  // refuses (or one left empty) is refused under its field, never saved as
  // the year shown before it was cleared.
  const yearToSave = (): number | null => {
    const custom = choice === CUSTOM ? readCustomYear(customText) : null;
    if (custom?.problem) {
      setSaveError(custom.problem);
      return null;
    }
    return custom?.value ?? endYear;
  };
  // What the field holds now, read once a save is answered: the form counts
  // as saved only when it still shows the year that was sent.
  const shown = useRef({ choice, customText });
  shown.current = { choice, customText };

  const send = async (year: number) => {
    setSaving(true);
    setSaveError(null);
    const sentFrom = shown.current;
    // The back end refuses a year in the past or too far ahead, and says
    // why under the year; the form stays as typed and nothing is stored.
    const saved = await change(() => client.updateSettings({ projection_end_year: year }), {
      say: (_, err) => setSaveError(err),
    });
    if (!saved.ok) {
      setSaving(false);
      return;
    }
    if (shown.current.choice === sentFrom.choice && shown.current.customText === sentFrom.customText)
      typedSaved();
    if (year !== storedEnd) savedEnd.current = year;
    setSaving(false);
    await refreshWorld();
    notify('Settings saved');
  };

  // A save asked for while one is on its way is sent once that one is
  // answered, with the year asked for then.
  const [queued, setQueued] = useState<number | null>(null);
  const sendLater = useRef(send);
  sendLater.current = send;
  useEffect(() => {
    if (saving || queued === null) return;
    setQueued(null);
    void sendLater.current(queued);
  }, [saving, queued]);

  const save = (e: FormEvent) => {
    e.preventDefault();
    const year = yearToSave();
    if (year === null) return;
    if (saving) setQueued(year);
    else void send(year);
  };

  return (
    <div className="settings-view">
      <ViewHeader
        title="Settings"
        subtitle="Configure your projection horizon, display preferences, and default account."
      />
      <ViewLoadGate load={load} held>
        <form noValidate className="settings-form" onSubmit={save}>
          <SettingsSection id="horizon" title="Projection horizon">
            <Field
              label="Calculate into the future for…"
              name={choice === CUSTOM ? undefined : 'projection_end_year'}
              hint="How far ahead your forecast runs. 40 years is a solid default for most people."
            >
              <Select value={choice} onChange={chooseHorizon} options={HORIZON_OPTIONS} />
            </Field>
            {choice === CUSTOM ? (
              <Field
                label={CUSTOM_YEAR_LABEL}
                name="projection_end_year"
                hint="Your forecast runs through January of the year you type here."
              >
                <NumberInput
                  kind="integer"
                  value={customText}
                  onChange={typeCustom}
                  className="settings-year"
                />
              </Field>
            ) : null}
            {line === null ? null : (
              <p className="settings-callout">
                <span aria-hidden="true">🌸 </span>
                Projecting <strong>{line.years}</strong> {line.years === 1 ? 'year' : 'years'} into the future
                — through <strong>{line.through}</strong>.
              </p>
            )}
          </SettingsSection>

          <SettingsSection id="display" title="Dashboard display">
            <Field
              group
              label="Show contextual help on each page"
              hint="Displays a '? How this works' button on each page. Turn off once you know your way around."
            >
              <StoredCheckLine
                label="Show help toggle"
                read={readHelpShowToggle}
                write={writeHelpShowToggle}
              />
              <StoredCheckLine label="Show tips" read={readTipsShow} write={writeTipsShow} />
              <p className="muted settings-note">
                Short suggestions and reassurances, like "After this transfer, the lowest Checking gets is
                $1,234.56, in March 2027." Warnings about your money always show.
              </p>
            </Field>
            <Field
              group
              label="Show net worth on the Dashboard"
              hint="Net worth is everything you have minus everything you owe. When this is on, the Dashboard shows a Net worth column in the account table and a Net worth button above the chart."
            >
              <StoredCheckLine
                label="Show net worth"
                read={readDashboardShowNetWorth}
                write={writeDashboardShowNetWorth}
              />
            </Field>
          </SettingsSection>

          <SettingsSection id="appearance" title="Appearance">
            <p className="muted">
              Choose a theme. Spring is bright and growth-oriented. Night is the classic dark mode.
            </p>
            <div className="settings-themes">
              {THEMES.map((t) => (
                <button
                  key={t.id}
                  type="button"
                  className={`settings-theme${theme === t.id ? ' current' : ''}`}
                  aria-pressed={theme === t.id}
                  onClick={() => chooseTheme(t.id)}
                >
                  <span className="settings-theme-name">{t.name}</span>
                  <span className="settings-theme-detail">{t.detail}</span>
                </button>
              ))}
            </div>
          </SettingsSection>

          <SettingsSection id="versions" title="New versions" sectionRef={versionsRef}>
            <Field group label="When Merivane starts" hint={UPDATE_CHECK_SENTENCE}>
              <CheckLine
                label="Check for new versions"
                checked={prefs?.update_check === true}
                disabled={prefs === null}
                onChange={toggleUpdateCheck}
              />
            </Field>
            {prefs !== null ? (
              <div className="settings-last-check">
                <span role={checkFailed && !checking ? 'alert' : undefined}>
                  {checking
                    ? 'Checking…'
                    : (checkFailed ?? lastCheckText(prefs.last_check as LastCheck | null))}
                </span>
                <Button
                  variant="secondary"
                  size="sm"
                  disabled={checking}
                  opens="update-available"
                  onClick={() => void checkNow()}
                >
                  Check now
                </Button>
              </div>
            ) : null}
          </SettingsSection>

          <SettingsSection id="about" title="About">
            <dl className="settings-about">
              <dt>App</dt>
              <dd>🌸 Merivane</dd>
              <dt>Version</dt>
              <dd>{prefs?.current_version ?? '…'}</dd>
              <dt>Database</dt>
              <dd>SQLite</dd>
            </dl>
          </SettingsSection>

          <div className="settings-actions">
            <FormError error={saveError} />
            <Button type="submit">{saving ? 'Saving…' : 'Save settings'}</Button>
          </div>
        </form>
      </ViewLoadGate>
      {update ? <UpdateAvailableDialog info={update} onClose={() => setUpdate(null)} /> : null}
    </div>
  );
}
