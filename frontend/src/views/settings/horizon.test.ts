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
    [String(Y + 101), 2059],
    [String(Y), 2059],
  ])('custom year text %j gives %i', (text, end) => {
    expect(customEndYear(text, 2059, Y)).toBe(end);
  });

  it.each([
    ['forty years ahead', Y + 40, { years: 40, through: `January ${Y + 40}` }],
    ['one year ahead', Y + 1, { years: 1, through: `January ${Y + 1}` }],
  ])('the line for %s', (_, end, want) => {
    expect(horizonLine(end, Y)).toEqual(want);
  });
});

// A custom year refused says what a year looks like and names the year, not
// the field's label; one outside the years the back end keeps names them.
describe('a custom year refused', () => {
  const outside = `Choose a year from ${Y + 1} to ${Y + 100}: the forecast ends after this year and at most 100 years ahead.`;
  it.each([
    ['−5', `You typed “−5”. ${outside}`],
    ['1e3', "Merivane can't read “1e3” as a number. Type a year like 2040."],
    ['2040.5', "Merivane can't read “2040.5” as a number. Type a year like 2040."],
    ['', 'Type a year in the Calculate until… field.'],
    ['99999', `You typed “99999”. ${outside}`],
    [String(Y + 101), `You typed “${Y + 101}”. ${outside}`],
    [String(Y), `You typed “${Y}”. ${outside}`],
    ['0', `You typed “0”. ${outside}`],
  ])('%j', (typed, message) => {
    expect(readCustomYear(typed, Y).problem?.message).toBe(message);
  });

  it.each([String(Y + 1), String(Y + 100)])('%j is taken', (typed) => {
    expect(readCustomYear(typed, Y)).toEqual({ value: Number(typed), problem: null });
  });
});
