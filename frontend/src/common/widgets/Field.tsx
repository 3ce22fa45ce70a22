// Form fields. `Field` draws the label and gives its control the label's id,
// so every input is labelled; `FormError` finds fields by that label text.
import { createContext, useContext, useId, type ChangeEvent, type ReactNode } from 'react';
import { NameText } from './NameText';

// What a number field holds: dollars and cents, a percent or a whole number.
// It sets the keyboard a touch screen offers; the text is read as typed.
export type NumberKind = 'money' | 'percent' | 'integer';

const FieldIdContext = createContext<string | undefined>(undefined);
// The notes under a field (the error it was given, then its hint) describe
// its controls. Only a field given an error marks them invalid: one still missing
// an answer is drawn as such, but nothing was refused yet, so no message
// stands under it to say why it would be wrong.
interface FieldNote {
  noteId: string | undefined;
  invalid: boolean;
}
const FieldNoteContext = createContext<FieldNote>({ noteId: undefined, invalid: false });
// Whether the field around a control is required (its control says so to
// assistive technology, as the "*" does to the eye).
const FieldRequiredContext = createContext(false);

// The id of the label a field draws for its control of this id.
export const fieldLabelId = (controlId: string) => `${controlId}-label`;

export interface FieldProps {
  label: string;
  // The key the back end knows this field's value by: its refusal of that
  // key stands under this field.
  name?: string;
  hint?: ReactNode;
  error?: ReactNode;
  required?: boolean;
  // Marks the field as still needed before the form can be saved.
  missing?: boolean;
  // For a group of choices (radio buttons): the label names the group.
  group?: boolean;
  // The label is read by assistive technology but not drawn (a row of
  // controls whose meaning the eye takes from the row).
  labelHidden?: boolean;
  children: ReactNode;
  className?: string;
}

export function Field({
  label,
  name,
  hint,
  error,
  required,
  missing,
  group,
  labelHidden,
  children,
  className,
}: FieldProps) {
  const id = useId();
  const labelId = fieldLabelId(id);
  const errorId = `${id}-error`;
  const hintId = `${id}-note`;
  // A refusal is read first, then the hint that says what the field takes.
  const described = [error ? errorId : null, hint ? hintId : null].filter((x) => x !== null).join(' ');
  const note: FieldNote = { noteId: described || undefined, invalid: !!error };
  const text = (
    <>
      {label}
      {/* Drawn, not read: the control says "required" by its state or name. */}
      {required ? (
        <span className="field-required" aria-hidden="true">
          {' '}
          *
        </span>
      ) : null}
    </>
  );
  return (
    <div
      className={`field${missing ? ' field-missing' : ''}${className ? ' ' + className : ''}`}
      data-missing={missing ? '' : undefined}
      data-key={name}
      role={group ? 'group' : undefined}
      aria-labelledby={group ? labelId : undefined}
    >
      {group ? (
        <span className="field-label" id={labelId}>
          {text}
        </span>
      ) : (
        <label className={`field-label${labelHidden ? ' visually-hidden' : ''}`} id={labelId} htmlFor={id}>
          {text}
        </label>
      )}
      <FieldRequiredContext.Provider value={!!required}>
        <FieldNoteContext.Provider value={note}>
          <FieldIdContext.Provider value={group ? undefined : id}>{children}</FieldIdContext.Provider>
        </FieldNoteContext.Provider>
      </FieldRequiredContext.Provider>
      {error ? (
        <div className="field-error" id={errorId} role="alert">
          {error}
        </div>
      ) : null}
      {hint ? (
        <div className="field-hint" id={hintId}>
          {hint}
        </div>
      ) : null}
    </div>
  );
}

// The id a control inside a `Field` takes, so the field's label names it.
export function useFieldId(own?: string): string | undefined {
  const fromField = useContext(FieldIdContext);
  return own ?? fromField;
}

// Whether the field around a control is required: `aria-required` for a text
// field or drop-down, and said in the name of a control that has no such
// state (a month picker's button).
export const useFieldRequired = () => useContext(FieldRequiredContext) || undefined;

// `aria-describedby` and `aria-invalid` of a control inside a field.
export function useFieldNote(): { 'aria-describedby'?: string; 'aria-invalid'?: true } {
  const { noteId, invalid } = useContext(FieldNoteContext);
  return { 'aria-describedby': noteId, 'aria-invalid': invalid || undefined };
}

interface CommonInput {
  id?: string;
  disabled?: boolean;
  placeholder?: string;
  ariaLabel?: string;
  // Marked for the first focus when a side panel opens.
  autoFocusFirst?: boolean;
  className?: string;
}

export interface TextInputProps extends CommonInput {
  value: string | number | null | undefined;
  onChange: (value: string) => void;
  type?: string;
  min?: string | number;
  max?: string | number;
  step?: string | number;
}

export function TextInput({
  value,
  onChange,
  type = 'text',
  placeholder,
  disabled,
  min,
  max,
  step,
  id,
  ariaLabel,
  autoFocusFirst,
  className,
}: TextInputProps) {
  const fieldId = useFieldId(id);
  const required = useFieldRequired();
  const described = useFieldNote();
  return (
    <input
      {...described}
      id={fieldId}
      className={`input${className ? ' ' + className : ''}`}
      type={type}
      value={value ?? ''}
      onChange={(e: ChangeEvent<HTMLInputElement>) => onChange(e.target.value)}
      placeholder={placeholder}
      disabled={disabled}
      min={min}
      max={max}
      step={step}
      aria-label={ariaLabel}
      aria-required={required}
      data-first-focus={autoFocusFirst ? '' : undefined}
    />
  );
}

export interface NumberInputProps extends CommonInput {
  value: string | number | null | undefined;
  onChange: (value: string) => void;
  kind?: NumberKind;
}

export function NumberInput({
  value,
  onChange,
  kind = 'money',
  placeholder,
  disabled,
  id,
  ariaLabel,
  autoFocusFirst,
  className,
}: NumberInputProps) {
  const fieldId = useFieldId(id);
  const required = useFieldRequired();
  const described = useFieldNote();
  return (
    <input
      {...described}
      id={fieldId}
      className={`input input-number${className ? ' ' + className : ''}`}
      type="text"
      inputMode={kind === 'integer' ? 'numeric' : 'decimal'}
      value={value ?? ''}
      onChange={(e) => onChange(e.target.value)}
      placeholder={placeholder}
      disabled={disabled}
      aria-label={ariaLabel}
      aria-required={required}
      data-first-focus={autoFocusFirst ? '' : undefined}
    />
  );
}

export interface SelectOption {
  value: string | number;
  label: string;
}

export interface SelectProps extends CommonInput {
  value: string | number | null | undefined;
  onChange: (value: string) => void;
  options: readonly SelectOption[];
}

export function Select({
  value,
  onChange,
  options,
  disabled,
  placeholder,
  id,
  ariaLabel,
  className,
}: SelectProps) {
  const fieldId = useFieldId(id);
  const required = useFieldRequired();
  const described = useFieldNote();
  return (
    <select
      {...described}
      id={fieldId}
      className={`input select${className ? ' ' + className : ''}`}
      value={value === null || value === undefined ? '' : String(value)}
      onChange={(e) => onChange(e.target.value)}
      disabled={disabled}
      aria-label={ariaLabel}
      aria-required={required}
    >
      {placeholder !== undefined ? <option value="">{placeholder}</option> : null}
      {options.map((o) => (
        <option key={String(o.value)} value={String(o.value)}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

// A switch; reports 1 when turned on and 0 when turned off (the back end's flags).
// Its `hint` stands under it and describes it, as a field's does.
export function Toggle({
  on,
  onChange,
  label,
  hint,
  disabled,
}: {
  on: boolean | number | null | undefined;
  onChange: (value: 0 | 1) => void;
  label: string;
  hint?: ReactNode;
  disabled?: boolean;
}) {
  const isOn = on === true || on === 1;
  const hintId = `${useId()}-hint`;
  const fromField = useFieldNote()['aria-describedby'];
  const button = (
    <button
      aria-describedby={hint ? hintId : fromField}
      type="button"
      role="switch"
      aria-checked={isOn}
      className={`toggle${isOn ? ' on' : ''}`}
      onClick={() => onChange(isOn ? 0 : 1)}
      disabled={disabled}
    >
      <span className="toggle-track" aria-hidden="true">
        <span className="toggle-knob" />
      </span>
      <span className="toggle-label">{label}</span>
    </button>
  );
  if (!hint) return button;
  return (
    <>
      {button}
      <div className="field-hint" id={hintId}>
        {hint}
      </div>
    </>
  );
}

// A labelled check box line.
// `name` names the box where its drawn label is a short word repeated row by
// row ("Show"), so each box is told apart by what it is for.
export function CheckLine({
  checked,
  onChange,
  label,
  name,
  disabled,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: ReactNode;
  name?: string;
  disabled?: boolean;
}) {
  const described = useFieldNote()['aria-describedby'];
  return (
    <label className="check-line">
      <input
        aria-describedby={described}
        type="checkbox"
        checked={checked}
        onChange={(e) => onChange(e.target.checked)}
        aria-label={name}
        disabled={disabled}
      />
      {typeof label === 'string' ? (
        <NameText className="check-line-text">{label}</NameText>
      ) : (
        <span className="check-line-text">{label}</span>
      )}
    </label>
  );
}

// One radio choice with an optional example and a line of detail.
export function RadioChoice({
  name,
  checked,
  onChange,
  title,
  example,
  detail,
  disabled,
}: {
  name: string;
  checked: boolean;
  onChange: () => void;
  title: ReactNode;
  example?: ReactNode;
  detail?: ReactNode;
  disabled?: boolean;
}) {
  const described = useFieldNote();
  // A required set of choices: each radio says so, as a text field does.
  const required = useFieldRequired();
  return (
    <label className={`radio-choice${checked ? ' checked' : ''}`}>
      <input
        {...described}
        type="radio"
        required={required}
        name={name}
        checked={checked}
        onChange={onChange}
        disabled={disabled}
      />
      <span>
        <span className="radio-title">{title}</span>
        {example ? <span className="radio-example">{example}</span> : null}
        {detail ? <span className="radio-detail">{detail}</span> : null}
      </span>
    </label>
  );
}
