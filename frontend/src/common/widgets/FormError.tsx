// The error line of a form. When the message names a field ("… in the Label
// field"), the field itself is marked instead: red border, the message under
// it, the focus in it. The mark is an attribute the style sheet draws, so the
// message never enters the page as HTML and React's own nodes stay untouched.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { errorFieldLabel } from '../../api/errors';

const CONTAINER = '.slide-panel-body, [role="dialog"], [role="alertdialog"], form';
const FOCUSABLE =
  'input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), button:not([disabled])';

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

function mark(field: HTMLElement, message: string) {
  field.classList.add('field-error-marked');
  field.setAttribute('data-error', message);
  for (const el of field.querySelectorAll('input, select, textarea')) el.setAttribute('aria-invalid', 'true');
  const target = field.querySelector<HTMLElement>(FOCUSABLE);
  target?.focus();
}

function unmark(field: HTMLElement) {
  field.classList.remove('field-error-marked');
  field.removeAttribute('data-error');
  for (const el of field.querySelectorAll('[aria-invalid]')) el.removeAttribute('aria-invalid');
}

export function FormError({ error }: { error: { message?: string } | string | null | undefined }) {
  const message = typeof error === 'string' ? error : (error?.message ?? '');
  const line = useRef<HTMLParagraphElement>(null);
  const [onField, setOnField] = useState(false);

  useLayoutEffect(() => {
    const el = line.current;
    if (!message || !el) {
      setOnField(false);
      return;
    }
    const label = errorFieldLabel(message);
    const field = label ? findField(el, label) : null;
    if (!field) {
      setOnField(false);
      return;
    }
    setOnField(true);
    mark(field, message);
    const clear = () => unmark(field);
    const container = el.closest(CONTAINER);
    // A click on the form's primary button marks the field again while this
    // message stands; the save it starts may answer with the same message.
    const remark = (e: Event) => {
      const button = (e.target as Element | null)?.closest('[data-primary]');
      if (button && container?.contains(button)) mark(field, message);
    };
    field.addEventListener('input', clear);
    field.addEventListener('change', clear);
    field.addEventListener('click', clear);
    container?.addEventListener('click', remark, true);
    return () => {
      field.removeEventListener('input', clear);
      field.removeEventListener('change', clear);
      field.removeEventListener('click', clear);
      container?.removeEventListener('click', remark, true);
      unmark(field);
    };
  }, [message]);

  if (!message) return null;
  return (
    <p ref={line} className="form-error" role="alert" hidden={onField}>
      {message}
    </p>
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
    const field = ref.current?.querySelector<HTMLElement>('[data-missing]');
    if (!field) return;
    field.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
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
  return <span className={`missing-note${attempted ? ' attempted' : ''}`}>{text}</span>;
}
