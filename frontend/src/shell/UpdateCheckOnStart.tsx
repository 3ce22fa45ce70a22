// Once per page, after the boot: asks the preferences, then checks for a new
// version, asks the one-time question, or ends. `onSettled` is called when it
// has nothing more to show, so the paycheck question never stands beside it.
import { useEffect, useRef, useState } from 'react';
import { afterPaint } from '../common/afterPaint';
import { sendChange } from '../common/change';
import { useApi } from './apiContext';
import { UpdateAvailableDialog, UpdateIntroDialog, type UpdateInfo } from './UpdateDialogs';

type Stage =
  { kind: 'waiting' } | { kind: 'intro' } | { kind: 'dialog'; info: UpdateInfo } | { kind: 'settled' };

export function UpdateCheckOnStart({
  hasAccounts,
  onSettled,
}: {
  hasAccounts: boolean;
  onSettled: () => void;
}) {
  const client = useApi();
  const [stage, setStage] = useState<Stage>({ kind: 'waiting' });
  const started = useRef(false);
  const live = useRef(true);
  const firstHasAccounts = useRef(hasAccounts);

  // The check is the page's own, not the user's act: a failure has no
  // sentence worth interrupting the start for, so it ends quietly (Settings
  // shows the last check's result, and claims no check that did not run).
  const check = async () => {
    const asked = await sendChange(
      () => client.checkForUpdate(false),
      () => live.current && setStage({ kind: 'settled' }),
    );
    if (!asked.ok || !live.current) return;
    const info: UpdateInfo | null = asked.value;
    setStage(
      info && typeof info === 'object' && info.version ? { kind: 'dialog', info } : { kind: 'settled' },
    );
  };

  // Asked once the page's first drawing is painted.
  useEffect(() => {
    live.current = true;
    const cancel = afterPaint(() => {
      if (started.current) return;
      started.current = true;
      client.getAppPrefs().then(
        (prefs) => {
          if (!live.current) return;
          const setting = prefs?.update_check;
          if (setting === true) void check();
          else if ((setting === null || setting === undefined) && firstHasAccounts.current)
            setStage({ kind: 'intro' });
          else setStage({ kind: 'settled' });
        },
        () => {
          if (live.current) setStage({ kind: 'settled' });
        },
      );
    });
    return () => {
      live.current = false;
      cancel();
    };
    // Runs once per page; `check` and the client are fixed for its life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const settledRef = useRef(onSettled);
  useEffect(() => {
    settledRef.current = onSettled;
  });
  useEffect(() => {
    if (stage.kind === 'settled') settledRef.current();
  }, [stage.kind]);

  if (stage.kind === 'intro') {
    return (
      <UpdateIntroDialog
        onDone={(enabled) => {
          if (enabled) {
            setStage({ kind: 'waiting' });
            void check();
          } else setStage({ kind: 'settled' });
        }}
      />
    );
  }
  if (stage.kind === 'dialog') {
    return <UpdateAvailableDialog info={stage.info} onClose={() => setStage({ kind: 'settled' })} />;
  }
  return null;
}
