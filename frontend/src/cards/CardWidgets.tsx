// The pieces that help enter a credit card's balance.
import { useEffect, useId, useRef } from 'react';
import { firstProblem, readField, typedText, type FieldProblem } from '../common/fieldChecks';
import { formatMoney } from '../common/format';
import { LARGEST_AMOUNT } from '../common/refusals';
import { Button } from '../common/widgets/Button';
import { Field, NumberInput, TextInput, Toggle } from '../common/widgets/Field';
import { statementLabels, statementSummary, type StatementValue } from './rules';

export interface PendingCharge {
  id: number;
  label: string;
  amount: string;
}

let lastId = 0;
// Unique among the rows even when two are added within one millisecond.
function newRowId(): number {
  lastId = Math.max(Date.now(), lastId + 1);
  return lastId;
}

export const pendingLabel = (i: number) => `Pending charge ${i + 1} amount`;

// A pending charge is money owed on the card: a minus sign is refused (a
// refund is part of the posted balance once it posts); an empty row adds 0.
const readPending = (r: PendingCharge, i: number) =>
  readField(pendingLabel(i), r.amount, {
    min: 0,
    outside: 'Type the pending charge without a minus sign.',
  });

// The balance the posted one and the pending charges add up to, through the
// field reader: null (no figure to show) while any of them is refused, never
// a sum that reads a refused text as 0. `posted` is null when refused. The
// sum is a balance the plan stores, so it keeps within the largest amount: the
// charge that takes it past is refused under its own field, and no total is
// shown.
export function pendingTotal(
  posted: number | null,
  rows: readonly PendingCharge[],
): { total: number | null; pending: number | null; problem: FieldProblem | null } {
  const reads = rows.map((r, i) => readPending(r, i));
  const refused = firstProblem(...reads.map((r) => r.problem));
  if (refused) return { total: null, pending: null, problem: refused };
  let pending = 0;
  for (const [i, r] of reads.entries()) {
    pending += r.value ?? 0;
    if (Math.abs(pending) > LARGEST_AMOUNT || Math.abs((posted ?? 0) + pending) > LARGEST_AMOUNT) {
      const message = typedText(rows[i].amount.trim(), BALANCE_TOO_LARGE);
      return { total: null, pending: null, problem: { field: pendingLabel(i), message } };
    }
  }
  return { total: posted === null ? null : posted + pending, pending, problem: null };
}

export const BALANCE_TOO_LARGE = `With this charge the balance comes to more than ${formatMoney(LARGEST_AMOUNT)}, the largest amount Merivane keeps.`;

export function pendingProblem(posted: number | null, rows: readonly PendingCharge[]): FieldProblem | null {
  return pendingTotal(posted, rows).problem;
}

export function PendingCharges({
  rows,
  onChange,
  posted,
}: {
  rows: readonly PendingCharge[];
  onChange: (rows: PendingCharge[]) => void;
  posted: number | null;
}) {
  const added = useRef<number | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const hintId = useId();
  useEffect(() => {
    if (added.current === null) return;
    list.current?.querySelector<HTMLInputElement>(`[data-row="${added.current}"] .input-number`)?.focus();
    added.current = null;
  }, [rows]);
  const change = (id: number, patch: Partial<PendingCharge>) =>
    onChange(rows.map((r) => (r.id === id ? { ...r, ...patch } : r)));
  const { total, pending } = pendingTotal(posted, rows);
  return (
    <div className="pending-charges" ref={list}>
      {rows.map((r, i) => (
        <div className="pending-row" key={r.id} data-row={r.id}>
          <TextInput
            value={r.label}
            onChange={(label) => change(r.id, { label })}
            placeholder="Description (optional)"
            ariaLabel={`Pending charge ${i + 1} description`}
          />
          {/* A field of its own, its label read but not drawn, so a refusal of
              the amount stands under it. */}
          <Field label={pendingLabel(i)} className="pending-amount" labelHidden>
            <NumberInput
              value={r.amount}
              onChange={(amount) => change(r.id, { amount })}
              placeholder="0.00"
            />
          </Field>
          <button
            type="button"
            className="icon-button"
            aria-label="Remove"
            title="Remove"
            onClick={() => onChange(rows.filter((x) => x.id !== r.id))}
          >
            ×
          </button>
        </div>
      ))}
      <Button
        variant="ghost"
        size="sm"
        describedBy={hintId}
        onClick={() => {
          const id = newRowId();
          added.current = id;
          onChange([...rows, { id, label: '', amount: '' }]);
        }}
      >
        + Add pending charge
      </Button>
      <p className="field-hint" id={hintId}>
        Only charges that are not in the posted balance yet.
      </p>
      {rows.length > 0 && total !== null && pending !== null && posted !== null ? (
        <div className="pending-total">
          <div>
            Total balance <strong className="amount">{formatMoney(total)}</strong>
          </div>
          <div className="muted">
            {formatMoney(posted)} posted + {formatMoney(pending)} pending
          </div>
        </div>
      ) : null}
    </div>
  );
}

export function StatementWindowEditor({
  balance,
  value,
  onChange,
}: {
  balance: number;
  value: StatementValue;
  onChange: (value: StatementValue) => void;
}) {
  if (!(balance > 0)) return null;
  const summary = statementSummary(balance, value);
  const labels = statementLabels();
  const over = (field: 'm1' | 'm2') =>
    summary.over?.under === field ? <p className="warning-line">{summary.over.text}</p> : null;
  return (
    <div className="statement-editor">
      <p className="field-hint">
        Tell us only what you already know. Anything you leave blank is worked out from the balance.
      </p>
      <Field label={labels.m1} name="m1_amount">
        <Toggle
          on={value.paid}
          onChange={(on) => onChange({ ...value, paid: on === 1 })}
          label="Already paid"
        />
        <NumberInput
          value={value.m1}
          onChange={(m1) => onChange({ ...value, m1 })}
          placeholder="Amount due"
          disabled={value.paid}
        />
      </Field>
      {over('m1')}
      <Field label={labels.m2} name="m2_amount" hint="Leave blank if this statement hasn't posted yet">
        <NumberInput
          value={value.m2}
          onChange={(m2) => onChange({ ...value, m2 })}
          placeholder="Not posted yet"
        />
      </Field>
      {over('m2')}
      {summary.carry ? <p className="statement-carry">{summary.carry}</p> : null}
    </div>
  );
}
