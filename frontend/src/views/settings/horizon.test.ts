import { describe, expect, it } from 'vitest';
import {
  customEndYear,
  CUSTOM,
  endYearForChoice,
  endYearOf,
  horizonChoiceOf,
  horizonLine,
  readCustomYear,
} from './horizon';

const Y = 2026;

describe('horizon choice', () => {
  it.each([
    [Y + 40, '40'],
    [Y + 20, '20'],
    [Y + 50, '50'],
    [Y + 33, CUSTOM],
    [Y + 55, CUSTOM],
    [Y, CUSTOM],
  ])('end year %i shows %s', (end, choice) => {
    expect(horizonChoiceOf(end, Y)).toBe(choice);
  });

  it.each([
    [null, Y + 40],
    [undefined, Y + 40],
    ['2070', Y + 40],
    [2059, 2059],
  ])('stored %s gives the end year %i', (stored, end) => {
    expect(endYearOf(stored, Y)).toBe(end);
  });

  it('a preset counts from the load year; the custom choice keeps the year', () => {
    expect(endYearForChoice('25', 2090, Y)).toBe(Y + 25);
    expect(endYearForChoice(CUSTOM, 2059, Y)).toBe(2059);
  });

  it.each([
    ['', 2059],
    ['0', 2059],
    ['abc', 2059],
    ['2061', 2061],
    [' 2075 ', 2075],
  ])('custom year text %j gives %i', (text, end) => {
    expect(customEndYear(text, 2059)).toBe(end);
  });

  it.each([
    ['forty years ahead', Y + 40, Y + 40, { kind: 'ahead', years: 40, through: `January ${Y + 40}` }],
    ['one year ahead', Y + 1, Y + 40, { kind: 'ahead', years: 1, through: `January ${Y + 1}` }],
    [
      'this year, with a later year stored',
      Y,
      Y + 40,
      { kind: 'notAfter', year: Y, through: `January ${Y + 40}` },
    ],
    [
      'a past year, with a past year stored',
      Y - 6,
      Y - 1,
      { kind: 'notAfter', year: Y - 6, through: `January ${Y + 1}` },
    ],
  ])('the line for %s', (_, end, stored, want) => {
    expect(horizonLine(end, stored, Y)).toEqual(want);
  });
});

// A custom year refused says what a year looks like and names the year, not
// the field's label.
describe('a custom year refused', () => {
  it.each([
    ['−5', 'You typed “−5”. Type the year without a minus sign.'],
    ['1e3', "Merivane can't read “1e3” as a number. Type a year like 2040."],
    ['2040.5', "Merivane can't read “2040.5” as a number. Type a year like 2040."],
    ['', 'Type a year in the Calculate until… field.'],
  ])('%j', (typed, message) => {
    expect(readCustomYear(typed).problem?.message).toBe(message);
  });
});
