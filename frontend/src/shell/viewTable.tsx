// The component drawn for each view id. Each view lives in its own folder
// under src/views/ and is that folder's default export.
import type { ComponentType } from 'react';
import AccountsView from '../views/accounts';
import BillsView from '../views/bills';
import CashFlowView from '../views/cash-flow';
import DashboardView from '../views/dashboard';
import EventsView from '../views/events';
import HarvestView from '../views/zareruz';
import IncomeView from '../views/income';
import PruneView from '../views/prune';
import SettingsView from '../views/settings';
import TransfersView from '../views/transfers';
import type { ViewId } from './viewIds';

export const VIEW_TABLE: Record<ViewId, ComponentType> = {
  dashboard: DashboardView,
  cashflow: CashFlowView,
  accounts: AccountsView,
  income: IncomeView,
  bills: BillsView,
  transfers: TransfersView,
  events: EventsView,
  strategy: PruneView,
  harvest: HarvestView,
  settings: SettingsView,
};
