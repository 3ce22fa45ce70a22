// Values of the chart series from a `project` answer: one point per month,
// in the answer's month order.
import { num, type ProjectionAnswer } from '../api/records';
import { DEBT_TYPES } from '../common/format';

export function projectionMonths(projection: ProjectionAnswer | null | undefined): string[] {
  // Keys are "YYYY-MM-01", so text order is calendar order.
  return Object.keys(projection?.months ?? {}).sort();
}

// `total_income`, `total_expenses`, `net_worth` or `account_{id}`. A card or
// line of credit is drawn as what is owed: max(0, −balance).
export function seriesValues(
  projection: ProjectionAnswer | null | undefined,
  seriesId: string,
  accountTypes: Readonly<Record<string, string | undefined>> = {},
): number[] {
  const months = projectionMonths(projection);
  const rows = months.map((m) => projection!.months[m]);
  if (seriesId === 'total_income' || seriesId === 'total_expenses') return rows.map((r) => num(r[seriesId]));
  if (seriesId === 'net_worth') {
    const given = projection?.chart_series?.find((s) => s.label === 'Net worth');
    if (given) return given.data.map((p) => num(p.y));
    return rows.map((r) => num(r.net_worth));
  }
  const m = /^account_(-?\d+)$/.exec(seriesId);
  if (!m) return rows.map(() => 0);
  const id = m[1];
  const debt = DEBT_TYPES.has(String(accountTypes[id]));
  return rows.map((r) => {
    const balance = num(r.account_balances?.[id]);
    return debt ? Math.max(0, -balance) : balance;
  });
}
