// A month chosen on a small calendar: the year between arrows, twelve months.
import { useEffect, useId, useRef, useState } from 'react';
import { currentMonth, formatMonthShort, MONTH_SHORT } from '../format';
import { fieldLabelId, useFieldId, useFieldNote, useFieldRequired } from './Field';
import { Popover } from './Popover';

export interface MonthPickerProps {
  // "YYYY-MM" or "".
  value: string;
  onChange: (ym: string) => void;
  placeholder?: string;
  disabled?: boolean;
  alignRight?: boolean;
  id?: string;
  ariaLabel?: string;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

export function MonthPicker({
  value,
  onChange,
  placeholder,
  disabled,
  alignRight,
  id,
  ariaLabel,
}: MonthPickerProps) {
  const fromField = useFieldId();
  const described = useFieldNote();
  const fieldId = id ?? fromField;
  const shownId = useId();
  const requiredId = useId();
  const required = useFieldRequired();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const today = currentMonth().slice(0, 7);
  const chosen = /^\d{4}-\d{2}$/.test(value) ? value : '';
  const year = chosen ? Number(chosen.slice(0, 4)) : Number(today.slice(0, 4));

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  // Opened, the calendar takes the focus on the month chosen (else this
  // month's cell, else its first).
  useEffect(() => {
    if (!open) return;
    const cells = box.current?.querySelectorAll<HTMLElement>('.month-cell');
    const cell =
      box.current?.querySelector<HTMLElement>('.month-cell.chosen') ??
      box.current?.querySelector<HTMLElement>('.month-cell.today') ??
      cells?.[0];
    cell?.focus({ preventScroll: true });
    cell?.scrollIntoView?.({ block: 'nearest' });
  }, [open]);

  // The arrows move the value itself to the same month a year away.
  const shiftYear = (by: number) => {
    const month = chosen ? chosen.slice(5, 7) : '01';
    onChange(`${year + by}-${month}`);
  };
  const pick = (ym: string) => {
    onChange(ym);
    setOpen(false);
  };

  // The button is named by its field's label, "required" when its field is
  // (a button has no required state of its own, so its name says it), and
  // then the month it shows ("Start month * required Dec 2026", "End month
  // (optional) No end"): a screen reader hears the choice, not only the
  // question.
  const shown = chosen ? formatMonthShort(chosen) : (placeholder ?? 'Select month');
  const labelledBy =
    ariaLabel === undefined && id === undefined && fromField !== undefined
      ? [fieldLabelId(fromField), required ? requiredId : '', shownId].filter(Boolean).join(' ')
      : undefined;
  // Named by a label of its own (an id given): the description says it.
  const describedBy =
    [
      described['aria-describedby'],
      required && labelledBy === undefined && ariaLabel === undefined ? requiredId : undefined,
    ]
      .filter(Boolean)
      .join(' ') || undefined;

  return (
    <div
      className={`month-picker popover-anchor${alignRight ? ' align-right' : ''}`}
      ref={box}
      // The calendar closes once the focus leaves it (Tab on to the next
      // field), so it hides nothing the keyboard goes on to.
      onBlur={(e) => {
        const to = e.relatedTarget;
        if (open && to instanceof Node && !box.current?.contains(to)) setOpen(false);
      }}
    >
      <button
        {...described}
        type="button"
        id={fieldId}
        className="input month-picker-button"
        onClick={() => setOpen(!open)}
        disabled={disabled}
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-describedby={describedBy}
        aria-label={
          ariaLabel === undefined ? undefined : `${ariaLabel}${required ? ' required' : ''} ${shown}`
        }
        aria-labelledby={labelledBy}
      >
        <span id={shownId}>{shown}</span>
      </button>
      {required ? (
        <span id={requiredId} hidden>
          required
        </span>
      ) : null}
      {open ? (
        <Popover
          className="month-calendar"
          role="dialog"
          label="Choose a month"
          onClose={() => setOpen(false)}
        >
          <div className="month-calendar-head">
            <button
              type="button"
              className="icon-button"
              aria-label="Previous year"
              onClick={() => shiftYear(-1)}
            >
              ‹
            </button>
            <span>{year}</span>
            <button type="button" className="icon-button" aria-label="Next year" onClick={() => shiftYear(1)}>
              ›
            </button>
          </div>
          <div className="month-grid">
            {MONTH_SHORT.map((name, i) => {
              const ym = `${year}-${pad2(i + 1)}`;
              const cls = `month-cell${ym === chosen ? ' chosen' : ''}${ym === today ? ' today' : ''}`;
              return (
                <button
                  type="button"
                  key={name}
                  className={cls}
                  aria-pressed={ym === chosen}
                  onClick={() => pick(ym)}
                >
                  {name}
                </button>
              );
            })}
          </div>
          <div className="month-calendar-foot">
            <button type="button" className="link" onClick={() => pick('')}>
              Clear
            </button>
            <button type="button" className="link" onClick={() => pick(today)}>
              This month
            </button>
          </div>
        </Popover>
      ) : null}
    </div>
  );
}
