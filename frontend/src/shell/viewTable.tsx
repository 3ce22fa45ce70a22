// The component drawn for each view id. Each view lives in its own folder
// under src/views/ and is that folder's default export. The Dashboard, the
// first view, comes with the page; the others load when first opened, so the
// page starts without evaluating their code.
import { lazy, type ComponentType } from 'react';
import DashboardView from '../views/dashboard';
import type { ViewId } from './viewIds';

export const VIEW_TABLE: Record<ViewId, ComponentType> = {
  dashboard: DashboardView,
  cashflow: lazy(() => import('../views/cash-flow')),
  accounts: lazy(() => import('../views/accounts')),
  income: lazy(() => import('../views/income')),
  bills: lazy(() => import('../views/bills')),
  transfers: lazy(() => import('../views/transfers')),
  events: lazy(() => import('../views/events')),
  strategy: lazy(() => import('../views/prune')),
  harvest: lazy(() => import('../views/zareruz')),
  settings: lazy(() => import('../views/settings')),
};
