import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { expectRefusedAt, refusalOf } from '../../common/widgets/refusedAt';
import { fakeClient, type Answers } from '../../shell/testClient';
import { renderApp as renderPage } from '../../shell/testApp';
import { PAGE_ANSWERS } from '../pageAnswers';

const bonus = {
  id: 5,
  label: 'Bonus',
  amount: 500,
  planned_month: '2028-03-01',
  deposit_account_id: null,
};
const gift = {
  id: 6,
  label: 'Gift',
  amount: 200,
  planned_month: '2026-12-01',
  deposit_account_id: null,
};
const retire = {
  id: 8,
  label: 'Retire',
  planned_month: '2030-06-01',
  planned_date: '2030-06-15',
  emoji: '🏖️',
  sandbox_session_id: null,
};
const trial = {
  ...retire,
  id: 9,
  label: 'Trial move',
  emoji: null,
  sandbox_session_id: 3,
};

function renderApp(answers: Answers) {
  return renderPage({
    ...PAGE_ANSWERS,
    listOneTimeIncome: [bonus, gift],
    listOneTimeExpenses: [],
    listMilestones: [retire, trial],
    listSandboxes: [{ id: 3, label: 'Move to Austin' }],
    previewDelete: {},
    ...answers,
  });
}

async function openView(name: RegExp, heading: string | RegExp) {
  const nav = await screen.findByRole('navigation', { name: 'Views' });
  await userEvent.click(within(nav).getByRole('button', { name }));
  await screen.findByRole('heading', { name: heading });
}

const projections = (fake: ReturnType<typeof fakeClient>) =>
  fake.names().filter((n) => n === 'runProjection').length;

describe('Events view', () => {
  it('groups income events by year and names the sessions milestones show on', async () => {
    renderApp({});
    await openView(/Events/, 'Income events');
    const heads = await screen.findAllByRole('button', { name: /^\d{4} \d+ events?$/ });
    expect(heads.map((h) => h.textContent)).toEqual(['▼ 2026 1 event', '▼ 2028 1 event']);
    await userEvent.click(heads[0]);
    await userEvent.click(heads[1]);
    await screen.findByRole('button', { name: 'Expand all' });
    const retireRow = screen.getByText('Retire').closest('tr') as HTMLElement;
    within(retireRow).getByText('Jun 15, 2030');
    within(retireRow).getByText('Dashboard');
    within(screen.getByText('Trial move').closest('tr') as HTMLElement).getByText('Move to Austin');
  });

  it('milestones are checked before sending and never run the projection', async () => {
    const fake = renderApp({ createMilestone: {}, deleteMilestone: null });
    await openView(/Events/, 'Income events');
    await userEvent.click(screen.getByRole('button', { name: /Add milestone/ }));
    const panel = await screen.findByRole('dialog', { name: 'New milestone' });
    await userEvent.type(within(panel).getByLabelText(/Label/), '  ');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save milestone' }));
    await waitFor(() =>
      expect(within(panel).getByLabelText(/Label/).getAttribute('aria-invalid')).toBe('true'),
    );
    expect(fake.names()).not.toContain('createMilestone');

    const before = projections(fake);
    await userEvent.type(within(panel).getByLabelText(/Label/), 'Graduate');
    await userEvent.type(within(panel).getByLabelText(/Date/), '2027-03-06');
    await userEvent.click(within(panel).getByRole('button', { name: '🎓' }));
    await userEvent.click(within(panel).getByRole('button', { name: 'Save milestone' }));
    await screen.findByText('Milestone added');
    expect(fake.calls.find((c) => c.method === 'createMilestone')?.args[0]).toMatchObject({
      label: 'Graduate',
      planned_month: '2027-03-01',
      planned_date: '2027-03-06',
      emoji: '🎓',
      sandbox_session_id: null,
    });
    await userEvent.click(screen.getByRole('button', { name: 'Delete Retire' }));
    const confirm = await screen.findByRole('dialog', {
      name: 'Delete "Retire"?',
    });
    await userEvent.click(within(confirm).getByRole('button', { name: 'Confirm' }));
    await waitFor(() => expect(fake.names()).toContain('deleteMilestone'));
    await screen.findByText('Deleted');
    expect(projections(fake)).toBe(before);
  });

  const MINUS = 'Type the amount without a minus sign. Merivane already knows that';
  // The form, its label and amount as typed, and the field the refusal stands under.
  it.each([
    [
      'Add income event',
      'New income event',
      'Save income',
      'Oops',
      '-75',
      /^Amount/,
      `${MINUS} income is money coming in.`,
    ],
    [
      'Add expense',
      'New planned expense',
      'Save expense',
      'Oops',
      '-75',
      /^Amount/,
      `${MINUS} an expense is money going out.`,
    ],
    [
      'Add income event',
      'New income event',
      'Save income',
      '   ',
      '75',
      /^Label/,
      'Type a short name in the Label field.',
    ],
    [
      'Add expense',
      'New planned expense',
      'Save expense',
      ' ',
      '75',
      /^Label/,
      'Type a short name in the Label field.',
    ],
    [
      'Add expense',
      'New planned expense',
      'Save expense',
      'Trip',
      '',
      /^Amount/,
      'Type an amount in the Amount field.',
    ],
  ])(
    '"%s" with %j and %j is refused under its field before sending',
    async (add, title, save, label, amount, field, message) => {
      const fake = renderApp({});
      await openView(/Events/, 'Income events');
      await userEvent.click(screen.getByRole('button', { name: add }));
      const panel = await screen.findByRole('dialog', { name: title });
      await userEvent.type(within(panel).getByLabelText(/^Label/), label);
      if (amount) await userEvent.type(within(panel).getByLabelText(/^Amount/), amount);
      await userEvent.click(within(panel).getByRole('button', { name: save }));
      await expectRefusedAt(
        panel,
        field,
        String(field) === '/^Amount/' ? refusalOf(amount, message) : message,
      );
      expect(fake.names().filter((n) => n.startsWith('create'))).toEqual([]);
    },
  );
});
