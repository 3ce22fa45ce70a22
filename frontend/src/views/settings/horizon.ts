// How far ahead the forecast runs, chosen as a number of years from the year
// the page was loaded in, or as a year of the user's own.
import { readField } from '../../common/fieldChecks';

// Taken once: a page left open over New Year keeps counting from the year it
// was opened in, so the choice shown does not shift under the user.
export const LOAD_YEAR = new Date().getFullYear();

export const DEFAULT_HORIZON_YEARS = 40;
export const HORIZON_PRESETS = [20, 25, 30, 35, 40, 45, 50] as const;
export const CUSTOM = 'custom';

export const HORIZON_OPTIONS = [
  ...HORIZON_PRESETS.map((n) => ({ value: String(n), label: `${n} years` })),
  { value: CUSTOM, label: 'Custom year…' },
];

// The stored end year, or the default horizon when the settings have none.
export function endYearOf(stored: unknown, year: number): number {
  const n = typeof stored === 'number' && Number.isInteger(stored) && stored > 0 ? stored : null;
  return n ?? year + DEFAULT_HORIZON_YEARS;
}

// The preset whose years lead to the end year, else the custom choice.
export function horizonChoiceOf(endYear: number, year: number): string {
  const ahead = endYear - year;
  return (HORIZON_PRESETS as readonly number[]).includes(ahead) ? String(ahead) : CUSTOM;
}

// The end year a choice leads to; the custom choice keeps the year there is.
export function endYearForChoice(choice: string, previous: number, year: number): number {
  return choice === CUSTOM ? previous : year + Number(choice);
}

// A custom year as typed: a text that reads as no number, or as 0, keeps the
// previous year rather than sending a year nobody meant.
export const CUSTOM_YEAR_LABEL = 'Calculate until…';
export const readCustomYear = (text: string) =>
  readField(CUSTOM_YEAR_LABEL, text, {
    kind: 'integer',
    required: `Type a year in the ${CUSTOM_YEAR_LABEL} field.`,
    example: 'Type a year like 2040.',
    min: 0,
    outside: 'Type the year without a minus sign.',
  });

export function customEndYear(text: string, previous: number): number {
  return readCustomYear(text).value || previous;
}

// What the line under the choice says. The forecast runs from this month
// through January of the end year; a year not after this one ends nothing
// (the back end refuses it, and the forecast then runs through January of the
// stored year, or of next year when that is not later either), so the line
// never counts years below one.
export type HorizonLine =
  { kind: 'ahead'; years: number; through: string } | { kind: 'notAfter'; year: number; through: string };

export function horizonLine(endYear: number, storedEnd: number, year: number): HorizonLine {
  if (endYear > year) return { kind: 'ahead', years: endYear - year, through: `January ${endYear}` };
  return { kind: 'notAfter', year: endYear, through: `January ${storedEnd > year ? storedEnd : year + 1}` };
}
