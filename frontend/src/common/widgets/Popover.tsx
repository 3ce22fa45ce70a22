import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { useEscapeClose } from '../escape';

// Room kept between a popover and the window's edge.
const EDGE = 8;

// The control that opens a popover: the button beside it, in the same
// anchor (an element of class `popover-anchor`, which every popover is drawn
// in: the page-wide browser checks find each popover's control by it), that
// says whether it is expanded.
function triggerOf(el: HTMLElement): HTMLElement | null {
  const anchor = el.parentElement;
  if (!anchor) return null;
  return [...anchor.querySelectorAll<HTMLElement>('[aria-expanded]')].find((b) => !el.contains(b)) ?? null;
}

// A small box of choices hung under the control that opens it. Wherever its
// anchor sits, it is moved sideways to lie inside the window (at 320 px a
// box hung from a control near either edge would run off it), and the
// stylesheet keeps it no wider than the window. Escape closes it, wherever
// the focus is, and puts the focus back on its control; an Escape taken by
// what is inside it (a row lifted to be moved, whose Escape puts it back)
// is left to that. Every box hung from a control (a menu of choices, the
// small calendar of a month field) is one of these, so each closes alike.
export function Popover({
  className,
  onClose,
  role,
  label,
  children,
}: {
  className?: string;
  onClose: () => void;
  // What the box is to assistive technology when it is more than a group of
  // choices (the month calendar is a small dialog named "Choose a month").
  role?: 'dialog';
  label?: string;
  children: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  useEscapeClose(() => {
    const el = box.current;
    if (document.activeElement?.closest('[aria-roledescription="sortable"][aria-pressed="true"]'))
      return false;
    if (el) triggerOf(el)?.focus();
    onClose();
  }, 'box');
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const place = () => {
      el.style.translate = '';
      const r = el.getBoundingClientRect();
      const room = document.documentElement.clientWidth;
      let shift = 0;
      if (r.right > room - EDGE) shift = room - EDGE - r.right;
      if (r.left + shift < EDGE) shift = EDGE - r.left;
      el.style.translate = shift ? `${Math.round(shift)}px 0` : '';
    };
    place();
    const sized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(place);
    sized?.observe(el);
    window.addEventListener('resize', place);
    return () => {
      sized?.disconnect();
      window.removeEventListener('resize', place);
    };
  }, []);
  return (
    <div ref={box} className={`popover${className ? ' ' + className : ''}`} role={role} aria-label={label}>
      {children}
    </div>
  );
}
