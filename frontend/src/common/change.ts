// The one road of a change a view sends to the plan: the action runs, and a
// failure is always said where the user acted, in the page's one wording
// (`failureSaying`): the not-answering or restarted sentence when the back end
// is silent, its refusal otherwise. Forms say it under their fields (`useSend`,
// `useItemForm`), a row's button or a dialog's final step in a toast or in its
// own line (`useChange`). ESLint refuses a call of a storing command anywhere
// in the page but the client and inside one of them (`eslint/oneRoad.js`).
import { useCallback } from 'react';
import { failureSaying, namesNothing, toFrontendError, type FrontendError } from '../api/errors';
import { useApp } from '../shell/store';

// `gone`: refused because what it changes no longer exists. A delete then
// has nothing left to do: its dialog closes and the list is read again, with
// the refusal said instead of the deletion's toast.
export type Changed<T> =
  { ok: true; value: T } | { ok: false; error: FrontendError; said: string; gone: boolean };

// Runs `action`; a failure is handed to `failed` with its sentence (or the
// place's own words for a refusal, `saying`), never thrown and never dropped.
export async function sendChange<T>(
  action: () => Promise<T>,
  failed: (said: string, error: FrontendError) => void,
  saying?: string,
): Promise<Changed<T>> {
  try {
    return { ok: true, value: await action() };
  } catch (e) {
    const error = toFrontendError(e);
    const said = failureSaying(error, saying);
    failed(said, error);
    return { ok: false, error, said, gone: namesNothing(error) };
  }
}

export interface ChangeOptions {
  // The toast once the change is stored.
  done?: string;
  // The place's own words for the back end's refusal.
  saying?: string;
  // Where the failure is said instead of a toast (the dialog's own line).
  say?: (said: string, error: FrontendError) => void;
}

// A view's row buttons and dialogs send their changes with `change`: it says
// `done` once stored, and a failure in a toast (or through `say`).
export function useChange() {
  const { notify } = useApp();
  return useCallback(
    <T>(action: () => Promise<T>, { done, saying, say }: ChangeOptions = {}): Promise<Changed<T>> =>
      sendChange(
        async () => {
          const value = await action();
          if (done !== undefined) notify(done);
          return value;
        },
        (said, error) => (say ? say(said, error) : notify(said, 'error')),
        saying,
      ),
    [notify],
  );
}
