export {
  PendingCharges,
  pendingLabel,
  pendingProblem,
  pendingTotal,
  StatementWindowEditor,
} from './CardWidgets';
export type { PendingCharge } from './CardWidgets';
export {
  CARD_BALANCE_HINT,
  cardCreditOf,
  cardCreditText,
  cardPaymentSetting,
  EMPTY_STATEMENT,
  followsCardText,
  sameStatement,
  statementBodyOf,
  statementLabels,
  statementProblem,
  statementSummary,
  statementValueOf,
} from './rules';
export type { CardPaymentSetting, StatementRecord, StatementSummary, StatementValue } from './rules';
