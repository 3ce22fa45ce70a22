// Where the keyboard goes when a panel or dialog that holds the focus goes
// away (saved, cancelled, closed by Escape): back to what had the focus when
// it opened (the row or button that opened it), else to the view's heading.
// Left alone, the browser puts it on the page's body, and the next Tab starts
// again from the sidebar.
import { useLayoutEffect, type RefObject } from 'react';

const VIEW_HEADING = 'main.content h1';

function takesFocus(el: HTMLElement): boolean {
  return el.isConnected && !(el as HTMLButtonElement).disabled;
}

export function focusViewHeading(): boolean {
  const heading = document.querySelector<HTMLElement>(VIEW_HEADING);
  if (!heading) return false;
  if (!heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
  heading.focus();
  return true;
}

// Call before the box moves the focus into itself, so the opener is known.
export function useFocusReturn(box: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const active = document.activeElement;
    const opener = active instanceof HTMLElement && active !== document.body ? active : null;
    const el = box.current;
    return () => {
      if (el === null || !el.contains(document.activeElement)) return;
      // After the commit that removes the box: the opener may have gone with
      // it, or another panel may have taken the focus meanwhile.
      setTimeout(() => {
        const now = document.activeElement;
        if (now !== null && now !== document.body) return;
        if (opener !== null && takesFocus(opener)) opener.focus();
        if (document.activeElement !== opener) focusViewHeading();
      }, 0);
    };
  }, [box]);
}
