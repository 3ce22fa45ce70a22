import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import './styles/fonts.css';
import './styles/base.css';
import './styles/widgets.css';
import { earlyAnswers, startEarlyCalls } from './api/early';
import { applyTheme, readTheme } from './shell/theme';
import { App } from './shell/App';

// When this bundle runs before the early entry, the page's first commands
// leave from here, still ahead of the first drawing (see api/early.ts).
startEarlyCalls(window.merivane);

// Before the first drawing, so a night theme never flashes spring first.
applyTheme(readTheme());

// The first drawing waits for the page's early answers, for FIRST_DRAWING_WAIT_MS
// at the most: when they are in, it is the Dashboard itself, committed in the
// task that took the last answer instead of after a boot screen. A back end
// slower than that gets the boot screen meanwhile.
const FIRST_DRAWING_WAIT_MS = 250;
const root = document.getElementById('root');
if (root) {
  const reactRoot = createRoot(root);
  void earlyAnswers(FIRST_DRAWING_WAIT_MS).then(() =>
    flushSync(() =>
      reactRoot.render(
        <StrictMode>
          <App />
        </StrictMode>,
      ),
    ),
  );
}
