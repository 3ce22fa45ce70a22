// The range and ticks of a money axis. Callers pass low = min(0, lowest value
// drawn) and high = the highest value drawn.

export interface Axis {
  bottom: number;
  top: number;
  step: number;
  ticks: number[];
}

const MULTIPLIERS = [0.1, 0.2, 0.25, 0.5, 1, 2, 2.5, 5];
const cents = (v: number) => {
  const r = Math.round(v * 100) / 100;
  return r === 0 ? 0 : r;
};

export function niceAxis(low: number, high: number): Axis {
  if (!Number.isFinite(low) || !Number.isFinite(high)) return { bottom: 0, top: 1, step: 1, ticks: [0, 1] };
  const span = high - low || 1;
  const magnitude = 10 ** Math.floor(Math.log10(Math.abs(span)));
  let chosen: { step: number; bottom: number; top: number } | null = null;
  for (const m of MULTIPLIERS) {
    // Never a step under one dollar.
    const step = Math.max(1, m * magnitude);
    const bottom = Math.floor(low / step) * step;
    const top = Math.max(Math.ceil(high / step) * step, bottom + step);
    const count = Math.round((top - bottom) / step) + 1;
    if (count < 3 || count > 8) continue;
    // The tightest range wins; between equal ranges the smaller step, met first.
    if (chosen === null || top - bottom < chosen.top - chosen.bottom) chosen = { step, bottom, top };
  }
  if (chosen === null) {
    const step = Math.max(1, magnitude);
    chosen = {
      step,
      bottom: Math.floor(low / step) * step,
      top: Math.max(Math.ceil(high / step) * step, step),
    };
  }
  const { step, top } = chosen;
  let bottom = chosen.bottom;
  // A value just under zero should not push the axis a whole step down.
  if (low < 0 && -low < step / 3) bottom = low - (top - low) * 0.02;
  const ticks: number[] = [];
  for (let t = Math.ceil(bottom / step - 1e-9) * step; t <= top + step / 2; t += step) ticks.push(cents(t));
  return { bottom, top, step, ticks };
}
