// Rules every page shares are written once. A source that spells one out
// again drifts from it the first time either is mended, so each rule's own
// words are looked for in every other source.
import { describe, expect, it } from 'vitest';

const sources = import.meta.glob<string>(
  ['../**/*.ts', '../**/*.tsx', '!../**/*.test.ts', '!../**/*.test.tsx'],
  { query: '?raw', import: 'default', eager: true },
);
// By path under src/ (this folder's files come as "./name").
const files = Object.entries(sources).map(
  ([file, body]) => [file.replace(/^\.\.\//, '').replace(/^\.\//, 'common/'), body] as const,
);

describe('rules written once', () => {
  it.each([
    [
      'which account types are debts',
      'api/records.ts',
      /\[\s*'credit_card',\s*'line_of_credit'\s*\]|===\s*'credit_card'\s*\|\|\s*[\w.]+\s*===\s*'line_of_credit'/,
    ],
  ])('%s lives only in %s', (_what, home, words) => {
    expect(files.some(([file, body]) => file === home && words.test(body))).toBe(true);
    expect(files.filter(([file, body]) => file !== home && words.test(body)).map(([f]) => f)).toEqual([]);
  });

  // The back end answers every card's pace and payoff month: the page grows
  // no balance by a month's interest less a payment.
  it('the page works out no pace of its own', () => {
    const pace = /\*\s*\(\s*1\s*\+\s*\w+\s*\)\s*-\s*\w+/;
    expect(files.filter(([, body]) => pace.test(body)).map(([f]) => f)).toEqual([]);
  });
});

// The records the commands answer are declared in api/records.ts and imported:
// a second declaration under the same name drifts from it when a column is
// added or its type mended.
describe('records declared once', () => {
  const declared = (body: string) =>
    [...body.matchAll(/^(?:export )?(?:interface|type) (\w+)\b/gm)].map((m) => m[1]);
  const records = declared(files.find(([file]) => file === 'api/records.ts')?.[1] ?? '');

  it('api/records.ts declares the records', () => {
    expect(records).toEqual(expect.arrayContaining(['TransferMonthRow', 'TransferPreview', 'SpendingEntry']));
  });

  it('no other source declares a record of the same name', () => {
    const again = files.flatMap(([file, body]) =>
      file === 'api/records.ts'
        ? []
        : declared(body)
            .filter((n) => records.includes(n))
            .map((n) => `${file}: ${n}`),
    );
    expect(again).toEqual([]);
  });
});

// A popover is drawn in an anchor beside its control: Escape gives the focus
// back to the control it finds there, and the page-wide browser checks find
// every popover a view offers by that anchor's control, so one drawn
// elsewhere would go unchecked.
describe('popovers hang from their anchor', () => {
  it.each(files.filter(([, body]) => /<Popover\b/.test(body)))('%s', (_file, body) => {
    // The anchor's class may stand among others ("month-picker popover-anchor").
    const anchors = body.match(/className=\{?["`][^"`]*\bpopover-anchor\b/g) ?? [];
    const popovers = body.match(/<Popover\b/g) ?? [];
    expect(anchors.length).toBe(popovers.length);
  });
});
