// Runs before every test file: each Testing Library test starts on an empty page.
//
// The test files share one page (one jsdom window for every file a worker
// runs, see the test block of vite.config.ts): what one file leaves behind is
// cleared here, so each file starts as it would on a page of its own.
import { cleanup, configure } from '@testing-library/react';
import { afterAll, afterEach, vi } from 'vitest';

// findBy… and waitFor wait for the state they look for for as long as it
// takes: a busy machine may take many seconds to draw a view. The one limit
// only reports a hang (the test's own limit, in vite.config.ts, is above it).
configure({ asyncUtilTimeout: 60_000 });

// The page's own modules are read afresh for every file, so their state (the
// frames drawn, the changes on their way, the focus remembered) starts empty;
// the libraries stay loaded.
vi.resetModules();

// The timers and animation frames asked for and not run yet. Whatever a file
// leaves waiting is dropped when it ends, as closing its page would, so none
// of it runs into the next file's page. The wrappers are put in once per
// worker (this file runs again for every test file, and a library keeps the
// functions it found when it was loaded).
type Waiting = Map<unknown, (handle: unknown) => void>;
const WAITING = Symbol.for('merivane.testSetup.waiting');
const shared = globalThis as typeof globalThis & { [WAITING]?: Waiting };

type Call = (...args: unknown[]) => unknown;

function track(name: string, start: Call, stop: (handle: unknown) => void, once: boolean, waiting: Waiting) {
  const started = (callback: unknown, ...rest: unknown[]) => {
    if (typeof callback !== 'function') return start(callback, ...rest);
    const run = (...args: unknown[]) => {
      if (once) waiting.delete(handle);
      return (callback as Call)(...args);
    };
    const handle = start(run, ...rest);
    waiting.set(handle, stop);
    return handle;
  };
  Object.defineProperty(started, 'name', { value: name });
  return {
    start: started,
    stop: (handle: unknown) => {
      waiting.delete(handle);
      stop(handle);
    },
  };
}

if (shared[WAITING] === undefined) {
  const waiting: Waiting = new Map();
  shared[WAITING] = waiting;
  const g = globalThis as unknown as Record<string, unknown>;
  const pairs = [
    ['setTimeout', 'clearTimeout', true],
    ['setInterval', 'clearInterval', false],
    ['requestAnimationFrame', 'cancelAnimationFrame', true],
  ] as const;
  for (const [startName, stopName, once] of pairs) {
    const start = g[startName];
    const stop = g[stopName];
    if (typeof start !== 'function' || typeof stop !== 'function') continue;
    const wrapped = track(
      startName,
      start.bind(globalThis) as Call,
      stop.bind(globalThis) as (handle: unknown) => void,
      once,
      waiting,
    );
    g[startName] = wrapped.start;
    g[stopName] = wrapped.stop;
  }
}

afterEach(() => {
  cleanup();
  localStorage.clear();
});

afterAll(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
  const waiting = shared[WAITING];
  if (waiting !== undefined) {
    for (const [handle, stop] of waiting) stop(handle);
    waiting.clear();
  }
  sessionStorage.clear();
  performance.clearMarks();
  performance.clearMeasures();
  // The page as a fresh window shows it: no theme, title or leftover nodes.
  const root = document.documentElement;
  for (const name of root.getAttributeNames()) root.removeAttribute(name);
  document.body.replaceChildren();
  for (const name of document.body.getAttributeNames()) document.body.removeAttribute(name);
  document.title = '';
});
