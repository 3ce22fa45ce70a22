import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { makeCommandError } from '../../api/errors';
import { describedText } from '../../common/widgets/describedText';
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
  it('marks the amount field when "Just this month" has nothing to write', async () => {
    const { fake, onSave } = renderDialog({});
    await userEvent.clear(screen.getByLabelText('Amount this month'));
    await userEvent.click(screen.getByRole('button', { name: 'Just this month' }));
    expect(describedText(screen.getByLabelText('Amount this month'))).toBe(
      'Type an amount larger than 0 in the Amount this month field.',
    );
    expect(fake.names()).toEqual([]);
    expect(onSave).not.toHaveBeenCalled();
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
    expect(fake.calls.map((c) => c.args)).toEqual([
      [4, { mode: 'minimum' }],
      [4, { mode: 'minimum', confirm_wipe_schedule: true }],
    ]);
  });
});
