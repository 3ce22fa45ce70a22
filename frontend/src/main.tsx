import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import './styles/fonts.css';
import './styles/base.css';
import './styles/widgets.css';
import { earlyAnswers, startEarlyCalls } from './api/early';
import { applyTheme, readTheme } from './shell/theme';
import { firstFacesLoaded } from './styles/firstFaces';
import { App } from './shell/App';

// When this bundle runs before the early entry, the page's first commands
// leave from here, still ahead of the first drawing (see api/early.ts).
startEarlyCalls(window.merivane);

// Before the first drawing, so a night theme never flashes spring first.
applyTheme(readTheme());

// The first drawing waits for the page's early answers, for FIRST_DRAWING_WAIT_MS
// at the most: when they are in, it is the Dashboard itself, committed in the
// task that took the last answer instead of after a boot screen. A back end
// slower than that gets the boot screen meanwhile. In the window it also waits
// for its first faces (styles/firstFaces.ts), as long at the most: there they
// come from the program's memory at once, while a browser fetches them over
// the connections its first commands use and draws sooner in the fallback.
const FIRST_DRAWING_WAIT_MS = 250;
const root = document.getElementById('root');
if (root) {
  const reactRoot = createRoot(root);
  const waits: Promise<unknown>[] = [earlyAnswers(FIRST_DRAWING_WAIT_MS)];
  if (window.merivane?.embedded === true)
    waits.push(Promise.race([firstFacesLoaded(), new Promise((r) => setTimeout(r, FIRST_DRAWING_WAIT_MS))]));
  void Promise.all(waits).then(() =>
    flushSync(() =>
      reactRoot.render(
        <StrictMode>
          <App />
        </StrictMode>,
      ),
    ),
  );
}
