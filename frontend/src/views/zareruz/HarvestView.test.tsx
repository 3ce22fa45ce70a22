import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { makeCommandError, NOT_ANSWERING } from '../../api/errors';
import { expectRefusedAt, refusalOf } from '../../common/widgets/refusedAt';
import type { Answers } from '../../shell/testClient';
import { openView, renderApp } from '../../shell/testApp';
import { VIEW_READS } from '../pageAnswers';
import { LEAVE_TYPED_TITLE } from '../../common/unsaved';
import { describedText } from '../../common/widgets/describedText';

const projection = (netWorth: number) => ({
  months: {
    '2027-01-01': { net_worth: netWorth },
    '2027-02-01': { net_worth: netWorth + 10 },
    '2027-03-01': { net_worth: netWorth + 20 },
  },
  chart_series: [],
});

const retire = { id: 1, label: 'Retire 2030', color: '#D97706' };
const salary = { id: 4, label: 'Salary' };

function renderHarvest(answers: Answers) {
  return renderApp({
    ...VIEW_READS,
    startupState: { blocked: false },
    getSettings: { projection_end_year: 2060, default_account_id: null, default_account_in_use: 1 },
    getAppPrefs: { update_check: false, current_version: '1.3.8' },
    listScenarios: [],
    listAccounts: [
      { id: 1, name: 'Checking', type: 'checking' },
      { id: 2, name: 'Visa', type: 'credit_card' },
    ],
    listBills: [],
    listAllIncomeStreams: [salary],
    listMilestones: [],
    listSandboxes: [retire],
    listSandboxStreams: [],
    listSandboxBills: [],
    listSandboxCutoffs: [],
    listSandboxBillStops: [],
    runProjection: (req: { sandbox_id?: number }) => projection(req?.sandbox_id ? 500 : 1000),
    updateSandbox: (_id: number, body: { label: string }) => ({ ...retire, ...body }),
    ...answers,
  });
}

async function openHarvest() {
  await openView(/Zareruz/, 'Zareruz');
}

beforeEach(() => localStorage.clear());

describe('Zareruz view', () => {
  it('projects the live plan and every session, then draws a pill for each', async () => {
    const fake = renderHarvest({ listSandboxes: [retire, { id: 2, label: 'Move', color: null }] });
    await openHarvest();
    const lines = await screen.findByRole('group', { name: 'Lines shown' });
    expect(within(lines).getByRole('button', { name: 'Live' })).toBeTruthy();
    expect(within(lines).getByRole('button', { name: 'Retire 2030' })).toBeTruthy();
    expect(within(lines).getByRole('button', { name: 'Move' })).toBeTruthy();
    const asked = fake.calls.filter((c) => c.method === 'runProjection').map((c) => c.args[0]);
    expect(asked).toEqual(expect.arrayContaining([{}, { sandbox_id: 1 }, { sandbox_id: 2 }]));
    // The first session is selected.
    expect(screen.getByRole('heading', { name: 'Retire 2030' })).toBeTruthy();
  });

  it.each([
    [
      'a failed projection says so in a toast',
      { runProjection: () => Promise.reject(makeCommandError('project: boom')) },
      /^Projection failed: /,
    ],
    [
      'a failed first read says why instead of showing no sessions',
      { listSandboxes: () => Promise.reject(new TypeError('Failed to fetch')) },
      NOT_ANSWERING,
    ],
  ])('%s', async (_name, answers, want) => {
    renderHarvest(answers);
    await openHarvest();
    await screen.findByText(want);
  });

  describe('rename', () => {
    // Each way of leaving the field, and whether the typed name is sent.
    it.each([
      ['Cancel', false],
      ['Escape', false],
      ['Save', true],
      ['Enter', true],
      ['a click elsewhere', true],
    ])('left by %s: sent %s', async (how, sent) => {
      const fake = renderHarvest({});
      await openHarvest();
      await userEvent.click(await screen.findByRole('button', { name: 'Rename scenario' }));
      const field = screen.getByRole('textbox', { name: 'Scenario name' });
      expect(document.activeElement).toBe(field);
      await userEvent.clear(field);
      await userEvent.type(field, 'Retire 2031');
      if (how === 'Cancel') await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
      else if (how === 'Escape') await userEvent.keyboard('{Escape}');
      else if (how === 'Save') await userEvent.click(screen.getByRole('button', { name: 'Save' }));
      else if (how === 'Enter') await userEvent.keyboard('{Enter}');
      else await userEvent.click(screen.getByRole('heading', { name: 'Compare Plans' }));
      await waitFor(() => expect(screen.queryByRole('textbox', { name: 'Scenario name' })).toBeNull());
      const updates = fake.calls.filter((c) => c.method === 'updateSandbox');
      if (sent) expect(updates.map((c) => c.args)).toEqual([[1, { label: 'Retire 2031' }]]);
      else expect(updates).toEqual([]);
    });

    // A name the back end refuses (sent as the user leaves the field for the
    // sidebar) is said under the field and stays typed: leaving asks first.
    it('a refused name is said under the field, and leaving the view asks', async () => {
      const long = 'R'.repeat(300);
      renderHarvest({
        updateSandbox: () =>
          Promise.reject(
            makeCommandError('update_sandbox: invalid: label must be at most 200 characters long', 'error', {
              rule: 'too_long',
              field: 'label',
              figures: { most: 200 },
            }),
          ),
      });
      await openHarvest();
      await userEvent.click(await screen.findByRole('button', { name: 'Rename scenario' }));
      const field = screen.getByRole('textbox', { name: 'Scenario name' });
      await userEvent.clear(field);
      await userEvent.type(field, long);
      const nav = screen.getByRole('navigation', { name: 'Views' });
      await userEvent.click(within(nav).getByRole('button', { name: /Dashboard/ }));
      const asked = await screen.findByRole('dialog', { name: LEAVE_TYPED_TITLE });
      expect(describedText(field)).toBe('Use at most 200 characters in the Scenario name field.');
      await userEvent.click(within(asked).getByRole('button', { name: 'Cancel' }));
      expect((screen.getByRole('textbox', { name: 'Scenario name' }) as HTMLInputElement).value).toBe(long);
      expect(screen.queryByRole('heading', { name: 'Dashboard' })).toBeNull();
    });

    // A name refused on Enter is not sent again as the user leaves the
    // field for the sidebar: leaving asks the ordinary question.
    it.each([
      [
        'too long',
        'label must be at most 200 characters long',
        { rule: 'too_long', field: 'label', figures: { most: 200 } },
      ],
      [
        'of a session deleted behind the page',
        'sandbox_session 1 not found',
        { rule: 'not_found', kind: 'sandbox_session', figures: { id: 1 } },
      ],
    ] as const)('a name refused as %s is sent once', async (_, why, about) => {
      const fake = renderHarvest({
        updateSandbox: () =>
          Promise.reject(makeCommandError(`update_sandbox: invalid: ${why}`, 'error', about)),
      });
      await openHarvest();
      await userEvent.click(await screen.findByRole('button', { name: 'Rename scenario' }));
      const field = screen.getByRole('textbox', { name: 'Scenario name' });
      await userEvent.clear(field);
      await userEvent.type(field, 'Gone one{Enter}');
      await waitFor(() => expect(describedText(field)).not.toBe(''));
      const nav = screen.getByRole('navigation', { name: 'Views' });
      await userEvent.click(within(nav).getByRole('button', { name: /Dashboard/ }));
      await screen.findByRole('dialog', { name: LEAVE_TYPED_TITLE });
      expect(fake.names().filter((name) => name === 'updateSandbox')).toEqual(['updateSandbox']);
    });

    it('a blur whose focus goes to Cancel saves nothing', async () => {
      const fake = renderHarvest({});
      await openHarvest();
      await userEvent.click(await screen.findByRole('button', { name: 'Rename scenario' }));
      const field = screen.getByRole('textbox', { name: 'Scenario name' });
      await userEvent.type(field, ' later');
      const cancel = screen.getByRole('button', { name: 'Cancel' });
      fireEvent.blur(field, { relatedTarget: cancel });
      await userEvent.click(cancel);
      expect(fake.names()).not.toContain('updateSandbox');
      expect(screen.getByRole('heading', { name: 'Retire 2030' })).toBeTruthy();
    });
  });

  it('with three sessions a new one and a copy take the next colours', async () => {
    const three = [retire, { id: 2, label: 'B', color: null }, { id: 3, label: 'C', color: null }];
    const fake = renderHarvest({
      listSandboxes: three,
      createSandbox: (body: object) => ({ id: 9, ...body }),
      duplicateSandbox: (_id: number, body: object) => ({ id: 10, ...body }),
    });
    await openHarvest();
    await userEvent.click(await screen.findByRole('button', { name: '+ New' }));
    await userEvent.type(screen.getByPlaceholderText('e.g. Retire 2030'), 'Part-time');
    await userEvent.click(screen.getByRole('button', { name: 'Create' }));
    await waitFor(() => expect(fake.names()).toContain('createSandbox'));
    expect(fake.calls.find((c) => c.method === 'createSandbox')?.args[0]).toEqual({
      label: 'Part-time',
      color: '#CA8A04',
    });

    await userEvent.click(screen.getByRole('button', { name: 'Duplicate Retire 2030' }));
    const name = screen.getByLabelText('New name:') as HTMLInputElement;
    expect(name.value).toBe('Retire 2030 (copy)');
    await userEvent.click(screen.getByRole('button', { name: 'Create copy' }));
    await screen.findByText('"Retire 2030 (copy)" created');
    expect(fake.calls.find((c) => c.method === 'duplicateSandbox')?.args).toEqual([
      1,
      { label: 'Retire 2030 (copy)', color: '#92400E' },
    ]);
  });

  it('editing a cut-off sends the cut-off again with the new month; removing asks nothing', async () => {
    const fake = renderHarvest({
      listSandboxCutoffs: [{ id: 30, income_stream_id: 4, effective_month: '2027-06-01' }],
      createSandboxCutoff: {},
      deleteSandboxCutoff: null,
    });
    await openHarvest();
    const block = await screen.findByRole('region', { name: 'Stop existing income' });
    // The month named is the first one the stop pays nothing in.
    await within(block).findByText('stops from June 2027');
    await userEvent.click(within(block).getByRole('button', { name: 'Edit Salary' }));
    const panel = await screen.findByRole('dialog', { name: 'Edit income stop' });
    expect(within(panel).getByText('Salary')).toBeTruthy();
    await userEvent.click(within(panel).getByRole('button', { name: /Stop from month/ }));
    await userEvent.click(within(panel).getByRole('button', { name: 'Dec' }));
    await userEvent.click(within(panel).getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Edit income stop' })).toBeNull());
    expect(fake.calls.find((c) => c.method === 'createSandboxCutoff')?.args).toEqual([
      1,
      { income_stream_id: 4, cutoff_month: '2027-12-01' },
    ]);

    await userEvent.click(within(block).getByRole('button', { name: 'Remove Salary' }));
    await waitFor(() => expect(fake.names()).toContain('deleteSandboxCutoff'));
    expect(fake.calls.find((c) => c.method === 'deleteSandboxCutoff')?.args).toEqual([1, 4]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('the deposit account list leaves out credit cards', async () => {
    renderHarvest({});
    await openHarvest();
    const block = await screen.findByRole('region', { name: 'Add new income' });
    await userEvent.click(within(block).getByRole('button', { name: /Add/ }));
    const panel = await screen.findByRole('dialog', { name: 'Add income stream' });
    const accounts = within(panel).getByLabelText(/Deposit account/) as HTMLSelectElement;
    expect([...accounts.options].map((o) => o.text)).toEqual(['Checking']);
  });

  // A session's income is money coming in: its minus sign is refused with that
  // reason, not the bills' one, and nothing is sent.
  it.each([
    [
      'Add new income',
      'Add income stream',
      'Add stream',
      'income is money coming in.',
      'createSandboxStream',
    ],
    ['Add new expenses', 'Add expense', 'Add expense', 'an expense is money going out.', 'createSandboxBill'],
  ])('"%s" refuses a minus sign under Amount', async (region, title, save, reason, command) => {
    const fake = renderHarvest({ createSandboxStream: {}, createSandboxBill: {} });
    await openHarvest();
    const block = await screen.findByRole('region', { name: region });
    await userEvent.click(within(block).getByRole('button', { name: /Add/ }));
    const panel = await screen.findByRole('dialog', { name: title });
    await userEvent.type(within(panel).getByLabelText(/^Label/), 'Pension');
    await userEvent.type(within(panel).getByLabelText(/^Amount/), '-900');
    await userEvent.click(within(panel).getByRole('button', { name: save }));
    await expectRefusedAt(
      panel,
      /^Amount/,
      refusalOf('-900', `Type the amount without a minus sign. Merivane already knows that ${reason}`),
    );
    expect(fake.names()).not.toContain(command);
  });

  it('deleting the only session asks first, then leaves the empty texts', async () => {
    let left = [retire];
    const fake = renderHarvest({
      listSandboxes: () => left,
      deleteSandbox: () => {
        left = [];
        return null;
      },
    });
    await openHarvest();
    await userEvent.click(await screen.findByRole('button', { name: 'Delete' }));
    const ask = await screen.findByRole('dialog', {
      name: 'Delete "Retire 2030"? This removes all scenario data.',
    });
    await userEvent.click(within(ask).getByRole('button', { name: 'Confirm' }));
    await screen.findByText('No scenarios yet.');
    expect(screen.getByText('Select a scenario or create a new one.')).toBeTruthy();
    expect(screen.getByText('Select a scenario — projection runs automatically')).toBeTruthy();
    expect(fake.calls.find((c) => c.method === 'deleteSandbox')?.args).toEqual([1]);
  });
});
