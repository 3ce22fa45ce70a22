import { describe, expect, it } from 'vitest';
import { governingEntry, type ScheduleEntry } from './schedule';

const standing = (id: number, month: string, amount: number | null, extra: Partial<ScheduleEntry> = {}) => ({
  id,
  effective_month: month,
  amount,
  is_terminator: amount === null ? 1 : 0,
  one_month: 0,
  ...extra,
});

describe('governingEntry', () => {
  const entries: ScheduleEntry[] = [
    standing(1, '2026-01-01', 100),
    standing(2, '2026-03-01', 250, { one_month: 1 }),
    standing(3, '2026-05-01', null),
    standing(4, '2026-04-01', 120, { sandbox_session_id: 7 }),
  ];

  it.each([
    ['2025-12-01', null],
    ['2026-01-01', 1],
    ['2026-03-01', 2],
    ['2026-04-01', 1],
    ['2026-05-01', null],
    ['2027-01-01', null],
  ])('in %s the entry is %s', (month, id) => {
    expect(governingEntry(entries, month)?.id ?? null).toBe(id);
  });

  it('lets the later row of one month win, and a one-month terminator stop that month only', () => {
    const rows = [
      standing(1, '2026-02-01', 80),
      standing(2, '2026-01-01', 90),
      standing(3, '2026-02-01', 95),
      standing(4, '2026-06-01', 50, { one_month: 1 }),
      standing(5, '2026-06-01', null, { one_month: 1 }),
    ];
    expect(governingEntry(rows, '2026-03-01')?.id).toBe(3);
    expect(governingEntry(rows, '2026-06-01')).toBeNull();
    expect(governingEntry(rows, '2026-07-01')?.id).toBe(3);
  });

  it('treats a row without an amount as a terminator', () => {
    const rows = [standing(1, '2026-01-01', 80), { id: 2, effective_month: '2026-02-01', one_month: 0 }];
    expect(governingEntry(rows, '2026-02-01')).toBeNull();
  });
});
