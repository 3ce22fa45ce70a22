// The texts of a bill's scheduled amount changes (rows of
// `get_all_bill_schedules`).
import { formatMoney, formatMonthLong } from '../../common/format';
import { isOneMonth, isTerminator, type ScheduleEntry } from '../../common/schedule';

export { groupByBill } from '../../common/schedule';

export function entryLinkText(entry: ScheduleEntry): string {
  const month = formatMonthLong(entry.effective_month);
  return isOneMonth(entry) ? `${month} only →` : `Starting ${month} →`;
}

export function entryAmountText(entry: ScheduleEntry): string {
  return isTerminator(entry) ? 'resumes normal amount' : formatMoney(entry.amount);
}

export function removalTitle(billLabel: string, entry: ScheduleEntry): string {
  const month = formatMonthLong(entry.effective_month);
  const what = isOneMonth(entry)
    ? `Remove the ${billLabel} change for ${month} only`
    : `Remove the ${billLabel} change starting ${month}`;
  return isTerminator(entry) ? `${what}?` : `${what} (${formatMoney(entry.amount)})?`;
}
