// A series colour as the page draws it: the same hue and chroma, its
// lightness held inside the theme's band (`--ink-l-min`..`--ink-l-max`, in
// OKLCH), so a line reads at 3:1 and its name or read-out at 4.5:1 on the
// theme's cards whatever colour the series was given (a stored sandbox
// colour included). The colour itself stays the series' identity; only its
// shade follows the theme.
export function ink(color: string): string {
  return `oklch(from ${color} clamp(var(--ink-l-min), l, var(--ink-l-max)) c h)`;
}
