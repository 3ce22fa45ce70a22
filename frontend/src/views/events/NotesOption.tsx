// An event's notes, folded under "more options" until there are some.
import { Field, MoreOptions, TextInput } from '../../common/widgets';

export function NotesOption({ value, onChange }: { value: string; onChange: (notes: string) => void }) {
  return (
    <MoreOptions label="notes" initiallyOpen={value !== ''}>
      <Field label="Notes">
        <TextInput value={value} onChange={onChange} />
      </Field>
    </MoreOptions>
  );
}
