import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/fonts.css';
import './styles/base.css';
import { api, callCommand } from './api/client';
import { BootPage } from './boot/BootPage';

declare global {
  interface Window {
    // Lets the end-to-end test send a command through the same client the
    // views use and see the error object a view would get.
    __merivaneCallCommand?: typeof callCommand;
  }
}
window.__merivaneCallCommand = callCommand;

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <BootPage client={api} />
    </StrictMode>,
  );
}
