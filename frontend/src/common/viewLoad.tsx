// One loading state for every view: loading, could not load, loaded (the
// view itself draws its empty state). A view whose reads did not arrive shows
// why and a way to try again, never an empty plan or a figure of its own.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { NOT_ANSWERING, toFrontendError, tryingAgainCannotHelp } from '../api/errors';
import { Button } from './widgets/Button';
import { Spinner } from './widgets/Spinner';

export type ViewLoadStatus = { kind: 'loading' } | { kind: 'failed'; message: string } | { kind: 'loaded' };

export interface ViewLoad {
  status: ViewLoadStatus;
  retry: () => void;
}

// Runs `load` when the view opens and whenever `load` or `again` changes
// (keep `load` in a useCallback; `again`: what else the reads follow, such
// as a list of the store); `load` puts what it read in the view's state and
// throws when a read failed. An answer of a run that a later one replaced is
// dropped.
export function useViewLoad(load: () => Promise<unknown>, again?: unknown): ViewLoad {
  const [status, setStatus] = useState<ViewLoadStatus>({ kind: 'loading' });
  const [run, setRun] = useState(0);
  const latest = useRef(0);
  useEffect(() => {
    const n = ++latest.current;
    setStatus((s) => (s.kind === 'loading' ? s : { kind: 'loading' }));
    load().then(
      () => {
        if (n === latest.current) setStatus({ kind: 'loaded' });
      },
      (e: unknown) => {
        if (n === latest.current) setStatus({ kind: 'failed', message: toFrontendError(e).message });
      },
    );
  }, [load, run, again]);
  useEffect(
    () => () => {
      latest.current = -1;
    },
    [],
  );
  const retry = useCallback(() => setRun((r) => r + 1), []);
  return { status, retry };
}

// A list read through the one loading state: null until it arrived (an
// answer that is no list reads as an empty one). `read` is kept in a
// useCallback, as `useViewLoad`'s.
export function useListLoad<T>(read: () => Promise<unknown>): { rows: T[] | null; load: ViewLoad } {
  const [rows, setRows] = useState<T[] | null>(null);
  const readRows = useCallback(async () => {
    const answer = await read();
    setRows(Array.isArray(answer) ? (answer as T[]) : []);
  }, [read]);
  return { rows, load: useViewLoad(readRows) };
}

// A list read again after a change (the view's load already answered once):
// a failed read keeps what is drawn and says that it may be out of date,
// never drops it nor passes over the failure in silence.
export const READ_AGAIN_FAILED = 'What is shown may be out of date:';

export function readAgain(
  read: () => Promise<unknown>,
  notify: (message: string, kind: 'error') => void,
): Promise<void> {
  return read().then(
    () => undefined,
    (e: unknown) => notify(`${READ_AGAIN_FAILED} ${toFrontendError(e).message}`, 'error'),
  );
}

// A page in an ordinary browser reaches the back end at the address it was
// opened from; a back end started again elsewhere answers at a new one, and
// nothing on this page can learn it. (The window's page is always its own.)
export const STARTED_ELSEWHERE =
  'If Merivane was started again, it printed a new address: open that one instead of trying here.';

// Whether the page came over the loopback bridge (an ordinary browser), by
// its address's scheme: the native window serves it as merivane://app/, whose
// address never changes.
export function overBridge(protocol = window.location.protocol): boolean {
  return protocol === 'http:' || protocol === 'https:';
}

// What to do when the back end does not answer a page in a browser: it may
// have been started again on a new address. Every failure line that can say
// the back end is not answering draws this after it.
export function NewAddressAdvice({ message }: { message: string }) {
  return message === NOT_ANSWERING && overBridge() ? <p>{STARTED_ELSEWHERE}</p> : null;
}

// The failure block: the failure's sentence, and "Try again" unless trying
// again from this page cannot help (the back end was started again on a new
// address and refuses this page, or the plan is of a newer version).
export function LoadFailure({ message, onRetry }: { message: string; onRetry: () => void }) {
  return (
    <div className="load-failure" role="alert" data-testid="load-failure">
      <p className="error-line">{message}</p>
      <NewAddressAdvice message={message} />
      {tryingAgainCannotHelp(message) ? null : (
        <Button variant="secondary" onClick={onRetry}>
          Try again
        </Button>
      )}
    </div>
  );
}

// Draws the view's content once its reads arrived. `held`: the view already
// holds what it shows (the store's lists read at start-up), so the content is
// drawn while the reads are on their way rather than a spinner.
export function ViewLoadGate({
  load,
  held = false,
  children,
}: {
  load: ViewLoad;
  held?: boolean;
  children: ReactNode;
}) {
  const { status, retry } = load;
  if (status.kind === 'failed') return <LoadFailure message={status.message} onRetry={retry} />;
  if (status.kind === 'loading' && !held) return <Spinner size="lg" label="Loading" />;
  return <>{children}</>;
}
