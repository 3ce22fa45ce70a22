import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import './styles/fonts.css';
import './styles/base.css';
import './styles/widgets.css';
import { startEarlyCalls } from './api/early';
import { applyTheme, readTheme } from './shell/theme';
import { App } from './shell/App';

// When this bundle runs before the early entry, the page's first commands
// leave from here, still ahead of the first drawing (see api/early.ts).
startEarlyCalls(window.merivane);

// Before the first drawing, so a night theme never flashes spring first.
applyTheme(readTheme());

// The first drawing is made here, as the script runs, rather than in a task of
// its own: when the early answers are in, the Dashboard is then committed
// before the browser's next frame instead of after it.
const root = document.getElementById('root');
if (root) {
  const reactRoot = createRoot(root);
  flushSync(() =>
    reactRoot.render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
}
