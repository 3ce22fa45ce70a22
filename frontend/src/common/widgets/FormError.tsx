// The error line of a form. When the error says which field it is about (a
// problem of `common/fieldChecks`) or its message names one ("… in the Label
// field"), the field itself is marked instead: red border, the message written
// under it as text and tied to its controls by aria-describedby. A problem of
// the page's own carries every refused field of the form: each is marked with
// its own message at once, and the focus goes to the first of them. The message is one live region wherever it stands, so it is announced
// once, and it is drawn by React as text, never as HTML.
import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { errorFieldLabel, refusedKey, textRefusalIn, type Refusal } from '../../api/errors';

const CONTAINER = '.slide-panel-body, [role="dialog"], [role="alertdialog"], form';
// A field's typed value is what a message is about, so its text control
// takes the focus before a button beside it (a switch, a picker's opener).
const TYPED = 'input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled])';
const FOCUSABLE = `${TYPED}, button:not([disabled])`;
// The controls a field's label names: its inputs, and a picker's button
// (which takes the field's id); not the buttons beside them.
const CONTROLS = 'input, select, textarea, button[id]';

function labelText(field: Element): string {
  const label = field.querySelector('.field-label');
  return (label?.textContent ?? '').replace(/\*/g, '').trim();
}

export function findField(from: Element, label: string): HTMLElement | null {
  const container = from.closest(CONTAINER);
  if (!container) return null;
  const fields = [...container.querySelectorAll<HTMLElement>('.field')];
  return fields.find((f) => labelText(f) === label) ?? null;
}

// While a message stands under a field it is what the field's controls are
// described by first, their hint after it; once it goes, the hint alone.
const HINT_IDS = 'data-hint-ids';
function describedBy(el: Element, id: string, on: boolean) {
  if (on) {
    if (!el.hasAttribute(HINT_IDS)) {
      const before = (el.getAttribute('aria-describedby') ?? '').split(/\s+/).filter((x) => x !== id);
      el.setAttribute(HINT_IDS, before.join(' '));
    }
    el.setAttribute('aria-describedby', [id, el.getAttribute(HINT_IDS)].filter(Boolean).join(' '));
    return;
  }
  // Already given back: only this message's id is taken away.
  const kept = (el.getAttribute('aria-describedby') ?? '').split(/\s+/).filter((x) => x !== '' && x !== id);
  const before = el.hasAttribute(HINT_IDS) ? (el.getAttribute(HINT_IDS)?.trim() ?? '') : kept.join(' ');
  el.removeAttribute(HINT_IDS);
  if (before !== '') el.setAttribute('aria-describedby', before);
  else el.removeAttribute('aria-describedby');
}

function mark(field: HTMLElement, messageId: string) {
  field.classList.add('field-error-marked');
  for (const el of field.querySelectorAll(CONTROLS)) {
    el.setAttribute('aria-invalid', 'true');
    describedBy(el, messageId, true);
  }
}

// The focus goes to the first marked field in the order the form stands.
function focusFirst(fields: readonly HTMLElement[]) {
  const first = [...fields].sort((a, b) =>
    a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1,
  )[0];
  (first?.querySelector<HTMLElement>(TYPED) ?? first?.querySelector<HTMLElement>(FOCUSABLE))?.focus();
}

function unmark(field: HTMLElement, messageId: string) {
  field.classList.remove('field-error-marked');
  for (const el of field.querySelectorAll(CONTROLS)) {
    el.removeAttribute('aria-invalid');
    describedBy(el, messageId, false);
  }
}

// Where each of the current messages stands: on a field, or on the form's own line.
interface Placement {
  message: string;
  field: HTMLElement | null;
  // The message as the form was given it, which `message` may word for its field.
  given: string;
}

// The field a back-end refusal names by its key (`Field`'s `name`).
function findKeyed(from: Element, key: string): HTMLElement | null {
  return from.closest(CONTAINER)?.querySelector<HTMLElement>(`.field[data-key="${key}"]`) ?? null;
}

export type ShownError =
  | {
      message?: string;
      field?: string;
      detail?: string;
      // What a back-end refusal is about: its field's key places it.
      refusal?: Refusal;
      more?: { field: string; message: string }[];
    }
  | string
  | null
  | undefined;

export function FormError({ error }: { error: ShownError }) {
  const message = typeof error === 'string' ? error : (error?.message ?? '');
  const fieldLabel = typeof error === 'string' ? null : (error?.field ?? null);
  const about = typeof error === 'string' ? undefined : error?.refusal;
  const key = refusedKey(about);
  // A refusal of the page's own carries every refused field of the form.
  const more = typeof error === 'string' ? undefined : error?.more;
  // Each refusal a form sets is shown, even in the words of the one before
  // (which typing in the field took away): a form keeps its error in state,
  // so a new object is a new refusal.
  const refusal = typeof error === 'object' && error !== null ? error : message;
  const anchor = useRef<HTMLSpanElement>(null);
  const baseId = useId();
  const [placements, setPlacements] = useState<Placement[] | null>(null);
  // Which fields' marks stand: typing in a field takes its own away.
  const [marked, setMarked] = useState<ReadonlySet<number>>(new Set());

  useLayoutEffect(() => {
    const el = anchor.current;
    if (!message || !el) {
      setPlacements(null);
      return;
    }
    const label = fieldLabel ?? errorFieldLabel(message);
    const first = (label ? findField(el, label) : null) ?? (key ? findKeyed(el, key) : null);
    // A typed text refused for its length or for being blank is said in the
    // words of the field it stands under, whatever key it was sent by.
    const worded = first ? (textRefusalIn(about, labelText(first)) ?? message) : message;
    const all: Placement[] = [
      { message: worded, field: first, given: message },
      ...(first ? (more ?? []) : []).map((p) => ({
        message: p.message,
        field: findField(el, p.field),
        given: p.message,
      })),
    ];
    // A message whose field is not on the form stands on the form's line,
    // the first one only.
    const placed = all.filter((p, i) => i === 0 || p.field !== null);
    setPlacements(placed);
    const onField = placed.flatMap((p, i) => (p.field ? [{ field: p.field, i }] : []));
    if (onField.length === 0) return;
    const idOf = (i: number) => `${baseId}-${i}`;
    const show = () => {
      for (const { field, i } of onField) mark(field, idOf(i));
      setMarked(new Set(onField.map((p) => p.i)));
      focusFirst(onField.map((p) => p.field));
    };
    const clears = onField.map(({ field, i }) => {
      const clear = () => {
        unmark(field, idOf(i));
        setMarked((m) => new Set([...m].filter((x) => x !== i)));
      };
      // Typing or choosing in the field takes the mark away. Not "change": a
      // browser fires it when Enter commits a text field, the very key that
      // may have asked for this message.
      field.addEventListener('input', clear);
      field.addEventListener('click', clear);
      return { field, i, clear };
    });
    show();
    const container = el.closest(CONTAINER);
    // A click on the form's primary button marks the fields again while this
    // refusal stands; the save it starts may answer with the same message.
    const remark = (e: Event) => {
      const button = (e.target as Element | null)?.closest('[data-primary]');
      if (button && container?.contains(button)) show();
    };
    container?.addEventListener('click', remark, true);
    return () => {
      for (const { field, i, clear } of clears) {
        field.removeEventListener('input', clear);
        field.removeEventListener('click', clear);
        unmark(field, idOf(i));
      }
      container?.removeEventListener('click', remark, true);
    };
  }, [message, fieldLabel, key, about, baseId, refusal, more]);

  if (!message) return null;
  // Until the layout effect has placed a new message nothing is drawn, so the
  // line never flashes (or speaks) before the message moves to its field.
  const placed = placements !== null && placements[0]?.given === message ? placements : null;
  return (
    <>
      <span ref={anchor} hidden />
      {placed === null
        ? null
        : placed.map((p, i) =>
            p.field === null ? (
              <p key={i} className="form-error" role="alert">
                {p.message}
              </p>
            ) : marked.has(i) ? (
              createPortal(
                <p className="field-error" id={`${baseId}-${i}`} role="alert">
                  {p.message}
                </p>,
                p.field,
                String(i),
              )
            ) : null,
          )}
    </>
  );
}

// For forms that know before saving what is still missing: `blocked()`
// answers whether the save must wait, and from the first blocked save on the
// note stands in red and the first missing field is brought into view.
export function useMissingGuard(missing: string | null | undefined): {
  ref: RefObject<HTMLDivElement | null>;
  blocked: () => boolean;
  attempted: boolean;
  note: ReactNode;
} {
  const ref = useRef<HTMLDivElement>(null);
  const [attempted, setAttempted] = useState(false);
  const [asks, setAsks] = useState(0);

  useEffect(() => {
    if (asks === 0) return;
    // The first in the form's order of what is missing and what a refusal
    // marked at the same save.
    const field = ref.current?.querySelector<HTMLElement>('[data-missing], .field-error-marked');
    if (!field) return;
    // Glides there, unless the user asked for less motion.
    const still = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
    field.scrollIntoView?.({ block: 'center', behavior: still ? 'auto' : 'smooth' });
    field.querySelector<HTMLElement>('input:not([disabled]), button:not([disabled])')?.focus();
  }, [asks]);

  const blocked = () => {
    if (!missing) return false;
    setAttempted(true);
    setAsks((n) => n + 1);
    return true;
  };
  return {
    ref,
    blocked,
    attempted,
    note: missing ? <MissingNote text={missing} attempted={attempted} /> : null,
  };
}

export function MissingNote({ text, attempted }: { text: string; attempted: boolean }) {
  // Once a save was tried the note is a refusal, and is announced as one.
  return (
    <span className={`missing-note${attempted ? ' attempted' : ''}`} role={attempted ? 'alert' : undefined}>
      {text}
    </span>
  );
}
