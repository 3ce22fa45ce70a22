// The faces of fonts.css that the first drawing sets its text in: the
// interface at 400, 500 and 600 (bold is drawn in 600) and amounts at 400 and
// 500. The first drawing waits for them. Laid out before they arrive, its text
// was matched against the fallback faces first and set again in these once
// they came, and in the window that matching cost more than the wait for the
// files themselves.
export const FIRST_FACES = [
  '400 1em Sora',
  '500 1em Sora',
  '600 1em Sora',
  '400 1em "IBM Plex Mono"',
  '500 1em "IBM Plex Mono"',
] as const;

// Settles once the first faces are loaded or have failed (a failed face is
// drawn in its fallback, as before), at once where the page has no font set.
export function firstFacesLoaded(): Promise<void> {
  const fonts = typeof document === 'undefined' ? undefined : document.fonts;
  if (typeof fonts?.load !== 'function') return Promise.resolve();
  return Promise.allSettled(FIRST_FACES.map((face) => fonts.load(face))).then(() => undefined);
}
