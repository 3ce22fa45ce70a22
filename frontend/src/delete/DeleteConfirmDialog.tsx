// Asks before anything of the plan is deleted, telling in plain sentences
// what the deletion would change in the forecast.
import { useEffect, useRef, useState } from 'react';
import { failureSaying } from '../api/errors';
import { useLatestAnswer } from '../common/useLatestAnswer';
import { Button } from '../common/widgets/Button';
import { Modal, ModalButtons } from '../common/widgets/Modal';
import { slashBreaks } from '../common/widgets/NameText';
import { useApi } from '../shell/apiContext';
import { deleteSentences, type DeletePreview } from './sentences';

export interface Deletion {
  what: string;
  id: number;
}

export interface DeleteConfirmDialogProps {
  dialog: string;
  title: string;
  deletion: Deletion;
  notes?: string[];
  confirmLabel?: string;
  // Performs the deletion; the dialog waits for it. Its failure is the
  // caller's to show; the button then comes back.
  onConfirm: () => Promise<unknown> | void;
  onCancel: () => void;
}

export function DeleteConfirmDialog({
  dialog,
  title,
  deletion,
  notes = [],
  confirmLabel = 'Delete',
  onConfirm,
  onCancel,
}: DeleteConfirmDialogProps) {
  const client = useApi();
  const [confirming, setConfirming] = useState(false);
  const [failed, setFailed] = useState<string | null>(null);
  const open = useRef(true);
  const key = `${deletion.what}:${deletion.id}`;

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  // Each deletion asks afresh, at once; an answer for an earlier one, or one
  // that arrives after the dialog closed, is dropped.
  const preview = useLatestAnswer<DeletePreview>(
    key,
    () => client.previewDelete({ what: deletion.what, id: deletion.id }),
    'what this changes in your forecast',
    0,
  );
  const asking = preview.state === 'none' || preview.state === 'waiting';

  const confirm = async () => {
    setConfirming(true);
    setFailed(null);
    try {
      await onConfirm();
    } catch (e) {
      // Callers send through the road (common/change.ts), which says the
      // failure and never throws; one that throws still has it said here.
      if (open.current) setFailed(failureSaying(e));
    } finally {
      if (open.current) setConfirming(false);
    }
  };

  const label = confirmLabel.trim() || 'Delete';
  const s = preview.state === 'answered' ? deleteSentences(preview.value ?? {}) : null;
  return (
    <Modal dialog={dialog} title={title} onClose={onCancel} className="delete-dialog" width={560}>
      {asking ? <p className="muted">Working out what changes in your forecast…</p> : null}
      {preview.state === 'failed' ? <p className="error-line">{preview.message}</p> : null}
      {failed ? (
        <p className="error-line" role="alert">
          {failed}
        </p>
      ) : null}
      {s?.unchanged ? <p>This does not change any amount in your forecast.</p> : null}
      {s?.planNow ? (
        <>
          <p className="delete-heading">Your plan now:</p>
          <p>{slashBreaks(s.planNow)}</p>
          <p className="delete-heading">If you delete it:</p>
          <p>{slashBreaks(s.ifDeleted ?? '')}</p>
        </>
      ) : null}
      {s && s.lines.length > 0 ? (
        <>
          <p className="delete-heading">If you delete it:</p>
          <ul className="delete-lines">
            {s.lines.map((line, i) => (
              <li key={i}>{slashBreaks(line)}</li>
            ))}
          </ul>
          {s.more ? <p>{slashBreaks(s.more)}</p> : null}
        </>
      ) : null}
      {notes.map((note, i) => (
        <p key={i} className="delete-note">
          {slashBreaks(note)}
        </p>
      ))}
      {s && s.money.length > 0 ? (
        <>
          <p className="delete-heading">Your money:</p>
          {s.money.map((line, i) => (
            <p key={i} className={line.danger ? 'delete-danger' : undefined}>
              {slashBreaks(line.text)}
              {line.bold ? <strong>{slashBreaks(line.bold)}</strong> : null}
              {slashBreaks(line.rest ?? '')}
            </p>
          ))}
        </>
      ) : null}
      <ModalButtons>
        <Button variant="secondary" focus onClick={onCancel}>
          Cancel
        </Button>
        <Button variant="danger" disabled={confirming || asking} onClick={() => void confirm()}>
          {slashBreaks(label)}
        </Button>
      </ModalButtons>
    </Modal>
  );
}
