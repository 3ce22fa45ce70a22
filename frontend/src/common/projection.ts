// What several screens read from one `project` answer, worked out once per
// answer and shared: a plan of decades answers with hundreds of months, and
// the Dashboard's tiles, chart and table and Cash Flow each need them in
// order. Kept beside the answer object itself, so a new answer starts afresh.
import type { ProjectionAnswer } from '../api/records';

const monthsOf = new WeakMap<ProjectionAnswer, readonly string[]>();

// The answer's months in calendar order (keys are "YYYY-MM-01", so text order
// is calendar order); the same frozen list for every caller.
export function projectionMonths(projection: ProjectionAnswer | null | undefined): readonly string[] {
  if (!projection) return [];
  let months = monthsOf.get(projection);
  if (months === undefined) {
    months = Object.freeze(Object.keys(projection.months ?? {}).sort());
    monthsOf.set(projection, months);
  }
  return months;
}

const derived = new WeakMap<ProjectionAnswer, Map<string, unknown>>();

// `work(projection)` once per answer and `key`: the same value for every
// caller after the first. The value must not be changed by its callers.
export function fromProjection<T>(
  projection: ProjectionAnswer,
  key: string,
  work: (projection: ProjectionAnswer) => T,
): T {
  let values = derived.get(projection);
  if (values === undefined) {
    values = new Map();
    derived.set(projection, values);
  }
  if (!values.has(key)) values.set(key, work(projection));
  return values.get(key) as T;
}
