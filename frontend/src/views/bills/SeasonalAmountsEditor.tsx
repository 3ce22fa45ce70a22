// The usual amount of a seasonal bill for each month of the year it is paid.
import { useEffect, useState } from 'react';
import { readField, type FieldProblem } from '../../common/fieldChecks';
import { formatMoney, MONTH_NAMES } from '../../common/format';
import { Button, Field, FormError, NumberInput } from '../../common/widgets';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { seasonalMonths, seasonalPeriod, seasonalSave, type BillLike } from './billRules';

interface Override {
  month_number: number;
  amount: number | null;
}

export function SeasonalAmountsEditor({ bill }: { bill: BillLike }) {
  const api = useApi();
  const { notify, runProjection } = useApp();
  // The text of each month's field, and the months that hold an amount in the plan.
  const [texts, setTexts] = useState<Record<number, string>>({});
  const [stored, setStored] = useState<ReadonlySet<number>>(new Set());
  // Months listed because they held an amount stay listed while the editor is open.
  const [shown, setShown] = useState<ReadonlySet<number>>(new Set());
  const [saving, setSaving] = useState<number | null>(null);
  const [problem, setProblem] = useState<FieldProblem | null>(null);

  useEffect(() => {
    let live = true;
    api.listOverrides(bill.id).then(
      (rows) => {
        if (!live || !Array.isArray(rows)) return;
        const list = rows as Override[];
        const months = list.map((r) => r.month_number);
        setTexts(
          Object.fromEntries(
            list.map((r) => [
              r.month_number,
              r.amount === null || r.amount === undefined ? '' : String(r.amount),
            ]),
          ),
        );
        setStored(new Set(months));
        setShown(new Set(months));
      },
      () => {
        /* without the stored amounts every field starts blank */
      },
    );
    return () => {
      live = false;
    };
  }, [api, bill.id]);

  const save = async (m: number) => {
    // Each month's field is labelled by the month's name.
    const refused = readField(MONTH_NAMES[m - 1], texts[m] ?? '', { way: 'out' }).problem;
    setProblem(refused);
    if (refused) return;
    const action = seasonalSave(texts[m] ?? '', stored.has(m));
    if (action.kind === 'none') return;
    setSaving(m);
    try {
      if (action.kind === 'upsert') {
        await api.upsertOverride(bill.id, m, { month_number: m, amount: action.amount });
        setStored((s) => new Set([...s, m]));
        setShown((s) => new Set([...s, m]));
        notify(`${MONTH_NAMES[m - 1]} override saved`);
      } else {
        await api.deleteOverride(bill.id, m);
        setStored((s) => new Set([...s].filter((x) => x !== m)));
        notify(`${MONTH_NAMES[m - 1]} now uses the default amount`);
      }
      void runProjection();
    } catch {
      /* the button comes back; nothing else is shown */
    } finally {
      setSaving(null);
    }
  };

  const months = seasonalMonths(bill.frequency, bill.start_month, shown);
  return (
    <div className="seasonal-editor">
      <p>Set the expected amount for each calendar month. Leave blank to use the default amount.</p>
      {seasonalPeriod(bill.frequency) > 1 ? (
        <p className="muted">Only the months this bill is paid are shown.</p>
      ) : null}
      <ul className="seasonal-months">
        {months.map((m) => {
          const name = MONTH_NAMES[m - 1];
          const action = seasonalSave(texts[m] ?? '', stored.has(m));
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
                <Button
                  variant="secondary"
                  size="sm"
                  ariaLabel={`Save ${name}`}
                  disabled={saving === m || action.kind === 'none'}
                  onClick={() => void save(m)}
                >
                  {saving === m ? '…' : 'Save'}
                </Button>
              </Field>
            </li>
          );
        })}
      </ul>
      <FormError error={problem} />
    </div>
  );
}
