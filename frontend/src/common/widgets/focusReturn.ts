// Where the keyboard goes while a panel or dialog is open, and when it goes
// away (saved, cancelled, closed by Escape): back to what opened it (the row
// or button), else to the view's heading. Left alone, the browser puts it on
// the page's body, and the next Tab starts again from the sidebar.
import { useEffect, useLayoutEffect, type RefObject } from 'react';

const VIEW_HEADING = 'main.content h1';

// The last few elements that held the focus, newest last. A dialog's own
// button may take the focus as it is drawn (before the dialog's effects
// run), and a menu item that opened it may be gone when it closes: the
// element focused before those is where the keyboard was.
const recent: HTMLElement[] = [];
const RECENT_KEPT = 8;

function noteFocus(e: FocusEvent) {
  const el = e.target;
  if (!(el instanceof HTMLElement)) return;
  const at = recent.indexOf(el);
  if (at >= 0) recent.splice(at, 1);
  recent.push(el);
  if (recent.length > RECENT_KEPT) recent.shift();
}

if (typeof document !== 'undefined') document.addEventListener('focusin', noteFocus, true);

function takesFocus(el: HTMLElement): boolean {
  return el.isConnected && !(el as HTMLButtonElement).disabled && !el.closest('[inert]');
}

// Whether the focus went back to the page's body (its element was removed).
export function focusIsNowhere(): boolean {
  const now = document.activeElement;
  return now === null || now === document.body;
}

export function focusViewHeading(): boolean {
  const heading = document.querySelector<HTMLElement>(VIEW_HEADING);
  if (!heading) return false;
  if (!heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
  heading.focus();
  return true;
}

// Call in the box's first layout effect, before it moves the focus into
// itself, so the opener is known.
export function useFocusReturn(box: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const el = box.current;
    // The opener, and the element focused before it (the menu button of a
    // menu item that closes as it opens the box).
    const before = recent
      .filter((x) => x !== document.body && !(el?.contains(x) ?? false))
      .slice(-2)
      .reverse();
    const active = document.activeElement;
    if (active instanceof HTMLElement && active !== document.body && !(el?.contains(active) ?? false)) {
      if (before[0] !== active) before.unshift(active);
    }
    return () => {
      // Focus elsewhere (another panel took it) stays there. Focus on the
      // body is the box's own doing: its button, switched off while it
      // saved, let go of the focus before the box closed.
      if (el === null || !(el.contains(document.activeElement) || focusIsNowhere())) return;
      // After the commit that removes the box: the opener may have gone
      // with it, or another panel may have taken the focus meanwhile.
      setTimeout(() => {
        if (!focusIsNowhere()) return;
        const back = before.find(takesFocus);
        back?.focus();
        if (back === undefined || document.activeElement !== back) focusViewHeading();
      }, 0);
    };
  }, [box]);
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

// Without any layout (the page not drawn, as in a test's document) every
// control counts as shown.
function shown(el: HTMLElement): boolean {
  return el.getClientRects().length > 0 || document.documentElement.getClientRects().length === 0;
}

// A modal box (a dialog or a side panel over its backdrop) keeps the
// keyboard: Tab past its last control comes back to its first, Shift+Tab
// before its first goes to its last.
export function useTabTrap(box: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Tab' || e.defaultPrevented) return;
      const items = [...el.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
        (x) => shown(x) || x === document.activeElement,
      );
      if (items.length === 0) {
        e.preventDefault();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      if (e.shiftKey && (active === first || active === el)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && active === last) {
        e.preventDefault();
        first.focus();
      }
    };
    el.addEventListener('keydown', onKey);
    return () => el.removeEventListener('keydown', onKey);
  }, [box]);
}
