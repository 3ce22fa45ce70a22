// Values of the chart series from a `project` answer: one point per month,
// in the answer's month order.
import { isDebtType, num, type ProjectionAnswer } from '../api/records';
import { fromProjection, projectionMonths } from '../common/projection';

export { projectionMonths };

// `total_income`, `total_expenses`, `net_worth` or `account_{id}`. A card or
// line of credit is drawn as what is owed: max(0, −balance).
export function seriesValues(
  projection: ProjectionAnswer | null | undefined,
  seriesId: string,
  accountTypes: Readonly<Record<string, string | undefined>> = {},
): readonly number[] {
  if (!projection) return [];
  const m = /^account_(-?\d+)$/.exec(seriesId);
  const debt = m !== null && isDebtType(accountTypes[m[1]]);
  // Worked out once per answer, series and way of drawing it.
  return fromProjection(projection, `series:${seriesId}:${debt}`, (p) =>
    Object.freeze(valuesOf(p, seriesId, m?.[1] ?? null, debt)),
  );
}

function valuesOf(
  projection: ProjectionAnswer,
  seriesId: string,
  id: string | null,
  debt: boolean,
): number[] {
  const rows = projectionMonths(projection).map((m) => projection.months[m]);
  if (seriesId === 'total_income' || seriesId === 'total_expenses') return rows.map((r) => num(r[seriesId]));
  if (seriesId === 'net_worth') {
    const given = projection.chart_series?.find((s) => s.label === 'Net worth');
    if (given) return given.data.map((p) => num(p.y));
    return rows.map((r) => num(r.net_worth));
  }
  if (id === null) return rows.map(() => 0);
  return rows.map((r) => {
    const balance = num(r.account_balances?.[id]);
    return debt ? Math.max(0, -balance) : balance;
  });
}
