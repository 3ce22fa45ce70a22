// What has been spent this month from an envelope bill's budget.
import type { SpendingEntry, ThisMonthRow } from '../../api/records';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { readField } from '../../common/fieldChecks';
import { useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import { useChange } from '../../common/change';
import { formatMoney } from '../../common/format';
import {
  Button,
  Field,
  FlowerBurst,
  FormError,
  NumberInput,
  SlidePanel,
  TextInput,
  useSend,
} from '../../common/widgets';
import { focusForNext } from '../../common/widgets/focusReturn';
import { useApi } from '../../shell/apiContext';

const AMOUNT_LABEL = 'Amount spent';

export function SpendingPanel({
  bill,
  month,
  onClose,
  onChanged,
}: {
  bill: ThisMonthRow;
  month: string;
  onClose: () => void;
  onChanged: () => void;
}) {
  const api = useApi();
  const change = useChange();
  // Null until the month's entries arrived: a read that failed is said, never
  // drawn as nothing spent.
  const [entries, setEntries] = useState<SpendingEntry[] | null>(null);
  const [amount, setAmount] = useState('');
  const [note, setNote] = useState('');
  const [burst, setBurst] = useState(false);
  const label = String(bill.label ?? '');

  const read = useCallback(async () => {
    const answer = await api.listSpending(bill.id, month);
    setEntries(Array.isArray(answer) ? answer : []);
  }, [api, bill.id, month]);
  // Read when the panel opens and again after each entry added or removed;
  // the figures wait for the read, and a failed one says so.
  const load = useViewLoad(read);
  useEffect(() => {
    if (!burst) return;
    const t = setTimeout(() => setBurst(false), 900);
    return () => clearTimeout(t);
  }, [burst]);

  const budget = typeof bill.default_amount === 'number' ? bill.default_amount : 0;
  const spent = (entries ?? []).reduce((s, e) => s + (e.amount ?? 0), 0);
  const remaining = Math.max(0, budget - spent);
  const fill = budget > 0 ? Math.min(100, (spent / budget) * 100) : 0;

  // The next entry is typed where this one was: once the entry added is
  // drawn and "+ Add" is switched on again, the keyboard is in the amount.
  const addRow = useRef<HTMLDivElement>(null);
  const [added, setAdded] = useState(0);
  // The entry's fields are emptied for the next one only when they still
  // hold what was sent: what was typed while it was on its way is kept.
  const { busy, error, setError, send } = useSend(
    (asSent) => {
      if (asSent) {
        setAmount('');
        setNote('');
      }
      setBurst(true);
      setAdded((n) => n + 1);
      onChanged();
    },
    () => ({ amount, note }),
  );
  // (In the same drawing that switches "+ Add" on, before anything else
  // could hand it the keyboard back.)
  useLayoutEffect(() => {
    if (added === 0 || busy) return;
    focusForNext(addRow.current?.querySelector<HTMLInputElement>('.cf-spend-amount input') ?? null);
  }, [added, busy]);
  // An entry is money spent: an empty field, 0 or a minus sign is refused
  // under the amount instead of doing nothing. One added while another is on
  // its way is sent after it.
  const add = () => {
    const { value, problem } = readField(AMOUNT_LABEL, amount, { positive: true });
    setError(problem);
    if (value === null) return;
    const label = note.trim() || null;
    void send(
      async () => {
        await api.createSpending(bill.id, { month, amount: value, label });
        load.retry();
      },
      undefined,
      { amount, note },
    );
  };
  // A removal that fails says why in the panel's line; the entry stays listed.
  const remove = async (id: number) => {
    const removed = await change(() => api.deleteSpending(bill.id, id), { say: setError });
    if (!removed.ok) return;
    load.retry();
    onChanged();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') add();
  };

  return (
    <SlidePanel
      dialog="spending-panel"
      title={`${label} — Spending`}
      width={440}
      onClose={onClose}
      footer={
        <Button variant="primary" closes onClick={onClose}>
          Done
        </Button>
      }
    >
      <p>
        Log what you&apos;ve spent from your {label} budget this month. The remaining amount stays encumbered
        in your forecast.
      </p>
      <ViewLoadGate load={load}>
        <div className="cf-spend-bar" aria-hidden="true">
          <span style={{ width: `${fill}%` }} />
        </div>
        <p>
          <strong>{formatMoney(spent)} spent</strong>{' '}
          <span className={remaining === 0 ? 'positive' : undefined}>
            {formatMoney(remaining)} remaining of {formatMoney(budget)}
          </span>
        </p>
        <ul className="cf-spend-list">
          {(entries ?? []).map((e) => (
            <li key={e.id}>
              <span>{e.label || 'Purchase'}</span>
              <span className="amount">{formatMoney(e.amount ?? 0)}</span>
              <button
                type="button"
                className="icon-button"
                aria-label={`Remove ${e.label || 'Purchase'}`}
                onClick={() => void remove(e.id)}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      </ViewLoadGate>
      <div className="cf-spend-add" onKeyDown={onKey} ref={addRow}>
        <Field label={AMOUNT_LABEL} name="amount" className="cf-spend-amount">
          <NumberInput value={amount} onChange={setAmount} placeholder="0.00" autoFocusFirst />
        </Field>
        <Field label="Note" name="label">
          <TextInput value={note} onChange={setNote} placeholder="Optional" />
        </Field>
        <Button size="sm" onClick={add} disabled={busy}>
          {busy ? '…' : '+ Add'}
        </Button>
        <FlowerBurst active={burst} />
      </div>
      <FormError error={error} />
    </SlidePanel>
  );
}
