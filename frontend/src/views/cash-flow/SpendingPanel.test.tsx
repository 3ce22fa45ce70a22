import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ApiProvider } from '../../shell/apiContext';
import { AppProvider } from '../../shell/store';
import { fakeClient, type Answers } from '../../shell/testClient';
import { expectRefusedAt, refusalOf } from '../../common/widgets/refusedAt';
import { SpendingPanel } from './SpendingPanel';

function renderPanel(answers: Answers, onChanged = vi.fn()) {
  const fake = fakeClient(answers);
  render(
    <ApiProvider client={fake.client}>
      <AppProvider>
        <SpendingPanel
          bill={{ id: 5, label: 'Groceries', default_amount: 400, is_envelope: 1 }}
          month="2027-01-01"
          onClose={vi.fn()}
          onChanged={onChanged}
        />
      </AppProvider>
    </ApiProvider>,
  );
  return fake;
}

describe('SpendingPanel', () => {
  it('adds an entry on Enter and counts it against the budget', async () => {
    let entries: { id: number; label: string | null; amount: number }[] = [
      { id: 1, label: null, amount: 120 },
    ];
    const onChanged = vi.fn();
    const fake = renderPanel(
      {
        listSpending: () => entries,
        createSpending: (_bill: number, body: { amount: number; label: string | null }) => {
          entries = [...entries, { id: 2, label: body.label, amount: body.amount }];
          return {};
        },
      },
      onChanged,
    );
    await screen.findByText('Purchase');
    expect(screen.getByText('$280.00 remaining of $400.00')).toBeTruthy();
    await userEvent.type(screen.getByLabelText('Note'), '  Market ');
    await userEvent.type(screen.getByLabelText('Amount spent'), '300{Enter}');
    await screen.findByText('Market');
    expect(screen.getByText('$0.00 remaining of $400.00')).toBeTruthy();
    expect(fake.calls.find((c) => c.method === 'createSpending')?.args).toEqual([
      5,
      { month: '2027-01-01', amount: 300, label: 'Market' },
    ]);
    await waitFor(() => expect(onChanged).toHaveBeenCalled());
  });

  it('takes a second and a third entry, by click and by Enter', async () => {
    let entries: { id: number; label: string | null; amount: number }[] = [];
    const fake = renderPanel({
      listSpending: () => entries,
      createSpending: (_bill: number, body: { amount: number }) => {
        entries = [...entries, { id: entries.length + 1, label: null, amount: body.amount }];
        return {};
      },
    });
    const amount = await screen.findByLabelText('Amount spent');
    await userEvent.type(amount, '10');
    await userEvent.click(screen.getByRole('button', { name: '+ Add' }));
    await screen.findByText('$390.00 remaining of $400.00');
    await userEvent.type(amount, '20{Enter}');
    await screen.findByText('$370.00 remaining of $400.00');
    await userEvent.type(amount, '30');
    await userEvent.click(screen.getByRole('button', { name: '+ Add' }));
    await screen.findByText('$340.00 remaining of $400.00');
    expect(fake.calls.filter((c) => c.method === 'createSpending').map((c) => c.args[1])).toEqual([
      { month: '2027-01-01', amount: 10, label: null },
      { month: '2027-01-01', amount: 20, label: null },
      { month: '2027-01-01', amount: 30, label: null },
    ]);
  });

  // A click on "+ Add" puts the keyboard on it; once the entry is in, the
  // keyboard is back in the amount for the next one.
  it('leaves the keyboard in the amount for the next entry', async () => {
    let entries: { id: number; label: string | null; amount: number }[] = [];
    renderPanel({
      listSpending: () => entries,
      createSpending: (_bill: number, body: { amount: number }) => {
        entries = [{ id: 1, label: null, amount: body.amount }];
        return {};
      },
    });
    const amount = await screen.findByLabelText('Amount spent');
    await userEvent.type(amount, '25');
    await userEvent.click(screen.getByRole('button', { name: '+ Add' }));
    await screen.findByText('$25.00 spent');
    await waitFor(() => expect(document.activeElement).toBe(amount));
    expect(screen.getByRole('button', { name: '+ Add' })).toHaveProperty('disabled', false);
  });

  // "+ Add" and Enter both answer an amount that is no spending under the field.
  it.each([
    ['-20', '{Enter}'],
    ['-20', 'button'],
    ['', 'button'],
    ['0', '{Enter}'],
  ])('%j with %s is refused under the amount', async (typed, how) => {
    const fake = renderPanel({ listSpending: [], createSpending: {} });
    const input = screen.getByLabelText('Amount spent');
    if (typed) await userEvent.type(input, typed);
    if (how === 'button') await userEvent.click(screen.getByRole('button', { name: '+ Add' }));
    else await userEvent.type(input, how);
    await expectRefusedAt(
      document.body,
      'Amount spent',
      refusalOf(typed, 'Type an amount larger than 0 in the Amount spent field.'),
    );
    expect(fake.names()).not.toContain('createSpending');
  });
});
