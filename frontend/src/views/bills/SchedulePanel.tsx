// A bill's scheduled payment changes, each opening its month in Cash Flow or
// removed after a confirmation.
import { formatMoney, formatMonthLong, sourceLabel } from '../../common/format';
import type { ScheduleEntry } from '../../common/schedule';
import { Badge, Button } from '../../common/widgets';
import { useApp } from '../../shell/store';
import type { BillLike } from './billRules';
import { entryAmountText, entryLinkText } from './scheduleRules';

export function SchedulePanel({
  bill,
  entries,
  onRemove,
}: {
  bill: BillLike;
  entries: readonly ScheduleEntry[];
  onRemove: (entry: ScheduleEntry) => void;
}) {
  const { navigateTo } = useApp();
  return (
    <div className="schedule-panel">
      <p>
        These payment amounts override the default of {formatMoney(bill.default_amount)} starting on the
        listed month. The projection uses the most recent entry that applies to each month — so an entry keeps
        governing until a later one replaces it. An entry for one month only changes just that month.
      </p>
      {entries.length === 0 ? (
        <p className="muted">No scheduled changes.</p>
      ) : (
        <ul className="schedule-entries">
          {entries.map((e) => {
            const source = sourceLabel(typeof e.source === 'string' ? e.source : null);
            return (
              <li key={String(e.id)}>
                <button
                  type="button"
                  className="link"
                  title={`Open ${formatMonthLong(e.effective_month)} in Cash Flow`}
                  onClick={() => navigateTo('cashflow', { month: e.effective_month })}
                >
                  {entryLinkText(e)}
                </button>
                <span className="amount">{entryAmountText(e)}</span>
                <Badge variant={source.tone}>{source.label}</Badge>
                {typeof e.label === 'string' && e.label !== '' ? (
                  <span className="muted">{e.label}</span>
                ) : null}
                <Button variant="ghost" size="sm" opens="delete-bill-change" onClick={() => onRemove(e)}>
                  Remove
                </Button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
