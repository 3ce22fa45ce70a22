import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as storage from './storage';

describe('stored values', () => {
  beforeEach(() => localStorage.clear());

  it('reads flags: only "true" is on, except the two keys that default to on', () => {
    localStorage.setItem('dashboard_show_net_worth', 'yes');
    expect(storage.readDashboardShowNetWorth()).toBe(false);
    localStorage.setItem('dashboard_show_net_worth', 'true');
    expect(storage.readDashboardShowNetWorth()).toBe(true);

    expect(storage.readHelpShowToggle()).toBe(true);
    expect(storage.readTipsShow()).toBe(true);
    localStorage.setItem('help_show_toggle', '1');
    localStorage.setItem('tips_show', 'false');
    expect(storage.readHelpShowToggle()).toBe(false);
    expect(storage.readTipsShow()).toBe(false);
  });

  it.each([
    [null, 12],
    ['24', 24],
    ['null', null],
    ['abc', 12],
    ['', 12],
    ['0', 12],
    ['12.5', 12],
    ['120', 120],
    // Ranges no button offers.
    ['36', 12],
    ['6', 12],
    ['240', 12],
    ['024', 12],
  ])('dashboard range %j → %s', (stored, range) => {
    if (stored !== null) localStorage.setItem('dashboard_chart_range', stored);
    expect(storage.readDashboardChartRange()).toBe(range);
  });

  it('reads the Zareruz range with its own default and writes "null" for All', () => {
    expect(storage.readHarvestChartRange()).toBe(60);
    localStorage.setItem('harvest_chart_range', '36');
    expect(storage.readHarvestChartRange()).toBe(60);
    storage.writeHarvestChartRange(null);
    expect(localStorage.getItem('harvest_chart_range')).toBe('null');
    expect(storage.readHarvestChartRange()).toBeNull();
  });

  it('keeps the help block of Prune under its own key', () => {
    storage.writeHelpVisible('prune', true);
    expect(localStorage.getItem('help_visible_prune')).toBe('true');
    expect(storage.readHelpVisible('prune')).toBe(true);
    expect(storage.readHelpVisible('harvest')).toBe(false);
  });

  it.each([
    [null, 24],
    ['60', 60],
    ['7', 24],
    ['sixty', 24],
  ])('forecast months %j → %s', (stored, months) => {
    if (stored !== null) localStorage.setItem('forecast_months_display', stored);
    expect(storage.readForecastMonthsDisplay()).toBe(months);
  });

  it('falls back on lists and sort orders that do not read', () => {
    localStorage.setItem('dashboard_hidden_pills', '{not json');
    localStorage.setItem('dashboard_status_accounts', '[1,2]');
    localStorage.setItem('bills_sort', '{"key":"amount","dir":"asc"}');
    localStorage.setItem('cashflow_sort', '{"key":"amount","dir":"desc"}');
    expect(storage.readDashboardHiddenPills()).toEqual([]);
    expect(storage.readDashboardStatusAccounts()).toBeNull();
    expect(storage.readBillsSort()).toEqual({ key: 'label', dir: 'asc' });
    expect(storage.readCashflowSort()).toEqual({ key: 'amount', dir: 'desc' });
    storage.writeDashboardStatusAccounts(['4', '2']);
    expect(storage.readDashboardStatusAccounts()).toEqual(['4', '2']);
  });

  it('reads an unknown theme as spring', () => {
    localStorage.setItem('merivane_theme', 'autumn');
    expect(storage.readTheme()).toBe('spring');
    storage.writeTheme('night');
    expect(storage.readTheme()).toBe('night');
  });
});

describe('refused storage', () => {
  afterEach(() => vi.restoreAllMocks());

  const readers: [string, () => unknown, unknown][] = [
    ['theme', storage.readTheme, 'spring'],
    ['help toggle', storage.readHelpShowToggle, true],
    ['tips', storage.readTipsShow, true],
    ['help visible', () => storage.readHelpVisible('bills'), false],
    ['forecast months', storage.readForecastMonthsDisplay, 24],
    ['net worth', storage.readDashboardShowNetWorth, false],
    ['dashboard range', storage.readDashboardChartRange, 12],
    ['harvest range', storage.readHarvestChartRange, 60],
    ['active series', storage.readDashboardActiveSeries, null],
    ['hidden pills', storage.readDashboardHiddenPills, []],
    ['status accounts', storage.readDashboardStatusAccounts, null],
    ['summary accounts', storage.readCashflowSummaryAccounts, null],
    ['pinned', storage.readCashflowCardPinned, false],
    ['cash flow sort', storage.readCashflowSort, { key: 'label', dir: 'asc' }],
    ['bills sort', storage.readBillsSort, { key: 'label', dir: 'asc' }],
  ];
  const writers: [string, () => void][] = [
    ['theme', () => storage.writeTheme('night')],
    ['forecast months', () => storage.writeForecastMonthsDisplay(60)],
    ['status accounts', () => storage.writeDashboardStatusAccounts(['1'])],
    ['summary accounts', () => storage.writeCashflowSummaryAccounts(['1'])],
    ['pinned', () => storage.writeCashflowCardPinned(true)],
    ['cash flow sort', () => storage.writeCashflowSort({ key: 'amount', dir: 'desc' })],
    ['bills sort', () => storage.writeBillsSort({ key: 'default_amount', dir: 'desc' })],
  ];

  it.each([
    [
      'every call throws',
      () => {
        vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
          throw new DOMException('denied', 'SecurityError');
        });
        vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
          throw new DOMException('full', 'QuotaExceededError');
        });
      },
    ],
    [
      'the storage itself is refused',
      () => {
        vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
          throw new DOMException('denied', 'SecurityError');
        });
      },
    ],
  ])('%s: readers give their defaults and writers do not throw', (_name, refuse) => {
    refuse();
    for (const [name, read, fallback] of readers) expect(read(), name).toEqual(fallback);
    for (const [name, write] of writers) expect(write, name).not.toThrow();
  });
});
