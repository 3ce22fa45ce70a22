import { describe, expect, it } from 'vitest';
import { refusalOf } from '../../common/widgets/refusedAt';
import {
  eventCountText,
  limitEmoji,
  milestoneBody,
  milestoneDateText,
  milestoneProblem,
  milestoneWhen,
  oneTimeBody,
  yearGroups,
  type MilestoneValues,
} from './rules';

describe('year groups', () => {
  const today = new Date(2026, 11, 12);
  it('groups by the year of the month, else of the date, else this year, years ascending', () => {
    const rows = [
      { id: 1, planned_month: '2028-03-01' },
      { id: 2, planned_month: '2026-12-01' },
      { id: 3, planned_month: null, planned_date: '2027-05-04' },
      { id: 4, planned_month: '2028-01-01' },
      { id: 5, planned_month: null, planned_date: null },
    ];
    expect(yearGroups(rows, today).map((g) => [g.year, g.rows.map((r) => r.id)])).toEqual([
      ['2026', [2, 5]],
      ['2027', [3]],
      ['2028', [1, 4]],
    ]);
  });

  it.each([
    [1, '1 event'],
    [2, '2 events'],
    [0, '0 events'],
  ])('%d reads %s', (n, text) => {
    expect(eventCountText(n)).toBe(text);
  });
});

describe('milestones', () => {
  it.each([
    ['2027-03-06', 'Mar 6, 2027'],
    ['2030-06-15', 'Jun 15, 2030'],
    ['2027-01-01', 'Jan 1, 2027'],
    ['2027-12-31', 'Dec 31, 2027'],
    ['', ''],
    ['2027-02-30', ''],
  ])('the date %j is listed as %j', (date, text) => {
    expect(milestoneDateText(date)).toBe(text);
  });

  it('without a date is listed by its month', () => {
    expect(milestoneWhen({ planned_month: '2029-04-01', planned_date: null })).toBe('April 2029');
  });

  const values: MilestoneValues = {
    label: ' Retire ',
    date: '2027-03-06',
    emoji: '',
    sandboxId: '',
    notes: '',
  };
  it.each([
    [{ ...values, label: '   ' }, 'Label', 'Type a short name in the Label field.'],
    [{ ...values, date: '' }, 'Date', 'Choose a date in the Date field.'],
    [{ ...values, date: '2027-13-06' }, 'Date', refusalOf('2027-13-06', 'Choose a date in the Date field.')],
    [values, null, null],
  ])('is checked before sending %#', (v, field, message) => {
    expect(milestoneProblem(v)).toEqual(field === null ? null : { field, message });
  });

  it.each([
    [
      values,
      {
        label: 'Retire',
        planned_month: '2027-03-01',
        planned_date: '2027-03-06',
        emoji: null,
        notes: null,
        sandbox_session_id: null,
      },
    ],
    [
      { ...values, emoji: '🏖️', sandboxId: '4', notes: 'Beach' },
      {
        planned_month: '2027-03-01',
        emoji: '🏖️',
        sandbox_session_id: 4,
        notes: 'Beach',
      },
    ],
  ])('body %#', (v, body) => {
    expect(milestoneBody(v)).toMatchObject(body);
  });

  // The edit of a live milestone that stays live names no session (the edit
  // refuses none); one in a session names where it goes.
  it.each([
    [null, '', undefined],
    [null, '3', 3],
    [3, '4', 4],
    [3, '', null],
  ])('an edit of a milestone stored in %j, shown on %j, sends %j', (stored, sandboxId, sent) => {
    const body = milestoneBody(
      { label: 'Trip', date: '2027-04-10', emoji: '', notes: '', sandboxId },
      stored,
    );
    expect(body.sandbox_session_id).toBe(sent);
    expect('sandbox_session_id' in body).toBe(sent !== undefined);
  });

  it.each([
    ['🏖️🏖️🏖️🏖️🏖️🏖️', '🏖️🏖️🏖️🏖️🏖️'],
    ['👨‍👩‍👧', '👨‍👩‍👧'],
    ['abcdefghijkl', 'abcdefghij'],
    ['🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓', '🎓🎓🎓🎓🎓🎓🎓🎓🎓🎓'],
  ])('the emoji text %j keeps %j (counted as code points)', (text, kept) => {
    expect(limitEmoji(text)).toBe(kept);
  });
});

describe('one-time bodies', () => {
  const values = {
    label: 'Bonus',
    amount: '500',
    monthYm: '2027-04',
    accountId: null,
    notes: '',
  };
  it.each([
    [
      'income',
      values,
      7,
      {
        label: 'Bonus',
        amount: 500,
        planned_month: '2027-04-01',
        notes: null,
        sandbox_session_id: 7,
        deposit_account_id: null,
      },
    ],
    [
      'expense',
      { ...values, accountId: 2, notes: 'Roof' },
      null,
      {
        planned_month: '2027-04-01',
        notes: 'Roof',
        pay_from_account_id: 2,
        sandbox_session_id: null,
      },
    ],
  ] as const)('%s %#', (type, v, sandbox, body) => {
    expect(oneTimeBody(type, v, sandbox)).toMatchObject({ body, problem: null });
  });

  // An edit names no session: the item's edit takes no such field.
  it('an edit sends no session', () => {
    expect(oneTimeBody('income', values, undefined).body).not.toHaveProperty('sandbox_session_id');
  });

  // A cleared month or amount is refused under its field, never sent as none.
  it.each([
    [{ monthYm: '' }, 'Planned month', 'Choose a month in the Planned month field.'],
    [{ amount: '' }, 'Amount', 'Type an amount in the Amount field.'],
    [
      { amount: '-5' },
      'Amount',
      refusalOf(
        '-5',
        'Type the amount without a minus sign. Merivane already knows that income is money coming in.',
      ),
    ],
  ])('%j is refused under %s', (patch, field, message) => {
    expect(oneTimeBody('income', { ...values, ...patch }, null).problem).toEqual({ field, message });
  });
});
