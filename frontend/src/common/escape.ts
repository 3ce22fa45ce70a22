// Escape closes the innermost dialog first, then side panels. Each open
// dialog ("box") or panel registers here in opening order; one capturing
// listener serves them all, so a key handler deeper in the page never sees
// an Escape that closed something. A `close` that answers false leaves this
// Escape to the page (a popover whose lifted row takes it to put itself back).
import { useEffect, useRef } from 'react';

export type EscapeKind = 'box' | 'panel';

interface Entry {
  kind: EscapeKind;
  close: () => boolean | void;
}

const stack: Entry[] = [];
let listening = false;

function onKeyDown(e: KeyboardEvent) {
  if (e.key !== 'Escape' || stack.length === 0) return;
  const boxes = stack.filter((x) => x.kind === 'box');
  const target = boxes.length > 0 ? boxes[boxes.length - 1] : stack[stack.length - 1];
  if (target.close() === false) return;
  e.preventDefault();
  e.stopPropagation();
}

function sync() {
  if (stack.length > 0 && !listening) {
    window.addEventListener('keydown', onKeyDown, true);
    listening = true;
  } else if (stack.length === 0 && listening) {
    window.removeEventListener('keydown', onKeyDown, true);
    listening = false;
  }
}

// Registers while mounted (and while `enabled`); `close` may change between renders.
export function useEscapeClose(close: () => boolean | void, kind: EscapeKind = 'box', enabled = true): void {
  const latest = useRef(close);
  useEffect(() => {
    latest.current = close;
  });
  useEffect(() => {
    if (!enabled) return;
    const entry: Entry = { kind, close: () => latest.current() };
    stack.push(entry);
    sync();
    return () => {
      const i = stack.indexOf(entry);
      if (i >= 0) stack.splice(i, 1);
      sync();
    };
  }, [kind, enabled]);
}
