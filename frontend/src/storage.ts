// Every value the page remembers between runs lives in the webview's local
// storage under the keys below; nothing here reaches the back end. The key
// names and stored forms are read back by older and newer versions of the
// page, so they must not change.
//
// Storage can be refused (a locked-down profile), full, or hold text another
// version wrote. Every read and write goes through `readText`/`writeText`,
// which never throw: a failed read gives the key's default, a failed write is
// dropped. Drawing code may therefore read storage freely.

export const KEYS = {
  theme: 'merivane_theme',
  helpShowToggle: 'help_show_toggle',
  helpVisiblePrefix: 'help_visible_',
  tipsShow: 'tips_show',
  forecastMonthsDisplay: 'forecast_months_display',
  dashboardShowNetWorth: 'dashboard_show_net_worth',
  dashboardChartRange: 'dashboard_chart_range',
  dashboardActiveSeries: 'dashboard_active_series',
  dashboardHiddenPills: 'dashboard_hidden_pills',
  dashboardHighlightedLines: 'dashboard_highlighted_lines',
  dashboardStatusAccounts: 'dashboard_status_accounts',
  dashboardTableColumns: 'dashboard_table_columns',
  dashboardTableHiddenColumns: 'dashboard_table_hidden_columns',
  cashflowSummaryAccounts: 'cashflow_summary_accounts',
  cashflowCardPinned: 'cashflow_card_pinned',
  cashflowSort: 'cashflow_sort',
  billsSort: 'bills_sort',
  harvestChartRange: 'harvest_chart_range',
} as const;

function store(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

// Drawings that show a stored preference subscribe here, so a change made on
// one page (Settings turning tips off) shows at once wherever it is drawn.
const writeListeners = new Set<() => void>();
export function onStorageWrite(listener: () => void): () => void {
  writeListeners.add(listener);
  return () => {
    writeListeners.delete(listener);
  };
}
function written(): void {
  for (const listener of [...writeListeners]) listener();
}

export function readText(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeText(key: string, value: string): void {
  try {
    store()?.setItem(key, value);
    // eslint-disable-next-line merivane/changes-say-failures -- the browser's storage, not the plan
  } catch {
    /* refused or full: the value is simply not remembered */
  }
  written();
}

export function removeKey(key: string): void {
  try {
    store()?.removeItem(key);
    // eslint-disable-next-line merivane/changes-say-failures -- the browser's storage, not the plan
  } catch {
    /* nothing to undo */
  }
  written();
}

// Only the text "true" reads as true; anything else, or a failed read, is false.
export function readFlag(key: string): boolean {
  return readText(key) === 'true';
}

// For the keys whose default is on: only a missing key gives the default, so
// a value another version wrote ("1", "yes") reads as off, like any other.
export function readFlagDefaultOn(key: string): boolean {
  const v = readText(key);
  return v === null || v === 'true';
}

export function writeFlag(key: string, on: boolean): void {
  writeText(key, on ? 'true' : 'false');
}

export function readJson<T>(key: string, fallback: T, valid: (v: unknown) => v is T): T {
  const text = readText(key);
  if (text === null) return fallback;
  try {
    const parsed: unknown = JSON.parse(text);
    return valid(parsed) ? parsed : fallback;
  } catch {
    return fallback;
  }
}

export function writeJson(key: string, value: unknown): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  writeText(key, text);
}

const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === 'string');

// ---- the keys, one reader and one writer each ----

export type ThemeId = 'spring' | 'night';

export function readTheme(): ThemeId {
  return readText(KEYS.theme) === 'night' ? 'night' : 'spring';
}
export function writeTheme(id: ThemeId): void {
  writeText(KEYS.theme, id);
}

export const readHelpShowToggle = () => readFlagDefaultOn(KEYS.helpShowToggle);
export const writeHelpShowToggle = (on: boolean) => writeFlag(KEYS.helpShowToggle, on);

// View keys of the help blocks: the view id, except Prune, whose key is "prune"
// while its view id is "strategy".
export type HelpViewKey =
  'dashboard' | 'accounts' | 'income' | 'bills' | 'transfers' | 'events' | 'prune' | 'harvest';
export const readHelpVisible = (view: HelpViewKey) => readFlag(KEYS.helpVisiblePrefix + view);
export const writeHelpVisible = (view: HelpViewKey, on: boolean) =>
  writeFlag(KEYS.helpVisiblePrefix + view, on);

export const readTipsShow = () => readFlagDefaultOn(KEYS.tipsShow);
export const writeTipsShow = (on: boolean) => writeFlag(KEYS.tipsShow, on);

export const FORECAST_MONTHS_CHOICES = [12, 24, 36, 60, 120, 240] as const;
export const DEFAULT_FORECAST_MONTHS = 24;
export function readForecastMonthsDisplay(): number {
  const text = readText(KEYS.forecastMonthsDisplay);
  const n = text !== null && /^\s*\d+\s*$/.test(text) ? Number(text) : NaN;
  return (FORECAST_MONTHS_CHOICES as readonly number[]).includes(n) ? n : DEFAULT_FORECAST_MONTHS;
}
export function writeForecastMonthsDisplay(months: number): void {
  writeText(KEYS.forecastMonthsDisplay, String(Math.trunc(months)));
}

export const readDashboardShowNetWorth = () => readFlag(KEYS.dashboardShowNetWorth);
export const writeDashboardShowNetWorth = (on: boolean) => writeFlag(KEYS.dashboardShowNetWorth, on);

// A chart range is a number of months, or null for the whole forecast. The
// stored text "null" is that whole-forecast choice; a text that is neither
// "null" nor a whole number gives the chart's default.
export type ChartRange = number | null;
// Only the ranges the charts offer a button for: any other stored text (an
// older build's "36", a hand edit) reads as the default, so a button is
// always marked.
const STORED_RANGES = new Set(['12', '24', '60', '120']);
function readRange(key: string, fallback: number): ChartRange {
  const text = readText(key);
  if (text === 'null') return null;
  return text !== null && STORED_RANGES.has(text) ? Number(text) : fallback;
}
function writeRange(key: string, range: ChartRange): void {
  writeText(key, range === null ? 'null' : String(range));
}
export const readDashboardChartRange = () => readRange(KEYS.dashboardChartRange, 12);
export const writeDashboardChartRange = (r: ChartRange) => writeRange(KEYS.dashboardChartRange, r);
export const readHarvestChartRange = () => readRange(KEYS.harvestChartRange, 60);
export const writeHarvestChartRange = (r: ChartRange) => writeRange(KEYS.harvestChartRange, r);

// Lists of series or account ids. The readers answer null when nothing usable
// is stored, so the caller works out its own default from the current plan.
function readIdList(key: string): string[] | null {
  return readJson<string[] | null>(key, null, (v): v is string[] | null => isStringList(v));
}
export const readDashboardActiveSeries = () => readIdList(KEYS.dashboardActiveSeries);
export const writeDashboardActiveSeries = (ids: string[]) => writeJson(KEYS.dashboardActiveSeries, ids);
export const readDashboardHiddenPills = () => readIdList(KEYS.dashboardHiddenPills) ?? [];
export const writeDashboardHiddenPills = (ids: string[]) => writeJson(KEYS.dashboardHiddenPills, ids);
export const readDashboardHighlightedLines = () => readIdList(KEYS.dashboardHighlightedLines) ?? [];
export const writeDashboardHighlightedLines = (ids: string[]) =>
  writeJson(KEYS.dashboardHighlightedLines, ids);
export const readDashboardStatusAccounts = () => readIdList(KEYS.dashboardStatusAccounts);
export const writeDashboardStatusAccounts = (ids: string[]) => writeJson(KEYS.dashboardStatusAccounts, ids);
export const readDashboardTableColumns = () => readIdList(KEYS.dashboardTableColumns);
export const writeDashboardTableColumns = (ids: string[]) => writeJson(KEYS.dashboardTableColumns, ids);
export const readDashboardTableHiddenColumns = () => readIdList(KEYS.dashboardTableHiddenColumns) ?? [];
export const writeDashboardTableHiddenColumns = (ids: string[]) =>
  writeJson(KEYS.dashboardTableHiddenColumns, ids);
export const readCashflowSummaryAccounts = () => readIdList(KEYS.cashflowSummaryAccounts);
export const writeCashflowSummaryAccounts = (ids: string[]) => writeJson(KEYS.cashflowSummaryAccounts, ids);

export const readCashflowCardPinned = () => readFlag(KEYS.cashflowCardPinned);
export const writeCashflowCardPinned = (on: boolean) => writeFlag(KEYS.cashflowCardPinned, on);

export interface SortOrder<K extends string> {
  key: K;
  dir: 'asc' | 'desc';
}
function sortValidator<K extends string>(keys: readonly K[]) {
  return (v: unknown): v is SortOrder<K> =>
    typeof v === 'object' &&
    v !== null &&
    keys.includes((v as SortOrder<K>).key) &&
    ((v as SortOrder<K>).dir === 'asc' || (v as SortOrder<K>).dir === 'desc');
}
export type CashflowSortKey = 'label' | 'amount';
export const readCashflowSort = (): SortOrder<CashflowSortKey> =>
  readJson(
    KEYS.cashflowSort,
    { key: 'label', dir: 'asc' },
    sortValidator<CashflowSortKey>(['label', 'amount']),
  );
export const writeCashflowSort = (s: SortOrder<CashflowSortKey>) => writeJson(KEYS.cashflowSort, s);
export type BillsSortKey = 'label' | 'default_amount';
export const readBillsSort = (): SortOrder<BillsSortKey> =>
  readJson(
    KEYS.billsSort,
    { key: 'label', dir: 'asc' },
    sortValidator<BillsSortKey>(['label', 'default_amount']),
  );
export const writeBillsSort = (s: SortOrder<BillsSortKey>) => writeJson(KEYS.billsSort, s);
