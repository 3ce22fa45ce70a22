// The limits a form refuses by before sending are the back end's own: each
// is read here from the back end's source, so a limit changed there and not
// here fails.
import { describe, expect, it } from 'vitest';
import bodyFields from '../../../app/body_fields.h?raw';
import helpers from '../../../db-writer/helpers.h?raw';
import settings from '../../../db-writer/writers/accounts/settings.cc?raw';
import { FURTHEST_YEARS_AHEAD, LARGEST_AMOUNT, LONGEST_NAME, LONGEST_NOTE } from './refusals';

const found = (source: string, pattern: RegExp) => Number(pattern.exec(source)?.[1]?.replaceAll("'", ''));

describe("the page's limits are the back end's", () => {
  it.each([
    ['the longest label or name', LONGEST_NAME, bodyFields, /kShortTextLimit = ([\d']+);/],
    ['the longest note', LONGEST_NOTE, bodyFields, /kNoteLimit = ([\d']+);/],
    ['the largest amount', LARGEST_AMOUNT, helpers, /kLargestAmount = ([\de.]+);/],
    ['the years the forecast runs ahead', FURTHEST_YEARS_AHEAD, settings, /year > current \+ (\d+)\)/],
  ])('%s', (_, here, source, pattern) => {
    expect(found(source, pattern)).toBe(here);
  });
});
