// Runs `fn` once the browser has painted the frame it is preparing, and returns
// the function that cancels it. Work the first drawing of a view does not
// show (lists for tooltips, start-up questions) then waits for that drawing
// instead of delaying it.
export function afterPaint(fn: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(fn, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
