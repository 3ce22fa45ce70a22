// A second entry, loaded ahead of the main bundle: see api/early.ts.
import { startEarlyCalls } from './api/early';

startEarlyCalls(window.merivane);
