// The frame of the small closing, deleting and ending dialogs; the backdrop
// and Escape close it.
import type { ReactNode } from 'react';
import { Button } from '../common/widgets/Button';
import { Modal } from '../common/widgets/Modal';

export function DialogFrame({
  dialog,
  title,
  onClose,
  children,
  width,
}: {
  dialog: string;
  title: ReactNode;
  onClose: () => void;
  children: ReactNode;
  width?: number;
}) {
  return (
    <Modal dialog={dialog} title={title} onClose={onClose} width={width}>
      {children}
    </Modal>
  );
}

// The block at the foot of an edit panel that starts a deletion.
export function DeleteZone({
  name,
  alternative,
  hint,
  opens,
  onDelete,
}: {
  name: string;
  alternative: string;
  hint?: string;
  // The dialog that asks before the deletion.
  opens: string;
  onDelete: () => void;
}) {
  return (
    <section className="delete-zone">
      <p>
        Delete “{name}”: removes it and its history from Merivane for good.{' '}
        {hint ?? `Usually “${alternative}” is what you want.`}
      </p>
      <Button variant="danger" size="sm" opens={opens} onClick={onDelete}>
        Delete…
      </Button>
    </section>
  );
}
