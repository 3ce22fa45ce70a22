// The skeleton every create-and-edit form of a plan item shares: its values,
// the save in flight, the refusal or failure shown under the fields, and the
// Cancel and Save buttons.
import { useState, type ReactNode } from 'react';
import { toFrontendError } from '../../api/errors';
import { Button } from './Button';
import { FormError } from './FormError';

export function useItemForm<V>(initial: () => V) {
  const [values, setValues] = useState<V>(initial);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (patch: Partial<V>) => setValues((v) => ({ ...v, ...patch }));

  // Shows `refusal` when there is one; else runs `save`. A failed save shows
  // its text and lets the user try again; a save that succeeds keeps the form
  // busy, as the caller closes it.
  const submit = async (refusal: string | null, save: () => Promise<void>) => {
    if (refusal) {
      setError(refusal);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await save();
    } catch (e) {
      setError(toFrontendError(e).message);
      setSaving(false);
    }
  };

  return { values, set, saving, error, submit };
}

export function ItemForm({
  className,
  onSubmit,
  error,
  saving,
  disabled = saving,
  saveLabel,
  note,
  onCancel,
  children,
}: {
  className: string;
  onSubmit: () => void;
  error: string | null;
  saving: boolean;
  // The Save button's state when more than a save in flight holds it.
  disabled?: boolean;
  saveLabel: string;
  // Shown before the buttons (a missing answer's note).
  note?: ReactNode;
  onCancel: () => void;
  children: ReactNode;
}) {
  return (
    <form
      className={className}
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit();
      }}
    >
      {children}
      <FormError error={error} />
      <div className="form-buttons">
        {note}
        <Button variant="secondary" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" disabled={disabled}>
          {saving ? 'Saving…' : saveLabel}
        </Button>
      </div>
    </form>
  );
}
