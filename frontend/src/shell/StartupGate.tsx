// Asks whether another copy of the program holds the plan before anything
// else is drawn. The store lives inside the gate, so no database command is
// sent while another copy holds the plan.
import { useLayoutEffect, useState, type ReactNode } from 'react';
import { takeArrivedEarly } from '../api/early';
import type { StartupState } from '../api/records';
import { sendChange } from '../common/change';
import { Button } from '../common/widgets/Button';
import { Modal, ModalButtons } from '../common/widgets/Modal';
import { useApi } from './apiContext';
import { Logo } from './MainLayout';

// `said`: why the gate's last button did nothing (the back end silent or
// refusing), said in the gate's own line; the store and its toasts live inside.
// `notMade`: the first start could not make the plan; `notOpened`: the plan
// there can be neither opened nor read. The back end's sentence says why and
// what to do, before anything else is drawn.
type GateState =
  | { kind: 'asking' }
  | { kind: 'open' }
  | { kind: 'blocked'; couldNotClose: boolean; said?: string }
  | { kind: 'closing' }
  | { kind: 'notMade'; said: string }
  | { kind: 'notOpened'; said: string };

const gateOf = (s: StartupState | null | undefined): GateState => {
  if (s?.blocked) return { kind: 'blocked', couldNotClose: !!s.could_not_close };
  if (typeof s?.plan_not_made === 'string') return { kind: 'notMade', said: s.plan_not_made };
  if (typeof s?.plan_not_opened === 'string') return { kind: 'notOpened', said: s.plan_not_opened };
  return { kind: 'open' };
};

export function StartupGate({ children }: { children: ReactNode }) {
  const client = useApi();
  // The page's early question may have been answered already.
  const [early] = useState(() => takeArrivedEarly([['startup_state', {}]]));
  const [gate, setGate] = useState<GateState>(() =>
    early === null ? { kind: 'asking' } : gateOf(early[0] as StartupState | null),
  );

  // Asked with the commit (a layout effect), not after the first paint.
  useLayoutEffect(() => {
    if (early !== null) return;
    let live = true;
    client.startupState().then(
      (s) => {
        if (live) setGate(gateOf(s));
      },
      // A failed question opens the gate: the back end still refuses each
      // database command on its own while another copy holds the plan.
      () => {
        if (live) setGate({ kind: 'open' });
      },
    );
    return () => {
      live = false;
    };
  }, [client, early]);

  // A failed call claims nothing about the other copy: the gate stays shut
  // and says why nothing happened.
  const failed = (said: string) => setGate({ kind: 'blocked', couldNotClose: false, said });

  const closeOther = async () => {
    setGate({ kind: 'closing' });
    const answer = await sendChange(() => client.startupCloseOther(), failed);
    if (answer.ok) setGate(gateOf(answer.value));
  };

  if (gate.kind === 'asking') return null;
  if (gate.kind === 'open') return <>{children}</>;
  if (gate.kind === 'notMade' || gate.kind === 'notOpened') {
    return (
      <main className="boot-screen boot-failed" role="alert">
        <Logo />
        <h1>
          {gate.kind === 'notMade'
            ? 'Merivane could not make your plan.'
            : 'Merivane could not read your plan.'}
        </h1>
        <p className="error-line" data-testid="boot-error">
          {gate.said}
        </p>
      </main>
    );
  }
  const closing = gate.kind === 'closing';
  return (
    <Modal
      dialog="startup-gate"
      title="Merivane is already open."
      role="alertdialog"
      className="startup-gate"
    >
      <p>
        This usually happens after you install a new version while the old one is still open. Your data is
        safe: nothing was changed.
      </p>
      <p>
        You can keep using the Merivane that is open. If you just installed a new version, you will have it
        the next time you start Merivane.
      </p>
      <p>
        Your saved data is safe either way. Only something typed in the other window and not saved yet would
        be lost.
      </p>
      {gate.kind === 'blocked' && gate.couldNotClose ? (
        <p className="error-line" role="alert">
          The other Merivane did not close. Please close it yourself, then click “Close the other Merivane and
          continue here” again.
        </p>
      ) : null}
      {gate.kind === 'blocked' && gate.said ? (
        <p className="error-line" role="alert">
          {gate.said}
        </p>
      ) : null}
      <ModalButtons>
        <Button
          variant="secondary"
          disabled={closing}
          onClick={() => void sendChange(() => client.startupQuit(), failed)}
        >
          Keep using the open one
        </Button>
        <Button focus disabled={closing} onClick={() => void closeOther()}>
          {closing ? 'Closing the other Merivane…' : 'Close the other Merivane and continue here'}
        </Button>
      </ModalButtons>
    </Modal>
  );
}
