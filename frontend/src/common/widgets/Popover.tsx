import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { useEscapeClose } from '../escape';

// Room kept between a popover and the window's edge.
const EDGE = 8;
// Room between a popover and its control.
const GAP = 4;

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
// box hung from a control near either edge would run off it), and up into
// it when it would run past the window's foot (a window zoomed in), and the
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
      el.style.position = '';
      el.style.top = '';
      el.style.left = '';
      el.style.maxHeight = '';
      el.style.overflowY = '';
      const r = el.getBoundingClientRect();
      const room = document.documentElement.clientWidth;
      let shift = 0;
      if (r.right > room - EDGE) shift = room - EDGE - r.right;
      if (r.left + shift < EDGE) shift = EDGE - r.left;
      const height = document.documentElement.clientHeight;
      if (r.bottom <= height - EDGE) {
        el.style.translate = shift ? `${Math.round(shift)}px 0` : '';
        return;
      }
      // Past the window's foot: drawn on the side of its control with more
      // room (above it if it fits there), scrolling inside when it is taller
      // than that room, and never over its control; placed on the window so
      // that no box it is in that scrolls cuts it.
      const control = (triggerOf(el) ?? el.parentElement ?? el).getBoundingClientRect();
      const roomAbove = control.top - GAP - EDGE;
      const roomBelow = height - EDGE - control.bottom - GAP;
      const above = roomAbove >= r.height || roomAbove > roomBelow;
      const space = Math.max(0, above ? roomAbove : roomBelow);
      const top = above ? control.top - GAP - Math.min(r.height, space) : control.bottom + GAP;
      el.style.position = 'fixed';
      el.style.top = `${Math.round(top)}px`;
      el.style.left = `${Math.round(r.left + shift)}px`;
      el.style.maxHeight = `${Math.floor(space)}px`;
      el.style.overflowY = 'auto';
    };
    place();
    const sized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(place);
    sized?.observe(el);
    window.addEventListener('resize', place);
    // Placed on the window, it follows its control when a box around it
    // scrolls.
    const scrolled = () => {
      if (el.style.position === 'fixed') place();
    };
    window.addEventListener('scroll', scrolled, true);
    return () => {
      sized?.disconnect();
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', scrolled, true);
    };
  }, []);
  return (
    <div ref={box} className={`popover${className ? ' ' + className : ''}`} role={role} aria-label={label}>
      {children}
    </div>
  );
}
