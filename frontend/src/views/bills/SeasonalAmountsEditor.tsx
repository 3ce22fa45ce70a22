// The usual amount of a seasonal bill for each month of the year it is paid.
// The months are one table with one Save: every month typed is saved
// together, so nothing typed waits on a button of its own when the panel
// closes.
import { useCallback, useState } from 'react';
import type { BillOverride } from '../../api/records';
import { firstProblem, readField, type FieldProblem } from '../../common/fieldChecks';
import { formatMoney, MONTH_NAMES } from '../../common/format';
import { useChange } from '../../common/change';
import { useTypedSaved } from '../../common/unsaved';
import { useListLoad, ViewLoadGate } from '../../common/viewLoad';
import { Button, Field, FormError, NumberInput } from '../../common/widgets';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { seasonalMonths, seasonalPeriod, seasonalSave, type BillLike } from './billRules';

// The stored amounts are read first, through the one loading state: the
// months are not drawn (nor typed in) until they arrived, so a blank field
// always means a month without an amount of its own, never one not read.
export function SeasonalAmountsEditor({ bill }: { bill: BillLike }) {
  const api = useApi();
  const read = useCallback(() => api.listOverrides(bill.id), [api, bill.id]);
  const { rows, load } = useListLoad<BillOverride>(read);
  return (
    <ViewLoadGate load={load}>{rows ? <SeasonalMonthsForm bill={bill} rows={rows} /> : null}</ViewLoadGate>
  );
}

function SeasonalMonthsForm({ bill, rows }: { bill: BillLike; rows: readonly BillOverride[] }) {
  const api = useApi();
  const { notify, runProjection } = useApp();
  const change = useChange();
  // Once every month is saved, the panel closes without asking.
  const typedSaved = useTypedSaved();
  const storedMonths = () => new Set(rows.map((r) => r.month_number));
  // The text of each month's field, and the months that hold an amount in the plan.
  const [texts, setTexts] = useState<Record<number, string>>(() =>
    Object.fromEntries(
      rows.map((r) => [r.month_number, r.amount === null || r.amount === undefined ? '' : String(r.amount)]),
    ),
  );
  const [stored, setStored] = useState<ReadonlySet<number>>(storedMonths);
  // The amount each month holds in the plan, to send only the months changed.
  const [saved, setSaved] = useState<Record<number, number | null>>(() =>
    Object.fromEntries(rows.map((r) => [r.month_number, r.amount ?? null])),
  );
  // Months listed because they held an amount stay listed while the editor is open.
  const [shown, setShown] = useState<ReadonlySet<number>>(storedMonths);
  const [saving, setSaving] = useState(false);
  const [problem, setProblem] = useState<FieldProblem | null>(null);

  const months = seasonalMonths(bill.frequency, bill.start_month, shown);
  // Each month's field is labelled by the month's name.
  const readMonth = (m: number) => readField(MONTH_NAMES[m - 1], texts[m] ?? '', { way: 'out' });
  const changes = months
    .map((m) => ({ m, action: seasonalSave(texts[m] ?? '', stored.has(m)) }))
    .filter(
      ({ m, action }) => action.kind !== 'none' && (action.kind === 'delete' || !savedAs(m, action.amount)),
    );

  // Whether a month already holds this amount in the plan.
  function savedAs(m: number, amount: number): boolean {
    return stored.has(m) && saved[m] === amount;
  }

  const save = async () => {
    const refused = firstProblem(...months.map((m) => readMonth(m).problem));
    setProblem(refused);
    if (refused || changes.length === 0) return;
    setSaving(true);
    const done: string[] = [];
    // A month that fails stops the save and says why; the months before it
    // are stored and named.
    const sent = await change(
      async () => {
        for (const { m, action } of changes) {
          if (action.kind === 'upsert') {
            await api.upsertOverride(bill.id, m, { amount: action.amount });
            setStored((s) => new Set([...s, m]));
            setShown((s) => new Set([...s, m]));
            setSaved((s) => ({ ...s, [m]: action.amount }));
          } else {
            await api.deleteOverride(bill.id, m);
            setStored((s) => new Set([...s].filter((x) => x !== m)));
            setSaved((s) => ({ ...s, [m]: null }));
          }
          done.push(MONTH_NAMES[m - 1]);
        }
      },
      {
        say: (said) =>
          notify(
            done.length === 0
              ? `The seasonal amounts were not saved: ${said}`
              : `Saved ${done.join(', ')}; the other months were not saved: ${said}`,
            'error',
          ),
      },
    );
    setSaving(false);
    if (done.length > 0) void runProjection();
    if (!sent.ok) return;
    const [only] = changes;
    typedSaved();
    notify(
      changes.length > 1
        ? `Seasonal amounts saved for ${changes.length} months`
        : only.action.kind === 'upsert'
          ? `${done[0]} override saved`
          : `${done[0]} now uses the default amount`,
    );
  };

  return (
    <div className="seasonal-editor">
      <p>Set the expected amount for each calendar month. Leave blank to use the default amount.</p>
      {seasonalPeriod(bill.frequency) !== 1 ? (
        <p className="muted">Only the months this bill is paid are shown.</p>
      ) : null}
      <ul className="seasonal-months">
        {months.map((m) => {
          const name = MONTH_NAMES[m - 1];
          return (
            <li key={m}>
              <Field label={name} className="seasonal-month">
                <NumberInput
                  ariaLabel={`${name} amount`}
                  value={texts[m] ?? ''}
                  onChange={(v) => {
                    setTexts((t) => ({ ...t, [m]: v }));
                    // A later Save of the same refusal marks the field again.
                    setProblem(null);
                  }}
                  placeholder={formatMoney(bill.default_amount)}
                />
              </Field>
            </li>
          );
        })}
      </ul>
      <FormError error={problem} />
      <div className="form-buttons">
        <Button onClick={() => void save()} disabled={saving}>
          {saving ? 'Saving…' : 'Save amounts'}
        </Button>
      </div>
    </div>
  );
}
