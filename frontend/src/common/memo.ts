// What memoised rows need: handlers that keep their identity, and a test of
// whether a record read again holds the same values as the one drawn.
import { useCallback, useLayoutEffect, useRef } from 'react';

// A function whose identity never changes but which always runs the latest
// `fn` given: handlers passed to memoised rows this way do not make every row
// draw again when the view draws. Call it from events, never while drawing.
export function useStableCallback<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  const latest = useRef(fn);
  useLayoutEffect(() => {
    latest.current = fn;
  });
  return useCallback((...args: A) => latest.current(...args), []);
}

// The same keys, each holding the same value (objects and arrays only when
// they are the very same ones): a record answered afresh with nothing changed
// in it draws as the one before it.
export function sameFields(a: object, b: object): boolean {
  if (a === b) return true;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  return ka.every((k) => Object.hasOwn(rb, k) && Object.is(ra[k], rb[k]));
}
