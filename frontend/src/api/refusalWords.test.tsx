// The page reads a refusal from what it is about, never from its words. The
// rejections here are the back end's own, made at its doors on a real plan
// file and kept by its test (app/testdata/refusals.json, held by
// app/refusal_fields_test.cc): each is shown as sent, then with its detail
// reworded, and the user reads the same message under the same field.
import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import cases from '../../../app/testdata/refusals.json';
import systemFailures from '../../../app/testdata/system_failures.json';
import { Field, FormError, TextInput } from '../common/widgets';
import { refusedKey, textRefusalIn, toFrontendError } from './errors';

const TECH = (t: string) => `Merivane could not save this. Please try again. (Technical detail \u2013 ${t})`;
const AMOUNT = 'Type an amount in the Amount field, for example 120.00.';
const ORDER = 'Choose the order in which to pay off the cards.';

// What the user reads for each refusal, by the case's name: the page's own
// words (the same the page showed when it read them out of the sentences).
// A refusal the page has no words of its own for says the back end's
// sentence, and is marked so: its words change with the sentence.
const BACK_END_WORDS = Symbol('the back end sentence');
const SAID: Record<string, string | typeof BACK_END_WORDS> = {
  'label required': 'Type a short name in the Label field.',
  'label required at an update': 'Type a short name in the Label field.',
  'name required': 'Type a name in the Name field.',
  'amount required': AMOUNT,
  'amount required of a schedule entry': AMOUNT,
  "amount required of a month's amount": AMOUNT,
  'default_amount required': AMOUNT,
  'current_balance required': 'Type the balance.',
  'start_month required': 'Choose a month in the Start month field.',
  'effective_month required': 'Choose the month when the new amount starts.',
  'planned_month required': 'Choose the month this is planned for.',
  'month required': 'Choose a month.',
  'switch_month required': 'Choose the month to switch to this scenario.',
  'stop_month required': 'Choose the month when this bill stops.',
  'cutoff_month required': 'Choose the month when this income stops.',
  'attack_order required': ORDER,
  'mode required': 'Choose how this card is paid each month.',
  "a field required by its kind's name": 'Type a short name in the Label field.',
  'label too long': 'Use at most 200 characters in the Label field.',
  'name too long': 'Use at most 200 characters in the Name field.',
  'notes too long': 'Use at most 10,000 characters in the Notes field.',
  'category too long': 'Keep the category to 200 characters or fewer.',
  'amount not a number': AMOUNT,
  'amount not a number or null': AMOUNT,
  'a rate not a number': 'Type the APR as a number, for example 120.00.',
  'a day not a whole number': 'Type the statement closing day as a whole number.',
  'attack_order not whole numbers': ORDER,
  'attack_order not a list': ORDER,
  'amount below zero':
    'Type the amount without a minus sign. Merivane already knows that an expense is money going out.',
  'statement amounts below zero': 'Type the statement amounts without a minus sign.',
  'amount too large': 'That amount is too large. Merivane keeps amounts up to $1,000,000,000,000.',
  'a rate out of range': 'The APR must be between -100% and 1000% a year.',
  'a day of the month out of range': 'Choose a day from 1 to 31 for the statement closing day.',
  'a month of the year out of range': 'Choose a month from January to December for the raise month.',
  'a frequency not in the list': 'Choose a frequency from the list.',
  'a bill that is not there': 'That bill no longer exists.',
  'an account that is not there': 'That account no longer exists.',
  'a closed account': 'That account is closed. Choose an open account.',
  'not a card or a line': 'That account is not a credit card or a line of credit.',
  'a card without a payment bill':
    'That card has no payment bill yet. Choose how it is paid with “Change mode” on Accounts, which sets one up, then try again.',
  'a mode switch that removes the schedule':
    'This switch would remove 1 scheduled payment change(s). Change the payment mode with “Change mode” on Accounts, which asks before removing them.',
  'a mode switch to confirm': BACK_END_WORDS,
  'a payoff plan to confirm': BACK_END_WORDS,
  'a budget below the minimums':
    "A monthly budget of $1.00 is below the cards' combined minimum payments of $33.33. Type at least $33.33.",
  'an end year in the past': 'The forecast must end after this year. Choose next year or a later one.',
  'an end year too far': 'The forecast can run until 2126 at the latest. Choose 2126 or an earlier year.',
  'a type change': "An account's type can't be changed after it's created. Create a new account instead.",
  'a month that is none': '“2026-13” is not a month Merivane can use. Choose a month.',
  'a blank month': 'Choose a month.',
  'a month out of the years':
    '“1800-01” is not a month Merivane can use: the year must be between 1900 and 2200. Choose a month.',
  'a month of another field': '“July” is not a month Merivane can use. Choose a month.',
  'a pay date that is none': 'Choose a day of the calendar for the pay anchor date.',
  'an end not after the start': 'The end month must be after the start month.',
  'an end too far after the start': 'The end month can be at most 100 years after the start month.',
  'an end before the start': "The end month can't be before the start month.",
  'statement amounts of a card not paid in full':
    'Statement amounts apply only to a credit card that is paid in full each month.',
  'a new amount and a percentage': 'Type a new amount or a percentage, not both.',
  'no new amount and no percentage': 'Type a new amount or a percentage.',
  'a card without a paying account': 'Choose the account that pays this card first.',
  'a card without autopay': 'Autopay is not on for this card. Turn it on first.',
  'not a card': 'That account is not a credit card.',
  'cards a payoff plan cannot take':
    'Check that each card has an active payment bill: a payoff plan takes open cards paid by their minimum or a fixed amount, not in full.',
  'an argument not given': TECH('delete_bill: billId required'),
  'an argument of another kind': TECH('delete_bill: billId must be a whole number'),
  'a key no command reads': BACK_END_WORDS,
  'a credit on a card': "Merivane can't show a credit on a card yet. Please enter 0.",
  'a new card with a credit': "Merivane can't show a credit on a card yet. Please enter 0.",
  'a transfer from no account': 'Choose the account the money comes from.',
  'a transfer to no account': 'Choose the account the money goes to.',
  'a transfer change without its transfer': 'Fill in the transfer.',
  'a deletion preview without what it deletes': 'Fill in the kind of deletion.',
  'a deletion of no kind known': 'Choose a kind of deletion from the list.',
  'a what-if bill ticked in the live plan': 'That bill belongs to a Zareruz scenario, not to your plan.',
  "a past month's amount change": "Past months can't be changed. Choose June 2026 or a later month.",
  "a past month's amount previewed": "Past months can't be changed. Choose June 2026 or a later month.",
  "a past month's income change previewed":
    "Past months can't be changed. Choose June 2026 or a later month.",
  'a past month explained': 'The forecast starts in June 2026. Choose that month or a later one.',
  'an item explained that is not there': 'That income no longer exists.',
  'an item of no kind explained': 'Choose a kind of item from the list.',
  'an account still used closed':
    "This account can't be closed yet: its balance is $1,000.00, not $0.00; it is still used by bill “Visa payment” (paid from), bill “Store card payment” (paid from), bill “Rent” (paid from), credit card “Bare card” (paid from).",
  'an account still used deleted':
    "This account can't be deleted yet: its balance is $1,000.00, not $0.00; it is still used by bill “Visa payment” (paid from), bill “Store card payment” (paid from), bill “Rent” (paid from), credit card “Bare card” (paid from).",
  'a card with a balance closed': "This account can't be closed yet: its balance is $100.00, not $0.00.",
  'a monthly transfer of a card':
    'A monthly transfer moves money between checking, savings, investment or other accounts. To pay a card every month, use its payment on the Bills page.',
  'a monthly transfer of no amount': 'Type the amount to move each month (more than $0).',
  'a one-time transfer of no amount': 'Type the amount to move (more than $0).',
  'a floor below zero': "Keep at least can't be less than $0.",
  'a sweep with no floor': 'Type the amount that stays in Savings. Everything above it moves.',
  'a sweep with a floor below zero': 'Type the amount that stays in Savings. Everything above it moves.',
  'a transfer of no way to move': 'Choose how much to move.',
  'a total to move of nothing': 'The total to move must be more than $0, or leave it empty.',
  'a transfer ending before it starts': "The end month can't be before the start month.",
  'moved so far below zero': "Moved so far can't be less than $0.",
  'a transfer amount too large': 'That amount is too large. Merivane keeps amounts up to $1,000,000,000,000.',
  'a transfer from an account not there': 'That account no longer exists. Choose another one.',
  'a transfer between one account': 'From and To must be two different accounts.',
  'a transfer from a closed account': 'That account is closed. Choose an open account.',
  'a transfer of no frequency known': 'Choose how often: once or every month.',
  'a what-if transfer of no session': 'That Zareruz scenario no longer exists.',
  'a floor of a one-time transfer': 'A one-time transfer always moves its full amount.',
  'a floor change below zero': 'Type the amount to keep ($0 or more).',
  'a one-time transfer skipped': 'To skip a one-time transfer, delete it.',
  'a live transfer stopped': 'To stop a transfer, set its End month.',
  'an amount change of a one-time transfer': 'This transfer has no set amount to change.',
  'an amount change of nothing': 'Type an amount (more than $0).',
  'a change of no kind known': 'Choose a kind of change from the list.',
};

interface Case {
  name: string;
  command: string;
  rejection: Record<string, unknown> & { detail: string };
}
const all = cases as unknown as Case[];

// The same rejection with other words: a sentence the page has never seen.
const reworded = (c: Case) => ({
  ...c.rejection,
  detail: `${c.command}: invalid: the words of this refusal changed`,
});

describe('a refusal read from its fields', () => {
  it('knows the words of every case the back end keeps', () => {
    expect(all.map((c) => c.name).sort()).toEqual(Object.keys(SAID).sort());
  });

  it.each(all.map((c) => [c.name, c] as const))('%s', (_, c) => {
    const said = SAID[c.name];
    const sent = toFrontendError(c.rejection);
    if (said === BACK_END_WORDS) {
      // The back end's own sentence, its layers' names taken off.
      expect(sent.message).not.toMatch(/^(?:invalid|[a-z_]+):/);
      return;
    }
    expect(sent.message).toBe(said);
    const other = toFrontendError(reworded(c));
    // A technical note quotes the text as it came, whatever its words.
    expect(other.message).toBe(said.startsWith(TECH('').slice(0, -1)) ? TECH(reworded(c).detail) : said);
    expect(other.refusal).toEqual(sent.refusal);
    expect(refusedKey(other.refusal)).toBe(refusedKey(sent.refusal));
  });
});

// The back end's failures of the system (a plan it cannot load, a database
// that fails, a name no command has), made at its doors and kept by the same
// test (app/testdata/system_failures.json): each is shown as a failure of the
// system with its text as it came, under no field, however it is worded; its
// words alone, without its kind, are not read as one.
describe('a failure of the system read from its kind', () => {
  const failures = systemFailures as unknown as Case[];
  const TECH_START = TECH('').slice(0, -1);
  it.each(failures.map((c) => [c.name, c] as const))('%s', (_, c) => {
    const sent = toFrontendError(c.rejection);
    expect(sent.message.startsWith(TECH_START)).toBe(true);
    // The text as it came, the layers' names in front of it aside.
    expect(c.rejection.detail.endsWith(sent.message.slice(TECH_START.length, -1))).toBe(true);
    expect(refusedKey(sent.refusal)).toBeNull();
    const other = toFrontendError({
      ...c.rejection,
      detail: `${c.command}: the words of this failure changed`,
    });
    expect(other.message).toBe(TECH('the words of this failure changed'));
    expect(toFrontendError(c.rejection.detail).message.startsWith(TECH_START)).toBe(false);
  });
});

// A refusal about a field stands under that field, in its words, however the
// back end words it.
describe('a reworded refusal stands under its field', () => {
  const keyed = all.filter((c) => {
    const said = SAID[c.name];
    return (
      said !== BACK_END_WORDS &&
      !said.startsWith(TECH('').slice(0, -1)) &&
      refusedKey(toFrontendError(c.rejection).refusal) !== null
    );
  });
  it.each(keyed.map((c) => [c.name, c] as const))('%s', async (_, c) => {
    const error = toFrontendError(reworded(c));
    const key = refusedKey(error.refusal) ?? '';
    render(
      <form>
        <Field label="Other" name="other">
          <TextInput value="" onChange={() => {}} />
        </Field>
        <Field label="Typed" name={key}>
          <TextInput value="" onChange={() => {}} />
        </Field>
        <FormError error={error} />
      </form>,
    );
    const alert = await screen.findByRole('alert');
    expect(alert.closest('.field')?.getAttribute('data-key')).toBe(key);
    expect(alert.textContent).toBe(textRefusalIn(error.refusal, 'Typed') ?? SAID[c.name]);
  });
});
