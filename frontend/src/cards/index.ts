export { CardCreditNote, PendingCharges, pendingTotal, StatementWindowEditor } from './CardWidgets';
export type { PendingCharge } from './CardWidgets';
export {
  CARD_BALANCE_HINT,
  cardCreditOf,
  cardCreditText,
  EMPTY_STATEMENT,
  isEmptyAmount,
  sameStatement,
  statementBodyOf,
  statementLabels,
  statementProblem,
  statementSummary,
  statementValueOf,
} from './rules';
export type { StatementRecord, StatementSummary, StatementValue } from './rules';
