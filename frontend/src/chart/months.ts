import { formatMonthTick } from '../common/format';

// A chart of n months labels every k-th month from the first, k = max(1, floor(n / 8)).
export function labelEvery(n: number): number {
  return Math.max(1, Math.floor(n / 8));
}

// `atLeast` spaces them further where the chart is too narrow for the rule's
// labels to stand side by side.
export function monthLabels(months: readonly string[], atLeast = 1): { index: number; text: string }[] {
  const k = Math.max(labelEvery(months.length), Math.ceil(atLeast));
  const out: { index: number; text: string }[] = [];
  for (let i = 0; i < months.length; i += k) out.push({ index: i, text: formatMonthTick(months[i], k) });
  return out;
}

// Milestone texts of one month, joined and cut so a label stays short.
// Counted in characters, so an emoji is never cut in half.
export function milestoneLabel(texts: readonly string[]): string {
  const chars = Array.from(texts.join(' · '));
  return chars.length > 22 ? `${chars.slice(0, 21).join('')}…` : chars.join('');
}
