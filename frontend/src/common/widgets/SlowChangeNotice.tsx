// A change sent and not answered within the client's time limit is said where
// the user acted, in one place: inside the front-most open dialog or panel (at
// its foot, by its buttons), else at the top of the view, kept in sight while
// the view scrolls. The page keeps waiting for the change meanwhile (it may
// still be stored), and the notice goes once no change is waiting.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { NOT_ANSWERED_YET, onSlowChanges, slowChangeCount } from '../../api/client';

// The open dialogs and panels, the front-most last; the view is under them.
let boxes: readonly number[] = [];
let lastBox = 0;
const boxListeners = new Set<() => void>();
function setBoxes(next: readonly number[]) {
  boxes = next;
  for (const listener of boxListeners) listener();
}
function onBoxes(listener: () => void): () => void {
  boxListeners.add(listener);
  return () => boxListeners.delete(listener);
}
const frontBox = () => boxes.at(-1) ?? null;

// A dialog or panel counts as open from its first drawing until it closes.
function useOpenBox(): number {
  const [id] = useState(() => ++lastBox);
  useEffect(() => {
    setBoxes([...boxes, id]);
    return () => setBoxes(boxes.filter((b) => b !== id));
  }, [id]);
  return id;
}

function Notice({ here }: { here: boolean }) {
  const slow = useSyncExternalStore(onSlowChanges, slowChangeCount);
  // The live region stays drawn (empty, it takes no room) so that the
  // sentence is read out when it comes.
  return (
    <div className="slow-change-region" aria-live="polite">
      {here && slow > 0 ? (
        <p className="slow-change-notice" role="status">
          {NOT_ANSWERED_YET}
        </p>
      ) : null}
    </div>
  );
}

// Drawn by every dialog and panel at its foot.
export function BoxSlowChangeNotice() {
  const id = useOpenBox();
  const front = useSyncExternalStore(onBoxes, frontBox);
  return <Notice here={front === id} />;
}

// Drawn once at the top of the view.
export function ViewSlowChangeNotice() {
  const front = useSyncExternalStore(onBoxes, frontBox);
  return <Notice here={front === null} />;
}
