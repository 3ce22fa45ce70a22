import { readTheme as readStoredTheme, writeTheme, type ThemeId } from '../storage';

export type { ThemeId };
export const readTheme = readStoredTheme;

// Sets the theme on the page root and remembers it.
export function applyTheme(id: ThemeId): void {
  document.documentElement.setAttribute('data-theme', id);
  writeTheme(id);
}
