import { useLayoutEffect, useRef, type ReactNode } from 'react';

// Room kept between a popover and the window's edge.
const EDGE = 8;

// A small box of choices hung under the control that opens it. Wherever its
// anchor sits, it is moved sideways to lie inside the window (at 320 px a
// box hung from a control near either edge would run off it), and the
// stylesheet keeps it no wider than the window.
export function Popover({ className, children }: { className?: string; children: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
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
    <div ref={box} className={`popover${className ? ' ' + className : ''}`}>
      {children}
    </div>
  );
}
