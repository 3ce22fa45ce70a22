// One row of the month checklist and its tick: straight through this month,
// asked about inside the row for later months.
import { memo, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { AccountRecord, ThisMonthRow, TransferChange, TransferMonthRow } from '../../api/records';
import { formatIncoming, formatMoney, formatOutgo, sourceLabel } from '../../common/format';
import { sameFields } from '../../common/memo';
import { governingEntry, isOneMonth, type ScheduleEntry } from '../../common/schedule';
import { Badge, markAmounts, NameText, opener, Spinner, TipLine } from '../../common/widgets';
import { focusIsNowhere } from '../../common/widgets/focusReturn';
import {
  oneMonthChangeIn,
  transferProgressText,
  transferReasonText,
  transferRuleText,
} from '../../transfers/sentences';
import { isComputedCardPayment, type PaymentBills } from './billRules';
import {
  isCompleted,
  isZeroTransfer,
  knownAmount,
  rowOpens,
  rowLabel,
  UNKNOWN_AMOUNT_NOTE,
  verbOf,
  type EventType,
  type TickMode,
} from './rules';

interface ItemProps {
  type: EventType;
  row: ThisMonthRow;
  mode: TickMode;
  future: boolean;
  onTick: (type: EventType, row: ThisMonthRow) => Promise<void>;
  accounts: readonly AccountRecord[];
  // The bill list, which says which bill is a card's own payment bill.
  bills: PaymentBills;
  month: string;
  isCurrentMonth: boolean;
  // The bill's schedule rows, for the chip saying where its amount comes from.
  entries?: readonly ScheduleEntry[];
  // A transfer's stored changes, for the rule of a month one of them sets alone.
  transferChanges?: readonly TransferChange[] | null;
  onEdit: (type: EventType, row: ThisMonthRow) => void;
  onDelete: (type: EventType, row: ThisMonthRow) => void;
  onToggleLock: (row: ThisMonthRow) => void;
  onPayDifferent: (row: ThisMonthRow) => void;
}

function ChecklistItemView({
  type,
  row,
  mode,
  future,
  onTick,
  accounts,
  bills,
  month,
  isCurrentMonth,
  entries = [],
  transferChanges,
  onEdit,
  onDelete,
  onToggleLock,
  onPayDifferent,
}: ItemProps) {
  // The question is about the row as it was when asked; once the row changes
  // it is no longer shown.
  const [askedWhenDone, setAskedWhenDone] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);
  const done = isCompleted(row);
  const asking = askedWhenDone === done;
  const zero = isZeroTransfer(type, row);
  const canTick = !zero && (mode === 'direct' || mode === 'ask');
  const verb = verbOf(type);
  const label = String(row.label ?? '');

  // When the question goes (answered or cancelled) the keyboard goes back
  // to the tick that asked it, once the tick is switched on again.
  const tickButton = useRef<HTMLButtonElement>(null);
  const returnFocus = useRef(false);
  useEffect(() => {
    if (asking) {
      returnFocus.current = true;
      return;
    }
    if (!returnFocus.current || busy) return;
    returnFocus.current = false;
    if (focusIsNowhere()) tickButton.current?.focus();
  }, [asking, busy]);

  const tick = async () => {
    setBusy(true);
    try {
      await onTick(type, row);
    } finally {
      setBusy(false);
      setAskedWhenDone(null);
    }
  };
  const click = () => {
    if (busy) return;
    if (mode === 'ask') setAskedWhenDone(done);
    else void tick();
  };
  const tip = future
    ? done
      ? 'Remove early completion'
      : `Mark as already ${verb}`
    : done
      ? 'Mark incomplete'
      : 'Mark complete';

  const amount = knownAmount(row);
  const amountText =
    amount === null
      ? '—'
      : type === 'income' || type === 'one_time_income'
        ? formatIncoming(amount)
        : type === 'transfer'
          ? formatMoney(amount)
          : formatOutgo(amount);
  const tone =
    type === 'income' || type === 'one_time_income'
      ? 'positive'
      : type === 'transfer' || amount === null
        ? 'muted'
        : 'negative';

  const edit = () => onEdit(type, row);
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      edit();
    }
  };
  const transfer = type === 'transfer' ? (row as unknown as TransferMonthRow) : null;
  const entry = type === 'bill' && !done ? governingEntry(entries, month) : null;
  const source = entry ? sourceLabel(entry.source as string | undefined) : null;
  const ym = String(entry?.effective_month ?? '').slice(0, 7);
  const locked = row.is_locked === 1 || row.is_locked === true;
  const envelopeLine =
    type === 'bill' && row.is_envelope && isCurrentMonth && (row.default_amount ?? 0) > 0
      ? `${formatMoney((row.remaining_amount as number | null | undefined) ?? row.default_amount)} of ${formatMoney(row.default_amount)} remaining`
      : '';

  const rowKey = `${type}-${row.id}-${row.occurrence ?? 0}`;
  return (
    <li className={`cf-row${done ? ' done' : ''}${zero ? ' zero' : ''}`} data-row={rowKey}>
      {canTick ? (
        <button
          ref={tickButton}
          type="button"
          className={`cf-tick${done ? ' on' : ''}`}
          title={tip}
          aria-label={`${tip}: ${rowLabel(row)}`}
          data-focus-key={`tick-${rowKey}`}
          aria-pressed={done}
          onClick={click}
          disabled={busy}
        >
          {busy ? <Spinner size="sm" /> : done ? '✓' : ''}
        </button>
      ) : (
        <span className="cf-dot" aria-hidden="true">
          •
        </span>
      )}
      <div className="cf-row-main">
        {/* Named by what it shows (its label, then its lines), so a screen
            reader says what a sighted user reads; the title describes it. */}
        <div
          className="cf-row-edit"
          role="button"
          tabIndex={0}
          // Its name changes with its amount: a save that redraws the row
          // finds it again by this key to give the focus back.
          data-focus-key={`edit-${rowKey}`}
          title="Click to edit"
          {...opener(`${rowOpens(type, row, isCurrentMonth)}:${type}`)}
          onClick={edit}
          onKeyDown={onKey}
        >
          <span className="cf-row-label">
            <NameText>{rowLabel(row)}</NameText>
            {done && future ? <Badge variant="info">Early</Badge> : null}
            {type === 'one_time_income' || type === 'one_time_expense' ? <Badge>one-time</Badge> : null}
            {row.is_envelope ? <Badge variant="warning">Spending</Badge> : null}
          </span>
          {envelopeLine ? <span className="cf-row-sub muted">{markAmounts(envelopeLine)}</span> : null}
          {type !== 'transfer' && !row.is_envelope && row.category ? (
            <span className="cf-row-sub muted">{row.category}</span>
          ) : null}
          {amount === null ? <span className="cf-row-sub muted">{UNKNOWN_AMOUNT_NOTE}</span> : null}
          {transfer ? (
            <>
              <span className="cf-row-sub muted">
                {markAmounts(
                  transferRuleText(
                    transfer,
                    accounts,
                    oneMonthChangeIn(transferChanges, month) ? month : null,
                  ),
                )}
              </span>
              {transferProgressText(transfer) ? (
                <span className="cf-row-sub muted">{markAmounts(transferProgressText(transfer))}</span>
              ) : null}
              {transferReasonText(transfer, accounts, month, isCurrentMonth) ? (
                <span className="cf-row-sub">
                  {markAmounts(transferReasonText(transfer, accounts, month, isCurrentMonth) ?? '')}
                </span>
              ) : null}
            </>
          ) : null}
          {type === 'transfer' && row.reason === 'nothing' && row.frequency === 'monthly' ? (
            <TipLine className="cf-row-sub" text="To stop this transfer, set an End month." />
          ) : null}
        </div>
        {source ? (
          <span
            className="cf-chip"
            title={
              isOneMonth(entry!)
                ? `This amount is set for ${ym} only, not from the bill's usual amount. Other months are unaffected.`
                : `This amount comes from a schedule entry starting ${ym}, not from the bill's usual amount. It keeps applying until a later entry replaces it.`
            }
          >
            <Badge variant={source.tone}>{source.label}</Badge>
          </span>
        ) : null}
        {asking ? (
          <div className="cf-ask" role="group" aria-label="Confirm">
            <span>
              {done ? `Remove early completion for "${label}"?` : `Mark "${label}" as already ${verb}?`}
            </span>
            <button
              type="button"
              className="btn btn-sm btn-primary"
              onClick={() => void tick()}
              disabled={busy}
            >
              {busy ? '…' : 'Yes'}
            </button>
            <button
              type="button"
              className="btn btn-sm btn-ghost"
              onClick={() => setAskedWhenDone(null)}
              disabled={busy}
            >
              Cancel
            </button>
          </div>
        ) : null}
      </div>
      <span className="cf-row-end">
        {type === 'bill' && row.is_auto_generated ? (
          <button
            type="button"
            className="cf-lock"
            title={locked ? 'Locked — click to unlock' : 'Auto — click to lock'}
            aria-label={`${locked ? 'Locked — click to unlock' : 'Auto — click to lock'}: ${label}`}
            onClick={() => onToggleLock(row)}
          >
            {locked ? 'Locked' : 'Auto'}
          </button>
        ) : null}
        {type === 'bill' && !done && mode !== 'none' && isComputedCardPayment(row, accounts, bills) ? (
          <button
            type="button"
            className="icon-button"
            title="Pay a different amount this month"
            aria-label={`Pay a different amount this month: ${label}`}
            {...opener('pay-different')}
            onClick={() => onPayDifferent(row)}
          >
            ⇕
          </button>
        ) : null}
        {type === 'transfer' || type === 'one_time_income' || type === 'one_time_expense' ? (
          <button
            type="button"
            className="icon-button"
            title="Delete"
            aria-label={`Delete ${label}`}
            {...opener('delete-cash-flow-item')}
            onClick={() => onDelete(type, row)}
          >
            ✕
          </button>
        ) : null}
        <span className={`amount cf-amount ${tone}`}>{amountText}</span>
      </span>
    </li>
  );
}

// A row draws again only when one of its values changed: after a tick the
// month is read afresh, and only the ticked row differs from what is drawn.
export const ChecklistItem = memo(ChecklistItemView, (a, b) => {
  const keys = Object.keys(a) as (keyof ItemProps)[];
  return (
    keys.length === Object.keys(b).length &&
    keys.every((k) => (k === 'row' ? sameFields(a.row, b.row) : Object.is(a[k], b[k])))
  );
});
