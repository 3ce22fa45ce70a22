// The month's walk from the chosen accounts' starting balance to their
// projected closing.
import type { AccountRecord, ThisMonthAnswer } from '../../api/records';
import { useRef, useState, type ReactNode } from 'react';
import { formatIncoming, formatMoney, formatMonthLong, formatOutgo } from '../../common/format';
import { CheckLine, NameText, opener, Popover } from '../../common/widgets';
import { readCashflowCardPinned, writeCashflowCardPinned } from '../../storage';
import { useClickOutside } from '../../common/clickOutside';
import { summaryAccountIds, summaryChoices, summaryOf, type MonthKind } from './rules';

export function SummaryCard({
  answer,
  accounts,
  defaultId,
  month,
  kind,
  stored,
  onChoose,
  onEditTransfer,
}: {
  answer: ThisMonthAnswer;
  accounts: AccountRecord[];
  // The account the forecast charges a bill that names no payer.
  defaultId: number | null | undefined;
  month: string;
  kind: MonthKind;
  stored: string[] | null;
  onChoose: (ids: string[]) => void;
  onEditTransfer: (id: number) => void;
}) {
  const [open, setOpen] = useState(false);
  const [pinned, setPinned] = useState(() => readCashflowCardPinned());
  const close = useRef(() => setOpen(false)).current;
  const ref = useClickOutside(open, close);
  const choices = summaryChoices(answer, accounts);
  const ids = summaryAccountIds(stored, choices, defaultId);
  const chosen = choices.filter((a) => ids.includes(String(a.id)));
  const s = summaryOf(answer, chosen, kind, defaultId);
  const toggle = (id: string, on: boolean) => {
    const next = on ? [...ids, id] : ids.filter((x) => x !== id);
    if (next.length > 0) onChoose(next);
  };
  const line = (label: ReactNode, value: ReactNode, cls = '') => (
    <div className={`cf-sum-row ${cls}`}>
      <span>{label}</span>
      <span className="amount">{value}</span>
    </div>
  );
  // What a kind of row took from the chosen accounts; one paying into them (a
  // bill into a chosen credit line) is what it added.
  const outLine = (label: string, taken: number, always = false) =>
    taken > 0.005 || (always && taken >= -0.005)
      ? line(`− ${label}`, formatOutgo(Math.max(taken, 0)), 'negative')
      : taken < -0.005
        ? line(`+ ${label}`, formatIncoming(-taken), 'positive')
        : null;
  return (
    <aside
      className={`card cf-summary${pinned && kind === 'current' ? ' pinned' : ''}`}
      aria-label="Month summary"
    >
      <header className="cf-sum-head">
        <h3>{kind === 'current' ? 'Remaining this month' : formatMonthLong(month)}</h3>
        {kind === 'current' ? (
          <button
            type="button"
            className="btn btn-sm btn-ghost"
            title={pinned ? 'Unpin — let card scroll normally' : 'Pin card — stays visible while you scroll'}
            onClick={() => {
              writeCashflowCardPinned(!pinned);
              setPinned(!pinned);
            }}
          >
            {pinned ? 'Pinned' : 'Pin'}
          </button>
        ) : null}
      </header>
      <div className="popover-anchor" ref={ref}>
        <button
          type="button"
          className="link"
          title="Choose which accounts this summary counts"
          aria-expanded={open}
          onClick={() => setOpen((x) => !x)}
        >
          {chosen.map((a) => a.name).join(', ')} <span aria-hidden="true">▾</span>
        </button>
        {open ? (
          <Popover onClose={close}>
            {choices.map((a) => (
              <CheckLine
                key={a.id}
                checked={ids.includes(String(a.id))}
                onChange={(on) => toggle(String(a.id), on)}
                label={a.name}
              />
            ))}
          </Popover>
        ) : null}
      </div>
      {s.starting === null ? (
        <p className="cf-sum-note muted">
          This month is before the forecast, so it has no starting balance or projected closing.
        </p>
      ) : (
        line('Starting balance', formatMoney(s.starting))
      )}
      {line('+ Regular income', formatIncoming(s.regularIncome), 'positive')}
      {s.oneTimeIncome > 0 ? line('+ One-time income', formatIncoming(s.oneTimeIncome), 'positive') : null}
      {outLine('Regular bills', s.regularBills, true)}
      {outLine('Credit card payments', s.cardPayments)}
      {outLine('Credit line payments', s.linePayments)}
      {outLine('One-time expenses', s.oneTimeExpenses)}
      {s.transfers.map((t) => {
        // A no-break space keeps the sign on the line of the name it belongs to.
        const sign = t.effect > 0 ? '+\u00a0' : t.effect < 0 ? '−\u00a0' : '⇄\u00a0';
        const value = t.skipped
          ? 'Skipped'
          : t.effect === 0
            ? formatMoney(t.amount)
            : t.effect > 0
              ? formatIncoming(t.effect)
              : formatMoney(t.effect);
        return (
          <div
            key={t.id}
            className="cf-sum-transfer"
            role="button"
            tabIndex={0}
            title="Change this month"
            {...opener('edit-row:transfer')}
            onClick={() => onEditTransfer(t.id)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                onEditTransfer(t.id);
              }
            }}
          >
            {line(
              <>
                {sign}
                <NameText>{t.label}</NameText>
              </>,
              <>
                {value} <span aria-hidden="true">✎</span>
              </>,
            )}
          </div>
        );
      })}
      {s.interest > 0.005 ? line('+ Interest earned', formatIncoming(s.interest), 'positive') : null}
      {s.interest < -0.005 ? line('− Interest charged', formatOutgo(-s.interest), 'negative') : null}
      {s.unknownAmounts > 0 ? (
        <p className="cf-sum-note muted">
          {s.unknownAmounts === 1
            ? 'One payment has no recorded amount and is not counted here.'
            : `${s.unknownAmounts} payments have no recorded amount and are not counted here.`}
        </p>
      ) : null}
      {s.closing === null
        ? null
        : line(
            'Projected closing',
            formatMoney(s.closing),
            s.closing >= 0 ? 'positive total' : 'negative total',
          )}
    </aside>
  );
}
