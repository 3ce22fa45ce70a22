// The question a change of a card's payment mode asks when the change would
// remove scheduled changes of the card's payment bill from this month on:
// it names them (an amount set for one month, a statement entered, a payoff
// plan's payments), read from the bill's schedule rows as it opens.
import { useCallback, useState } from 'react';
import { isLive, type ScheduleEntry } from '../api/records';
import { currentMonth, formatMoney, formatMonthLong } from '../common/format';
import { useViewLoad } from '../common/viewLoad';
import { ConfirmDialog } from '../common/widgets/ConfirmDialog';
import { useApi } from '../shell/apiContext';

const listText = (parts: readonly string[]) =>
  parts.length <= 1 ? (parts[0] ?? '') : `${parts.slice(0, -1).join(', ')} and ${parts[parts.length - 1]}`;

// What the switch removes of `billId`'s rows, in words, from `from` on (the
// rows the back end's reset deletes: every live change but a resume).
export function removedByModeSwitch(
  entries: readonly ScheduleEntry[],
  billId: number,
  from: string,
): string[] {
  const rows = entries
    .filter(
      (e) =>
        e.bill_id === billId &&
        isLive(e) &&
        typeof e.effective_month === 'string' &&
        e.effective_month >= from &&
        (e as { kind?: string }).kind !== 'resume',
    )
    .sort((a, b) => String(a.effective_month).localeCompare(String(b.effective_month)));
  const parts: string[] = [];
  if (rows.some((e) => e.source === 'prune')) parts.push("your Prune plan's payments");
  for (const e of rows) {
    if (e.source === 'prune') continue;
    const month = formatMonthLong(e.effective_month);
    if (e.source === 'statement') parts.push(`the statement amount of ${formatMoney(e.amount)} for ${month}`);
    else if (e.one_month) parts.push(`the ${formatMoney(e.amount)} you set for ${month} only`);
    else if (e.is_terminator) parts.push(`the end of the payments from ${month}`);
    else parts.push(`the ${formatMoney(e.amount)} payment from ${month} on`);
  }
  return parts;
}

export function modeSwitchQuestion(removed: readonly string[]): string {
  return removed.length === 0
    ? 'Changing how this card is paid removes the changes scheduled for its payment from this month on. Continue?'
    : `Changing how this card is paid removes ${listText(removed)}. Continue?`;
}

// `billId`: the card's payment bill, whose rows the switch removes.
export function ModeSwitchConfirm({
  dialog,
  billId,
  onConfirm,
  onCancel,
}: {
  dialog: string;
  billId: number | null;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const api = useApi();
  const [removed, setRemoved] = useState<string[]>([]);
  // Until the rows arrived, or when they could not be read, the question
  // names no row: it says what the switch removes in general, which holds.
  const read = useCallback(async () => {
    if (billId === null) return;
    const rows = await api.getAllBillSchedules();
    if (Array.isArray(rows)) setRemoved(removedByModeSwitch(rows, billId, currentMonth()));
  }, [api, billId]);
  useViewLoad(read);
  return (
    <ConfirmDialog
      dialog={dialog}
      message={modeSwitchQuestion(removed)}
      onConfirm={onConfirm}
      onCancel={onCancel}
    />
  );
}
