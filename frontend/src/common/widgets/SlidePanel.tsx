// A panel sliding in from the side over a backdrop. The backdrop, the ✕
// button and Escape close it (a dialog opened from it closes first); holding
// typed, unsaved values it asks first (`common/unsaved.ts`).
import { useId, useLayoutEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useEscapeClose } from '../escape';
import { CloseGuardContext, useCloseGuard } from '../unsaved';
import { DropTypedQuestion } from './Modal';
import { BoxSlowChangeNotice } from './SlowChangeNotice';
import { markAmounts } from './Tips';
import { useFocusInView } from './focusInView';
import { useFocusReturn, useTabTrap } from './focusReturn';

export interface SlidePanelProps {
  // Its name, drawn as data-dialog: what its openers are marked with
  // (`dialogMarks.ts`).
  dialog: string;
  title: ReactNode;
  onClose: () => void;
  width?: number;
  focus?: 'first' | 'none';
  children: ReactNode;
  footer?: ReactNode;
}

const TEXT_LIKE =
  'input:not([type="hidden"]):not([type="checkbox"]):not([type="radio"]):not([disabled]), select:not([disabled]), textarea:not([disabled])';

// Where the focus goes when the panel opens: a control marked for it, else
// (with focus "first") the first text field, drop-down or text area, else the
// panel itself. A text field gets its whole text selected.
export function focusFirstIn(body: HTMLElement, panel: HTMLElement, mode: 'first' | 'none') {
  const marked = [...body.querySelectorAll<HTMLElement>('[data-first-focus]')].find(
    (el) => !(el as HTMLInputElement).disabled,
  );
  const target = marked ?? (mode === 'first' ? body.querySelector<HTMLElement>(TEXT_LIKE) : null) ?? panel;
  target.focus();
  if (target instanceof HTMLInputElement && typeof target.select === 'function') {
    try {
      target.select();
      // eslint-disable-next-line merivane/changes-say-failures -- no action of the user failed
    } catch {
      /* inputs without a selection (dates) */
    }
  }
}

export function SlidePanel({
  dialog,
  title,
  onClose,
  width = 480,
  focus = 'first',
  children,
  footer,
}: SlidePanelProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const { guard, asking, waiting, keep, drop } = useCloseGuard(panel);
  const close = () => guard.request(onClose);
  useEscapeClose(close, 'panel');
  useFocusReturn(panel);
  // The backdrop covers the page: the keyboard stays in the panel too.
  useTabTrap(panel);
  useLayoutEffect(() => {
    if (panel.current && body.current) focusFirstIn(body.current, panel.current, focus);
    // Only when the panel opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  // A preview line answered after the focus landed does not push the
  // focused control out of sight.
  useFocusInView(body, content);
  return createPortal(
    <div
      className="panel-backdrop"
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
        ref={panel}
        className="slide-panel"
        role="dialog"
        data-dialog={dialog}
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        style={{ width }}
      >
        <div className="slide-panel-head">
          <h2 id={titleId}>{typeof title === 'string' ? markAmounts(title) : title}</h2>
          <button type="button" className="icon-button" aria-label="Close" title="Close" onClick={close}>
            ✕
          </button>
        </div>
        <CloseGuardContext.Provider value={guard}>
          <div ref={body} className="slide-panel-body">
            <div ref={content}>{children}</div>
          </div>
          {footer ? <div className="slide-panel-foot">{footer}</div> : null}
          <BoxSlowChangeNotice />
        </CloseGuardContext.Provider>
      </div>
      {asking ? <DropTypedQuestion waiting={waiting} onKeep={keep} onDrop={drop} /> : null}
    </div>,
    document.body,
  );
}
