// The application store: what several views share (settings, the open
// accounts, scenarios, bills, the last projection), which view is shown, the
// navigation parameters and the toast. It lives inside the start-up gate, so
// no database command is sent before the gate opens.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useState,
  useRef,
  type ReactNode,
} from 'react';
import { BOOT_CALLS, takeArrivedEarly } from '../api/early';
import { afterPaint } from '../common/afterPaint';
import { toFrontendError } from '../api/errors';
import type {
  AccountRecord,
  BillRecord,
  ProjectionAnswer,
  ScenarioRecord,
  SettingsRecord,
} from '../api/records';
import { useApi } from './apiContext';
import { startBoot } from './boot';
import { isViewId, type ViewId } from './viewIds';

export type NotificationKind = 'success' | 'error';
// The store's lists, each read by its own command.
export type WorldPart = 'settings' | 'accounts' | 'scenarios' | 'bills';
export const WORLD_PARTS: readonly WorldPart[] = ['settings', 'accounts', 'scenarios', 'bills'];
export type NavParams = Record<string, unknown>;

export interface AppState {
  settings: SettingsRecord | null;
  accounts: AccountRecord[];
  scenarios: ScenarioRecord[];
  bills: BillRecord[];
  projection: ProjectionAnswer | null;
  projectionError: string | null;
  projecting: boolean;
  activeView: ViewId;
  notification: { message: string; kind: NotificationKind } | null;
  loading: boolean;
  // Set when the boot gave up: the message of the last failure.
  bootError: string | null;
  // Parameters of the last navigation to each view.
  navParams: Partial<Record<ViewId, NavParams>>;
  // Grows with every navigation to Cash Flow; part of that view's key, so
  // each navigation builds it afresh.
  cashflowVisits: number;
}

export const initialState: AppState = {
  settings: null,
  accounts: [],
  scenarios: [],
  bills: [],
  projection: null,
  projectionError: null,
  projecting: false,
  activeView: 'dashboard',
  notification: null,
  loading: true,
  bootError: null,
  navParams: {},
  cashflowVisits: 0,
};

export type AppAction =
  | { type: 'SET_INITIAL'; payload: Partial<AppState> }
  | { type: 'SET_SETTINGS'; payload: SettingsRecord | null }
  | { type: 'SET_ACCOUNTS'; payload: AccountRecord[] }
  | { type: 'PUT_ACCOUNT'; payload: AccountRecord }
  | { type: 'SET_SCENARIOS'; payload: ScenarioRecord[] }
  | { type: 'SET_BILLS'; payload: BillRecord[] }
  | { type: 'SET_PROJECTION'; payload: ProjectionAnswer }
  | { type: 'SET_PROJECTION_ERROR'; payload: string }
  | { type: 'SET_PROJECTING'; payload: boolean }
  | { type: 'SET_VIEW'; payload: ViewId }
  | { type: 'NAVIGATE'; view: ViewId; params: NavParams }
  | { type: 'CONSUME_NAV'; view: ViewId; key: string }
  | { type: 'NOTIFY'; payload: { message: string; kind: NotificationKind } }
  | { type: 'CLEAR_NOTIFY' }
  | { type: 'BOOT_STARTED' }
  | { type: 'BOOT_FAILED'; message: string };

export function appReducer(state: AppState, action: AppAction): AppState {
  switch (action.type) {
    case 'SET_INITIAL':
      return { ...state, ...action.payload, loading: false, bootError: null };
    case 'SET_SETTINGS':
      return { ...state, settings: action.payload };
    case 'SET_ACCOUNTS':
      return { ...state, accounts: action.payload };
    case 'PUT_ACCOUNT': {
      const saved = action.payload;
      if (!state.accounts.some((a) => a.id === saved.id)) return state;
      return { ...state, accounts: state.accounts.map((a) => (a.id === saved.id ? saved : a)) };
    }
    case 'SET_SCENARIOS':
      return { ...state, scenarios: action.payload };
    case 'SET_BILLS':
      return { ...state, bills: action.payload };
    case 'SET_PROJECTION':
      return { ...state, projection: action.payload, projectionError: null, projecting: false };
    case 'SET_PROJECTION_ERROR':
      return { ...state, projectionError: action.payload, projecting: false };
    case 'SET_PROJECTING':
      return state.projecting === action.payload ? state : { ...state, projecting: action.payload };
    case 'SET_VIEW':
      return { ...state, activeView: action.payload };
    case 'NAVIGATE':
      return {
        ...state,
        activeView: action.view,
        navParams: { ...state.navParams, [action.view]: action.params },
        cashflowVisits: state.cashflowVisits + (action.view === 'cashflow' ? 1 : 0),
      };
    case 'CONSUME_NAV': {
      const params = state.navParams[action.view];
      if (!params || !(action.key in params)) return state;
      const rest = { ...params };
      delete rest[action.key];
      return { ...state, navParams: { ...state.navParams, [action.view]: rest } };
    }
    case 'NOTIFY':
      return { ...state, notification: action.payload };
    case 'CLEAR_NOTIFY':
      return { ...state, notification: null };
    case 'BOOT_STARTED':
      return { ...state, loading: true, bootError: null };
    case 'BOOT_FAILED':
      return { ...state, loading: false, bootError: action.message };
    default:
      return state;
  }
}

export interface AppStore {
  state: AppState;
  dispatch: (action: AppAction) => void;
  runProjection: (req?: Record<string, unknown>) => Promise<void>;
  refreshWorld: (now?: readonly WorldPart[]) => Promise<void>;
  reloadLists: (parts: readonly WorldPart[]) => Promise<void>;
  // The same reads, rejecting when one fails (a view's own load).
  readLists: (parts: readonly WorldPart[]) => Promise<void>;
  putAccount: (account: AccountRecord) => void;
  refreshScenarios: () => Promise<void>;
  // Both ask the shown view's frame first (`setLeaveGuard`): while a field
  // drawn on the view holds a typed, unsaved value, the view stays until the
  // user confirms leaving it.
  setView: (id: ViewId) => void;
  navigateTo: (view: ViewId, params?: NavParams) => void;
  setLeaveGuard: (request: LeaveGuard | null) => void;
  consumeNav: (view: ViewId, key: string) => void;
  notify: (message: string, kind?: NotificationKind) => void;
  // Starts the boot again after it gave up (the failure screen's "Try again").
  retryBoot: () => void;
}

// Runs `leave` at once, or once the user confirms dropping what was typed.
export type LeaveGuard = (leave: () => void) => void;

const AppContext = createContext<AppStore | null>(null);

export const TOAST_MS = 4_000;

const asList = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

// The store's lists from the answers of BOOT_CALLS, in that order.
const worldOf = ([settings, accounts, scenarios, bills]: unknown[]) => ({
  settings: (settings ?? null) as SettingsRecord | null,
  accounts: asList<AccountRecord>(accounts),
  scenarios: asList<ScenarioRecord>(scenarios),
  bills: asList<BillRecord>(bills),
});

// One list of the store: the command that reads it, and the action that puts
// its answer in the store.
const readPart = (client: ReturnType<typeof useApi>, part: WorldPart): Promise<unknown> => {
  switch (part) {
    case 'settings':
      return client.getSettings();
    case 'accounts':
      return client.listAccounts();
    case 'scenarios':
      return client.listScenarios();
    case 'bills':
      return client.listBills();
  }
};

const partAction = (part: WorldPart, answer: unknown): AppAction => {
  switch (part) {
    case 'settings':
      return { type: 'SET_SETTINGS', payload: (answer ?? null) as SettingsRecord | null };
    case 'accounts':
      return { type: 'SET_ACCOUNTS', payload: asList<AccountRecord>(answer) };
    case 'scenarios':
      return { type: 'SET_SCENARIOS', payload: asList<ScenarioRecord>(answer) };
    case 'bills':
      return { type: 'SET_BILLS', payload: asList<BillRecord>(answer) };
  }
};

export function AppProvider({ children }: { children: ReactNode }) {
  const client = useApi();
  // The lists may have come with the page's early calls: the first drawing
  // then starts from them, with nothing left to load.
  const [earlyWorld] = useState(() => {
    const lists = takeArrivedEarly(BOOT_CALLS);
    return lists === null ? null : worldOf(lists);
  });
  const [state, dispatch] = useReducer(appReducer, earlyWorld, (world) =>
    world === null ? initialState : appReducer(initialState, { type: 'SET_INITIAL', payload: world }),
  );
  const toastTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);

  const loadWorld = useCallback(
    () =>
      Promise.all([
        client.getSettings(),
        client.listAccounts(),
        client.listScenarios(),
        client.listBills(),
      ]).then(worldOf),
    [client],
  );

  const [bootRun, bumpBoot] = useReducer((n: number) => n + 1, 0);
  // A layout effect, so the boot's commands leave with the commit instead of
  // after the boot screen's first paint.
  useLayoutEffect(() => {
    // Drawn from the early lists: nothing left to load.
    if (bootRun === 0 && earlyWorld !== null) return;
    const cancel = startBoot(
      loadWorld,
      (world) => dispatch({ type: 'SET_INITIAL', payload: world }),
      (error) => {
        console.error('Boot failed:', error);
        dispatch({ type: 'BOOT_FAILED', message: toFrontendError(error).message });
      },
    );
    return cancel;
  }, [loadWorld, bootRun, earlyWorld]);

  const retryBoot = useCallback(() => {
    dispatch({ type: 'BOOT_STARTED' });
    bumpBoot();
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(toastTimer.current);
    };
  }, []);
  const safeDispatch = useCallback((a: AppAction) => {
    if (mounted.current) dispatch(a);
  }, []);

  // Every read of a list and of the projection is numbered as it is sent. A
  // list's answer is put in the store only when no read sent after it is
  // there already, and the projection only when it is the last one asked for:
  // a late answer never hides a newer one. A save shown from its own answer
  // (putAccount) counts as a read of its list.
  const reads = useRef(0);
  const shownRead = useRef<Record<WorldPart, number>>({ settings: 0, accounts: 0, scenarios: 0, bills: 0 });
  const lastProjection = useRef(0);

  const runProjection = useCallback(
    async (req: Record<string, unknown> = {}) => {
      const n = ++lastProjection.current;
      safeDispatch({ type: 'SET_PROJECTING', payload: true });
      try {
        const answer = await client.runProjection(req);
        if (n === lastProjection.current) safeDispatch({ type: 'SET_PROJECTION', payload: answer });
      } catch (e) {
        if (n === lastProjection.current)
          safeDispatch({ type: 'SET_PROJECTION_ERROR', payload: toFrontendError(e).message });
      }
    },
    [client, safeDispatch],
  );

  const readLists = useCallback(
    async (parts: readonly WorldPart[]) => {
      if (parts.length === 0) return;
      const n = ++reads.current;
      const answers = await Promise.all(parts.map((part) => readPart(client, part)));
      parts.forEach((part, i) => {
        if (shownRead.current[part] > n) return;
        shownRead.current[part] = n;
        safeDispatch(partAction(part, answers[i]));
      });
    },
    [client, safeDispatch],
  );

  const reloadLists = useCallback(
    async (parts: readonly WorldPart[]) => {
      try {
        await readLists(parts);
      } catch (e) {
        // The lists keep what they held.
        console.error('Reload failed:', e);
      }
    },
    [readLists],
  );

  const refreshWorld = useCallback(
    async (now: readonly WorldPart[] = WORLD_PARTS) => {
      await reloadLists(now);
      // The lists the shown view waits for are drawn first; the others and
      // the projection (megabytes on a long plan) are asked for after that.
      afterPaint(() => {
        void reloadLists(WORLD_PARTS.filter((part) => !now.includes(part)));
        void runProjection();
      });
    },
    [reloadLists, runProjection],
  );

  const putAccount = useCallback(
    (account: AccountRecord) => {
      shownRead.current.accounts = ++reads.current;
      safeDispatch({ type: 'PUT_ACCOUNT', payload: account });
    },
    [safeDispatch],
  );

  const refreshScenarios = useCallback(async () => {
    try {
      safeDispatch({ type: 'SET_SCENARIOS', payload: asList<ScenarioRecord>(await client.listScenarios()) });
    } catch (e) {
      console.error('Reload of scenarios failed:', e);
    }
  }, [client, safeDispatch]);

  const leaveGuard = useRef<LeaveGuard | null>(null);
  const setLeaveGuard = useCallback((request: LeaveGuard | null) => {
    leaveGuard.current = request;
  }, []);
  const leave = useCallback((go: () => void) => (leaveGuard.current ?? ((g: () => void) => g()))(go), []);
  const setView = useCallback(
    (id: ViewId) => leave(() => dispatch({ type: 'SET_VIEW', payload: id })),
    [leave],
  );
  const navigateTo = useCallback(
    (view: ViewId, params: NavParams = {}) =>
      leave(() => dispatch({ type: 'NAVIGATE', view: isViewId(view) ? view : 'dashboard', params })),
    [leave],
  );
  const consumeNav = useCallback(
    (view: ViewId, key: string) => dispatch({ type: 'CONSUME_NAV', view, key }),
    [],
  );

  const notify = useCallback((message: string, kind: NotificationKind = 'success') => {
    clearTimeout(toastTimer.current);
    dispatch({ type: 'NOTIFY', payload: { message, kind } });
    toastTimer.current = setTimeout(() => dispatch({ type: 'CLEAR_NOTIFY' }), TOAST_MS);
  }, []);

  const store = useMemo<AppStore>(
    () => ({
      state,
      dispatch,
      runProjection,
      refreshWorld,
      reloadLists,
      readLists,
      putAccount,
      refreshScenarios,
      setView,
      navigateTo,
      setLeaveGuard,
      consumeNav,
      notify,
      retryBoot,
    }),
    [
      state,
      runProjection,
      refreshWorld,
      reloadLists,
      readLists,
      putAccount,
      refreshScenarios,
      setView,
      navigateTo,
      setLeaveGuard,
      consumeNav,
      notify,
      retryBoot,
    ],
  );
  return <AppContext.Provider value={store}>{children}</AppContext.Provider>;
}

export function useApp(): AppStore {
  const store = useContext(AppContext);
  if (store === null) throw new Error('useApp must be used inside AppProvider');
  return store;
}

// The parameters of the last navigation to a view ({} when none).
export function useNavParams(view: ViewId): NavParams {
  return useApp().state.navParams[view] ?? {};
}
