import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { Answers } from '../../shell/testClient';
import { openView, renderApp } from '../../shell/testApp';

const everyday = {
  id: 1,
  name: 'Everyday',
  type: 'checking',
  current_balance: -200,
  balance_updated_at: '2026-12-01 10:00:00',
  cc_payment_type: 'full',
};

function renderAccounts(answers: Answers) {
  return renderApp({
    startupState: { blocked: false },
    getSettings: { projection_end_year: 2060, default_account_id: null },
    listScenarios: [],
    listBills: [],
    runProjection: { months: {}, chart_series: [] },
    getAppPrefs: { update_check: false, current_version: '1.3.8' },
    listClosedAccounts: [],
    ...answers,
  });
}

async function openAccounts() {
  await openView(/Accounts/, 'Accounts');
}

describe('Accounts view', () => {
  it('a new checking account is created, then made the default when none was set', async () => {
    const fake = renderAccounts({
      listAccounts: [],
      createAccount: (body: Record<string, unknown>) => ({ id: 7, ...body }),
      updateSettings: {},
    });
    await openAccounts();
    await userEvent.click(screen.getByRole('button', { name: /Add account/ }));
    const panel = await screen.findByRole('dialog', { name: 'New account' });
    await userEvent.type(within(panel).getByLabelText(/Account name/), 'Everyday');
    await userEvent.type(within(panel).getByLabelText('Current balance'), '2500');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save account' }));
    await screen.findByText('Account created');
    const create = fake.calls.find((c) => c.method === 'createAccount');
    expect(create?.args[0]).toMatchObject({ name: 'Everyday', type: 'checking', current_balance: 2500 });
    expect(create?.args[0]).not.toHaveProperty('set_as_default');
    expect(fake.calls.find((c) => c.method === 'updateSettings')?.args[0]).toEqual({ default_account_id: 7 });
  });

  it('an overdrawn account keeps its sign in the edit form and in the list', async () => {
    renderAccounts({ listAccounts: [everyday] });
    await openAccounts();
    const row = screen.getByRole('row', { name: 'Edit Everyday' });
    expect(within(row).getByText('-$200.00')).toBeTruthy();
    await userEvent.click(within(row).getByRole('button', { name: 'Edit' }));
    const panel = await screen.findByRole('dialog', { name: 'Edit account' });
    expect((within(panel).getByLabelText('Current balance') as HTMLInputElement).value).toBe('-200');
  });

  it('closing lists what still uses the account', async () => {
    renderAccounts({
      listAccounts: [everyday],
      closeAccountCheck: {
        can_close: false,
        can_delete: false,
        has_money: true,
        balance: -200,
        is_default: false,
        uses: [{ kind: 'bill', role: 'paid_from', label: 'Rent', month: null, scenario: null }],
      },
    });
    await openAccounts();
    await userEvent.click(screen.getByRole('button', { name: 'Close…' }));
    const dialog = await screen.findByRole('dialog', { name: `"Everyday" can't be closed yet.` });
    expect(within(dialog).getByText('Everyday still has a balance of -$200.00.')).toBeTruthy();
    expect(within(dialog).getByText('This bill is still paid from Everyday:')).toBeTruthy();
  });
});
