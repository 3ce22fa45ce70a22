import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { EndDialog } from './EndDialog';
import { pastDateWarning, PaySchedulePicker, somethingElseFrequency } from './PaySchedulePicker';
import { ThisMonthQuestion } from './ThisMonthQuestion';
import {
  asksThisMonth,
  endMonthChoices,
  markThisMonthDone,
  payDateMissingText,
  thisMonthMissingText,
} from './rules';

const today = new Date(2026, 5, 15); // 15 June 2026

describe('schedule rules', () => {
  it.each([
    ['every_2_weeks', '', 'income', 'Pick your next payday to save.'],
    ['weekly', '', 'bill', 'Pick the next payment date to save.'],
    ['every_2_weeks', '2026-06-19', 'income', null],
    ['monthly', '', 'income', null],
  ] as const)('payDateMissingText(%s, %j, %s) → %j', (frequency, date, kind, text) => {
    expect(payDateMissingText(frequency, date, kind)).toBe(text);
  });

  it.each([
    [true, '2026-06', 'monthly', true],
    [true, '2026-06', 'twice_a_month', true],
    [true, '2026-06', 'weekly', false],
    [true, '2026-07', 'monthly', false],
    [false, '2026-06', 'monthly', false],
  ])('asksThisMonth(new %s, %s, %s) → %s', (isNew, ym, frequency, asked) => {
    expect(asksThisMonth(isNew, ym, frequency, today)).toBe(asked);
  });

  it.each([
    [false, null, 'bill', 'monthly', null],
    [true, 0, 'bill', 'monthly', null],
    [true, null, 'bill', 'monthly', "Answer whether this month's payment has come out to save."],
    [true, null, 'income', 'twice_a_month', "Answer whether this month's paychecks have arrived to save."],
    [true, null, 'income', 'monthly', "Answer whether this month's paycheck has arrived to save."],
  ] as const)('thisMonthMissingText(%s, %s, %s, %s)', (asked, answer, kind, frequency, text) => {
    expect(thisMonthMissingText(asked, answer, kind, frequency)).toBe(text);
  });

  it('"Something else" keeps a frequency of its own, else starts at quarterly', () => {
    expect(somethingElseFrequency('annual')).toBe('annual');
    expect(somethingElseFrequency('every_2_months')).toBe('every_2_months');
    expect(somethingElseFrequency('monthly')).toBe('quarterly');
    expect(somethingElseFrequency('weekly')).toBe('quarterly');
  });

  it('warns about a past pay date only when it is not the saved one', () => {
    expect(pastDateWarning('income', 'every_2_weeks', '2026-06-01', '2026-06-01', today)).toBeNull();
    expect(pastDateWarning('income', 'every_2_weeks', '2026-06-01', '2026-06-19', today)).toBe(
      "This date has already passed. Pick the next payday that hasn't come yet.",
    );
    expect(pastDateWarning('bill', 'weekly', '2026-06-14', null, today)).toBe(
      "This date has already passed. Pick the next payment date that hasn't come yet.",
    );
    expect(pastDateWarning('bill', 'weekly', '2026-06-15', null, today)).toBeNull();
    expect(pastDateWarning('bill', 'monthly', '2026-06-01', null, today)).toBeNull();
  });

  it('offers 60 months from the later of the start and this month, the current end in front', () => {
    const fromNow = endMonthChoices('2025-01-01', null, today);
    expect([fromNow[0], fromNow.length, fromNow[59]]).toEqual(['2026-06-01', 60, '2031-05-01']);
    const fromStart = endMonthChoices('2027-02-01', '2027-12-01', today);
    expect([fromStart[0], fromStart.length]).toEqual(['2027-02-01', 60]);
    const farEnd = endMonthChoices('2025-01-01', '2040-01-01', today);
    expect([farEnd[0], farEnd[1], farEnd.length]).toEqual(['2040-01-01', '2026-06-01', 61]);
  });
});

describe('markThisMonthDone', () => {
  const client = () => ({ markComplete: vi.fn(async (..._args: unknown[]) => null) });

  it.each([
    ['twice_a_month', 2, [[1], [2]]],
    ['twice_a_month', 1, [[1]]],
    ['monthly', 1, [[0]]],
    ['monthly', 0, []],
    ['twice_a_month', null, []],
  ] as const)('%s answered %s marks occurrences %j of this month', async (frequency, answer, occurrences) => {
    const c = client();
    expect(await markThisMonthDone(c, 'income', 7, frequency, answer)).toBeNull();
    // No month is sent: the back end marks the current month.
    expect(c.markComplete.mock.calls).toEqual(occurrences.map(([k]) => ['income', 7, undefined, k, null]));
  });

  it('sends the occurrences one after the other and answers the sentence of its failure', async () => {
    const order: string[] = [];
    let release!: () => void;
    const c = {
      markComplete: vi.fn((_t: string, _id: number, _m: undefined, k: number) => {
        order.push(`start ${k}`);
        if (k === 1) return new Promise<null>((r) => (release = () => (order.push('end 1'), r(null))));
        return Promise.reject({
          code: 'error',
          detail: 'mark_complete: sqlite: database is locked',
          rule: 'system',
        });
      }),
    };
    const done = markThisMonthDone(c as never, 'income', 3, 'twice_a_month', 2);
    await Promise.resolve();
    expect(order).toEqual(['start 1']);
    release();
    const failure = await done;
    expect(order).toEqual(['start 1', 'end 1', 'start 2']);
    expect(failure).toBe(
      'Merivane could not save this. Please try again. (Technical detail – sqlite: database is locked)',
    );
  });
});

describe('PaySchedulePicker', () => {
  it('offers a bill no weekly or twice-a-month choice and shows such a bill as "Something else"', () => {
    render(
      <PaySchedulePicker
        kind="bill"
        frequency="weekly"
        payDate="2026-07-03"
        onFrequency={() => {}}
        onDate={() => {}}
      />,
    );
    const titles = screen
      .getAllByRole('radio')
      .map((r) => r.closest('label')?.querySelector('.radio-title')?.textContent);
    expect(titles).toEqual(['Every 2 weeks', 'Once a month', 'Something else']);
    expect((screen.getByRole('radio', { name: /Something else/ }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByLabelText('How often?') as HTMLSelectElement).value).toBe('weekly');
    expect(screen.getByLabelText(/Next payment date/)).toBeTruthy();
  });

  it('marks the pay date as missing while the missing text stands', () => {
    render(
      <PaySchedulePicker
        kind="income"
        frequency="every_2_weeks"
        payDate=""
        onFrequency={() => {}}
        onDate={() => {}}
        missingText="Pick your next payday to save."
      />,
    );
    expect(
      screen
        .getByLabelText(/Next payday/)
        .closest('.field')
        ?.hasAttribute('data-missing'),
    ).toBe(true);
  });
});

// A save refuses the question left unanswered, so it is marked required
// before that: the "*" to the eye, each radio's state to assistive technology.
describe('ThisMonthQuestion', () => {
  it.each([
    ['bill', 'monthly'],
    ['income', 'monthly'],
    ['income', 'twice_a_month'],
  ] as const)('a %s paid %s is asked as a required choice', (kind, frequency) => {
    const { container } = render(
      <ThisMonthQuestion kind={kind} frequency={frequency} answer={null} onAnswer={() => {}} />,
    );
    expect(container.querySelector('.field-label .field-required')).not.toBeNull();
    const radios = screen.getAllByRole('radio') as HTMLInputElement[];
    expect(radios.length).toBeGreaterThan(1);
    for (const radio of radios) expect(radio.required).toBe(true);
  });
});

describe('EndDialog', () => {
  it('puts a far end first, refuses to save it again, and keeps the choice after a failure', async () => {
    const save = vi.fn().mockRejectedValueOnce({
      code: 'error',
      detail: 'update_bill: sqlite: disk I/O error',
      rule: 'system',
    });
    render(
      <EndDialog
        dialog="test"
        kind="bill"
        item={{ label: 'Gym', start_month: '2024-01-01', end_month: '2040-01-01' }}
        onSave={save}
        onCancel={() => {}}
      />,
    );
    expect(screen.getByRole('dialog', { name: 'Change the end of "Gym"' })).toBeTruthy();
    const select = screen.getByRole('combobox', { name: 'Month' }) as HTMLSelectElement;
    expect(select.options[0].textContent).toBe('January 2040');
    expect(
      (screen.getByRole('button', { name: 'End after January 2040' }) as HTMLButtonElement).disabled,
    ).toBe(true);

    await userEvent.click(screen.getByRole('radio', { name: 'No end (keep it going)' }));
    await userEvent.click(screen.getByRole('button', { name: 'Keep it going' }));
    expect(save).toHaveBeenCalledWith(null);
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Keep it going' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
