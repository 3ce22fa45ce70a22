// The faces of fonts.css that the first drawing sets its text in: the
// interface at 400, 500 and 600 (bold is drawn in 600) and amounts at 400 and
// 500, each by its Latin file. The first drawing waits for them. Laid out
// before they arrive, its text was matched against the fallback faces first
// and set again in these once they came, and in the window that matching cost
// more than the wait for the files themselves.
export const FIRST_FACES = [
  { family: 'Sora', weight: 400, file: 'sora-latin-400-normal' },
  { family: 'Sora', weight: 500, file: 'sora-latin-500-normal' },
  { family: 'Sora', weight: 600, file: 'sora-latin-600-normal' },
  { family: 'IBM Plex Mono', weight: 400, file: 'ibm-plex-mono-latin-400-normal' },
  { family: 'IBM Plex Mono', weight: 500, file: 'ibm-plex-mono-latin-500-normal' },
] as const;

// Settles once the first faces are loaded or have failed (a failed face is
// drawn in its fallback, as before), at once where the page has no font set.
export function firstFacesLoaded(): Promise<void> {
  const fonts = typeof document === 'undefined' ? undefined : document.fonts;
  if (typeof fonts?.load !== 'function') return Promise.resolve();
  return Promise.allSettled(FIRST_FACES.map((f) => fonts.load(`${f.weight} 1em "${f.family}"`))).then(
    () => undefined,
  );
}

// Asks for the first faces' files now, as the page is still being read, so
// that they are in by the time the main bundle asks fonts.css for them: the
// style sheet then takes each from the request made here. The requests are
// those of fonts.css (a font is always fetched in CORS mode), or it would
// fetch each file a second time.
export function preloadFaces(urls: readonly string[]): void {
  for (const href of urls) {
    const link = document.createElement('link');
    link.rel = 'preload';
    link.setAttribute('as', 'font');
    link.type = 'font/woff2';
    link.crossOrigin = 'anonymous';
    link.href = href;
    document.head.appendChild(link);
  }
}
