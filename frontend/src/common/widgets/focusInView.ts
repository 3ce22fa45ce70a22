// A dialog's or side panel's body scrolls when it is taller than the window
// (a short one, or one zoomed in to 400 %). It opens at its top, scrolled only as far
// as the control it opens on needs to be wholly in sight: a question's Cancel
// at its foot is shown with as much as fits of what it asks above it. A body
// that grows while it is open (a deletion's preview answered) keeps the
// focused control in sight the same way.
import { useLayoutEffect, type FocusEvent, type RefObject } from 'react';

// Room kept around the focused control, for its focus ring.
const RING = 4;

// Scrolls `scroller` the least that shows all of `el` (its top, when it is
// taller than the room).
export function scrollToShow(scroller: HTMLElement, el: Element) {
  const room = scroller.getBoundingClientRect();
  const r = el.getBoundingClientRect();
  const below = r.bottom + RING - room.bottom;
  const above = room.top - (r.top - RING);
  if (above > 0) scroller.scrollTop -= above;
  else if (below > 0) scroller.scrollTop += Math.min(below, -above);
}

export function useFocusInView(body: RefObject<HTMLElement | null>, content: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const scroller = body.current;
    const inner = content.current;
    if (!scroller || !inner) return;
    const show = () => {
      const focused = document.activeElement;
      if (focused && focused !== scroller && scroller.contains(focused)) scrollToShow(scroller, focused);
    };
    // A control drawn with the focus took it, and was scrolled to, before
    // this runs; the first size noted comes after the dialog's own effects.
    scroller.scrollTop = 0;
    const grown = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(show);
    grown?.observe(inner);
    return () => grown?.disconnect();
  }, [body, content]);
}

// A table wider than its box scrolls across inside it (`.table-scroll`). The
// control the focus goes to there is scrolled wholly into sight with its
// ring, clear of a column that stays put (sticky). A control of a row
// reached from the keyboard is shown with the row's name (its first cell)
// beside it when both fit in the box, so Enter never acts on a row whose name
// was scrolled off; when they do not both fit, the control is shown, as far
// towards the name as it can be.
// A row, a control of its own, shows its first cell. Given as the box's
// `onFocus`.
export function showFocusAcross(e: FocusEvent<HTMLElement>) {
  const scroller = e.currentTarget;
  const el = e.target;
  if (el === scroller || scroller.scrollWidth <= scroller.clientWidth) return;
  const row = el.closest('tr');
  const target = el instanceof HTMLTableRowElement ? (el.cells[0] ?? el) : el;
  const room = scroller.getBoundingClientRect();
  let left = room.left + scroller.clientLeft;
  const right = left + scroller.clientWidth;
  for (const cell of row?.cells ?? []) {
    if (cell !== target && !cell.contains(target) && getComputedStyle(cell).position === 'sticky') {
      const r = cell.getBoundingClientRect();
      if (r.left <= left + 1) left = Math.max(left, r.right);
    }
  }
  const r = target.getBoundingClientRect();
  let start = r.left - RING;
  const end = r.right + RING;
  // The row's name, where it scrolls with the row, for a control reached from
  // the keyboard: one pressed with the pointer stays under it, or the press
  // would end on something else.
  const name = row?.cells[0];
  if (
    name &&
    target === el &&
    !name.contains(el) &&
    el.matches(':focus-visible') &&
    getComputedStyle(name).position !== 'sticky'
  ) {
    const from = name.getBoundingClientRect().left;
    start = Math.min(start, Math.max(from, end - (right - left)));
  }
  const hidden = left - start;
  const past = end - right;
  if (hidden > 0) scroller.scrollLeft -= hidden;
  else if (past > 0) scroller.scrollLeft += Math.min(past, -hidden);
}
