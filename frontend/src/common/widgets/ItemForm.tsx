// The skeleton every create-and-edit form of a plan item shares: its values,
// the save in flight, the refusal or failure shown under the fields, and the
// Cancel and Save buttons.
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { FrontendError } from '../../api/errors';
import { sendChange } from '../change';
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
    await sendChange(save, (_, e) => {
      setError(e);
      setSaving(false);
    });
  };

  return { values, set, saving, error, submit };
}

// A panel's action sent to the back end: the panel is busy while it is on its
// way; `done` runs once it succeeds. A failure is kept for FormError (unless
// `asks` takes it, a failure that puts a question to the user instead). Either
// way the panel can be used again: a panel that stays open (a list that takes
// entry after entry) takes the next one. For such a panel, `typed` answers
// what its fields hold now and `send` is told what of it was sent: `done`
// hears whether the fields still hold exactly that (so may be emptied for the
// next entry) or hold what was typed while it was on its way (to be kept). An
// action sent while one is on its way waits and is sent after it, never
// dropped; one sending the very text already waiting or on its way (Enter
// pressed twice on one entry) is that action, sent once. `setError` shows a
// refusal of the page's own.
export function useSend<S = undefined>(done: (asSent: boolean) => void, typed?: () => S) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<FrontendError | FieldProblem | string | null>(null);
  const queue = useRef<{ sent: S | undefined }[]>([]);
  const last = useRef<Promise<void>>(Promise.resolve());
  const latest = useRef({ done, typed });
  useLayoutEffect(() => {
    latest.current = { done, typed };
  });
  const send = (
    action: () => Promise<unknown>,
    asks?: (e: FrontendError) => boolean,
    sent?: S,
  ): Promise<void> => {
    if (sent !== undefined && queue.current.some((q) => sameText(q.sent, sent))) return last.current;
    const entry = { sent };
    queue.current.push(entry);
    setBusy(true);
    const run = async () => {
      setError(null);
      try {
        await sendChange(
          async () => {
            await action();
            const now = latest.current.typed?.();
            latest.current.done(sent === undefined || sameText(now, sent));
          },
          (_, err) => {
            if (!asks?.(err)) setError(err);
          },
        );
      } finally {
        queue.current = queue.current.filter((q) => q !== entry);
        if (queue.current.length === 0) setBusy(false);
      }
    };
    last.current = last.current.then(run);
    return last.current;
  };
  return { busy, error, setError, send };
}

const sameText = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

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
