import { useEffect, useRef, useState } from 'react';
import { couldNotWorkOut } from '../api/errors';

// The one loading state of every preview line: a line under a form that asks
// the back end what the change typed would do.
export type Answer<T> =
  | { state: 'none' }
  | { state: 'waiting' }
  | { state: 'answered'; value: T }
  | { state: 'failed'; message: string; rejection: unknown };

// How long typing pauses before a preview is asked.
export const PREVIEW_WAIT_MS = 300;

// Asks `ask` `delayMs` after the last change of `key` (null asks nothing and
// shows nothing). Whatever was shown for an earlier key goes at once, and an
// answer or failure that arrives after the key changed again (or after the
// form closed) is dropped, so a slow answer for an earlier text never stands
// as the one for the current text. A failure says it could not work out
// `what`, and why: the back end not answering, a page of an earlier start, or
// the back end's own refusal.
export function useLatestAnswer<T>(
  key: string | null,
  ask: () => Promise<T>,
  what: string,
  delayMs = PREVIEW_WAIT_MS,
): Answer<T> {
  const [answer, setAnswer] = useState<Answer<T>>({ state: 'none' });
  const latest = useRef({ ask, what });
  latest.current = { ask, what };

  useEffect(() => {
    if (key === null) {
      setAnswer({ state: 'none' });
      return;
    }
    let current = true;
    setAnswer({ state: 'waiting' });
    const send = () => {
      let asked: Promise<T>;
      try {
        asked = latest.current.ask();
      } catch (e) {
        asked = Promise.reject(e);
      }
      asked.then(
        (value) => {
          if (current) setAnswer({ state: 'answered', value });
        },
        (e: unknown) => {
          if (current)
            setAnswer({ state: 'failed', message: couldNotWorkOut(latest.current.what, e), rejection: e });
        },
      );
    };
    // A question asked by a press or an opening (no typing to wait for) leaves at once.
    const timer = delayMs > 0 ? setTimeout(send, delayMs) : undefined;
    if (timer === undefined) send();
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [key, delayMs]);

  return answer;
}
