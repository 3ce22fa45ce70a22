import type { ReactNode } from 'react';
import { Button } from './Button';
import { Modal, ModalButtons } from './Modal';

// Asks before an action: "Cancel" is focused, so Enter does the safe thing.
// The other button always reads "Confirm": the message says what it does.
export function ConfirmDialog({
  dialog,
  message,
  onConfirm,
  onCancel,
  danger = true,
  children,
}: {
  dialog: string;
  message: ReactNode;
  onConfirm: () => void;
  onCancel: () => void;
  danger?: boolean;
  children?: ReactNode;
}) {
  return (
    <Modal dialog={dialog} title={message} onClose={onCancel} className="confirm-dialog">
      {children}
      <ModalButtons>
        <Button variant="secondary" focus onClick={onCancel}>
          Cancel
        </Button>
        <Button variant={danger ? 'danger' : 'primary'} onClick={onConfirm}>
          Confirm
        </Button>
      </ModalButtons>
    </Modal>
  );
}
