import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { makeCommandError } from '../../api/errors';
import { addMonths, currentMonth, formatMonthLong } from '../../common/format';
import { ApiProvider } from '../../shell/apiContext';
import { fakeClient, type Answers } from '../../shell/testClient';
import { BillMonthEditor } from './BillMonthEditor';

const month = addMonths(currentMonth(), 1);
const M = formatMonthLong(month);
const rent = { id: 3, label: 'Rent', frequency: 'monthly', display_amount: 1500, default_amount: 1500 };
const preview = (_body: unknown) => ({
  amount: (_body as { amount: number }).amount,
  current: [{ month, amount: 1500 }],
  this_month_only: [
    { month, amount: (_body as { amount: number }).amount },
    { month: addMonths(month, 1), amount: 1500 },
  ],
  onward: [],
  existing: {},
});

function renderEditor(answers: Answers) {
  const fake = fakeClient(answers);
  const onSave = vi.fn();
  render(
    <ApiProvider client={fake.client}>
      <BillMonthEditor
        bill={rent}
        accounts={[]}
        bills={[]}
        month={month}
        isFuture
        isPast={false}
        onSave={onSave}
        onClose={vi.fn()}
        onConfigure={vi.fn()}
      />
    </ApiProvider>,
  );
  return { fake, onSave };
}

describe('BillMonthEditor', () => {
  it("saves only the label when the amount is the month's own", async () => {
    const { fake, onSave } = renderEditor({ previewBillChange: preview, updateBill: {} });
    const label = screen.getByLabelText('Label');
    await userEvent.clear(label);
    await userEvent.type(label, 'Home');
    expect(screen.queryByRole('radio')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(fake.names().filter((n) => n !== 'previewBillChange')).toEqual(['updateBill']);
  });

  it('waits for a choice, saves the label first and keeps it when the amount is refused', async () => {
    const { fake, onSave } = renderEditor({
      previewBillChange: preview,
      updateBill: {},
      setMonthOverride: () =>
        Promise.reject(makeCommandError('set_month_override: invalid: amount too large')),
    });
    const amount = screen.getByLabelText(`${M} amount`);
    await userEvent.clear(amount);
    await userEvent.type(amount, '1600');
    await userEvent.type(screen.getByLabelText('Label'), '!');
    const only = await screen.findByRole('radio', { name: new RegExp(`Use \\$1,600\\.00 for ${M} only`) });
    expect(screen.getByRole('button', { name: 'Choose one above' })).toHaveProperty('disabled', true);
    await userEvent.click(only);
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Amount too large.');
    expect(onSave).not.toHaveBeenCalled();
    expect(fake.names().filter((n) => n !== 'previewBillChange')).toEqual(['updateBill', 'setMonthOverride']);
    expect(fake.calls.find((c) => c.method === 'setMonthOverride')?.args[0]).toEqual({
      bill_id: 3,
      effective_month: month,
      amount: 1600,
    });
  });
});
