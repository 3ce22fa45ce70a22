// The registry of form fields is complete: every file that draws a number,
// month or date field, or reads one, belongs to a registered form, and every
// registered form names files that exist and labels that they (or what they
// import) draw.
import { describe, expect, it } from 'vitest';
import { isViewId } from '../shell/viewIds';
import { labelPattern, REGISTERED_FORMS } from './fieldRegistry';

// Drawing or reading a typed field. The widgets and the reader itself are
// the tools, not forms.
const READS_FIELDS = /<NumberInput\b|<MonthPicker\b|type="date"|<BalanceInput\b|\breadFields?\(/;
const TOOLS = ['common/'];

// Every source file's text, by its path under src/.
const sources = import.meta.glob<string>(
  ['../**/*.ts', '../**/*.tsx', '!../**/*.test.ts', '!../**/*.test.tsx'],
  {
    query: '?raw',
    import: 'default',
    eager: true,
  },
);
const byFile = new Map(
  Object.entries(sources).map(([file, body]) => [
    file.replace(/^\.\.\//, '').replace(/^\.\//, 'common/'),
    body,
  ]),
);
const files = [...byFile.keys()];
const text = (file: string) => byFile.get(file) ?? '';
const allText = [...byFile.values()].join('\n');

describe('the registry of form fields', () => {
  it('lists every file that draws or reads a typed field', () => {
    const registered = new Set(REGISTERED_FORMS.flatMap((f) => f.sources));
    const reading = files.filter((f) => !TOOLS.some((t) => f.startsWith(t)) && READS_FIELDS.test(text(f)));
    expect(reading.length).toBeGreaterThan(0);
    expect(reading.filter((f) => !registered.has(f))).toEqual([]);
  });

  it.each(REGISTERED_FORMS.map((f) => [f.form, f] as const))(
    '%s names files and labels that exist',
    (_, form) => {
      for (const source of form.sources) expect(files).toContain(source);
      if (form.view !== undefined) expect(isViewId(form.view), `${form.form}: view ${form.view}`).toBe(true);
      for (const field of [...form.fields, ...(form.texts ?? [])]) {
        // A fixed label stands in the code as it is; one with a name in it by
        // its fixed words.
        const words = field.label.split(/\{[^}]*\}/).filter((w) => w.trim() !== '');
        for (const w of words) expect(allText.includes(w.trim()), `${form.form}: ${field.label}`).toBe(true);
        expect(labelPattern(field.label).test(field.label.replace(/\{[^}]*\}/g, 'X'))).toBe(true);
      }
    },
  );
});
