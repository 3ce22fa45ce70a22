// The ten views in sidebar order; Settings stands apart at the sidebar's foot.
export const VIEW_IDS = [
  'dashboard',
  'cashflow',
  'accounts',
  'income',
  'bills',
  'transfers',
  'events',
  'strategy',
  'harvest',
  'settings',
] as const;
export type ViewId = (typeof VIEW_IDS)[number];

export interface ViewInfo {
  id: ViewId;
  label: string;
  icon: string;
}

export const VIEWS: readonly ViewInfo[] = [
  { id: 'dashboard', label: 'Dashboard', icon: '◈' },
  { id: 'cashflow', label: 'Cash Flow', icon: '☑' },
  { id: 'accounts', label: 'Accounts', icon: '◉' },
  { id: 'income', label: 'Income', icon: '↑' },
  { id: 'bills', label: 'Bills', icon: '↓' },
  { id: 'transfers', label: 'Transfers', icon: '⇄' },
  { id: 'events', label: 'Events', icon: '◇' },
  { id: 'strategy', label: 'Prune', icon: '✂' },
  { id: 'harvest', label: 'Zareruz', icon: '🌾' },
  { id: 'settings', label: 'Settings', icon: '⚙' },
];

export function isViewId(id: unknown): id is ViewId {
  return typeof id === 'string' && (VIEW_IDS as readonly string[]).includes(id);
}

export function viewInfo(id: ViewId): ViewInfo {
  return VIEWS.find((v) => v.id === id) ?? VIEWS[0];
}
