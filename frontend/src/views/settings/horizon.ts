// How far ahead the forecast runs, chosen as a number of years from the year
// the page was loaded in, or as a year of the user's own.
import { readField } from '../../common/fieldChecks';
import { FURTHEST_YEARS_AHEAD } from '../../common/refusals';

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

// A custom year as typed. The back end keeps a year after this one and at
// most FURTHEST_YEARS_AHEAD after it; any other text is refused under the
// field before anything is sent, and a text refused (or read as no number)
// keeps the previous year rather than sending a year nobody meant.
export const CUSTOM_YEAR_LABEL = 'Calculate until…';
export const latestYear = (year = LOAD_YEAR) => year + FURTHEST_YEARS_AHEAD;
export const readCustomYear = (text: string, year = LOAD_YEAR) =>
  readField(CUSTOM_YEAR_LABEL, text, {
    kind: 'integer',
    required: `Type a year in the ${CUSTOM_YEAR_LABEL} field.`,
    example: 'Type a year like 2040.',
    min: year + 1,
    max: latestYear(year),
    outside: `Choose a year from ${year + 1} to ${latestYear(year)}: the forecast ends after this year and at most ${FURTHEST_YEARS_AHEAD} years ahead.`,
  });

export function customEndYear(text: string, previous: number, year = LOAD_YEAR): number {
  return readCustomYear(text, year).value ?? previous;
}

// What the line under the choice says: the forecast runs from this month
// through January of the end year, which is always after this one (a year
// the field refuses draws no line).
export interface HorizonLine {
  years: number;
  through: string;
}

export function horizonLine(endYear: number, year: number): HorizonLine {
  return { years: endYear - year, through: `January ${endYear}` };
}
