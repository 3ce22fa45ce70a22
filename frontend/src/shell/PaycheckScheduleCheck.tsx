// Asks, one stream at a time, whether a "twice a month" income is really paid
// on two fixed dates or every two weeks; older plans could not tell them apart.
import type { IncomeStreamRecord } from '../api/records';
import { useEffect, useId, useRef, useState } from 'react';
import type { FrontendError } from '../api/errors';
import { sendChange } from '../common/change';
import { Button } from '../common/widgets/Button';
import { Field, RadioChoice, TextInput } from '../common/widgets/Field';
import { FormError } from '../common/widgets/FormError';
import { Modal, ModalButtons } from '../common/widgets/Modal';
import { MissingNote } from '../common/widgets/FormError';
import { payDateMissingText } from '../items/rules';
import { useApi } from './apiContext';
import { useApp } from './store';

export function PaycheckScheduleCheck() {
  const client = useApi();
  const { refreshWorld } = useApp();
  const [queue, setQueue] = useState<IncomeStreamRecord[]>([]);
  const [ended, setEnded] = useState(false);
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    let live = true;
    client.listAllIncomeStreams().then(
      (rows) => {
        if (!live || !Array.isArray(rows)) return;
        setQueue(
          rows.filter(
            (s) =>
              s.frequency === 'twice_a_month' && (s.schedule_checked === 0 || s.schedule_checked === false),
          ),
        );
      },
      // The page asks this by itself: a failed read asks nothing this time,
      // and the question comes back at the next start.
      () => live && setEnded(true),
    );
    return () => {
      live = false;
    };
  }, [client]);

  if (ended || queue.length === 0) return null;
  const stream = queue[0];
  return (
    <PaycheckScheduleDialog
      key={String(stream.id)}
      stream={stream}
      onSaved={() => {
        setQueue((q) => q.slice(1));
        void refreshWorld();
      }}
      onNotNow={() => setEnded(true)}
    />
  );
}

export function PaycheckScheduleDialog({
  stream,
  onSaved,
  onNotNow,
}: {
  stream: IncomeStreamRecord;
  onSaved: () => void;
  onNotNow: () => void;
}) {
  const client = useApi();
  const name = useId();
  const [choice, setChoice] = useState<'twice_a_month' | 'every_2_weeks' | null>(null);
  const [date, setDate] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<FrontendError | null>(null);
  // Save is held back until a choice is made, and says so beside it.
  const missing =
    choice === null
      ? 'Choose when your paychecks come to save.'
      : choice === 'every_2_weeks'
        ? payDateMissingText('every_2_weeks', date, 'income')
        : null;

  const save = async () => {
    if (!choice || missing) return;
    setSaving(true);
    setError(null);
    const saved = await sendChange(
      () =>
        client.updateIncomeStream(
          stream.id,
          choice === 'twice_a_month'
            ? { schedule_checked: true }
            : { frequency: 'every_2_weeks', pay_anchor_date: date },
        ),
      (_said, e) => {
        setError(e);
        setSaving(false);
      },
    );
    if (saved.ok) onSaved();
  };

  return (
    <Modal dialog="paycheck-check" title="Please check when your paychecks come" onClose={onNotNow}>
      <p>
        Merivane now knows two kinds of &quot;twice&quot;: your income &quot;{String(stream.label ?? '')}
        &quot; is set to <strong>Twice a month, on the same 2 dates</strong>.
      </p>
      <form noValidate onSubmit={(e) => e.preventDefault()}>
        <Field label="When do your paychecks come?" group>
          <RadioChoice
            name={name}
            checked={choice === 'twice_a_month'}
            onChange={() => setChoice('twice_a_month')}
            title="Twice a month, on the same 2 dates"
            example=" (for example the 15th and the last day of the month)"
          />
          <RadioChoice
            name={name}
            checked={choice === 'every_2_weeks'}
            onChange={() => setChoice('every_2_weeks')}
            title="Every 2 weeks"
            example=" (for example every other Friday)"
          />
        </Field>
        {choice === 'every_2_weeks' ? (
          <Field
            label="Next payday"
            required
            missing={!!missing}
            hint="Pick the next payday that hasn't come yet. Merivane uses it to find all your other paydays."
          >
            <TextInput type="date" value={date} onChange={setDate} />
          </Field>
        ) : null}
        <p className="muted">
          Not sure? Look at the dates of your last few paychecks. The same day of the week every 2 weeks means
          &quot;Every 2 weeks&quot;. The same dates every month means &quot;Twice a month&quot;.
        </p>
        <FormError error={error} />
        <ModalButtons>
          {missing ? <MissingNote text={missing} attempted={false} /> : null}
          <Button variant="secondary" closes onClick={onNotNow}>
            Not now — ask me again next time
          </Button>
          <Button type="submit" disabled={saving || !choice || !!missing} onClick={() => void save()}>
            {saving ? 'Saving…' : 'Save'}
          </Button>
        </ModalButtons>
      </form>
    </Modal>
  );
}
