// Leaving the page drops what its forms hold. A reload or a closed tab, while
// a frame holds a typed, unsaved value (or a save is still on its way), asks
// through the browser's own question; the program's window asks the page
// before it closes, and the page asks the question Escape asks in a box.
// Closing the window waits for the saves still on their way, so none is cut
// off.
import { useCallback, useEffect, useRef, useState } from 'react';
import { changesOnTheirWay } from '../api/client';
import { askBeforeWindowCloses } from '../api/windowClose';
import { typedAnywhere } from '../common/unsaved';
import { DropTypedQuestion } from '../common/widgets/Modal';

const savesAnswered = () => Promise.allSettled(changesOnTheirWay()).then(() => undefined);

export function LeavingPage() {
  const [asking, setAsking] = useState(false);
  // The window's question while it is up: asked again meanwhile, it answers
  // the same.
  const pending = useRef<{ answer: Promise<boolean>; settle: (close: boolean) => void } | null>(null);

  useEffect(() => {
    const onLeave = (e: BeforeUnloadEvent) => {
      if (!typedAnywhere() && changesOnTheirWay().length === 0) return;
      e.preventDefault();
      // Browsers that ask only when a text is set.
      e.returnValue = '';
    };
    window.addEventListener('beforeunload', onLeave);
    return () => window.removeEventListener('beforeunload', onLeave);
  }, []);

  useEffect(
    () =>
      askBeforeWindowCloses(() => {
        if (pending.current) return pending.current.answer;
        if (!typedAnywhere()) return savesAnswered().then(() => true);
        let settle: (close: boolean) => void = () => {};
        const answer = new Promise<boolean>((resolve) => (settle = resolve));
        pending.current = { answer, settle };
        setAsking(true);
        return answer;
      }),
    [],
  );

  const answer = useCallback((close: boolean) => {
    const asked = pending.current;
    pending.current = null;
    setAsking(false);
    if (!asked) return;
    if (close) void savesAnswered().then(() => asked.settle(true));
    else asked.settle(false);
  }, []);

  return asking ? (
    <DropTypedQuestion closingWindow onKeep={() => answer(false)} onDrop={() => answer(true)} />
  ) : null;
}
