// The page once the gate is open: the boot screen while the store loads, the
// failure screen when it gave up, else the sidebar and the active view, the
// toast, and the start-up checks (one after the other).
import { Suspense, useEffect, useRef, useState, type ReactNode } from 'react';
import { NO_KEY, RESTARTED, tryingAgainCannotHelp } from '../api/errors';
import { CloseGuardContext, onLandedAfterClose, useCloseGuard } from '../common/unsaved';
import { Button } from '../common/widgets/Button';
import { focusViewHeading, focusViewHeadingWhenDrawn } from '../common/widgets/focusReturn';
import { DropTypedQuestion } from '../common/widgets/Modal';
import { ViewSlowChangeNotice } from '../common/widgets/SlowChangeNotice';
import { Spinner } from '../common/widgets/Spinner';
import { Toast } from '../common/widgets/Toast';
import { PaycheckScheduleCheck } from './PaycheckScheduleCheck';
import { useApi } from './apiContext';
import { useApp } from './store';
import { UpdateCheckOnStart } from './UpdateCheckOnStart';
import { VersionLabel } from './VersionLabel';
import { ViewBoundary } from './ViewBoundary';
import { isViewId, VIEWS, type ViewId } from './viewIds';
import { VIEW_TABLE } from './viewTable';

export function Logo() {
  return (
    <span className="logo" role="img" aria-label="Merivane">
      Meriv
      <span className="logo-a">
        a
        <span className="logo-flower" aria-hidden="true">
          🌸
        </span>
      </span>
      ne
    </span>
  );
}

function Sidebar({ active, onChosen }: { active: ViewId; onChosen: (view: ViewId) => void }) {
  const { navigateTo } = useApp();
  const item = (v: (typeof VIEWS)[number]) => (
    <li key={v.id}>
      <button
        type="button"
        className={`nav-item${v.id === active ? ' active' : ''}`}
        aria-current={v.id === active ? 'page' : undefined}
        onClick={() => {
          onChosen(v.id);
          navigateTo(v.id);
        }}
        data-view={v.id}
      >
        <span className="nav-icon" aria-hidden="true">
          {v.icon}
        </span>
        {v.label}
      </button>
    </li>
  );
  return (
    <nav className="sidebar" id={SIDEBAR_ID} aria-label="Views">
      <div className="sidebar-head">
        <Logo />
        <VersionLabel />
      </div>
      <ul className="nav-list">{VIEWS.filter((v) => v.id !== 'settings').map(item)}</ul>
      <ul className="nav-list nav-foot">{VIEWS.filter((v) => v.id === 'settings').map(item)}</ul>
    </nav>
  );
}

const SIDEBAR_ID = 'sidebar';

// In a narrow window the sidebar folds away behind this button, and the
// chosen view closes it again.
function SidebarFold({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  return (
    <header className="topbar">
      <Logo />
      <button
        type="button"
        className="btn btn-secondary btn-sm topbar-menu"
        aria-expanded={open}
        aria-controls={SIDEBAR_ID}
        onClick={onToggle}
      >
        <span aria-hidden="true">☰</span> Menu
      </button>
    </header>
  );
}

export function MainLayout() {
  const { state, retryBoot } = useApp();
  const api = useApi();
  const [updateSettled, setUpdateSettled] = useState(false);
  const [navOpen, setNavOpen] = useState(false);
  // The view last chosen in the sidebar: once it is the one shown (a typed
  // value may ask first), the keyboard goes on from its heading.
  const chosen = useRef<ViewId | null>(null);
  const shownView = isViewId(state.activeView) ? state.activeView : 'dashboard';
  useEffect(() => {
    if (chosen.current !== shownView) {
      chosen.current = null;
      return;
    }
    return focusViewHeadingWhenDrawn(() => {
      chosen.current = null;
    });
  }, [shownView]);

  if (state.loading) {
    return (
      <main className="boot-screen" aria-busy="true">
        <Logo />
        <Spinner size="lg" />
      </main>
    );
  }
  if (state.bootError !== null) {
    // A page of an earlier start or a plan of a newer version: trying again
    // from here cannot help.
    const heading =
      state.bootError === RESTARTED
        ? 'Merivane was restarted.'
        : state.bootError === NO_KEY
          ? "This page was opened without Merivane's key."
          : 'Merivane could not read your plan.';
    return (
      <main className="boot-screen boot-failed" role="alert">
        <Logo />
        <h1>{heading}</h1>
        <p className="error-line" data-testid="boot-error">
          {state.bootError}
        </p>
        {tryingAgainCannotHelp(state.bootError) ? null : (
          <Button focus onClick={retryBoot}>
            Try again
          </Button>
        )}
      </main>
    );
  }

  const active: ViewId = isViewId(state.activeView) ? state.activeView : 'dashboard';
  const View = VIEW_TABLE[active];
  // Cash Flow is built afresh on every navigation to it, Bills whenever the
  // bill to open changes: their keys carry what forces the rebuild.
  const key =
    active === 'cashflow'
      ? `cashflow-${state.cashflowVisits}`
      : active === 'bills'
        ? `bills-${String(state.navParams.bills?.editBillId ?? '')}`
        : active;
  return (
    <div className={`layout${navOpen ? ' nav-open' : ''}`}>
      <SidebarFold open={navOpen} onToggle={() => setNavOpen((o) => !o)} />
      <Sidebar
        active={active}
        onChosen={(view) => {
          setNavOpen(false);
          if (view === active) focusViewHeading();
          else chosen.current = view;
        }}
      />
      <ViewFrame>
        <ViewBoundary key={key} probe={api.getAppPrefs}>
          <Suspense fallback={<Spinner size="lg" />}>
            <View />
          </Suspense>
        </ViewBoundary>
      </ViewFrame>
      {state.notification ? (
        <Toast message={state.notification.message} kind={state.notification.kind} />
      ) : null}
      <UpdateCheckOnStart hasAccounts={state.accounts.length > 0} onSettled={() => setUpdateSettled(true)} />
      {updateSettled ? <PaycheckScheduleCheck /> : null}
    </div>
  );
}

// The frame of the view shown, guarded as a panel is: every navigation to
// another view (the sidebar, a link inside a view) asks first while a field
// drawn on the view holds a typed, unsaved value. A view's form that saves
// and stays drawn says so with `useTypedSaved()`.
function ViewFrame({ children }: { children: ReactNode }) {
  const box = useRef<HTMLElement>(null);
  const { guard, asking, waiting, keep, drop } = useCloseGuard(box);
  const { setLeaveGuard, notify } = useApp();
  useEffect(() => {
    setLeaveGuard(guard.request);
    return () => setLeaveGuard(null);
  }, [guard, setLeaveGuard]);
  // A save still waiting when its box closed (or its view was left) says
  // what became of it once answered.
  useEffect(() => onLandedAfterClose((note) => notify(note.message, note.kind)), [notify]);
  return (
    <main className="content" ref={box}>
      <ViewSlowChangeNotice />
      <CloseGuardContext.Provider value={guard}>{children}</CloseGuardContext.Provider>
      {asking ? <DropTypedQuestion leaving waiting={waiting} onKeep={keep} onDrop={drop} /> : null}
    </main>
  );
}
