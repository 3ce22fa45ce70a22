// Which row of a bill's amount schedule sets its amount in a month. The rows
// are those of `get_all_bill_schedules`; months are "YYYY-MM-01".
import { flag, isLive, type ScheduleEntry } from '../api/records';

export type { ScheduleEntry };

export function isTerminator(entry: ScheduleEntry): boolean {
  return flag(entry.is_terminator) || entry.amount === undefined || entry.amount === null;
}

export function isOneMonth(entry: ScheduleEntry): boolean {
  return flag(entry.one_month);
}

const ym = (m: unknown) => (typeof m === 'string' ? m.slice(0, 7) : '');

export function governingEntry(entries: readonly ScheduleEntry[], month: string): ScheduleEntry | null {
  const target = ym(month);
  const live = entries.filter(isLive);
  const single = live.filter((e) => isOneMonth(e) && ym(e.effective_month) === target);
  if (single.length > 0) {
    const last = single[single.length - 1];
    return isTerminator(last) ? null : last;
  }
  const standing = live
    .filter((e) => !isOneMonth(e) && ym(e.effective_month) !== '' && ym(e.effective_month) <= target)
    // Stable: equal months keep their list order, so the later row wins.
    .sort((a, b) =>
      ym(a.effective_month) < ym(b.effective_month)
        ? -1
        : ym(a.effective_month) > ym(b.effective_month)
          ? 1
          : 0,
    );
  if (standing.length === 0) return null;
  const last = standing[standing.length - 1];
  return isTerminator(last) ? null : last;
}

// The entries of each bill, in answer order.
export function groupByBill(entries: readonly ScheduleEntry[]): Map<number, ScheduleEntry[]> {
  const groups = new Map<number, ScheduleEntry[]>();
  for (const e of entries) {
    const id = Number(e.bill_id);
    if (!Number.isFinite(id)) continue;
    const list = groups.get(id);
    if (list) list.push(e);
    else groups.set(id, [e]);
  }
  return groups;
}
