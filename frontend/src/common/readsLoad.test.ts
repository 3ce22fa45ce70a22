// Every list or record a view, panel or dialog reads goes through the one
// loading state (`useViewLoad`, or `useListLoad` for a list), or, read again after a change, through
// `readAgain`: a read that failed is said, never drawn as an empty list, a
// blank form or a figure of its own. The reads are found from the command
// client's own table and the command list, so a read added later is held too.
import { describe, expect, it } from 'vitest';
import commands from '../../../tools/merivane-cmd/commands.json';

// Handlers that take a failure and drop it: nothing said, an empty list or
// map put in its place, or the answer's own null.
const SWALLOWS: readonly RegExp[] = [
  /\.catch\(\(\) =>\s*(?:undefined|null|\{\s*\}|[\w.]+ && set\w+\(|set\w+\()/g,
  /,\s*\(\) =>\s*(?:undefined|\{\s*(?:\/\*[^*]*\*\/\s*)?\}|set\w+\((?:\[\]|null|new Map\(\))\)),?\s*\)/g,
  /\bcatch\s*(?:\(\w*\)\s*)?\{\s*set\w+\((?:\[\]|null|new Map\(\))\);?\s*\}/g,
];
function swallowedReads(text: string): string[] {
  return SWALLOWS.flatMap((re) => [...text.matchAll(re)].map((m) => m[0]));
}

const sources = import.meta.glob<string>(
  ['../**/*.ts', '../**/*.tsx', '!../**/*.test.ts', '!../**/*.test.tsx', '!../api/**', '!../shell/**'],
  { query: '?raw', import: 'default', eager: true },
);
const client = import.meta.glob<string>('../api/client.ts', {
  query: '?raw',
  import: 'default',
  eager: true,
});

// The client's methods that send a reading command of a list or a record
// (the projection's answers have states of their own).
const readCommands = new Set(
  (commands as { name: string; access: string }[])
    .filter((c) => c.access === 'read' && /^(?:list|get)_/.test(c.name))
    .map((c) => c.name),
);
const readMethods = [...Object.values(client)[0].matchAll(/(\w+): \([^)]*\) =>\s*call<[^(]*>\('(\w+)'/g)]
  .filter((m) => readCommands.has(m[2]))
  .map((m) => m[1]);

const files = Object.entries(sources).map(([file, body]) => [file.replace(/^\.\.\//, ''), body] as const);
const reading = files.filter(([, body]) => readMethods.some((m) => new RegExp(`\\.${m}\\(`).test(body)));

// Cash Flow's month is read with its lists in one round that has modes of
// its own (a tick reads the month alone and keeps the rows on a failure);
// it draws loading, could not load (with Try again) and loaded itself.
const OWN_STATES = new Set(['views/cash-flow/index.tsx']);

// What follows each read up to the end of the hook or function holding it:
// the handlers of its answer and the catch of its try.
function afterReads(body: string): string[] {
  return readMethods.flatMap((m) =>
    [...body.matchAll(new RegExp(`\\.${m}\\(`, 'g'))].map((hit) => {
      const rest = body.slice(hit.index);
      const end = rest.search(/\n\s*\}, \[|\n {2}\};?\n/);
      return end < 0 ? rest : rest.slice(0, end);
    }),
  );
}

describe('reads go through the one loading state', () => {
  it('finds the reads from the client', () => {
    expect(readMethods).toEqual(
      expect.arrayContaining(['listOverrides', 'listSpending', 'getStatementWindow']),
    );
    expect(reading.map(([f]) => f)).toEqual(
      expect.arrayContaining(['views/bills/SeasonalAmountsEditor.tsx', 'views/dashboard/Tiles.tsx']),
    );
  });

  it.each(reading.filter(([file]) => !OWN_STATES.has(file)))(
    '%s reads through useViewLoad, useListLoad or readAgain',
    (_file, body) => {
      expect(/\b(?:useViewLoad|useListLoad(?:<[^>]*>)?|readAgain)\(/.test(body)).toBe(true);
    },
  );

  it.each(reading)('%s swallows no failed read', (_file, body) => {
    expect(afterReads(body).flatMap(swallowedReads)).toEqual([]);
  });
});

describe('what counts as a swallowed read', () => {
  it.each([
    ['.catch(() => undefined)', true],
    ['.catch(() => {})', true],
    ['.catch(() => live && setSchedules(new Map()))', true],
    ['(rows) => setRows(rows),\n      () => undefined,\n    );', true],
    ['(rows) => setRows(rows),\n      () => {\n        /* blank */\n      },\n    );', true],
    ['(r) => setSandboxes(r),\n      () => setSandboxes([]),\n    );', true],
    ['} catch {\n      setEntries([]);\n    }', true],
    ['.catch((e: unknown) => notify(e))', false],
    ['(e: unknown) => {\n        if (live) setState({ error: e });\n      },', false],
    ['} catch {\n      /* the row stays */\n    }', false],
  ])('%j: %s', (text, swallowed) => {
    expect(swallowedReads(text).length > 0).toBe(swallowed);
  });
});
