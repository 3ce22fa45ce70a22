// Every registered typed text the back end keeps with a length limit, sent
// too long, is refused before it leaves and said under its own field in the
// words of its own label, whatever key it is sent by ("Note" sent as
// `label`, "Account name" as `name`).
import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { createClient, TEXT_LIMITS } from '../api/client';
import { blankLabelIn, blankNameIn, textRefusalIn, tooLongIn, type Refusal } from '../api/errors';
import { REGISTERED_FORMS } from './fieldRegistry';
import { Field, FormError, TextInput } from './widgets';

const texts = REGISTERED_FORMS.flatMap((form) =>
  (form.texts ?? []).map((text) => [form.form, text.label, text.key] as const),
);

describe('a typed text sent too long', () => {
  it.each(texts)('%s: %s is refused in its own words', async (_, label, key) => {
    const limit = TEXT_LIMITS.get(key);
    expect(limit, `${key}: a limit the client knows`).toBeDefined();
    const sent: string[] = [];
    const { callCommand } = createClient({
      bridge: () => ({
        invoke: (name: string) => {
          sent.push(name);
          return Promise.resolve({});
        },
      }),
    });
    const refusal: unknown = await callCommand('update_item', {
      body: { [key]: 'x'.repeat((limit ?? 0) + 1) },
    }).catch((e: unknown) => e);
    expect(sent).toEqual([]);
    render(
      <form>
        <Field label={label} name={key}>
          <TextInput value="" onChange={() => {}} />
        </Field>
        <FormError error={refusal as { message: string; detail: string }} />
      </form>,
    );
    const said = await screen.findByRole('alert');
    expect(said.textContent).toBe(tooLongIn(label, limit ?? 0));
    expect(said.closest('.field')?.querySelector('.field-label')?.textContent).toContain(label);
  });
});

// The refusals of a typed text, by what they are about, for one field.
describe('textRefusalIn', () => {
  it.each([
    [{ rule: 'too_long', field: 'label', figures: { most: 200 } }, tooLongIn('Scenario name', 200)],
    [{ rule: 'too_long', field: 'notes', figures: { most: 10_000 } }, tooLongIn('Scenario name', 10_000)],
    [{ rule: 'required', field: 'label' }, blankLabelIn('Scenario name')],
    [{ rule: 'required', field: 'name' }, blankNameIn('Scenario name')],
    [{ rule: 'negative', field: 'amount' }, null],
    [undefined, null],
  ] as [Refusal | undefined, string | null][])('%j', (refusal, said) => {
    expect(textRefusalIn(refusal, 'Scenario name')).toBe(said);
  });
});
