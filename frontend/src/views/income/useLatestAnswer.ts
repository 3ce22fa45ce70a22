import { useEffect, useRef, useState } from 'react';

export type Answer<T> = { state: 'none' } | { state: 'waiting' } | { state: 'answered'; value: T };

// Asks `ask` `delayMs` after the last change of `key` (null asks nothing). An
// answer that arrives after the key changed again is dropped, so a slow
// answer for an earlier text never overwrites the one for the current text.
export function useLatestAnswer<T>(
  key: string | null,
  ask: () => Promise<T>,
  onFailure: (e: unknown) => void,
  delayMs = 300,
): Answer<T> {
  const [answer, setAnswer] = useState<Answer<T>>({ state: 'none' });
  const latest = useRef({ ask, onFailure });
  latest.current = { ask, onFailure };

  useEffect(() => {
    if (key === null) {
      setAnswer({ state: 'none' });
      return;
    }
    let current = true;
    setAnswer({ state: 'waiting' });
    const timer = setTimeout(() => {
      latest.current.ask().then(
        (value) => {
          if (current) setAnswer({ state: 'answered', value });
        },
        (e: unknown) => {
          if (!current) return;
          setAnswer({ state: 'none' });
          latest.current.onFailure(e);
        },
      );
    }, delayMs);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [key, delayMs]);

  return answer;
}
