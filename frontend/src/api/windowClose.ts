// The program's window asks the page before it closes, through its bridge;
// in a browser there is no such door (a reload or a closed tab asks through
// `beforeunload`). Answers what takes the asker back.
export function askBeforeWindowCloses(ask: () => Promise<boolean>): () => void {
  const bridge = typeof window === 'undefined' ? undefined : window.merivane;
  if (typeof bridge?.onCloseAsked !== 'function') return () => {};
  bridge.onCloseAsked(ask);
  return () => bridge.onCloseAsked?.(null);
}
