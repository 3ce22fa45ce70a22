// The modal frame of every dialog: a dimmed backdrop over the whole page and
// a centred box named by its title. Without `onClose` neither Escape nor the
// backdrop closes it (dialogs that must be answered). Holding typed, unsaved
// values it asks before it closes (`common/unsaved.ts`).
import { useEffect, useId, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useEscapeClose } from '../escape';
import {
  CloseGuardContext,
  DROP_TYPED_DETAIL,
  DROP_TYPED_TITLE,
  LEAVE_TYPED_DETAIL,
  LEAVE_TYPED_TITLE,
  LEAVE_WAITING_DETAIL,
  LEAVE_WAITING_TITLE,
  SAVE_WAITING_DETAIL,
  SAVE_WAITING_TITLE,
  useCloseGuard,
  WINDOW_TYPED_DETAIL,
} from '../unsaved';
import { Button } from './Button';
import { BoxSlowChangeNotice } from './SlowChangeNotice';
import { markAmounts } from './Tips';
import { useFocusInView } from './focusInView';
import { useFocusReturn, useTabTrap } from './focusReturn';

export interface ModalProps {
  // Its name, drawn as data-dialog: what its openers are marked with
  // (`dialogMarks.ts`).
  dialog: string;
  title: ReactNode;
  onClose?: () => void;
  children: ReactNode;
  role?: 'dialog' | 'alertdialog';
  className?: string;
  // Extra content before the title (an icon).
  width?: number;
  // The id of the line that says what the dialog is for, read with its name.
  describedBy?: string;
}

export function Modal({
  dialog,
  title,
  onClose,
  children,
  role = 'dialog',
  className,
  width,
  describedBy,
}: ModalProps) {
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const { guard, asking, waiting, keep, drop } = useCloseGuard(box);
  const close = () => {
    if (onClose) guard.request(onClose);
  };
  useEscapeClose(close, 'box', onClose !== undefined);
  useFocusReturn(box);

  useTabTrap(box);
  useFocusInView(body, content);

  // A dialog opens with the focus in it: on its marked control, else on itself.
  useEffect(() => {
    const el = box.current;
    if (!el || el.contains(document.activeElement)) return;
    const auto = el.querySelector<HTMLElement>('[autofocus]');
    (auto ?? el).focus({ preventScroll: true });
  }, []);

  return createPortal(
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target !== e.currentTarget) return;
        // The press closes the box and no more: left to the browser it would
        // also put the focus on the page's body, after the focus went back
        // to what opened the box.
        e.preventDefault();
        close();
      }}
    >
      <div
        ref={box}
        className={`modal${className ? ' ' + className : ''}`}
        role={role}
        data-dialog={dialog}
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={describedBy}
        tabIndex={-1}
        style={width ? { width } : undefined}
      >
        <h2 className="modal-title" id={titleId}>
          {typeof title === 'string' ? markAmounts(title) : title}
        </h2>
        {/* The title stays above what scrolls: it covers nothing the
            keyboard goes to. */}
        <div ref={body} className="modal-body">
          <div ref={content}>
            <CloseGuardContext.Provider value={guard}>{children}</CloseGuardContext.Provider>
          </div>
        </div>
        {/* Below what scrolls, by the buttons: always in sight. */}
        <BoxSlowChangeNotice />
      </div>
      {asking ? <DropTypedQuestion waiting={waiting} onKeep={keep} onDrop={drop} /> : null}
    </div>,
    document.body,
  );
}

// Asked before a panel, dialog, view (`leaving`) or the program's window
// (`closingWindow`) that holds typed, unsaved values closes; as every
// confirmation, Cancel (focused) goes back and Confirm does what the question
// says.
export function DropTypedQuestion({
  onKeep,
  onDrop,
  leaving = false,
  waiting = false,
  closingWindow = false,
}: {
  onKeep: () => void;
  onDrop: () => void;
  leaving?: boolean;
  // A save is still on its way: closing drops nothing, it may still be stored.
  waiting?: boolean;
  closingWindow?: boolean;
}) {
  const [title, detail] = closingWindow
    ? [DROP_TYPED_TITLE, WINDOW_TYPED_DETAIL]
    : waiting
      ? leaving
        ? [LEAVE_WAITING_TITLE, LEAVE_WAITING_DETAIL]
        : [SAVE_WAITING_TITLE, SAVE_WAITING_DETAIL]
      : leaving
        ? [LEAVE_TYPED_TITLE, LEAVE_TYPED_DETAIL]
        : [DROP_TYPED_TITLE, DROP_TYPED_DETAIL];
  return (
    <Modal dialog="close-without-saving" title={title} onClose={onKeep} className="confirm-dialog">
      <p>{detail}</p>
      <ModalButtons>
        <Button variant="secondary" focus onClick={onKeep}>
          Cancel
        </Button>
        <Button variant="danger" onClick={onDrop}>
          Confirm
        </Button>
      </ModalButtons>
    </Modal>
  );
}

export function ModalButtons({ children }: { children: ReactNode }) {
  return <div className="modal-buttons">{children}</div>;
}
