// Adds or edits a milestone: a dated life marker the charts show.
import { isLive, type MilestoneRecord, type SandboxRecord } from '../../api/records';
import { Field, ItemForm, Select, TextInput, useItemForm } from '../../common/widgets';
import { NotesOption } from './NotesOption';
import { EMOJI_CHOICES, limitEmoji, milestoneBody, milestoneProblem, type MilestoneValues } from './rules';

export function MilestoneForm({
  milestone,
  sandboxes,
  onSave,
  onCancel,
}: {
  milestone: MilestoneRecord | null;
  sandboxes: readonly SandboxRecord[];
  onSave: (body: Record<string, unknown>) => Promise<void>;
  onCancel: () => void;
}) {
  const form = useItemForm<MilestoneValues>(() => ({
    label: milestone?.label ?? '',
    date: milestone?.planned_date ?? '',
    emoji: milestone?.emoji ?? '',
    sandboxId: !milestone || isLive(milestone) ? '' : String(milestone.sandbox_session_id),
    notes: milestone?.notes ?? '',
  }));
  const { values, set, saving } = form;

  const options = [
    { value: '', label: 'Global (Dashboard)' },
    ...sandboxes.map((s) => ({
      value: String(s.id),
      label: `${s.label} (Zareruz)`,
    })),
  ];
  // A session the list does not name (it could not be read) stays chosen.
  if (values.sandboxId !== '' && !options.some((o) => o.value === values.sandboxId)) {
    options.push({ value: values.sandboxId, label: 'Zareruz' });
  }

  const submit = () => {
    if (saving) return;
    void form.submit(milestoneProblem(values), () =>
      onSave(milestoneBody(values, milestone ? (milestone.sandbox_session_id ?? null) : undefined)),
    );
  };

  return (
    <ItemForm
      className="milestone-form"
      onSubmit={submit}
      error={form.error}
      saving={saving}
      saveLabel="Save milestone"
      onCancel={onCancel}
    >
      <p className="form-note">
        Milestones mark life moments on your forecast charts — retirement, graduation, a move. They don&apos;t
        affect the numbers, just give you landmarks.
      </p>
      <Field label="Label" required>
        <TextInput
          value={values.label}
          onChange={(v) => set({ label: v })}
          placeholder="Retire, Graduate, Move to Austin…"
        />
      </Field>
      <Field label="Date" required hint="Day is stored for display; month drives chart placement">
        <TextInput type="date" value={values.date} onChange={(v) => set({ date: v })} />
      </Field>
      <Field label="Emoji" hint="Optional — shown on chart markers">
        <div className="emoji-choices" role="group" aria-label="Emoji choices">
          {EMOJI_CHOICES.map((e) => (
            <button
              key={e}
              type="button"
              className={`emoji-choice${values.emoji === e ? ' chosen' : ''}`}
              aria-pressed={values.emoji === e}
              onClick={() => set({ emoji: values.emoji === e ? '' : e })}
            >
              {e}
            </button>
          ))}
        </div>
        <TextInput
          value={values.emoji}
          onChange={(v) => set({ emoji: limitEmoji(v) })}
          placeholder="Or type any emoji…"
        />
      </Field>
      <Field
        label="Show on"
        hint="Global milestones appear on the Dashboard. Zareruz milestones appear per scenario."
      >
        <Select value={values.sandboxId} options={options} onChange={(v) => set({ sandboxId: v })} />
      </Field>
      <NotesOption value={values.notes} onChange={(notes) => set({ notes })} />
    </ItemForm>
  );
}
