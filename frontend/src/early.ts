// The page's early script, built on its own and written into the page ahead of
// everything else it loads: see api/early.ts and vite.config.ts.
import { startEarlyCalls } from './api/early';

startEarlyCalls(window.merivane);
