// Nothing typed is dropped without asking. Every side panel and dialog frame
// (SlidePanel, Modal), and the frame of the view shown (`ViewFrame` of the
// main layout), keeps, for each text field in it, the value it held when the
// user first went into it; the frame holds typed, unsaved values when a
// field's value differs from that. Then each way of closing it (Escape, the
// backdrop, ✕, and a Cancel, Done or Skip button marked `closes`; for a view,
// every navigation to another view) asks first. A frame whose form saves and
// stays drawn calls `useTypedSaved()` once its save has answered: what its
// fields show then is what the plan holds. Leaving the page itself (a reload,
// a closed tab, the program's window closed) asks too, about every frame
// drawn (`typedAnywhere`, asked by `shell/LeavingPage.tsx`).
import {
  createContext,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type RefObject,
} from 'react';
import { changesOnTheirWay } from '../api/client';
import { toFrontendError } from '../api/errors';

type TypedField = HTMLInputElement | HTMLTextAreaElement;

const NOT_TYPED = new Set([
  'checkbox',
  'radio',
  'hidden',
  'button',
  'submit',
  'reset',
  'image',
  'file',
  'range',
  'color',
]);

// A field the user types in: a text area, or an input but a box, a button or a slider.
export function isTypedField(el: EventTarget | null): el is TypedField {
  if (el instanceof HTMLTextAreaElement) return true;
  return el instanceof HTMLInputElement && !NOT_TYPED.has(el.type);
}

// The value each field held when first gone into.
export class TypedFields {
  private readonly first = new Map<TypedField, string>();

  note(el: EventTarget | null): void {
    if (isTypedField(el) && !this.first.has(el)) this.first.set(el, el.value);
  }

  // Whether a field still in `box` holds another value than it did.
  holdsTyped(box: HTMLElement): boolean {
    for (const [el, value] of this.first) {
      if (!el.isConnected || !box.contains(el)) this.first.delete(el);
      else if (!el.disabled && !el.readOnly && el.value !== value) return true;
    }
    return false;
  }

  // What the fields show now is saved.
  saved(): void {
    for (const el of this.first.keys()) this.first.set(el, el.value);
  }
}

// Every guarded frame drawn now, with the values its fields first held.
const drawnFrames = new Set<{ box: RefObject<HTMLElement | null>; fields: TypedFields }>();

// Whether any frame drawn holds a typed, unsaved value: what leaving the page
// would drop.
export function typedAnywhere(): boolean {
  for (const { box, fields } of drawnFrames) {
    const el = box.current;
    if (el && fields.holdsTyped(el)) return true;
  }
  return false;
}

export interface CloseGuard {
  // Runs `close` at once, or once the user confirms dropping what was typed.
  request: (close: () => void) => void;
  saved: () => void;
}

export const CloseGuardContext = createContext<CloseGuard | null>(null);

// What became of a save that was still waiting when its box closed, said once
// it is answered: the shell shows it as a note (`onLandedAfterClose`).
export type LandedNote = { message: string; kind: 'success' | 'error' };
const landedListeners = new Set<(note: LandedNote) => void>();
export function onLandedAfterClose(listener: (note: LandedNote) => void): () => void {
  landedListeners.add(listener);
  return () => landedListeners.delete(listener);
}

export const SAVE_LANDED = 'Merivane has answered: what you saved before closing is stored.';
export const saveRefusedText = (why: string) =>
  `Merivane did not store what you saved before closing. ${why}`;

function sayWhenLanded(waiting: Promise<unknown>[]) {
  void Promise.allSettled(waiting).then((results) => {
    const refused = results.find((r) => r.status === 'rejected');
    const note: LandedNote = refused
      ? { message: saveRefusedText(toFrontendError(refused.reason).message), kind: 'error' }
      : { message: SAVE_LANDED, kind: 'success' };
    for (const listener of landedListeners) listener(note);
  });
}

// The guard of a frame whose element is `box`: `asking` while the question is
// up (`waiting` when a save is still on its way: closing then drops nothing,
// the save may still be stored); `keep` answers it by going back, `drop` by
// closing.
export function useCloseGuard(box: RefObject<HTMLElement | null>) {
  const [fields] = useState(() => new TypedFields());
  const [asking, setAsking] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const [savedCount, setSavedCount] = useState(0);
  const pending = useRef<(() => void) | null>(null);
  const onTheirWay = useRef<Promise<unknown>[]>([]);

  // Before the frame puts the focus in its first field, so that field's value
  // is noted as it was; a field focused sooner (autofocus) is noted here too.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const onFocus = (e: FocusEvent) => fields.note(e.target);
    el.addEventListener('focusin', onFocus);
    if (el.contains(document.activeElement)) fields.note(document.activeElement);
    const frame = { box, fields };
    drawnFrames.add(frame);
    return () => {
      el.removeEventListener('focusin', onFocus);
      drawnFrames.delete(frame);
    };
  }, [box, fields]);

  // Once the drawing that follows a save is in: a list that takes entry after
  // entry has cleared its fields by then.
  useEffect(() => {
    if (savedCount > 0) fields.saved();
  }, [savedCount, fields]);

  const guard = useMemo<CloseGuard>(
    () => ({
      request: (close) => {
        const el = box.current;
        if (el && fields.holdsTyped(el)) {
          pending.current = close;
          const waited = changesOnTheirWay();
          onTheirWay.current = waited;
          setWaiting(waited.length > 0);
          setAsking(true);
          // Once those saves are answered the question is asked again as it
          // stands then (see below), not left saying a save is on its way.
          if (waited.length > 0)
            void Promise.allSettled(waited).then(() => {
              if (onTheirWay.current === waited) {
                onTheirWay.current = [];
                setWaiting(false);
              }
            });
        } else close();
      },
      saved: () => setSavedCount((n) => n + 1),
    }),
    [box, fields],
  );

  // The saves the question waited on are answered: what they stored is
  // saved, so with nothing typed left the view closes as asked; a refused
  // save leaves its typed values, and the ordinary question stands.
  useEffect(() => {
    const el = box.current;
    if (asking && !waiting && pending.current && el && !fields.holdsTyped(el)) {
      const close = pending.current;
      pending.current = null;
      setAsking(false);
      close();
    }
  }, [asking, waiting, savedCount, box, fields]);

  const keep = () => {
    pending.current = null;
    onTheirWay.current = [];
    setAsking(false);
  };
  const drop = () => {
    const close = pending.current;
    const waited = onTheirWay.current;
    keep();
    close?.();
    if (waited.length > 0) sayWhenLanded(waited);
  };
  return { guard, asking, waiting, keep, drop };
}

// A close of the frame around the caller, asked about first when it holds
// typed values; outside any frame it closes at once.
export function useCloseAsking(): (close: () => void) => void {
  const guard = useContext(CloseGuardContext);
  return guard ? guard.request : (close) => close();
}

// Tells the frame around the caller that its fields now show what is saved.
export function useTypedSaved(): () => void {
  const guard = useContext(CloseGuardContext);
  return guard ? guard.saved : () => {};
}

export const DROP_TYPED_TITLE = 'Close without saving what you typed?';
export const DROP_TYPED_DETAIL = 'Confirm closes it and drops what you typed. Cancel goes back to it.';
// The same question, asked before the program's window closes.
export const WINDOW_TYPED_DETAIL =
  'Confirm closes Merivane and drops what you typed. Cancel goes back to it.';
// The same question, asked before another view replaces the one shown.
export const LEAVE_TYPED_TITLE = 'Leave this view without saving what you typed?';
export const LEAVE_TYPED_DETAIL =
  'Confirm opens the other view and drops what you typed. Cancel goes back to it.';
// Asked instead while a save is still on its way: closing drops nothing the
// save carries, which may still be stored.
export const SAVE_WAITING_TITLE = 'Close while your save is still waiting?';
export const LEAVE_WAITING_TITLE = 'Leave this view while your save is still waiting?';
const WAITING_DETAIL =
  'Merivane has not answered your save yet, so it may still be stored. A note says what became of it once Merivane answers.';
export const SAVE_WAITING_DETAIL = `${WAITING_DETAIL} Confirm closes it. Cancel goes back to it.`;
export const LEAVE_WAITING_DETAIL = `${WAITING_DETAIL} Confirm opens the other view. Cancel goes back to it.`;
