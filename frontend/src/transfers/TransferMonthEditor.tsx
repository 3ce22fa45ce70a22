// Changes one month of a monthly transfer: a different amount (or floor) for
// that month only or from it on, a pause, or back to the usual amount.
import { useState } from 'react';
import type { AccountRecord } from '../api/records';
import { accountName } from '../common/accounts';
import { addMonths, formatMoney, formatMonthLong } from '../common/format';
import { Button, Field, FormError, NoteLines, NumberInput, RadioChoice, useSend } from '../common/widgets';
import { useApi } from '../shell/apiContext';
import { monthKindOf, monthOwnChanges, monthValueLabel, readMonthValue, usualValue } from './rules';
import type { TransferMonthRow, TransferRecord } from '../api/records';
import { usePreviewLines } from './usePreviewLines';
import './transfers.css';

export interface TransferMonthEditorProps {
  row: TransferMonthRow;
  transfer: TransferRecord;
  month: string;
  isPast: boolean;
  accounts: readonly AccountRecord[];
  onSave: () => void;
  onWhole: () => void;
  onDelete: () => void;
  // The dialog that asks before the delete.
  deleteOpens: string;
  // The panel of the whole transfer.
  wholeOpens: string;
  onClose: () => void;
}

type Choice = 'month' | 'onward' | null;

export function TransferMonthEditor({
  row,
  transfer,
  month,
  isPast,
  accounts,
  onSave,
  onWhole,
  onDelete,
  deleteOpens,
  wholeOpens,
  onClose,
}: TransferMonthEditorProps) {
  const api = useApi();
  const kind = monthKindOf(transfer);
  const above = kind === 'keep';
  const start = above ? row.keep : (row.planned ?? transfer.amount);
  const [value, setValue] = useState(start === null || start === undefined ? '' : String(start));
  const [choice, setChoice] = useState<Choice>(null);
  const { busy, error, setError, send: sendAction } = useSend(onSave);
  const { own, pause } = monthOwnChanges(transfer, month);
  const M = formatMonthLong(month);
  const next = formatMonthLong(addMonths(month, 1));
  const from = accountName(accounts, transfer.from_account_id);
  const usual = formatMoney(usualValue(transfer, month));
  // The choices are offered only for a value the field reader takes.
  const typed = readMonthValue(kind, from, value).value;
  const amount = formatMoney(typed);

  const change =
    choice && typed !== null
      ? {
          transfer_id: transfer.id,
          effective_month: month,
          kind,
          value: typed,
          one_month: choice === 'month',
        }
      : null;

  const lines = usePreviewLines(
    accounts,
    !change || isPast
      ? null
      : {
          request: { change },
          body: {
            frequency: 'monthly',
            from_account_id: transfer.from_account_id ?? null,
            to_account_id: transfer.to_account_id ?? null,
            amount_mode: transfer.amount_mode ?? 'fixed',
            amount: above ? null : typed,
            keep_at_least: above ? typed : null,
          },
        },
  );

  // Each action answers before the panel closes: a refused one keeps the
  // panel open with the reason, so nothing is reported saved that was not.
  const send = (action: () => Promise<unknown>) => {
    if (busy) return;
    return sendAction(action);
  };

  if (isPast) {
    return (
      <div className="transfer-month-editor">
        <p>Past months can&apos;t be changed.</p>
        <div className="form-buttons">
          <Button variant="secondary" closes onClick={onClose}>
            Close
          </Button>
        </div>
      </div>
    );
  }

  const save = () => {
    const { problem } = readMonthValue(kind, from, value);
    if (problem || !change) {
      setError(problem ?? 'Choose one of the two choices above.');
      return;
    }
    void send(() => api.setTransferChange(change));
  };

  return (
    <div className="transfer-month-editor">
      <p>
        Editing <strong>{transfer.label}</strong> for {M}.
      </p>
      {pause || own ? (
        <p className="transfer-own">
          {pause ? `${M} is paused. ` : `${M} has its own amount (${formatMoney(own?.value ?? 0)}). `}
          <Button
            size="sm"
            variant="secondary"
            disabled={busy}
            onClick={() => void send(() => api.clearTransferMonth(transfer.id, month))}
          >
            Use the usual amount again
          </Button>
        </p>
      ) : null}
      <Field label={monthValueLabel(kind, from)} name={above ? 'keep_at_least' : 'amount'}>
        <NumberInput
          value={value}
          onChange={(x) => {
            setValue(x);
            setError(readMonthValue(kind, from, x).problem);
          }}
          placeholder="0.00"
          autoFocusFirst
        />
      </Field>
      {typed === null ? null : (
        <Field label="For which months?" group>
          <RadioChoice
            name="transfer-month-choice"
            checked={choice === 'month'}
            onChange={() => setChoice('month')}
            title={above ? `Keep ${amount} in ${M} only` : `Move ${amount} in ${M} only`}
            detail={
              above ? `After that, ${next} keeps ${usual} again` : `After that, ${next} is ${usual} again`
            }
          />
          <RadioChoice
            name="transfer-month-choice"
            checked={choice === 'onward'}
            onChange={() => setChoice('onward')}
            title={
              above
                ? `Keep ${amount} in ${M} and every month after it`
                : `Move ${amount} in ${M} and every month after it`
            }
            detail="Every later month too"
          />
        </Field>
      )}
      <div className="transfer-preview" aria-live="polite">
        <NoteLines lines={lines} />
      </div>
      {!pause ? (
        <div className="transfer-pause">
          <span className="muted">Or</span>{' '}
          <Button
            size="sm"
            variant="secondary"
            disabled={busy}
            onClick={() =>
              void send(() =>
                api.setTransferChange({
                  transfer_id: transfer.id,
                  effective_month: month,
                  kind: 'pause',
                  one_month: true,
                }),
              )
            }
          >
            Don&apos;t move anything in {M}
          </Button>{' '}
          <span className="muted">{next} moves money again.</span>
        </div>
      ) : null}
      <FormError error={error} />
      <div className="form-buttons">
        <Button variant="danger" opens={deleteOpens} onClick={onDelete}>
          Delete transfer…
        </Button>
        <Button variant="ghost" opens={wholeOpens} onClick={onWhole}>
          Change the whole transfer…
        </Button>
        <Button variant="secondary" closes onClick={onClose}>
          Cancel
        </Button>
        <Button variant="primary" onClick={save} disabled={busy}>
          {busy ? 'Saving…' : 'Save'}
        </Button>
      </div>
    </div>
  );
}
