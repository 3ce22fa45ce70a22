// The account tiles and the quick balance update they open.
import type { AccountRecord } from '../../api/records';
import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { sendChange } from '../../common/change';
import {
  CARD_BALANCE_HINT,
  cardCreditOf,
  cardCreditText,
  EMPTY_STATEMENT,
  PendingCharges,
  pendingProblem,
  pendingTotal,
  sameStatement,
  StatementWindowEditor,
  statementBodyOf,
  statementProblem,
  statementValueOf,
  type PendingCharge,
  type StatementValue,
} from '../../cards';
import { afterPaint } from '../../common/afterPaint';
import { useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import { balanceRule, firstProblem, readField, type FieldProblem } from '../../common/fieldChecks';
import { shownBalance } from '../../common/accounts';
import { formatMoney, round2, sortAccountsByType } from '../../common/format';
import type { ScheduleEntry } from '../../common/schedule';
import {
  Button,
  CheckLine,
  Field,
  FlowerBurst,
  FormError,
  Modal,
  ModalButtons,
  opener,
  Popover,
  useFieldId,
  useFieldNote,
} from '../../common/widgets';
import { useApi } from '../../shell/apiContext';
import { useClickOutside } from '../../common/clickOutside';
import { useApp } from '../../shell/store';
import { readDashboardStatusAccounts, writeDashboardStatusAccounts } from '../../storage';
import {
  isCard,
  paysInFull,
  shownTileIds,
  startingBalanceText,
  tileStatus,
  type HeldProjection,
} from './rules';

// `projection`: what the chart draws, so a card's payoff month is the one it marks.
export function AccountStatusTiles({ projection }: { projection: HeldProjection }) {
  const { state } = useApp();
  const apiClient = useApi();
  const accounts = state.accounts as AccountRecord[];
  const [stored, setStored] = useState(() => readDashboardStatusAccounts());
  const [schedules, setSchedules] = useState<Map<number, ScheduleEntry[]>>(new Map());
  const [picker, setPicker] = useState(false);
  const [editing, setEditing] = useState<AccountRecord | null>(null);
  const [burst, setBurst] = useState<number | null>(null);
  const closePicker = useRef(() => setPicker(false)).current;
  const pickerRef = useClickOutside(picker, closePicker);

  // Asked once the tiles are painted: the first drawing does not wait for it.
  // A failed read keeps the rows held (the Dashboard says when the back end
  // does not answer, and marks its figures as not current).
  const readSchedules = useCallback(async () => {
    await new Promise<void>((painted) => afterPaint(painted));
    const rows = await apiClient.getAllBillSchedules();
    const map = new Map<number, ScheduleEntry[]>();
    for (const r of Array.isArray(rows) ? rows : []) {
      const id = Number(r.bill_id);
      map.set(id, [...(map.get(id) ?? []), r]);
    }
    setSchedules(map);
  }, [apiClient]);
  // Read again whenever the bills change.
  useViewLoad(readSchedules, state.bills);

  useEffect(() => {
    if (burst === null) return;
    const t = setTimeout(() => setBurst(null), 900);
    return () => clearTimeout(t);
  }, [burst]);

  const shown = shownTileIds(stored, accounts);
  const tiles = sortAccountsByType(accounts).filter((a) => shown.includes(String(a.id)));
  const toggle = (id: string, on: boolean) => {
    const next = on ? [...shown, id] : shown.filter((x) => x !== id);
    if (next.length === 0) return;
    setStored(next);
    writeDashboardStatusAccounts(next);
  };

  return (
    <section className="dash-tiles" aria-label="Account tiles">
      {tiles.map((a) => {
        const status = tileStatus(a, state.bills as never[], schedules, new Date(), projection);
        return (
          <button
            key={a.id}
            type="button"
            className={`dash-tile tone-${status.tone}${status.stale ? ' stale' : ''}`}
            title={`Click to update ${a.name}`}
            {...opener('update-balance')}
            onClick={() => setEditing(a)}
          >
            <span className="dash-tile-name">{a.name}</span>
            <span className={`dash-tile-balance${shownBalance(a) < 0 ? ' negative' : ''}`}>
              {formatMoney(shownBalance(a))}
            </span>
            <span className="dash-tile-status" title={status.tooltip}>
              {status.text}
            </span>
            <FlowerBurst active={burst === a.id} />
          </button>
        );
      })}
      <div className="popover-anchor" ref={pickerRef}>
        <button
          type="button"
          className="icon-button"
          title="Choose which accounts to show"
          aria-label="Choose which accounts to show"
          aria-expanded={picker}
          onClick={() => setPicker((p) => !p)}
        >
          ⚙
        </button>
        {picker ? (
          <Popover onClose={closePicker}>
            {sortAccountsByType(accounts).map((a) => (
              <CheckLine
                key={a.id}
                checked={shown.includes(String(a.id))}
                onChange={(on) => toggle(String(a.id), on)}
                label={a.name}
              />
            ))}
          </Popover>
        ) : null}
      </div>
      {editing ? (
        <QuickBalanceUpdate
          account={editing}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setBurst(editing.id);
            setEditing(null);
          }}
        />
      ) : null}
    </section>
  );
}

export function QuickBalanceUpdate({
  account,
  onClose,
  onSaved,
}: {
  account: AccountRecord;
  onClose: () => void;
  onSaved: () => void;
}) {
  const apiClient = useApi();
  const { refreshWorld, putAccount, notify } = useApp();
  const card = isCard(account);
  const full = paysInFull(account);
  const introId = useId();
  const [text, setText] = useState(() => startingBalanceText(account));
  const [pending, setPending] = useState<PendingCharge[]>([]);
  const [statement, setStatement] = useState<StatementValue>(EMPTY_STATEMENT);
  const [savedStatement, setSavedStatement] = useState<StatementValue>(EMPTY_STATEMENT);
  const [saving, setSaving] = useState(false);
  const [problem, setProblem] = useState<FieldProblem | null>(null);
  const balanceLabel = card ? 'Posted balance' : 'Current balance';

  // A card paid in full shows its stored statement amounts: they are read
  // through the one loading state, and neither drawn nor saved until they
  // arrived, so a blank is never shown (or sent) for an amount not read.
  const readStatement = useCallback(async () => {
    if (!full) return;
    const value = statementValueOf((await apiClient.getStatementWindow(account.id)) as never);
    setSavedStatement(value);
    setStatement(value);
  }, [apiClient, account.id, full]);
  const statementLoad = useViewLoad(readStatement);
  const statementRead = !full || statementLoad.status.kind === 'loaded';

  const balance = readField(balanceLabel, text, balanceRule(balanceLabel));
  // Null while the balance or a pending charge is refused: the button then
  // names no figure, never one read from a refused text (nor a credit, which
  // the form refuses too).
  const posted = balance.value;
  const sum = card ? pendingTotal(posted, pending).total : posted;
  const total = sum === null ? null : round2(sum);
  const credit = card ? cardCreditOf(posted, total) : 0;
  // The statement's fields stay while a text on the way to a balance is
  // refused: they hold what was typed in them.
  const lastTotal = useRef(total ?? 0);
  if (total !== null) lastTotal.current = total;

  const save = async () => {
    if (saving || credit > 0 || !statementRead) return;
    const refused = firstProblem(
      balance.problem,
      card ? pendingProblem(posted, pending) : null,
      full && total !== null && total > 0 ? statementProblem(statement) : null,
    );
    setProblem(refused);
    if (refused || total === null) return;
    setSaving(true);
    await sendChange(
      async () => {
        const saved = await apiClient.updateBalance(account.id, { current_balance: total });
        // The answer is the account as the list reads it: the tile shows it at
        // once, and the rest of the world follows once it is drawn.
        if (saved?.id === account.id) putAccount(saved);
        if (full && total > 0 && !sameStatement(statement, savedStatement)) {
          await apiClient.setStatementWindow(account.id, statementBodyOf(statement));
        }
        notify(`${account.name} updated to ${formatMoney(total)}`);
        onSaved();
        void refreshWorld([]);
      },
      (said) => {
        notify(`Update failed: ${said}`, 'error');
        setSaving(false);
      },
    );
  };

  return (
    <Modal
      dialog="update-balance"
      title={`Update ${account.name}`}
      onClose={onClose}
      width={card ? 480 : 380}
      describedBy={introId}
    >
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          if (!card) void save();
        }}
      >
        {card ? (
          <>
            <p className="field-hint" id={introId}>
              Enter the balance shown in your CC app, then add any pending charges not yet posted.
            </p>
            <Field
              label={balanceLabel}
              name="current_balance"
              hint={CARD_BALANCE_HINT}
              error={cardCreditText(credit, text)}
            >
              <BalanceInput value={text} onChange={setText} />
            </Field>
            <PendingCharges rows={pending} onChange={setPending} posted={posted} />
            {full ? (
              <ViewLoadGate load={statementLoad}>
                <StatementWindowEditor
                  balance={lastTotal.current}
                  value={statement}
                  onChange={setStatement}
                />
              </ViewLoadGate>
            ) : null}
          </>
        ) : (
          <>
            <p className="field-hint" id={introId}>
              Enter your current balance as shown in your bank or app.
            </p>
            <Field label={balanceLabel} name="current_balance">
              <BalanceInput value={text} onChange={setText} />
            </Field>
          </>
        )}
        <FormError error={problem} />
        <ModalButtons>
          <Button variant="secondary" closes onClick={onClose}>
            Cancel
          </Button>
          <Button
            variant="primary"
            onClick={() => void save()}
            disabled={saving || credit > 0 || !statementRead}
          >
            {saving
              ? 'Saving…'
              : total === null || credit > 0
                ? 'Update balance'
                : `Update to ${formatMoney(total)}`}
          </Button>
        </ModalButtons>
      </form>
    </Modal>
  );
}

// Opens focused with its text selected, so typing replaces the old balance.
function BalanceInput({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  const id = useFieldId();
  const described = useFieldNote();
  return (
    <input
      {...described}
      id={id}
      className="input input-number"
      inputMode="decimal"
      value={value}
      autoFocus
      onFocus={(e) => e.currentTarget.select()}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}
