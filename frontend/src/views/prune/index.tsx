// Prune (view id "strategy"): the cascade payoff of credit-card debt.
import { PruneView } from './PruneView';

export default PruneView;
