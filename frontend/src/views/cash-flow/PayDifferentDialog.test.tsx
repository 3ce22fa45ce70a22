import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { makeCommandError } from '../../api/errors';
import { expectRefusedAt, refusalOf } from '../../common/widgets/refusedAt';
import { ApiProvider } from '../../shell/apiContext';
import { fakeClient, type Answers } from '../../shell/testClient';
import { PayDifferentDialog } from './PayDifferentDialog';

const accounts = [{ id: 4, name: 'Visa', type: 'credit_card', cc_payment_type: 'full' }];
const row = { id: 9, label: 'Visa payment', pay_to_account_id: 4, display_amount: 320 };

function renderDialog(answers: Answers) {
  const fake = fakeClient(answers);
  const onSave = vi.fn();
  render(
    <ApiProvider client={fake.client}>
      <PayDifferentDialog
        row={row}
        month="2027-02-01"
        accounts={accounts}
        onSave={onSave}
        onClose={vi.fn()}
      />
    </ApiProvider>,
  );
  return { fake, onSave };
}

describe('PayDifferentDialog', () => {
  // Neither way of paying differently sends an empty or minus amount: the
  // refusal stands under the field, as its description, with the focus in it.
  it.each([
    ['Just this month', ''],
    ['Just this month', '-75'],
    ['Fixed amount going forward', ''],
    ['Fixed amount going forward', '-75'],
    ['Fixed amount going forward', '0'],
  ])('"%s" with %j is refused under the amount', async (button, typed) => {
    const { fake, onSave } = renderDialog({ ccSetMode: {}, setMonthOverride: {} });
    const input = screen.getByLabelText('Amount this month');
    await userEvent.clear(input);
    if (typed) await userEvent.type(input, typed);
    await userEvent.click(screen.getByRole('button', { name: button }));
    await expectRefusedAt(
      document.body,
      'Amount this month',
      refusalOf(typed, 'Type an amount larger than 0 in the Amount this month field.'),
    );
    expect(fake.names()).toEqual([]);
    expect(onSave).not.toHaveBeenCalled();
  });

  it('refuses again after typing, in the same words, from a button that is not the primary one', async () => {
    const { fake } = renderDialog({ ccSetMode: {} });
    const input = screen.getByLabelText('Amount this month');
    const fixed = screen.getByRole('button', { name: 'Fixed amount going forward' });
    const message = refusalOf('-75', 'Type an amount larger than 0 in the Amount this month field.');
    await userEvent.clear(input);
    await userEvent.type(input, '-75');
    await userEvent.click(fixed);
    await expectRefusedAt(document.body, 'Amount this month', message);
    await userEvent.clear(input);
    expect(screen.queryByText(message)).toBeNull();
    await userEvent.type(input, '-75');
    await userEvent.click(fixed);
    await expectRefusedAt(document.body, 'Amount this month', message);
    expect(fake.names()).toEqual([]);
  });

  it('"Fixed amount going forward" sends the amount typed', async () => {
    const { fake, onSave } = renderDialog({ ccSetMode: {} });
    const input = screen.getByLabelText('Amount this month');
    await userEvent.clear(input);
    await userEvent.type(input, '75');
    await userEvent.click(screen.getByRole('button', { name: 'Fixed amount going forward' }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(fake.calls.map((c) => c.args)).toEqual([[4, { mode: 'fixed', fixed_amount: 75 }]]);
  });

  it('asks once before leaving an applied payoff plan, then resends with the wipe confirmed', async () => {
    const { fake, onSave } = renderDialog({
      ccSetMode: (_id: number, body: Record<string, unknown>) =>
        body.confirm_wipe_schedule
          ? {}
          : Promise.reject(makeCommandError('cc_set_mode: confirm_required', 'confirm_required')),
    });
    await userEvent.click(screen.getByRole('button', { name: 'Switch to minimum going forward' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Confirm' }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(fake.calls.filter((c) => c.method === 'ccSetMode').map((c) => c.args)).toEqual([
      [4, { mode: 'minimum' }],
      [4, { mode: 'minimum', confirm_wipe_schedule: true }],
    ]);
  });

  // While a change waits for its answer, the button that sent it says so, and
  // no other button of the panel does.
  it.each(['Just this month', 'Fixed amount going forward', 'Switch to minimum going forward'])(
    '"%s" is the one saying "Saving…" while its change waits',
    async (button) => {
      const waiting = () => new Promise(() => {});
      renderDialog({ ccSetMode: waiting, setMonthOverride: waiting });
      await userEvent.click(screen.getByRole('button', { name: button }));
      const buttons = ['Just this month', 'Fixed amount going forward', 'Switch to minimum going forward'];
      await waitFor(() =>
        expect(
          screen
            .getAllByRole('button')
            .map((b) => b.textContent)
            .filter((t) => t === 'Saving…' || buttons.includes(t ?? '')),
        ).toEqual(buttons.map((b) => (b === button ? 'Saving…' : b))),
      );
    },
  );
});
