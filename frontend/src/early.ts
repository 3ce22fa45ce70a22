// The page's early script, built on its own and written into the page ahead of
// everything else it loads, with a call of `start` after it that gives the
// first faces' files as built: see api/early.ts and vite.config.ts.
import { startEarlyCalls } from './api/early';
import { preloadFaces } from './styles/firstFaces';

export function start(firstFaceFiles: readonly string[]): void {
  startEarlyCalls(window.merivane);
  // The window serves the files from its memory at once, and its first drawing
  // waits for these faces (main.tsx). A browser fetches them over the
  // connections its first commands use, and draws in the fallback meanwhile.
  if (window.merivane?.embedded === true) preloadFaces(firstFaceFiles);
}
