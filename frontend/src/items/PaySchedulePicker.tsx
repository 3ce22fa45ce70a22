// How often an income stream pays or a bill is paid, with the next pay date
// for the schedules that need one.
import { useId } from 'react';
import { Field, RadioChoice, Select, TextInput } from '../common/widgets/Field';
import { FREQUENCY_LABELS, isoDate } from '../common/format';
import { isDated, type ItemKind } from './rules';

interface Choice {
  value: string;
  title: string;
  example?: string;
  detail: string;
}

const CHOICES: Record<ItemKind, Choice[]> = {
  income: [
    {
      value: 'every_2_weeks',
      title: 'Every 2 weeks',
      example: 'for example every other Friday',
      detail: 'Most months have 2 paychecks. Two months a year have 3.',
    },
    {
      value: 'twice_a_month',
      title: 'Twice a month, on the same 2 dates',
      example: 'for example the 15th and the last day of the month',
      detail: 'Always 2 paychecks a month.',
    },
    {
      value: 'weekly',
      title: 'Every week',
      example: 'for example every Friday',
      detail: '4 or 5 paychecks a month.',
    },
    { value: 'monthly', title: 'Once a month', detail: '1 paycheck a month.' },
  ],
  bill: [
    {
      value: 'every_2_weeks',
      title: 'Every 2 weeks',
      example: 'for example every other Friday',
      detail: 'Most months have 2 payments. Two months a year have 3.',
    },
    { value: 'monthly', title: 'Once a month', detail: '1 payment a month.' },
  ],
};

export const OTHER_FREQUENCIES = [
  { value: 'every_2_months', label: 'Every 2 months' },
  { value: 'quarterly', label: 'Every 3 months' },
  { value: 'semiannual', label: 'Every 6 months' },
  { value: 'annual', label: 'Once a year (same month)' },
];

export const INCOME_SCHEDULE_HELP =
  'Not sure? Look at the dates of your last few paychecks. The same day of the week every 2 weeks means "Every 2 weeks" (26 paychecks a year). The same dates every month means "Twice a month" (24 a year).';

// "Something else" keeps a frequency of its own kind, else starts at quarterly.
export function somethingElseFrequency(frequency: string | null | undefined): string {
  return OTHER_FREQUENCIES.some((o) => o.value === frequency) ? String(frequency) : 'quarterly';
}

// The warning stands only for a newly chosen date that has already passed.
export function pastDateWarning(
  kind: ItemKind,
  frequency: string | null | undefined,
  payDate: string | null | undefined,
  savedPayDate: string | null | undefined,
  today: Date = new Date(),
): string | null {
  if (!isDated(frequency) || !payDate || payDate === (savedPayDate ?? '') || payDate >= isoDate(today))
    return null;
  return kind === 'bill'
    ? "This date has already passed. Pick the next payment date that hasn't come yet."
    : "This date has already passed. Pick the next payday that hasn't come yet.";
}

export interface PaySchedulePickerProps {
  kind: ItemKind;
  frequency: string;
  payDate: string;
  savedPayDate?: string | null;
  onFrequency: (frequency: string) => void;
  onDate: (date: string) => void;
  // The sentence saying the pay date is still to be picked (null when it
  // is not needed or is there).
  missingText?: string | null;
  // A save was tried: a missing pay date is then refused under its field,
  // which the form's save focuses; the form's foot does not say it again.
  refused?: boolean;
}

export function PaySchedulePicker({
  kind,
  frequency,
  payDate,
  savedPayDate,
  onFrequency,
  onDate,
  missingText,
  refused,
}: PaySchedulePickerProps) {
  const name = useId();
  const listed = CHOICES[kind];
  const other = !listed.some((c) => c.value === frequency);
  const howOften = OTHER_FREQUENCIES.some((o) => o.value === frequency)
    ? OTHER_FREQUENCIES
    : [...OTHER_FREQUENCIES, { value: frequency, label: FREQUENCY_LABELS[frequency] ?? frequency }];
  const warning = pastDateWarning(kind, frequency, payDate, savedPayDate);
  return (
    <div className="pay-schedule">
      <Field
        label={kind === 'income' ? 'When do your paychecks come?' : 'How often do you pay it?'}
        group
        hint={kind === 'income' ? INCOME_SCHEDULE_HELP : undefined}
      >
        {listed.map((c) => (
          <RadioChoice
            key={c.value}
            name={name}
            checked={frequency === c.value}
            onChange={() => onFrequency(c.value)}
            title={c.title}
            example={c.example ? ` (${c.example})` : undefined}
            detail={c.detail}
          />
        ))}
        <RadioChoice
          name={name}
          checked={other}
          onChange={() => onFrequency(somethingElseFrequency(frequency))}
          title="Something else"
          example=" (every 2 or 3 months, twice a year, once a year)"
        />
      </Field>
      {other ? (
        <Field label="How often?">
          <Select value={frequency} onChange={onFrequency} options={howOften} />
        </Field>
      ) : null}
      {isDated(frequency) ? (
        <Field
          label={kind === 'income' ? 'Next payday' : 'Next payment date'}
          required
          missing={!!missingText}
          error={refused && missingText ? missingText : undefined}
          hint={
            kind === 'income'
              ? "Pick the next payday that hasn't come yet. Merivane uses it to find all your other paydays. Paychecks before this date are already in your balances, so Merivane does not count them again."
              : "Pick the next payment date that hasn't come yet. Merivane uses it to find all the other payment dates."
          }
        >
          <TextInput type="date" value={payDate} onChange={onDate} />
        </Field>
      ) : null}
      {warning ? (
        <p className="warning-line" role="status">
          {warning}
        </p>
      ) : null}
    </div>
  );
}
