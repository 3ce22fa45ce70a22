// Asks before anything of the plan is deleted, telling in plain sentences
// what the deletion would change in the forecast.
import { useEffect, useRef, useState } from 'react';
import { couldNotWorkOut, failureSaying } from '../api/errors';
import { Button } from '../common/widgets/Button';
import { Modal, ModalButtons } from '../common/widgets/Modal';
import { slashBreaks } from '../common/widgets/NameText';
import { useApi } from '../shell/apiContext';
import { deleteSentences, type DeletePreview } from './sentences';

export interface Deletion {
  what: string;
  id: number;
}

type Preview =
  { kind: 'asking' } | { kind: 'answered'; answer: DeletePreview } | { kind: 'failed'; message: string };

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
  const [preview, setPreview] = useState<Preview>({ kind: 'asking' });
  const [confirming, setConfirming] = useState(false);
  const open = useRef(true);
  const key = `${deletion.what}:${deletion.id}`;

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  useEffect(() => {
    // Each deletion asks afresh; an answer for an earlier one, or one that
    // arrives after the dialog closed, is dropped.
    let current = true;
    setPreview({ kind: 'asking' });
    client.previewDelete({ what: deletion.what, id: deletion.id }).then(
      (answer: DeletePreview) => {
        if (current) setPreview({ kind: 'answered', answer: answer ?? {} });
      },
      (e: unknown) => {
        if (current)
          setPreview({ kind: 'failed', message: couldNotWorkOut('what this changes in your forecast', e) });
      },
    );
    return () => {
      current = false;
    };
    // The deletion's identity is its kind and id.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, key]);

  const confirm = async () => {
    setConfirming(true);
    try {
      await onConfirm();
    } catch (e) {
      // Callers send through the road (common/change.ts), which says the
      // failure and never throws; one that throws still has it said here.
      if (open.current) setPreview({ kind: 'failed', message: failureSaying(e) });
    } finally {
      if (open.current) setConfirming(false);
    }
  };

  const label = confirmLabel.trim() || 'Delete';
  const s = preview.kind === 'answered' ? deleteSentences(preview.answer) : null;
  return (
    <Modal dialog={dialog} title={title} onClose={onCancel} className="delete-dialog" width={560}>
      {preview.kind === 'asking' ? <p className="muted">Working out what changes in your forecast…</p> : null}
      {preview.kind === 'failed' ? <p className="error-line">{preview.message}</p> : null}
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
        <Button
          variant="danger"
          disabled={confirming || preview.kind === 'asking'}
          onClick={() => void confirm()}
        >
          {slashBreaks(label)}
        </Button>
      </ModalButtons>
    </Modal>
  );
}
