// The closing and deleting dialogs of an account: each asks the back end once
// what still uses the account, then goes ahead or says what to change first.
import { useState, type ReactNode } from 'react';
import { useChange } from '../../common/change';
import { useLatestAnswer } from '../../common/useLatestAnswer';
import { Button, FormError, ModalButtons } from '../../common/widgets';
import { DialogFrame } from '../../items';
import { useApi } from '../../shell/apiContext';

import type { AccountRecord, CloseCheck } from '../../api/records';
import { closeReasons, type Verb } from './closeReasons';

type AccountRef = Pick<AccountRecord, 'id' | 'name' | 'type'>;

// The close check of one opening of a dialog, asked afresh at each opening;
// an answer that comes after the dialog closed is dropped. A failure says,
// as every preview line does, that what uses the account could not be
// worked out, and why.
export function useCloseCheck(accountId: number): { check: CloseCheck | null; error: string | null } {
  const api = useApi();
  const answer = useLatestAnswer(
    String(accountId),
    () => api.closeAccountCheck(accountId) as Promise<CloseCheck>,
    'what still uses this account',
    0,
  );
  return {
    check: answer.state === 'answered' ? answer.value : null,
    error: answer.state === 'failed' ? answer.message : null,
  };
}

function Waiting({
  dialog,
  title,
  error,
  onCancel,
}: {
  dialog: string;
  title: string;
  error: string | null;
  onCancel: () => void;
}) {
  return (
    <DialogFrame dialog={dialog} title={title} onClose={onCancel}>
      <p>{error ?? 'Checking what still uses this account…'}</p>
      <ModalButtons>
        <Button variant="secondary" closes onClick={onCancel}>
          Cancel
        </Button>
      </ModalButtons>
    </DialogFrame>
  );
}

export function AccountInUseDialog({
  dialog,
  account,
  check,
  verb,
  onOk,
}: {
  dialog: string;
  account: AccountRef;
  check: CloseCheck;
  verb: Verb;
  onOk: () => void;
}) {
  const { reasons, closing } = closeReasons(account, check, verb);
  const title =
    verb === 'delete' ? `"${account.name}" can't be deleted yet.` : `"${account.name}" can't be closed yet.`;
  return (
    <DialogFrame dialog={dialog} title={title} onClose={onOk}>
      <ul className="reason-list">
        {reasons.map((r) => (
          <li key={r.head}>
            <strong>{r.head}</strong>
            {r.list ? <> {r.list}</> : null} {r.fix}
          </li>
        ))}
      </ul>
      {closing ? <p>{closing}</p> : null}
      <ModalButtons>
        <Button focus onClick={onOk}>
          OK
        </Button>
      </ModalButtons>
    </DialogFrame>
  );
}

export function CloseAccountDialog({
  account,
  onClosed,
  onCancel,
}: {
  account: AccountRef;
  onClosed: () => void;
  onCancel: () => void;
}) {
  const api = useApi();
  const change = useChange();
  const { check, error } = useCloseCheck(account.id);
  const [sending, setSending] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const title = `Close "${account.name}"`;
  if (!check) return <Waiting dialog="close-account" title={title} error={error} onCancel={onCancel} />;
  if (!check.can_close)
    return (
      <AccountInUseDialog
        dialog="close-account"
        account={account}
        check={check}
        verb="close"
        onOk={onCancel}
      />
    );
  const close = async () => {
    setSending(true);
    setFailure(null);
    const closed = await change(() => api.closeAccount(account.id), {
      say: (said) => {
        setFailure(said);
        setSending(false);
      },
    });
    if (closed.ok) onClosed();
  };
  return (
    <DialogFrame dialog="close-account" title={title} onClose={onCancel}>
      <p>
        Merivane stops showing this account on the Dashboard and in the forecast. Its history stays. You can
        open it again from “Closed accounts” at the bottom of this page.
      </p>
      <FormError error={failure} />
      <ModalButtons>
        <Button variant="secondary" closes onClick={onCancel}>
          Cancel
        </Button>
        <Button variant="danger" onClick={close} disabled={sending}>
          {sending ? 'Closing…' : 'Close account'}
        </Button>
      </ModalButtons>
    </DialogFrame>
  );
}

// Shows the given delete confirmation only once the check says the account
// can go.
export function DeleteAccountGate({
  account,
  onCancel,
  confirmation,
}: {
  account: AccountRef;
  onCancel: () => void;
  confirmation: ReactNode;
}) {
  const { check, error } = useCloseCheck(account.id);
  if (!check)
    return (
      <Waiting dialog="delete-account" title={`Delete "${account.name}"`} error={error} onCancel={onCancel} />
    );
  if (!check.can_delete)
    return (
      <AccountInUseDialog
        dialog="delete-account"
        account={account}
        check={check}
        verb="delete"
        onOk={onCancel}
      />
    );
  return <>{confirmation}</>;
}
