// Every preview the page can ask goes through the one latest-answer hook, so
// each has the one loading state: asked once typing pauses, a late answer
// dropped, a failure said. The previews are found from the command list
// (access "preview") and the command client's own table, so a preview added
// later is held too.
import { describe, expect, it } from 'vitest';
import commands from '../../../tools/merivane-cmd/commands.json';
import { isPreview } from '../api/client';

const sources = import.meta.glob<string>(
  ['../**/*.ts', '../**/*.tsx', '!../**/*.test.ts', '!../**/*.test.tsx', '!../api/**'],
  { query: '?raw', import: 'default', eager: true },
);
const client = Object.values(
  import.meta.glob<string>('../api/client.ts', { query: '?raw', import: 'default', eager: true }),
)[0];

const previewCommands = (commands as { name: string }[]).map((c) => c.name).filter(isPreview);
const methodOf = new Map(
  [...client.matchAll(/(\w+): \([^)]*\) =>\s*call<[^(]*>\('(\w+)'/g)].map((m) => [m[2], m[1]] as const),
);

// The stretches of `text` that are the arguments of a call of the hook.
function hookCalls(text: string): [number, number][] {
  const spans: [number, number][] = [];
  for (const m of text.matchAll(/\buseLatestAnswer\s*(?:<[^(]*>)?\(/g)) {
    const start = m.index + m[0].length;
    let depth = 1;
    let i = start;
    for (; i < text.length && depth > 0; i += 1) {
      if (text[i] === '(') depth += 1;
      else if (text[i] === ')') depth -= 1;
    }
    spans.push([start, i]);
  }
  return spans;
}

// Each place in `text` that names one of `methods` outside a call of the hook.
function doorsOutside(text: string, methods: readonly string[]): string[] {
  const spans = hookCalls(text);
  return methods.flatMap((method) =>
    [...text.matchAll(new RegExp(String.raw`\b${method}\b`, 'g'))]
      .filter((m) => !spans.some(([from, to]) => m.index >= from && m.index < to))
      .map(() => method),
  );
}

describe('every preview goes through the latest-answer hook', () => {
  it('finds a client method for every preview command', () => {
    expect(previewCommands.length).toBeGreaterThan(0);
    expect(previewCommands.filter((name) => !methodOf.has(name))).toEqual([]);
  });

  const methods = previewCommands.map((name) => methodOf.get(name) ?? name);

  it.each(Object.entries(sources))('%s asks no preview outside the hook', (_, text) => {
    expect(doorsOutside(text, methods)).toEqual([]);
  });

  it.each([
    [
      'an effect of its own',
      'useEffect(() => { api.previewTransfer(q).then(set); }, [q]);',
      ['previewTransfer'],
    ],
    ['a method taken out of the client', 'const { previewDelete } = useApi();', ['previewDelete']],
    [
      'a call after the hook',
      "useLatestAnswer(k, () => f(), 'x'); api.previewBillChange(b);",
      ['previewBillChange'],
    ],
    ['the hook', "useLatestAnswer<P>(k, () => api.previewBillChange({ a: (1) }), 'x');", []],
  ])('tells a preview asked through %s', (_, text, found) => {
    expect(doorsOutside(text, ['previewTransfer', 'previewDelete', 'previewBillChange'])).toEqual(found);
  });
});
