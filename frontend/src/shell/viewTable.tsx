// The component drawn for each view id. Each view lives in its own folder
// under src/views/ and is that folder's default export. The Dashboard, the
// first view, comes with the page; the others load when first opened, so the
// page starts without evaluating their code.
import { lazy, type ComponentType } from 'react';
import { givenUpAfter } from '../api/client';
import DashboardView from '../views/dashboard';
import type { ViewId } from './viewIds';

type ViewModule = Promise<{ default: ComponentType }>;

// A view loaded on demand whose files could not be fetched (the back end
// stopped) is asked for afresh after `reloadFailedViews`: React keeps a lazy
// component's failure for good.
const retries: (() => void)[] = [];

// A back end that takes the connection and never answers would leave the
// view's spinner up for good: its files are given up on after the time limit
// of a reading command, and the view says the back end is not answering.
const onDemand = (load: () => ViewModule): ComponentType => {
  let failed = false;
  const attempt = () =>
    givenUpAfter('view files', load()).catch((e: unknown) => {
      failed = true;
      throw e;
    });
  let view = lazy(attempt);
  retries.push(() => {
    if (!failed) return;
    failed = false;
    view = lazy(attempt);
  });
  const Shown = () => {
    const View = view;
    return <View />;
  };
  return Shown;
};

export function reloadFailedViews() {
  for (const again of retries) again();
}

export const VIEW_TABLE: Record<ViewId, ComponentType> = {
  dashboard: DashboardView,
  cashflow: onDemand(() => import('../views/cash-flow')),
  accounts: onDemand(() => import('../views/accounts')),
  income: onDemand(() => import('../views/income')),
  bills: onDemand(() => import('../views/bills')),
  transfers: onDemand(() => import('../views/transfers')),
  events: onDemand(() => import('../views/events')),
  strategy: onDemand(() => import('../views/prune')),
  harvest: onDemand(() => import('../views/zareruz')),
  settings: onDemand(() => import('../views/settings')),
};
