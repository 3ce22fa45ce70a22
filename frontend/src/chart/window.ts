// Which months a chart shows, and how panning, hovering and dragging move
// that window: all index arithmetic over the projected months.

export interface IndexWindow {
  start: number;
  end: number; // inclusive
}

export const BOX_WIDTH = 700;
export const BOX_HEIGHT = 220;

export interface Margins {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export const plotWidth = (m: Margins) => BOX_WIDTH - m.left - m.right;
export const plotHeight = (m: Margins) => BOX_HEIGHT - m.top - m.bottom;

// `range` months (or all, for null) from the offset.
export function rangeWindow(count: number, range: number | null, offset = 0): IndexWindow {
  if (count <= 0) return { start: 0, end: -1 };
  const start = Math.min(Math.max(0, offset), count - 1);
  const end = range === null ? count - 1 : Math.min(count - 1, start + range - 1);
  return { start, end };
}

export function maxOffset(count: number, range: number | null): number {
  return range === null ? Math.max(0, count - 1) : Math.max(0, count - range);
}

// Long ranges pan a year at a time, short ones a month.
export function panStep(range: number | null): number {
  return range === null || range > 24 ? 12 : 1;
}

export function panOffset(offset: number, by: number, count: number, range: number | null): number {
  return Math.min(maxOffset(count, range), Math.max(0, offset + by));
}

// Moves a zoom window by `by` months, keeping its length; it stops at the
// first or last month.
export function panWindow(w: IndexWindow, by: number, count: number): IndexWindow {
  const length = w.end - w.start;
  const start = Math.min(Math.max(0, w.start + by), Math.max(0, count - 1 - length));
  return { start, end: start + length };
}

// The month under a pointer: its x in box units is the pixel offset × 700 ÷
// the drawn width, since the box is stretched to the card's width.
export function indexAt(pixelX: number, drawnWidth: number, margins: Margins, n: number): number {
  if (n <= 1 || drawnWidth <= 0) return 0;
  const x = (pixelX * BOX_WIDTH) / drawnWidth;
  const i = Math.round(((x - margins.left) / plotWidth(margins)) * (n - 1));
  return Math.min(n - 1, Math.max(0, i));
}

// A release far enough from the press zooms to the months between them;
// a shorter drag is a click on the month pressed.
export function dragResult(
  press: number,
  release: number,
  threshold: number,
): { kind: 'zoom'; window: IndexWindow } | { kind: 'click'; index: number } {
  if (Math.abs(release - press) >= threshold) {
    return { kind: 'zoom', window: { start: Math.min(press, release), end: Math.max(press, release) } };
  }
  return { kind: 'click', index: press };
}

export function xOf(i: number, n: number, margins: Margins): number {
  return margins.left + (n <= 1 ? 0 : (i / (n - 1)) * plotWidth(margins));
}

export function yOf(v: number, bottom: number, top: number, margins: Margins): number {
  const span = top - bottom || 1;
  return margins.top + plotHeight(margins) - ((v - bottom) / span) * plotHeight(margins);
}
