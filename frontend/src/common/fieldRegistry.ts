// Every form that reads typed numbers, months or dates, and its fields: one
// list, kept in fieldRegistry.json so the browser tests walk the same fields
// the page draws. A form whose source reads fields and is not listed here
// fails fieldRegistry.test.ts.
import registry from './fieldRegistry.json';

export type RegisteredKind =
  | 'money'
  | 'money-signed'
  | 'money-positive'
  | 'percent'
  | 'percent-signed'
  | 'integer'
  | 'year'
  | 'month'
  | 'date';

export interface RegisteredField {
  // The field's label; "{…}" stands for a name (a month, an account).
  label: string;
  kind: RegisteredKind;
  required?: boolean;
  // "table.column" the value is stored in, and what the stored value is
  // times the typed one (0.01 for a percent kept as a fraction).
  stored?: string;
  scale?: number;
}

// A typed text the back end keeps with a length limit: its label and the
// key it is sent by.
export interface RegisteredText {
  label: string;
  key: string;
}

export interface RegisteredForm {
  form: string;
  // The view a form drawn on the view itself (in no panel or dialog) stands
  // on: leaving that view is what would drop its typed values.
  view?: string;
  // The files (under src/) that draw the form and read its fields.
  sources: string[];
  fields: RegisteredField[];
  texts?: RegisteredText[];
}

export const REGISTERED_FORMS = registry.forms as RegisteredForm[];

// Whether a label drawn on the page is one a registered field has.
export function labelPattern(label: string): RegExp {
  const parts = label.split(/\{[^}]*\}/).map((p) => p.replace(/[.*+?^$()|[\]\\]/g, '\\$&'));
  return new RegExp(`^${parts.join('.+')}$`);
}
