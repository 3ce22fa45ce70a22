export { DeleteZone, DialogFrame } from './DialogFrame';
export { EndDialog } from './EndDialog';
export { DEPOSIT_HINT } from './hints';
export {
  INCOME_SCHEDULE_HELP,
  OTHER_FREQUENCIES,
  PaySchedulePicker,
  pastDateWarning,
  somethingElseFrequency,
} from './PaySchedulePicker';
export {
  asksThisMonth,
  endMonthChoices,
  isDated,
  markThisMonthDone,
  payDateMissingText,
  readOneTime,
  readRecurring,
  thisMonthMissingText,
} from './rules';
export type { ItemKind } from './rules';
export { ThisMonthQuestion, thisMonthQuestion } from './ThisMonthQuestion';
