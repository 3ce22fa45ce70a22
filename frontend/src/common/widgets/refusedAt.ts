// For tests: a form's refusal of one field's value stands under that field,
// as the description of its input (first, then the field's hint) and the
// form's only alert, with the focus in the input.
import { waitFor, within } from '@testing-library/react';
import { expect } from 'vitest';
import { describedText } from './describedText';

export async function expectRefusedAt(form: HTMLElement, label: string | RegExp, message: string) {
  const input = within(form).getByLabelText(label);
  const hint = input.closest('.field')?.querySelector(':scope > .field-hint')?.textContent;
  await waitFor(() => expect(describedText(input)).toBe(hint ? `${message} ${hint}` : message));
  expect(document.activeElement).toBe(input);
  // The first refused field leads; any other the same save refused stands
  // under its own field after it.
  const alerts = within(form).getAllByRole('alert');
  expect(alerts[0].textContent).toBe(message);
  expect(input.closest('.field')?.contains(alerts[0])).toBe(true);
  for (const other of alerts.slice(1)) expect(other.closest('.field')).not.toBeNull();
}

// The refusal of a typed text as the field reader words it: it names the
// text it read first.
export const refusalOf = (typed: string, message: string) =>
  typed.trim() === '' ? message : `You typed “${typed.trim()}”. ${message}`;
