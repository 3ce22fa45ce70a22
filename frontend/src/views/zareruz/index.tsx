// Zareruz: what-if sessions drawn against the live plan. Each session can stop
// live income and bills from a month on and add streams and expenses of its
// own; Compare Plans draws the net worth of the live plan and of every session.
import { useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import { useCallback, useEffect, useId, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { blankLabelIn, failureSaying, textRefusalIn, toFrontendError } from '../../api/errors';
import { isLive } from '../../api/records';
import { ink } from '../../chart/ink';
import { ConfirmDialog, HelpBlock, NameText, opener, Spinner, ViewHeader } from '../../common/widgets';
import { useChange } from '../../common/change';
import { useEscapeClose } from '../../common/escape';
import { useTypedSaved } from '../../common/unsaved';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { readHarvestChartRange, writeHarvestChartRange, type ChartRange } from '../../storage';
import { ComparePlansChart, type MilestoneRow, type ScenarioSeries } from './ComparePlansChart';
import {
  copyColor,
  highestOffset,
  listOf,
  netWorthPoints,
  newSessionColor,
  pannedOffset,
  sessionColor,
  UNCOLOURED_TITLE,
  type Point,
  type Session,
} from './rules';
import { SandboxEditor } from './SandboxEditor';
import type { LiveItem } from './SandboxForms';
import './zareruz.css';

const RANGES: { label: string; value: ChartRange }[] = [
  { label: '1Y', value: 12 },
  { label: '2Y', value: 24 },
  { label: '5Y', value: 60 },
  { label: '10Y', value: 120 },
  { label: 'All', value: null },
];

interface Lists {
  sessions: Session[];
  streams: LiveItem[];
  bills: LiveItem[];
}

const RENAME_LABEL = 'Scenario name';
const RENAME_BLANK = blankLabelIn(RENAME_LABEL);

export default function HarvestView() {
  const api = useApi();
  const typedSaved = useTypedSaved();
  const { state, notify } = useApp();
  const change = useChange();
  const [sessions, setSessions] = useState<Session[]>([]);
  const [liveStreams, setLiveStreams] = useState<LiveItem[]>([]);
  const [liveBills, setLiveBills] = useState<LiveItem[]>([]);
  const [milestones, setMilestones] = useState<MilestoneRow[]>([]);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [live, setLive] = useState<Point[]>([]);
  const [series, setSeries] = useState<ScenarioSeries[]>([]);
  const [projecting, setProjecting] = useState(false);
  const [range, setRangeState] = useState<ChartRange>(() => readHarvestChartRange());
  const [offset, setOffset] = useState(0);

  const [newOpen, setNewOpen] = useState(false);
  const [newName, setNewName] = useState('');
  const [renaming, setRenaming] = useState(false);
  const [renameText, setRenameText] = useState('');
  // A refused name (blank, or refused by the back end) is said under the
  // field, never dropped: until it is saved it is a typed value, and leaving
  // the view asks first.
  const [renameRefused, setRenameRefused] = useState<string | null>(null);
  const renameErrorId = useId();
  const [copyOpen, setCopyOpen] = useState(false);
  const [copyName, setCopyName] = useState('');
  const [asking, setAsking] = useState(false);

  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  // Only the newest round of projections may replace the series.
  const round = useRef(0);

  const readLists = useCallback(async (): Promise<Lists> => {
    // A read that fails after a change keeps what is drawn, and says so.
    const [s, st, b] = await Promise.all([
      api.listSandboxes(),
      api.listAllIncomeStreams(),
      api.listBills(),
    ]).catch((e: unknown) => {
      if (alive.current)
        notify(`Saved, but the scenarios could not be read again: ${toFrontendError(e).message}`, 'error');
      throw e;
    });
    const lists = {
      sessions: listOf<Session>(s),
      streams: listOf<LiveItem>(st),
      bills: listOf<LiveItem>(b),
    };
    if (alive.current) {
      setSessions(lists.sessions);
      setLiveStreams(lists.streams);
      setLiveBills(lists.bills);
    }
    return lists;
  }, [api, notify]);

  const project = useCallback(
    async (list: Session[]) => {
      if (list.length === 0) return;
      const mine = ++round.current;
      setProjecting(true);
      try {
        const [liveAnswer, ...answers] = await Promise.all([
          api.runProjection({}),
          ...list.map((s) => api.runProjection({ sandbox_id: s.id })),
        ]);
        if (!alive.current || mine !== round.current) return;
        setLive(netWorthPoints(liveAnswer));
        setSeries(
          list.map((s, i) => ({
            id: s.id,
            label: s.label,
            color: sessionColor(s, i),
            data: netWorthPoints(answers[i]),
          })),
        );
      } catch (e) {
        if (alive.current) notify(`Projection failed: ${toFrontendError(e).message}`, 'error');
      } finally {
        if (alive.current && mine === round.current) setProjecting(false);
      }
    },
    [api, notify],
  );

  // After a change: read again, project again, and find the selected session
  // again by id in the fresh list. The selection is read when the lists
  // arrive, so a session picked meanwhile stays picked.
  const reload = useCallback(async () => {
    const lists = await readLists().catch(() => null);
    if (!alive.current || lists === null) return;
    setSelectedId((cur) => (cur !== null && lists.sessions.some((s) => s.id === cur) ? cur : null));
    void project(lists.sessions);
  }, [readLists, project]);

  // The first read: the scenarios, the live streams and bills they are built
  // beside. A failure of any of them is the view's failure to load.
  const firstRead = useCallback(async () => {
    const [s, st, b, m] = await Promise.all([
      api.listSandboxes(),
      api.listAllIncomeStreams(),
      api.listBills(),
      api.listMilestones(),
    ]);
    if (!alive.current) return;
    setMilestones(listOf(m));
    const list = listOf<Session>(s);
    setSessions(list);
    setLiveStreams(listOf<LiveItem>(st));
    setLiveBills(listOf<LiveItem>(b));
    if (list.length > 0) {
      setSelectedId((cur) => cur ?? list[0].id);
      void project(list);
    }
  }, [api, project]);
  const load = useViewLoad(firstRead);

  const selected = sessions.find((s) => s.id === selectedId) ?? null;

  const setRange = (r: ChartRange) => {
    setRangeState(r);
    writeHarvestChartRange(r);
    setOffset(0);
  };

  // ---- session actions ----

  // The scenario just made takes the focus once its row is drawn: the form
  // that made it is gone, and the keyboard goes on from what it made.
  const focusMade = useRef<number | null>(null);
  useEffect(() => {
    const id = focusMade.current;
    if (id === null) return;
    const pick = document.querySelector<HTMLElement>(`.zr-session-pick[data-focus-key="scenario-${id}"]`);
    if (!pick) return;
    focusMade.current = null;
    pick.focus();
  }, [sessions]);

  const create = async () => {
    const label = newName.trim();
    if (!label) return;
    // A session that could not be made says why; the form keeps the name.
    const made = await change(() => api.createSandbox({ label, color: newSessionColor(sessions.length) }));
    if (!made.ok) return;
    focusMade.current = made.value?.id ?? null;
    setNewName('');
    setNewOpen(false);
    await showSessions(made.value?.id);
  };

  // A rename is saved on "Save" (or Enter) and when the field loses the focus;
  // "Cancel" and Escape throw the typed name away. The buttons keep the focus
  // in the field while pressed, so a click on "Cancel" is never first taken
  // for a blur that saves.
  const cancelButton = useRef<HTMLButtonElement>(null);
  const saveButton = useRef<HTMLButtonElement>(null);
  const renameSettled = useRef(false);
  // The name last refused: leaving the field with it unchanged does not send
  // it again (the refusal stands under the field, and leaving asks first).
  const renameRefusedLabel = useRef<string | null>(null);
  const startRename = () => {
    if (!selected) return;
    renameSettled.current = false;
    renameRefusedLabel.current = null;
    setRenameRefused(null);
    setRenameText(selected.label);
    setRenaming(true);
  };
  const cancelRename = () => {
    renameSettled.current = true;
    setRenaming(false);
  };
  const saveRename = async () => {
    if (renameSettled.current) return;
    const label = renameText.trim();
    if (!selected) return;
    if (!label) {
      setRenameRefused(RENAME_BLANK);
      return;
    }
    renameSettled.current = true;
    const renamed = await change(() => api.updateSandbox(selected.id, { label }), {
      say: (said, failure) => {
        if (alive.current) setRenameRefused(textRefusalIn(failure.refusal, RENAME_LABEL) ?? said);
      },
    });
    if (!renamed.ok) {
      renameSettled.current = false;
      renameRefusedLabel.current = label;
      return;
    }
    // Stored: what the field shows is the plan's.
    typedSaved();
    setRenaming(false);
    void reload();
  };
  const onRenameBlur = (e: FocusEvent<HTMLInputElement>) => {
    const to = e.relatedTarget;
    if (to && (to === cancelButton.current || to === saveButton.current)) return;
    if (renameText.trim() === renameRefusedLabel.current) return;
    void saveRename();
  };
  const onRenameKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void saveRename();
    }
  };
  useEscapeClose(cancelRename, 'box', renaming);

  const openCopy = (s: Session) => {
    setSelectedId(s.id);
    setRenaming(false);
    setCopyName(`${s.label} (copy)`);
    setCopyOpen(true);
  };
  const duplicate = async () => {
    const label = copyName.trim();
    if (!label || !selected) return;
    // A copy that could not be made says why; the form keeps the name.
    const made = await change(
      () => api.duplicateSandbox(selected.id, { label, color: copyColor(sessions.length) }),
      { done: `"${label}" created` },
    );
    if (!made.ok) return;
    setCopyOpen(false);
    await showSessions(made.value?.id);
  };

  const remove = async () => {
    if (!selected) return;
    const id = selected.id;
    setAsking(false);
    const deleted = await change(() => api.deleteSandbox(id));
    if (!deleted.ok) return;
    setSelectedId(null);
    setRenaming(false);
    setCopyOpen(false);
    round.current++;
    setProjecting(false);
    setLive([]);
    setSeries([]);
    await showSessions(null);
  };

  // The sessions read again after one was made or removed, with `id` (or the
  // first one, when none is given) selected; a read that fails says so.
  const showSessions = async (id: number | null | undefined) => {
    let lists;
    try {
      lists = await readLists();
    } catch (e) {
      notify(failureSaying(e), 'error');
      return;
    }
    if (!alive.current) return;
    const shown = id === null ? lists.sessions[0] : lists.sessions.find((s) => s.id === id);
    const chosen = shown?.id ?? id ?? null;
    if (chosen !== null) setSelectedId(chosen);
    if (chosen !== null || lists.sessions.length > 0) void project(lists.sessions);
  };

  if (load.status.kind !== 'loaded') {
    return (
      <div className="zareruz">
        <ViewHeader title="Zareruz" />
        <ViewLoadGate load={load}>{null}</ViewLoadGate>
      </div>
    );
  }

  const liveCount = live.length;
  const top = highestOffset(liveCount, range);
  const shownMilestones = milestones.filter((m) =>
    selected ? m.sandbox_session_id === selected.id : isLive(m),
  );

  return (
    <div className="zareruz">
      <ViewHeader
        title="Zareruz"
        subtitle="Model your financial future — retirement, career changes, major life events. Each scenario is a what-if: nothing here changes your real forecast."
      />
      <HelpBlock viewKey="harvest">
        <p>
          Each scenario is a what-if, built beside your live forecast without touching it. Stop an income
          stream from a month on to model retiring or changing careers, add income such as a pension or Social
          Security with its own yearly COLA rate, and stop or add expenses the same way.
        </p>
        <p>
          Turn lines on and off on Compare Plans by clicking their names. Once you have found the future you
          want, make those few changes for real on the Income, Bills and Events pages.
        </p>
      </HelpBlock>

      <section className="card zr-chart-card" aria-label="Compare Plans">
        <div className="zr-card-head">
          <h2>Compare Plans</h2>
          {projecting ? <Spinner size="sm" /> : null}
          <div className="zr-ranges" role="group" aria-label="Chart range">
            {RANGES.map((r) => (
              <button
                key={r.label}
                type="button"
                className={`btn btn-sm ${range === r.value ? 'btn-primary' : 'btn-ghost'}`}
                aria-pressed={range === r.value}
                onClick={() => setRange(r.value)}
              >
                {r.label}
              </button>
            ))}
          </div>
        </div>
        <ComparePlansChart
          live={live}
          scenarios={series}
          projecting={projecting}
          range={range}
          offset={offset}
          milestones={shownMilestones}
          onPanLeft={() => setOffset((o) => pannedOffset(o, -1, liveCount, range))}
          onPanRight={() => setOffset((o) => pannedOffset(o, 1, liveCount, range))}
          panLeftDisabled={offset <= 0}
          panRightDisabled={offset >= top}
          showPanArrows={range !== null}
        />
      </section>

      {selected ? (
        <div className="zr-title-bar">
          {renaming ? (
            <span className="zr-rename">
              <input
                className="input"
                aria-label={RENAME_LABEL}
                value={renameText}
                autoFocus
                aria-invalid={renameRefused !== null || undefined}
                aria-describedby={renameRefused !== null ? renameErrorId : undefined}
                onChange={(e) => {
                  setRenameText(e.target.value);
                  setRenameRefused(null);
                }}
                onBlur={onRenameBlur}
                onKeyDown={onRenameKey}
              />
              <button
                ref={saveButton}
                type="button"
                className="btn btn-primary btn-sm"
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => void saveRename()}
              >
                Save
              </button>
              <button
                ref={cancelButton}
                type="button"
                className="btn btn-secondary btn-sm"
                onMouseDown={(e) => e.preventDefault()}
                onClick={cancelRename}
              >
                Cancel
              </button>
              {renameRefused !== null ? (
                <span className="field-error" id={renameErrorId} role="alert">
                  {renameRefused}
                </span>
              ) : null}
            </span>
          ) : (
            <span className="zr-title">
              <h2 style={{ color: ink(selected.color || UNCOLOURED_TITLE) }}>{selected.label}</h2>
              <button
                type="button"
                className="icon-button"
                title="Rename scenario"
                aria-label="Rename scenario"
                onClick={startRename}
              >
                ✎
              </button>
            </span>
          )}
          <span className="zr-title-actions">
            <button type="button" className="btn btn-secondary btn-sm" onClick={() => openCopy(selected)}>
              Duplicate
            </button>
            <button
              type="button"
              className="btn btn-danger btn-sm"
              {...opener('delete-scenario')}
              onClick={() => setAsking(true)}
            >
              Delete
            </button>
          </span>
        </div>
      ) : null}

      {copyOpen && selected ? (
        <div className="zr-copy-form">
          <label htmlFor="zr-copy-name">New name:</label>
          <input
            id="zr-copy-name"
            className="input"
            value={copyName}
            autoFocus
            onChange={(e) => setCopyName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void duplicate();
            }}
          />
          <button
            type="button"
            className="btn btn-primary btn-sm"
            disabled={!copyName.trim()}
            onClick={() => void duplicate()}
          >
            Create copy
          </button>
          <button type="button" className="btn btn-secondary btn-sm" onClick={() => setCopyOpen(false)}>
            Cancel
          </button>
        </div>
      ) : null}

      <div className="zr-columns">
        <aside className="card zr-sidebar" aria-label="Scenarios">
          <div className="zr-sidebar-head">
            <h2>Scenarios</h2>
            <button
              type="button"
              className="btn btn-ghost btn-sm"
              onClick={() => {
                setNewOpen((o) => !o);
                setNewName('');
              }}
            >
              {newOpen ? 'Cancel' : '+ New'}
            </button>
          </div>
          {newOpen ? (
            <div className="zr-new-form">
              <input
                className="input"
                aria-label="New scenario name"
                placeholder="e.g. Retire 2030"
                value={newName}
                autoFocus
                onChange={(e) => setNewName(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') void create();
                }}
              />
              <button
                type="button"
                className="btn btn-primary btn-sm"
                disabled={!newName.trim()}
                onClick={() => void create()}
              >
                Create
              </button>
            </div>
          ) : null}
          {sessions.length === 0 && !newOpen ? <p className="muted">No scenarios yet.</p> : null}
          <ul className="zr-session-list">
            {sessions.map((s, i) => (
              <li key={s.id} className={`zr-session${s.id === selectedId ? ' selected' : ''}`}>
                <button
                  type="button"
                  className="zr-session-pick"
                  data-focus-key={`scenario-${s.id}`}
                  aria-pressed={s.id === selectedId}
                  onClick={() => {
                    if (s.id !== selectedId) setRenaming(false);
                    setSelectedId(s.id);
                  }}
                >
                  <span className="zr-dot" style={{ background: sessionColor(s, i) }} aria-hidden="true" />
                  <NameText>{s.label}</NameText>
                </button>
                <button
                  type="button"
                  className="icon-button"
                  title="Duplicate"
                  aria-label={`Duplicate ${s.label}`}
                  onClick={() => openCopy(s)}
                >
                  <CopyMark />
                </button>
              </li>
            ))}
          </ul>
        </aside>
        <div className="zr-main">
          {selected ? (
            <SandboxEditor
              key={selected.id}
              session={selected}
              accounts={state.accounts}
              settings={state.settings}
              liveStreams={liveStreams}
              liveBills={liveBills}
              onChanged={() => void reload()}
            />
          ) : (
            <p className="muted zr-pick">Select a scenario or create a new one.</p>
          )}
        </div>
      </div>

      {asking && selected ? (
        <ConfirmDialog
          dialog="delete-scenario"
          message={`Delete "${selected.label}"? This removes all scenario data.`}
          onConfirm={() => void remove()}
          onCancel={() => setAsking(false)}
        />
      ) : null}
    </div>
  );
}

// The "⧉" mark drawn as lines: few fonts carry that character.
function CopyMark() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true" className="zr-copy-mark">
      <rect x="1.5" y="1.5" width="8" height="8" rx="1" fill="none" stroke="currentColor" />
      <rect x="4.5" y="4.5" width="8" height="8" rx="1" fill="none" stroke="currentColor" />
    </svg>
  );
}
