import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { PendingCharges, pendingTotal, type PendingCharge } from './CardWidgets';
import {
  cardCreditOf,
  cardCreditText,
  sameStatement,
  statementBodyOf,
  statementSummary,
  statementValueOf,
} from './rules';

const today = new Date(2026, 11, 12); // 12 December 2026

describe('card credit', () => {
  it.each([
    [[-25], 25],
    [[100, 160], 0],
    [[100, -10], 10],
    [[-12.345], 12.35],
    [['n/a', null], 0],
    [[], 0],
  ])('cardCreditOf(%j) → %s', (values, credit) => {
    expect(cardCreditOf(...values)).toBe(credit);
  });

  it('warns only for a credit above 0', () => {
    expect(cardCreditText(0)).toBeNull();
    expect(cardCreditText(25)).toContain('it will not count the $25.00 the bank owes you.');
  });
});

describe('statement values', () => {
  it('reads a record and builds the body, ignoring m1 once paid and texts without a digit', () => {
    expect(statementValueOf({ paid_this_month: 1, m1_amount: null, m2_amount: 80.5 })).toEqual({
      paid: true,
      m1: '',
      m2: '80.5',
    });
    expect(statementBodyOf({ paid: true, m1: '120', m2: 'n/a' })).toEqual({
      paid_this_month: true,
      m1_amount: null,
      m2_amount: null,
    });
    expect(statementBodyOf({ paid: false, m1: '$1,200.50', m2: '' })).toEqual({
      paid_this_month: false,
      m1_amount: 1200.5,
      m2_amount: null,
    });
    expect(sameStatement({ paid: true, m1: '5', m2: '' }, { paid: true, m1: '', m2: ' ' })).toBe(true);
    expect(sameStatement({ paid: false, m1: '5', m2: '' }, { paid: false, m1: '5.00', m2: '' })).toBe(true);
    expect(sameStatement({ paid: false, m1: '5', m2: '' }, { paid: false, m1: '6', m2: '' })).toBe(false);
  });

  it.each([
    [500, { paid: false, m1: '600', m2: '' }, 'm1', 'The amount you entered ($600.00) is more'],
    [500, { paid: false, m1: '300', m2: '300' }, 'm2', 'The amounts you entered ($600.00 together) are more'],
    [0.3, { paid: false, m1: '0.1', m2: '0.2' }, null, null],
  ] as const)('balance %s with %j: the over note stands under %s', (balance, value, under, start) => {
    const s = statementSummary(balance, { ...value }, today);
    expect(s.over?.under ?? null).toBe(under);
    if (start) {
      expect(s.over?.text.startsWith(start)).toBe(true);
      expect(s.over?.text).toContain('If you pay $600.00, update your balances next month');
    }
  });

  it('says what carries, and to which month', () => {
    expect(statementSummary(500, { paid: false, m1: '200', m2: '' }, today).carry).toBe(
      '→ carries to January 2027: $300.00',
    );
    expect(statementSummary(500, { paid: false, m1: '200', m2: '300' }, today).carry).toBe(
      'Nothing carries to February 2027. These payments pay off the whole balance.',
    );
    expect(statementSummary(500, { paid: true, m1: '900', m2: '' }, today).carry).toBe(
      '→ carries to January 2027: $500.00',
    );
    expect(statementSummary(500, { paid: false, m1: '', m2: 'soon' }, today)).toEqual({});
  });
});

describe('PendingCharges', () => {
  it('adds rows, focuses the new amount and totals posted and pending', async () => {
    function Host() {
      const [rows, setRows] = useState<PendingCharge[]>([]);
      return <PendingCharges rows={rows} onChange={setRows} posted={100} />;
    }
    render(<Host />);
    await userEvent.click(screen.getByRole('button', { name: '+ Add pending charge' }));
    expect(document.activeElement).toBe(screen.getByLabelText('Pending charge 1 amount'));
    await userEvent.keyboard('40');
    await userEvent.click(screen.getByRole('button', { name: '+ Add pending charge' }));
    expect(document.activeElement).toBe(screen.getByLabelText('Pending charge 2 amount'));
    await userEvent.keyboard('20.5');
    expect(screen.getByText('$160.50')).toBeTruthy();
    expect(screen.getByText('$100.00 posted + $60.50 pending')).toBeTruthy();
    await userEvent.click(screen.getAllByRole('button', { name: 'Remove' })[0]);
    expect(screen.getByText('$120.50')).toBeTruthy();
  });

  // A refused text, or a sum past the largest amount the plan keeps, is no
  // figure: the total shows none (never one that read a text as 0) and the
  // refusal names the charge's own field.
  const row = (id: number, amount: string) => ({ id, label: '', amount });
  it.each([
    ['a charge that is no number', 100, [row(1, 'x')], null, null, 'Pending charge 1 amount'],
    ['a refused posted balance', null, [row(1, '5')], null, 5, null],
    ['an empty row', 100, [row(1, '')], 100, 0, null],
    ['a sum at the largest amount', 0, [row(1, '1,000,000,000,000')], 1e12, 1e12, null],
    [
      'a charge past it with the posted balance',
      3000,
      [row(1, '1,000,000,000,000')],
      null,
      null,
      'Pending charge 1 amount',
    ],
    [
      'the second charge past it',
      0,
      [row(1, '999,999,999,999'), row(2, '2')],
      null,
      null,
      'Pending charge 2 amount',
    ],
    ['a credit that brings it back', -1, [row(1, '1,000,000,000,000')], 999999999999, 1e12, null],
  ] as const)('%s', (_, posted, rows, total, pending, refusedAt) => {
    const sum = pendingTotal(posted, rows);
    expect({ total: sum.total, pending: sum.pending }).toEqual({ total, pending });
    expect(sum.problem?.field ?? null).toBe(refusedAt);
    // A refusal quotes what was typed in the field it stands under.
    if (sum.problem) expect(sum.problem.message).toContain(`“${rows[rows.length - 1].amount}”`);
  });
});
