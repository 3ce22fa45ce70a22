import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { GivenUp } from '../../api/client';
import { bridgeFailure, makeCommandError, NOT_ANSWERING } from '../../api/errors';
import { expectRefusedAt, refusalOf } from '../../common/widgets/refusedAt';
import { ApiProvider } from '../../shell/apiContext';
import { fakeClient, type Answers } from '../../shell/testClient';
import type { TransferRecord } from '../../api/records';
import { TransferForm } from '../../transfers/TransferForm';
import { TransferMonthEditor } from '../../transfers/TransferMonthEditor';
import { ONCE_TRANSFER } from '../pageAnswers';

const accounts = [
  { id: 1, name: 'Everyday', type: 'checking' },
  { id: 2, name: 'Savings', type: 'savings' },
];
const once = ONCE_TRANSFER;

// The editors stand in a side panel, whose body is where a form's message
// finds its field.
const inPanel = (children: React.ReactNode) => (
  <div className="slide-panel-body" role="dialog" aria-label="Transfer">
    {children}
  </div>
);

function renderForm(answers: Answers, initial: TransferRecord | null = once) {
  const fake = fakeClient(answers);
  render(
    <ApiProvider client={fake.client}>
      {inPanel(<TransferForm initial={initial} accounts={accounts} onSaved={vi.fn()} onCancel={vi.fn()} />)}
    </ApiProvider>,
  );
  return fake;
}

const previews = (fake: ReturnType<typeof fakeClient>) =>
  fake.calls.filter((c) => c.method === 'previewTransfer');

describe('TransferForm preview', () => {
  it('asks once for four keystrokes typed within the wait', async () => {
    const fake = renderForm({ previewTransfer: { lowest_balance: { amount: 10, month: '2027-01-01' } } });
    await waitFor(() => expect(previews(fake)).toHaveLength(1));
    const field = screen.getByLabelText(/^Amount/);
    await userEvent.type(field, '1234');
    await screen.findByText(/the lowest Everyday gets is/);
    expect(previews(fake)).toHaveLength(2);
    expect((previews(fake)[1].args[0] as { update: { amount: number } }).update.amount).toBe(51234);
  });

  it('drops an answer that a newer edit overtook', async () => {
    const pending: ((v: unknown) => void)[] = [];
    const fake = renderForm({ previewTransfer: () => new Promise((r) => pending.push(r)) });
    await waitFor(() => expect(pending).toHaveLength(1));
    await userEvent.type(screen.getByLabelText(/^Amount/), '0');
    await waitFor(() => expect(pending).toHaveLength(2));
    await act(async () => pending[1]({ lowest_balance: { amount: 2, month: '2027-02-01' } }));
    await act(async () => pending[0]({ lowest_balance: { amount: 1, month: '2027-01-01' } }));
    expect(screen.getByText(/in February 2027/)).toBeTruthy();
    expect(screen.queryByText(/in January 2027/)).toBeNull();
    expect(previews(fake)).toHaveLength(2);
  });

  // A preview the back end did not answer (stopped, or silent until the
  // client gave up) is said in the line's place, never left blank.
  it.each([
    ['stopped', () => bridgeFailure(new TypeError('Failed to fetch'))],
    ['silent past the time limit', () => bridgeFailure(new GivenUp('no answer in 15000 ms'))],
  ])('says the preview could not be worked out when the back end is %s', async (_, rejection) => {
    let answer: () => Promise<unknown> = () =>
      Promise.resolve({ lowest_balance: { amount: 10, month: '2027-01-01' } });
    renderForm({ previewTransfer: () => answer() });
    await screen.findByText(/the lowest Everyday gets is/);
    answer = () => Promise.reject(rejection());
    await userEvent.type(screen.getByLabelText(/^Amount/), '0');
    await screen.findByText(
      `The app could not work out what this transfer does to your accounts (${NOT_ANSWERING}).`,
    );
    expect(screen.queryByText(/the lowest Everyday gets is/)).toBeNull();
  });

  it('shows the first missing text under its field on save and sends nothing', async () => {
    const fake = renderForm({}, null);
    await userEvent.click(screen.getByRole('button', { name: 'Add transfer' }));
    await expectRefusedAt(screen.getByRole('dialog'), /^From/, 'Choose the account the money comes from.');
    expect(fake.names()).toEqual([]);
  });

  // A monthly transfer's amounts stand inside its choices; each refusal
  // stands under the amount it is about.
  it.each([
    [
      'Amount',
      '-20',
      'Type the amount to move without a minus sign: the money always goes from the From account to the To account.',
    ],
    ['Keep at least', '-5', 'Type the amount to keep without a minus sign.'],
  ])('refuses %s %j under that field', async (label, typed, message) => {
    const fake = renderForm({ previewTransfer: {}, updateTransfer: {} }, { ...once, frequency: 'monthly' });
    const panel = screen.getByRole('dialog');
    if (label === 'Keep at least')
      await userEvent.click(screen.getByRole('button', { name: /More options/ }));
    // A required field's label ends in its mark, " *".
    const named = new RegExp(`^${label}( \\*)?$`);
    const input = screen.getByLabelText(named);
    await userEvent.clear(input);
    await userEvent.type(input, typed);
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await expectRefusedAt(panel, named, refusalOf(typed, message));
    expect(fake.names()).not.toContain('updateTransfer');
  });
});

describe('TransferForm required fields', () => {
  // What a transfer cannot be saved without is marked in its label and told
  // to assistive technology; what is optional is not.
  const marked = () =>
    [...document.querySelectorAll('.field')]
      .filter((f) => f.querySelector(':scope > .field-label .field-required'))
      .map((f) => f.querySelector(':scope > .field-label')?.textContent?.replace(' *', ''));
  it.each([
    ['once', once, ['From', 'To', 'Amount', 'Month']],
    ['every month, a set amount', { ...once, frequency: 'monthly' }, ['From', 'To', 'Amount', 'Starting']],
    [
      'every month, all above a floor',
      { ...once, frequency: 'monthly', amount_mode: 'above', keep_at_least: 500 },
      ['From', 'To', 'Everything above', 'Starting'],
    ],
  ] as [string, TransferRecord, string[]][])('marks them for a transfer %s', (_what, transfer, names) => {
    renderForm({ previewTransfer: {} }, transfer);
    expect(marked()).toEqual(names);
    for (const name of ['From', 'To'])
      expect(screen.getByLabelText(new RegExp(`^${name}`)).getAttribute('aria-required')).toBe('true');
    expect(screen.getByLabelText(/^Name/).getAttribute('aria-required')).not.toBe('true');
  });
});

describe('TransferMonthEditor', () => {
  const monthly: TransferRecord = {
    id: 3,
    label: 'To Savings',
    frequency: 'monthly',
    from_account_id: 1,
    to_account_id: 2,
    amount_mode: 'fixed',
    amount: 200,
    changes: [{ id: 9, kind: 'pause', effective_month: '2027-03-01', one_month: 1 }],
  };

  function renderEditor(answers: Answers, transfer: TransferRecord = monthly) {
    const fake = fakeClient(answers);
    const onSave = vi.fn();
    render(
      <ApiProvider client={fake.client}>
        {inPanel(
          <TransferMonthEditor
            deleteOpens="test"
            wholeOpens="test"
            row={{ id: 3, planned: 0, keep: 500, reason: 'paused' }}
            transfer={transfer}
            month="2027-03-01"
            isPast={false}
            accounts={accounts}
            onSave={onSave}
            onWhole={vi.fn()}
            onDelete={vi.fn()}
            onClose={vi.fn()}
          />,
        )}
      </ApiProvider>,
    );
    return { fake, onSave };
  }

  it('offers the usual amount again in a paused month, and no pause', () => {
    renderEditor({});
    expect(screen.getByText(/March 2027 is paused\./)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Use the usual amount again' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Don't move anything/ })).toBeNull();
  });

  it('reports a refused return to the usual amount and keeps the panel', async () => {
    const { fake, onSave } = renderEditor({
      clearTransferMonth: () => Promise.reject(makeCommandError('clear_transfer_month: transfer not found')),
    });
    await userEvent.click(screen.getByRole('button', { name: 'Use the usual amount again' }));
    await screen.findByText('Transfer not found.');
    expect(onSave).not.toHaveBeenCalled();
    expect(fake.calls.find((c) => c.method === 'clearTransferMonth')?.args).toEqual([3, '2027-03-01']);
  });

  it('asks for a choice before saving, then sends the one-month change', async () => {
    const { fake, onSave } = renderEditor({ setTransferChange: {}, previewTransfer: {} });
    const field = screen.getByLabelText(/^Amount/);
    await userEvent.clear(field);
    await userEvent.type(field, '50');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByText('Choose one of the two choices above.')).toBeTruthy();
    await userEvent.click(screen.getByRole('radio', { name: /Move \$50\.00 in March 2027 only/ }));
    expect(screen.getByText('After that, April 2027 is $200.00 again')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(fake.calls.find((c) => c.method === 'setTransferChange')?.args[0]).toEqual({
      transfer_id: 3,
      effective_month: '2027-03-01',
      kind: 'amount',
      value: 50,
      one_month: true,
    });
  });

  // An empty field is no amount, and a minus sign turns the move around: the
  // field says so before any choice is offered, and Save sends nothing.
  const sweep: TransferRecord = { ...monthly, amount_mode: 'above', keep_at_least: 500, changes: [] };
  it.each([
    ['a set amount cleared', monthly, 'Amount', '', 'Type the amount to move.'],
    [
      'a set amount below 0',
      monthly,
      'Amount',
      '-50',
      'Type the amount to move without a minus sign: the money always goes from the From account to the To account.',
    ],
    ['a floor cleared', sweep, 'Keep at least in Everyday', '', 'Type the amount that stays in Everyday.'],
    [
      'a floor below 0',
      sweep,
      'Keep at least in Everyday',
      '-50',
      'Type the amount that stays without a minus sign.',
    ],
  ])('%s is refused under the field', async (_what, transfer, label, typed, message) => {
    const { fake, onSave } = renderEditor({ setTransferChange: {}, previewTransfer: {} }, transfer);
    const panel = screen.getByRole('dialog');
    const field = screen.getByLabelText(label);
    await userEvent.clear(field);
    if (typed) await userEvent.type(field, typed);
    await expectRefusedAt(panel, label, refusalOf(typed, message));
    expect(screen.queryAllByRole('radio')).toEqual([]);
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await expectRefusedAt(panel, label, refusalOf(typed, message));
    expect(fake.names()).toEqual([]);
    expect(onSave).not.toHaveBeenCalled();
  });
});
