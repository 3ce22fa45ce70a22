// The page's frequencies are the engine's: each list is read here from the
// back end's source, so a frequency added or changed there and not here
// fails.
import { describe, expect, it } from 'vitest';
import scheduleH from '../../../engine/schedule.h?raw';
import scheduleCc from '../../../engine/schedule.cc?raw';
import { FREQUENCY_LABELS } from './format';
import { BILL_FREQUENCIES, INCOME_FREQUENCIES, isDated, monthsApart, paysEveryMonth } from './frequencies';
import table from './frequencies.json';

function listOf(name: string): string[] {
  const body = new RegExp(`${name} = \\{([^}]*)\\}`).exec(scheduleH)?.[1] ?? '';
  return [...body.matchAll(/"(\w+)"/g)].map((m) => m[1]);
}

// The engine's text of each `Frequency` (`parse_frequency`) and the period
// of each counted one (`occurrences_for`'s `period = n`).
function enginePeriods(): Record<string, number> {
  const textOf = new Map(
    [...scheduleCc.matchAll(/if \(text == "(\w+)"\) return Frequency::(\w+);/g)].map((m) => [m[2], m[1]]),
  );
  const loop = scheduleCc.slice(scheduleCc.indexOf('Occurrences occurrences_for('));
  const body = loop.slice(0, loop.indexOf('\n}\n'));
  return Object.fromEntries(
    [...body.matchAll(/case Frequency::(\w+): period = (\d+); break;/g)].map((m) => [
      textOf.get(m[1]) ?? m[1],
      Number(m[2]),
    ]),
  );
}

describe("the page's frequencies are the engine's", () => {
  it('lists every bill and income frequency in the engine order', () => {
    expect(listOf('kBillFrequencies')).toEqual(BILL_FREQUENCIES);
    expect(listOf('kIncomeFrequencies')).toEqual(INCOME_FREQUENCIES);
    expect(BILL_FREQUENCIES.length).toBeGreaterThan(0);
  });

  it('counts the months apart as the forecast does', () => {
    expect(enginePeriods()).toEqual(table.monthsApart);
  });

  // The dated schedules are those `occurrences_for` pays on a series of
  // dates from the anchor, and the ones `occurrences_in_month` works an
  // anchor out for.
  it('marks the dated frequencies as the forecast dates them', () => {
    const textOf = new Map(
      [...scheduleCc.matchAll(/if \(text == "(\w+)"\) return Frequency::(\w+);/g)].map((m) => [m[2], m[1]]),
    );
    const loop = scheduleCc.slice(scheduleCc.indexOf('Occurrences occurrences_for('));
    const body = loop.slice(0, loop.indexOf('\n}\n'));
    const dated = [...body.matchAll(/case Frequency::(\w+): return pay_dates_in_month\(anchor,/g)].map(
      (m) => textOf.get(m[1]) ?? m[1],
    );
    const anchored = /\(f == Frequency::(\w+) \|\| f == Frequency::(\w+)\) \? schedule_anchor/.exec(
      scheduleCc,
    );
    expect(dated.length).toBeGreaterThan(0);
    expect([...table.dated].sort()).toEqual([...dated].sort());
    expect([...(anchored?.slice(1) ?? [])].map((f) => textOf.get(f)).sort()).toEqual([...dated].sort());
    for (const f of [...BILL_FREQUENCIES, ...INCOME_FREQUENCIES])
      expect(isDated(f), f).toBe(dated.includes(f));
    expect(isDated('fortnightly')).toBe(false);
    expect(isDated(null)).toBe(false);
  });

  it('words every frequency the engine knows', () => {
    for (const f of [...BILL_FREQUENCIES, ...INCOME_FREQUENCIES]) expect(FREQUENCY_LABELS[f], f).toBeTruthy();
  });

  it.each([
    ['monthly', 1, true],
    ['quarterly', 3, false],
    ['every_2_weeks', null, true],
    ['when_planned', null, false],
    ['fortnightly', null, false],
    [null, null, false],
  ] as const)('%s is %s months apart', (frequency, apart, every) => {
    expect(monthsApart(frequency)).toBe(apart);
    expect(paysEveryMonth(frequency)).toBe(every);
  });
});
