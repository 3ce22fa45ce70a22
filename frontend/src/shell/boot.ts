import { NOT_ANSWERING, PLAN_BUSY, toFrontendError } from '../api/errors';

// The store's first load is tried again while the back end is not ready yet
// (not answering, or the plan file held by another program, which the back
// end says by its refusal's kind, PLAN_BUSY, never left to its words):
// attempt n (from 0) is followed by a wait of min(1000, 250 + 150·n) ms, 21
// attempts in all, 17,750 ms of waiting. Any other refusal (a plan file of a
// newer version, a page of an earlier start) cannot change by waiting and is
// shown at once.
export const BOOT_ATTEMPTS = 21;

export function mayPassLater(error: unknown): boolean {
  const e = toFrontendError(error);
  return e.message === NOT_ANSWERING || e.refusal?.rule === PLAN_BUSY;
}

export function bootDelay(attempt: number): number {
  return Math.min(1000, 250 + 150 * attempt);
}

// Starts the attempts and returns the cancel function: after it, nothing is
// reported and no further attempt starts.
export function startBoot<T>(
  load: () => Promise<T>,
  done: (value: T) => void,
  failed: (error: unknown) => void,
): () => void {
  let live = true;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const attempt = (n: number) => {
    load().then(
      (value) => {
        if (live) done(value);
      },
      (error: unknown) => {
        if (!live) return;
        if (n + 1 >= BOOT_ATTEMPTS || !mayPassLater(error)) {
          failed(error);
          return;
        }
        timer = setTimeout(() => attempt(n + 1), bootDelay(n));
      },
    );
  };
  attempt(0);
  return () => {
    live = false;
    if (timer !== undefined) clearTimeout(timer);
  };
}
