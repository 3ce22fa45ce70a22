// The in-page part of the save-until-drawn benchmarks, run in the page before
// any of its own scripts: by save_to_screen.mjs in Chromium and, embedded, by
// window_save_to_screen in the window.
//
// window.__benchArm(kind, arg) arms a watch that starts at the next click
// (the event's own time) and ends in the frame after `tests[kind](arg)` first
// holds; window.__benchResult is then the promise of its milliseconds.
// window.__benchFloor(calls) sends the calls from the page one after another
// through window.merivane.invoke, nothing drawn, and answers the milliseconds
// and the answers. Each call is [name, args, key]: with a key, args[key] is the
// id the first answer named.
(() => {
  const tests = {
    row: (label) => document.querySelector(`tr[aria-label="Edit ${CSS.escape(label)}"]`) !== null,
    ticked: (row) => document.querySelector(`li[data-row="${CSS.escape(row)}"].done`) !== null,
    tile: ([name, text]) =>
      document.querySelector(`button[title="Click to update ${CSS.escape(name)}"] .dash-tile-balance`)
        ?.textContent === text,
  };
  window.__benchArm = (kind, arg) => {
    window.__benchResult = new Promise((resolve) => {
      let start = null;
      const holds = tests[kind];
      const check = () => {
        if (start === null || !holds(arg)) return;
        observer.disconnect();
        requestAnimationFrame(() => resolve(performance.now() - start));
      };
      const observer = new MutationObserver(check);
      observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
      document.addEventListener(
        "click",
        (e) => {
          start = e.timeStamp;
          check();
        },
        { capture: true, once: true },
      );
    });
  };
  window.__benchFloor = async (calls) => {
    const start = performance.now();
    const answers = [];
    for (const [name, callArgs, key] of calls) {
      const sent = key ? { ...callArgs, [key]: answers[0].id } : callArgs;
      answers.push(await window.merivane.invoke(name, sent));
    }
    return { ms: performance.now() - start, answers };
  };
})();
