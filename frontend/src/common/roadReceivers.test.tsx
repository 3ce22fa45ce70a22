// The lint rule lets a view hand a storing call to a receiver's prop
// (`roadReceivers.json`) on trust: each receiver must send what it is handed
// through the road, so a refusal is said where the user acted. Each is drawn
// here with an action the back end refuses, and the sentence must stand.
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { describe, expect, it } from 'vitest';
import { makeCommandError } from '../api/errors';
import type { AccountRecord } from '../api/records';
import { EndDialog } from '../items';
import { ApiProvider } from '../shell/apiContext';
import { AppProvider } from '../shell/store';
import { fakeClient, type Answers } from '../shell/testClient';
import { AccountForm } from '../views/accounts/AccountForm';
import { BillForm } from '../views/bills/BillForm';
import { OneTimeItemEditor } from '../views/cash-flow/RowEditors';
import { MilestoneForm } from '../views/events/MilestoneForm';
import { OneTimeForm } from '../views/events/OneTimeForm';
import { IncomeChangeForm } from '../views/income/IncomeChangeForm';
import { IncomeStreamForm } from '../views/income/IncomeStreamForm';
import receivers from './roadReceivers.json';

const CLOSED = 'invalid: account 3 is closed';
const CLOSED_SAID = 'That account is closed. Choose an open account.';
const refuse = () =>
  Promise.reject(
    makeCommandError(`update_item: ${CLOSED}`, 'error', {
      rule: 'closed',
      kind: 'account',
      figures: { id: 3 },
    }),
  );
const none = () => {};
const everyday = { id: 3, name: 'Everyday', type: 'checking', current_balance: 100 } as AccountRecord;
const click = (name: string) => userEvent.click(screen.getByRole('button', { name }));

interface Receiver {
  // Drawn with its prop handed an action that is refused.
  draw: () => ReactElement;
  // The client's answers it reads while drawn (or is refused by).
  answers?: Answers;
  // Does what sends the action.
  send: () => Promise<void>;
}

const CASES: Record<string, Receiver> = {
  'onSave AccountForm': {
    draw: () => (
      <AccountForm account={everyday} accounts={[]} defaultAccountId={3} onSave={refuse} onCancel={none} />
    ),
    send: () => click('Save account'),
  },
  'onSave BillForm': {
    draw: () => (
      <BillForm
        bill={{
          id: 4,
          label: 'Rent',
          default_amount: 1500,
          frequency: 'monthly',
          start_month: '2026-01-01',
          pay_from_account_id: 3,
        }}
        accounts={[everyday]}
        defaultAccountId={3}
        onSave={refuse}
        onCancel={none}
      />
    ),
    send: () => click('Save bill'),
  },
  'onSave EndDialog': {
    draw: () => (
      <EndDialog
        dialog="end"
        kind="bill"
        item={{ label: 'Gym', start_month: '2024-01-01', end_month: '2040-01-01' }}
        onSave={refuse}
        onCancel={none}
      />
    ),
    send: async () => {
      await userEvent.click(screen.getByRole('radio', { name: 'No end (keep it going)' }));
      await click('Keep it going');
    },
  },
  'onSave IncomeChangeForm': {
    draw: () => (
      <IncomeChangeForm
        change={{
          id: 5,
          income_stream_id: 4,
          kind: 'amount',
          effective_month: '2027-01-01',
          new_amount: 3100,
          one_month: 0,
        }}
        streamId={4}
        streamFrequency="monthly"
        streamAmount={3000}
        streamLabel="Salary"
        depositAccountId={3}
        onSave={refuse}
        onCancel={none}
      />
    ),
    answers: { previewIncomeChange: {} },
    send: () => click('Save change'),
  },
  'onSave IncomeStreamForm': {
    draw: () => (
      <IncomeStreamForm
        stream={{
          id: 4,
          label: 'Salary',
          amount: 3000,
          frequency: 'monthly',
          start_month: '2026-01-01',
          deposit_account_id: 3,
        }}
        scenarioId={null}
        accounts={[everyday]}
        defaultAccountId={3}
        onSave={refuse}
        onCancel={none}
      />
    ),
    send: () => click('Save stream'),
  },
  'onSave MilestoneForm': {
    draw: () => (
      <MilestoneForm
        milestone={{
          id: 8,
          label: 'Retire',
          planned_date: '2030-06-15',
          emoji: null,
          sandbox_session_id: null,
        }}
        sandboxes={[]}
        onSave={refuse}
        onCancel={none}
      />
    ),
    send: () => click('Save milestone'),
  },
  'onSave OneTimeForm': {
    draw: () => (
      <OneTimeForm
        type="expense"
        item={{
          id: 2,
          label: 'Car repair',
          amount: 500,
          planned_month: '2027-03-01',
          pay_from_account_id: 3,
        }}
        accounts={[everyday]}
        defaultAccount={everyday}
        onSave={refuse}
        onCancel={none}
      />
    ),
    send: () => click('Save expense'),
  },
  // The row editors' end, drawn by a one-time row's editor, which hands it
  // the delete.
  'remove EditorEnd': {
    draw: () => (
      <OneTimeItemEditor
        row={{ id: 2, label: 'Car repair', amount: 500 }}
        type="one_time_expense"
        month="2027-03-01"
        onSave={none}
        onClose={none}
        onDeleted={none}
      />
    ),
    answers: { previewDelete: {}, deleteOneTimeExpense: refuse },
    send: async () => {
      await click('Delete');
      await userEvent.click(
        within(await screen.findByRole('dialog')).getByRole('button', { name: 'Delete Car repair' }),
      );
    },
  },
};

const listed = Object.entries(receivers as Record<string, string[]>).flatMap(([prop, names]) =>
  names.map((name) => `${prop} ${name}`),
);

describe('a receiver of a storing action', () => {
  it('is drawn here for every receiver the lint rule trusts', () => {
    expect(Object.keys(CASES).sort()).toEqual([...listed].sort());
  });

  it.each(listed)('%s says the refusal of what it was handed', async (name) => {
    const receiver = CASES[name];
    render(
      <ApiProvider client={fakeClient(receiver.answers).client}>
        <AppProvider>{receiver.draw()}</AppProvider>
      </ApiProvider>,
    );
    await receiver.send();
    expect(await screen.findByText(CLOSED_SAID)).toBeTruthy();
  });
});
