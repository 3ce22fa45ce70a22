// Ends an income stream or a bill after a chosen month, or takes its end away.
import { useId, useState } from 'react';
import { Button } from '../common/widgets/Button';
import { Field, RadioChoice, Select } from '../common/widgets/Field';
import { FormError } from '../common/widgets/FormError';
import { ModalButtons } from '../common/widgets/Modal';
import { formatMonthLong } from '../common/format';
import type { FrontendError } from '../api/errors';
import { sendChange } from '../common/change';
import { DialogFrame } from './DialogFrame';
import { endMonthChoices, type ItemKind } from './rules';

export interface EndDialogProps {
  dialog: string;
  kind: ItemKind;
  item: { label: string; start_month?: string | null; end_month?: string | null };
  onSave: (month: string | null) => Promise<unknown>;
  onCancel: () => void;
}

const asMonth = (m: string | null | undefined) => (m ? `${m.slice(0, 7)}-01` : null);

export function EndDialog({ dialog, kind, item, onSave, onCancel }: EndDialogProps) {
  const name = useId();
  const current = asMonth(item.end_month);
  const months = endMonthChoices(item.start_month, item.end_month);
  const [choice, setChoice] = useState<'month' | 'none'>('month');
  const [month, setMonth] = useState<string>(current ?? months[0]);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<FrontendError | null>(null);
  const chosen = choice === 'none' ? null : month;
  const noun = kind === 'bill' ? 'bill' : 'income';

  const save = async () => {
    setSaving(true);
    setError(null);
    await sendChange(
      () => onSave(chosen),
      (_said, e) => setError(e),
    );
    setSaving(false);
  };

  const monthList = (label?: string) => (
    <Select
      value={month}
      onChange={setMonth}
      ariaLabel={label}
      options={months.map((m) => ({ value: m, label: formatMonthLong(m) }))}
    />
  );
  return (
    <DialogFrame
      dialog={dialog}
      title={current ? `Change the end of "${item.label}"` : `End "${item.label}"`}
      onClose={onCancel}
    >
      {current ? (
        <>
          <RadioChoice
            name={name}
            checked={choice === 'month'}
            onChange={() => setChoice('month')}
            title={`Last month of this ${noun}`}
          />
          {choice === 'month' ? <div className="radio-follow">{monthList('Month')}</div> : null}
          <RadioChoice
            name={name}
            checked={choice === 'none'}
            onChange={() => setChoice('none')}
            title="No end (keep it going)"
          />
        </>
      ) : (
        <Field label={`Last month of this ${noun}`}>{monthList()}</Field>
      )}
      {chosen ? <p>{formatMonthLong(chosen)} is the last month it is planned.</p> : null}
      <p className="muted">
        Merivane stops planning this {noun} after that month. Past months stay in Cash Flow, with the items
        you checked off.
      </p>
      <FormError error={error} />
      <ModalButtons>
        <Button variant="secondary" closes onClick={onCancel}>
          Cancel
        </Button>
        <Button disabled={saving || chosen === current} onClick={() => void save()}>
          {saving ? 'Saving…' : chosen ? `End after ${formatMonthLong(chosen)}` : 'Keep it going'}
        </Button>
      </ModalButtons>
    </DialogFrame>
  );
}
