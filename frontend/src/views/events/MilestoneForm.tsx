// Adds or edits a milestone: a dated life marker the charts show.
import type { MilestoneRecord, SandboxRecord } from '../../api/records';
import { useState } from 'react';
import { toFrontendError } from '../../api/errors';
import { Button, Field, FormError, MoreOptions, Select, TextInput } from '../../common/widgets';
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
  const [values, setValues] = useState<MilestoneValues>(() => ({
    label: milestone?.label ?? '',
    date: milestone?.planned_date ?? '',
    emoji: milestone?.emoji ?? '',
    sandboxId:
      milestone?.sandbox_session_id === null || milestone?.sandbox_session_id === undefined
        ? ''
        : String(milestone.sandbox_session_id),
    notes: milestone?.notes ?? '',
  }));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (patch: Partial<MilestoneValues>) => setValues((v) => ({ ...v, ...patch }));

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

  const submit = async () => {
    if (saving) return;
    const problem = milestoneProblem(values);
    if (problem) {
      setError(problem);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await onSave(milestoneBody(values));
    } catch (e) {
      setError(toFrontendError(e).message);
      setSaving(false);
    }
  };

  return (
    <form
      className="milestone-form"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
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
      <MoreOptions label="notes" initiallyOpen={values.notes !== ''}>
        <Field label="Notes">
          <TextInput value={values.notes} onChange={(v) => set({ notes: v })} />
        </Field>
      </MoreOptions>
      <FormError error={error} />
      <div className="form-buttons">
        <Button variant="secondary" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" disabled={saving}>
          {saving ? 'Saving…' : 'Save milestone'}
        </Button>
      </div>
    </form>
  );
}
