// The modal frame of every dialog: a dimmed backdrop over the whole page and
// a centred box named by its title. Without `onClose` neither Escape nor the
// backdrop closes it (dialogs that must be answered).
import { useEffect, useId, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useEscapeClose } from '../escape';
import { useFocusReturn } from './focusReturn';

export interface ModalProps {
  title: ReactNode;
  onClose?: () => void;
  children: ReactNode;
  role?: 'dialog' | 'alertdialog';
  className?: string;
  // Extra content before the title (an icon).
  width?: number;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function Modal({ title, onClose, children, role = 'dialog', className, width }: ModalProps) {
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  useEscapeClose(() => onClose?.(), 'box', onClose !== undefined);
  useFocusReturn(box);

  // Keep the focus inside: a dialog is modal, so Tab cycles through its controls.
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    if (!el.contains(document.activeElement)) {
      const auto = el.querySelector<HTMLElement>('[autofocus]');
      (auto ?? el).focus();
    }
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Tab') return;
      const items = [...el.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
        (x) => x.offsetParent !== null || x === document.activeElement,
      );
      if (items.length === 0) {
        e.preventDefault();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      if (e.shiftKey && (document.activeElement === first || document.activeElement === el)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && document.activeElement === last) {
        e.preventDefault();
        first.focus();
      }
    };
    el.addEventListener('keydown', onKey);
    return () => el.removeEventListener('keydown', onKey);
  }, []);

  return createPortal(
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose?.();
      }}
    >
      <div
        ref={box}
        className={`modal${className ? ' ' + className : ''}`}
        role={role}
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        style={width ? { width } : undefined}
      >
        <h2 className="modal-title" id={titleId}>
          {title}
        </h2>
        {children}
      </div>
    </div>,
    document.body,
  );
}

export function ModalButtons({ children }: { children: ReactNode }) {
  return <div className="modal-buttons">{children}</div>;
}
