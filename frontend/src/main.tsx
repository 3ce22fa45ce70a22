import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/fonts.css';
import './styles/base.css';
import './styles/widgets.css';
import { callCommand } from './api/client';
import { applyTheme, readTheme } from './shell/theme';
import { App } from './shell/App';

declare global {
  interface Window {
    // Lets the end-to-end test send a command through the same client the
    // views use and see the error object a view would get.
    __merivaneCallCommand?: typeof callCommand;
  }
}
window.__merivaneCallCommand = callCommand;

// Before the first drawing, so a night theme never flashes spring first.
applyTheme(readTheme());

// The interface's faces are fetched now rather than when the first text
// needing them is laid out: the Dashboard is then drawn once in its own
// fonts, not again when they arrive.
if (typeof document !== 'undefined' && document.fonts) {
  for (const face of ['300', '400', '500', '600']
    .map((w) => `${w} 1em Sora`)
    .concat(['400', '500'].map((w) => `${w} 1em "IBM Plex Mono"`))) {
    document.fonts.load(face).catch(() => undefined);
  }
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
