// One row of the month checklist and its tick: straight through this month,
// asked about inside the row for later months.
import { useState } from 'react';
import { formatMoney } from '../../common/format';
import { Badge, Spinner } from '../../common/widgets';
import {
  isCompleted,
  isZeroTransfer,
  rowAmount,
  rowLabel,
  verbOf,
  type EventType,
  type Row,
  type TickMode,
} from './rules';

interface ItemProps {
  type: EventType;
  row: Row;
  mode: TickMode;
  future: boolean;
  onTick: (type: EventType, row: Row) => Promise<void>;
}

export function ChecklistItem({ type, row, mode, future, onTick }: ItemProps) {
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const done = isCompleted(row);
  const zero = isZeroTransfer(type, row);
  const canTick = !zero && (mode === 'direct' || mode === 'ask');
  const verb = verbOf(type);
  const label = String(row.label ?? '');

  const tick = async () => {
    setBusy(true);
    try {
      await onTick(type, row);
    } finally {
      setBusy(false);
      setAsking(false);
    }
  };
  const click = () => {
    if (busy) return;
    if (mode === 'ask') setAsking(true);
    else void tick();
  };
  const tip = future
    ? done
      ? 'Remove early completion'
      : `Mark as already ${verb}`
    : done
      ? 'Mark incomplete'
      : 'Mark complete';

  const amount = rowAmount(row);
  const amountText =
    type === 'income' || type === 'one_time_income'
      ? `+${formatMoney(amount)}`
      : type === 'transfer'
        ? formatMoney(amount)
        : `−${formatMoney(amount)}`;
  const tone =
    type === 'income' || type === 'one_time_income' ? 'positive' : type === 'transfer' ? 'muted' : 'negative';

  return (
    <li
      className={`cf-row${done ? ' done' : ''}${zero ? ' zero' : ''}`}
      data-row={`${type}-${row.id}-${row.occurrence ?? 0}`}
    >
      {canTick ? (
        <button
          type="button"
          className={`cf-tick${done ? ' on' : ''}`}
          title={tip}
          aria-label={`${tip}: ${rowLabel(row)}`}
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
        <span className="cf-row-label">
          {rowLabel(row)}
          {done && future ? <Badge variant="info">Early</Badge> : null}
          {type === 'one_time_income' || type === 'one_time_expense' ? <Badge>one-time</Badge> : null}
          {row.is_envelope ? <Badge variant="warning">Spending</Badge> : null}
        </span>
        {type !== 'transfer' && !row.is_envelope && row.category ? (
          <span className="cf-row-sub muted">{row.category}</span>
        ) : null}
        {type === 'transfer' && row.reason === 'nothing' ? (
          <span className="cf-row-sub muted">To stop this transfer, set an End month.</span>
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
              onClick={() => setAsking(false)}
              disabled={busy}
            >
              Cancel
            </button>
          </div>
        ) : null}
      </div>
      <span className={`amount cf-amount ${tone}`}>{amountText}</span>
    </li>
  );
}
