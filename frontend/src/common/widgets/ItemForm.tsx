// The skeleton every create-and-edit form of a plan item shares: its values,
// the save in flight, the refusal or failure shown under the fields, and the
// Cancel and Save buttons.
import { useState, type ReactNode } from 'react';
import { toFrontendError, type FrontendError } from '../../api/errors';
import type { FieldProblem } from '../fieldChecks';
import { Button } from './Button';
import { FormError } from './FormError';

export function useItemForm<V>(initial: () => V) {
  const [values, setValues] = useState<V>(initial);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<FrontendError | FieldProblem | string | null>(null);
  const set = (patch: Partial<V>) => setValues((v) => ({ ...v, ...patch }));

  // Shows `refusal` when there is one; else runs `save`. A failed save shows
  // its text and lets the user try again; a save that succeeds keeps the form
  // busy, as the caller closes it. `blocked`: an answer the form asks for is
  // still missing (its note says so), so nothing is saved, and the refused
  // fields are marked with it, not after it.
  const submit = async (
    refusal: FieldProblem | string | null,
    save: () => Promise<void>,
    blocked = false,
  ) => {
    if (refusal || blocked) {
      setError(refusal);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await save();
    } catch (e) {
      setError(toFrontendError(e));
      setSaving(false);
    }
  };

  return { values, set, saving, error, submit };
}

// A panel's action sent to the back end: the panel is busy while it is on its
// way; `done` runs once it succeeds. A failure is kept for FormError (unless
// `asks` takes it, a failure that puts a question to the user instead). Either
// way the panel can be used again: a panel that stays open (a list that takes
// entry after entry) takes the next one. `setError` shows a refusal of the
// page's own.
export function useSend(done: () => void) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<FrontendError | FieldProblem | string | null>(null);
  const send = async (action: () => Promise<unknown>, asks?: (e: FrontendError) => boolean) => {
    setBusy(true);
    setError(null);
    try {
      await action();
      done();
    } catch (e) {
      const err = toFrontendError(e);
      if (!asks?.(err)) setError(err);
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, setError, send };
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
  error: FrontendError | FieldProblem | string | null;
  saving: boolean;
  // The Save button's state when more than a save in flight holds it.
  disabled?: boolean;
  saveLabel: string;
  // Shown before the buttons (a missing answer's note).
  note?: ReactNode;
  onCancel: () => void;
  children: ReactNode;
}) {
  // Not the browser's checks: a date the calendar lacks is refused under its
  // field by the form's own reader, not by a bubble of the browser's.
  return (
    <form
      noValidate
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
        <Button variant="secondary" closes onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" disabled={disabled}>
          {saving ? 'Saving…' : saveLabel}
        </Button>
      </div>
    </form>
  );
}
