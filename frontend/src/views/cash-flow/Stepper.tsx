import type { MouseEvent as ReactMouseEvent, RefObject } from 'react';

// One list of the month chooser with its arrows round it: ▲ steps back a
// `unit`, ▼ on. The three wrap as one (`cf-stepper`), so an arrow never
// stands alone on its line.
export function Stepper({
  unit,
  selectRef,
  value,
  options,
  onPick,
  onPrevious,
  onNext,
  atFirst,
  atLast,
}: {
  unit: 'month' | 'year';
  selectRef: RefObject<HTMLSelectElement | null>;
  value: number;
  options: readonly { value: number; label: string }[];
  onPick: (value: number) => void;
  onPrevious: (e: ReactMouseEvent<HTMLButtonElement>) => void;
  onNext: (e: ReactMouseEvent<HTMLButtonElement>) => void;
  atFirst: boolean;
  atLast: boolean;
}) {
  const arrow = (
    way: 'Previous' | 'Next',
    off: boolean,
    onClick: (e: ReactMouseEvent<HTMLButtonElement>) => void,
  ) => (
    <button
      type="button"
      className="icon-button"
      aria-label={`${way} ${unit}`}
      disabled={off}
      onClick={onClick}
    >
      {way === 'Previous' ? '▲' : '▼'}
    </button>
  );
  return (
    <span className="cf-stepper">
      {arrow('Previous', atFirst, onPrevious)}
      <select
        ref={selectRef}
        aria-label={unit === 'month' ? 'Month' : 'Year'}
        className="input"
        value={value}
        onChange={(e) => onPick(Number(e.target.value))}
      >
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
      {arrow('Next', atLast, onNext)}
    </span>
  );
}
