import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { makeCommandError } from '../../api/errors';
import { addMonths, currentMonth } from '../../common/format';
import { expectRefusedAt, refusalOf } from '../../common/widgets/refusedAt';
import type { Answers } from '../../shell/testClient';
import { openView, renderApp } from '../../shell/testApp';
import { PAGE_ANSWERS } from '../pageAnswers';

const salary = {
  id: 3,
  label: 'Salary',
  amount: 5000,
  frequency: 'monthly',
  pay_anchor_date: null,
  deposit_account_id: 1,
  start_month: '2026-01-01',
  end_month: null,
  escalation_rate: null,
  raise_month: null,
};

function renderIncome(answers: Answers) {
  return renderApp({
    ...PAGE_ANSWERS,
    listIncomeStreams: [salary],
    listAdjustments: [],
    listSandboxes: [],
    ...answers,
  });
}

async function openIncome() {
  await openView(/Income/, 'Income streams — Current');
}

async function openNewChange() {
  await openIncome();
  const row = await screen.findByRole('row', { name: 'Edit Salary' });
  await userEvent.click(within(row).getByRole('button', { name: 'Adjustments' }));
  const list = await screen.findByRole('dialog', { name: 'Adjustments — Salary' });
  await userEvent.click(within(list).getByRole('button', { name: /Add adjustment/ }));
  return screen.findByRole('dialog', { name: 'New change — Salary' });
}

// A preview's rows start at the change month (this month unless given).
const months = (amount: number, from = currentMonth()) => [
  { month: from, amount },
  { month: addMonths(from, 1), amount },
];

describe('Income view', () => {
  it('drops a preview answer that arrives after the text changed', async () => {
    let answerSlow: (v: unknown) => void = () => undefined;
    const fake = renderIncome({
      previewIncomeChange: (body: { new_amount?: number }) =>
        body.new_amount === 6000
          ? new Promise((resolve) => {
              answerSlow = resolve;
            })
          : { onward: months(7000), this_month_only: months(7000), existing: {} },
    });
    const form = await openNewChange();
    const field = within(form).getByLabelText('New amount, or %');
    await userEvent.type(field, '6000');
    await waitFor(() =>
      expect(
        fake.calls.some(
          (c) =>
            c.method === 'previewIncomeChange' && (c.args[0] as { new_amount?: number }).new_amount === 6000,
        ),
      ).toBe(true),
    );
    await userEvent.clear(field);
    await userEvent.type(field, '7000');
    await within(form).findByText(/\$7,000\.00 a month, starting/);
    answerSlow({ onward: months(6000), this_month_only: months(6000), existing: {} });
    await new Promise((r) => setTimeout(r, 50));
    expect(within(form).queryByText(/\$6,000\.00/)).toBeNull();
    expect(within(form).getByText(/\$7,000\.00 a month, starting/)).toBeTruthy();
  });

  it('updates the change already stored at that month and duration instead of adding one', async () => {
    const fake = renderIncome({
      previewIncomeChange: {
        onward: months(5500),
        this_month_only: months(5500),
        existing: { onward: { id: 9, kind: 'percent', value: 2 }, this_month_only: null },
      },
      updateAdjustment: {},
    });
    const form = await openNewChange();
    await userEvent.type(within(form).getByLabelText('New amount, or %'), '5500');
    await userEvent.click(await within(form).findByText(/\$5,500\.00 a month, starting/));
    within(form).getByText(/already has a change \(\+2%\)\. Saving will change that one\./);
    await userEvent.click(within(form).getByRole('button', { name: 'Edit that change' }));
    await screen.findByText('Change saved');
    const update = fake.calls.find((c) => c.method === 'updateAdjustment');
    expect(update?.args[0]).toBe(9);
    expect(update?.args[1]).toMatchObject({ new_amount: 5500, label: null });
    expect(fake.names()).not.toContain('createAdjustment');
    await screen.findByRole('dialog', { name: 'Adjustments — Salary' });
  });

  it('a failed tick after a create closes the form and reports it, without a second create', async () => {
    const fake = renderIncome({
      listIncomeStreams: [],
      createIncomeStream: (body: Record<string, unknown>) => ({ id: 11, ...body }),
      markComplete: () => {
        throw makeCommandError('mark_complete: database is locked');
      },
    });
    await openIncome();
    await userEvent.click(screen.getByRole('button', { name: /Add stream/ }));
    const form = await screen.findByRole('dialog', { name: 'New income stream' });
    await userEvent.type(within(form).getByLabelText(/Label/), 'Salary');
    await userEvent.type(within(form).getByLabelText(/Amount of one paycheck/), '3000');
    await userEvent.click(within(form).getByText('Yes, it is already in my account'));
    await userEvent.click(within(form).getByRole('button', { name: 'Save stream' }));
    await screen.findByText(/Income stream added, but this month's paycheck could not be marked as arrived/);
    expect(screen.queryByRole('dialog', { name: 'New income stream' })).toBeNull();
    expect(fake.names().filter((n) => n === 'createIncomeStream')).toHaveLength(1);
    expect(fake.calls.find((c) => c.method === 'createIncomeStream')?.args[0]).toMatchObject({
      scenario_id: 1,
      label: 'Salary',
      amount: 3000,
      deposit_account_id: 1,
    });
  });

  it('an edited change moved to another month is saved as an update without a preview', async () => {
    const change = {
      id: 4,
      income_stream_id: 3,
      effective_month: '2027-03-01',
      kind: 'percent',
      percent: 2,
      new_amount: null,
      one_month: 0,
      label: 'COLA',
      sandbox_session_id: null,
    };
    const fake = renderIncome({
      listAdjustments: [change],
      previewIncomeChange: {
        onward: months(5100, '2027-03-01'),
        this_month_only: months(5100, '2027-03-01'),
        existing: {},
      },
      updateAdjustment: {},
    });
    await openIncome();
    await userEvent.click(
      within(await screen.findByRole('row', { name: 'Edit Salary' })).getByRole('button', {
        name: 'Adjustments',
      }),
    );
    const list = await screen.findByRole('dialog', { name: 'Adjustments — Salary' });
    await within(list).findByText('March 2027 on → +2%');
    await userEvent.click(within(list).getByRole('button', { name: 'Edit March 2027 on' }));
    const form = await screen.findByRole('dialog', { name: 'Edit change — Salary' });
    expect((within(form).getByLabelText('New amount, or %') as HTMLInputElement).value).toBe('2%');
    await within(form).findByText(/\$5,100\.00 a month, starting March 2027/);
    const asked = fake.names().filter((n) => n === 'previewIncomeChange').length;
    await userEvent.click(within(form).getByLabelText(/Starting month/));
    await userEvent.click(within(form).getByRole('button', { name: 'Next year' }));
    await within(form).findByText('Moving this change to March 2028. The forecast updates when you save.');
    expect(within(form).queryByText('How long should this change last?')).toBeNull();
    await userEvent.click(within(form).getByRole('button', { name: 'Save change' }));
    await screen.findByText('Change saved');
    expect(fake.calls.find((c) => c.method === 'updateAdjustment')?.args).toEqual([
      4,
      { percent: 2, effective_month: '2028-03-01', label: 'COLA' },
    ]);
    expect(fake.names().filter((n) => n === 'previewIncomeChange')).toHaveLength(asked);
  });

  it('a change for a sandbox is created there without a preview or a duration', async () => {
    const fake = renderIncome({
      listSandboxes: [{ id: 6, label: 'New job' }],
      previewIncomeChange: { onward: months(5100), this_month_only: months(5100), existing: {} },
      createAdjustment: {},
    });
    const form = await openNewChange();
    await userEvent.selectOptions(
      within(form).getByLabelText('Workspace'),
      await within(form).findByRole('option', { name: 'New job' }),
    );
    await userEvent.type(within(form).getByLabelText('New amount, or %'), '6000');
    await within(form).findByText(
      "Sandbox changes don't show a preview here; open the sandbox to see their effect.",
    );
    await userEvent.click(within(form).getByRole('button', { name: 'Save change' }));
    await screen.findByText('Change saved');
    expect(fake.calls.find((c) => c.method === 'createAdjustment')?.args[0]).toEqual({
      new_amount: 6000,
      effective_month: expect.stringMatching(/^\d{4}-\d{2}-01$/),
      label: null,
      income_stream_id: 3,
      one_month: false,
      sandbox_session_id: 6,
    });
    expect(fake.names()).not.toContain('previewIncomeChange');
  });

  it('ends a stream after a chosen month and deletes another through the confirmation', async () => {
    const fake = renderIncome({
      listIncomeStreams: [salary, { ...salary, id: 4, label: 'Tutoring', amount: 300 }],
      updateIncomeStream: {},
      deleteIncomeStream: null,
    });
    await openIncome();
    await userEvent.click(
      within(await screen.findByRole('row', { name: 'Edit Salary' })).getByRole('button', { name: 'End…' }),
    );
    const end = await screen.findByRole('dialog', { name: 'End "Salary"' });
    await userEvent.click(within(end).getByRole('button', { name: /^End after / }));
    await screen.findByText(/^Salary ends after \w+ \d{4}$/);
    const [id, body] = fake.calls.find((c) => c.method === 'updateIncomeStream')?.args ?? [];
    expect(id).toBe(3);
    expect(body).toEqual({ end_month: expect.stringMatching(/^\d{4}-\d{2}-01$/) });

    await userEvent.click(screen.getByRole('row', { name: 'Edit Tutoring' }));
    const panel = await screen.findByRole('dialog', { name: 'Edit income stream' });
    await userEvent.click(within(panel).getByRole('button', { name: 'Delete…' }));
    const confirm = await screen.findByRole('dialog', { name: 'Delete "Tutoring"?' });
    within(confirm).getByText('To stop this income but keep its history, use End instead.');
    await userEvent.click(await within(confirm).findByRole('button', { name: 'Delete Tutoring' }));
    await screen.findByText('Stream deleted');
    expect(fake.calls.find((c) => c.method === 'deleteIncomeStream')?.args).toEqual([4]);
    expect(screen.queryByRole('dialog', { name: 'Edit income stream' })).toBeNull();
  });

  it('an extra opens Cash Flow with the one-time income filled in', async () => {
    const fake = renderIncome({ createOneTimeIncome: {} });
    const form = await openNewChange();
    await userEvent.type(within(form).getByLabelText('New amount, or %'), '+500');
    await userEvent.click(within(form).getByRole('button', { name: /Add \$500\.00 as one-time income in/ }));
    const panel = await screen.findByRole('dialog', { name: 'Add income event' });
    expect((within(panel).getByLabelText(/Label/) as HTMLInputElement).value).toBe('Extra – Salary');
    expect((within(panel).getByLabelText(/Amount/) as HTMLInputElement).value).toBe('500');
    await userEvent.click(within(panel).getByRole('button', { name: 'Add event' }));
    await waitFor(() =>
      expect(fake.calls.find((c) => c.method === 'createOneTimeIncome')?.args[0]).toMatchObject({
        label: 'Extra – Salary',
        amount: 500,
        deposit_account_id: 1,
      }),
    );
  });

  it('refuses a blank label on the page', async () => {
    const fake = renderIncome({ listIncomeStreams: [] });
    await openIncome();
    await userEvent.click(screen.getByRole('button', { name: /Add stream/ }));
    const form = await screen.findByRole('dialog', { name: 'New income stream' });
    await userEvent.type(within(form).getByLabelText(/Label/), '   ');
    await userEvent.click(within(form).getByText('Not yet'));
    await userEvent.click(within(form).getByRole('button', { name: 'Save stream' }));
    await waitFor(() =>
      expect(within(form).getByLabelText(/Label/).getAttribute('aria-invalid')).toBe('true'),
    );
    expect(fake.names()).not.toContain('createIncomeStream');
  });

  // What is typed, then the field the refusal stands under and its message.
  it.each([
    [
      '-3000',
      false,
      /^Amount of one paycheck/,
      'Type the amount without a minus sign. Merivane already knows that income is money coming in.',
    ],
    ['', false, /^Amount of one paycheck/, 'Type an amount in the Amount of one paycheck field.'],
    ['3000', true, 'End month (optional)', "The end month can't be before the start month."],
  ])(
    'a paycheck of %j (end a year back: %s) is refused under "%s"',
    async (amount, endBefore, label, message) => {
      const fake = renderIncome({ listIncomeStreams: [] });
      await openIncome();
      await userEvent.click(screen.getByRole('button', { name: /Add stream/ }));
      const form = await screen.findByRole('dialog', { name: 'New income stream' });
      await userEvent.type(within(form).getByLabelText(/Label/), 'Salary');
      if (amount) await userEvent.type(within(form).getByLabelText(/Amount of one paycheck/), amount);
      await userEvent.click(within(form).getByText('Not yet'));
      if (endBefore) {
        const end = within(form).getByLabelText('End month (optional)');
        await userEvent.click(end);
        await userEvent.click(screen.getByRole('button', { name: /previous year/i }));
      }
      await userEvent.click(within(form).getByRole('button', { name: 'Save stream' }));
      await expectRefusedAt(form, label, endBefore ? message : refusalOf(amount, message));
      expect(fake.names()).not.toContain('createIncomeStream');
    },
  );
});
