// When the page has done what it was doing: no command on its way and no
// short timer still to fire (a line that waits for typing to pause, the focus
// put back once a list is drawn again), over two frames in a row. Both are
// counted in the page itself as each starts and ends, so a check that must
// see something not happen (no dialog after a reload, no command sent) looks
// once the page is calm, however slow the machine, instead of after a sleep.
import { PAGE_TIMEOUT_MS } from './fixture.mjs';

// Runs in the page before its scripts (an init script), or in a page already
// open, where it counts from then on. The bridge sends each command with
// `fetch`, looked up as it is sent, so a wrapped `fetch` sees them all.
export function countWaits() {
  if (window.merivaneWaits) return;
  const waits = {
    timers: new Set(),
    onTheirWay: [],
    // Every command sent, by name, in order.
    sent: [],
    // Moves on at each start and end: a command sent and answered between
    // two looks still counts as the page not calm.
    moves: 0,
    calm: (allowed = []) => waits.timers.size === 0 && waits.onTheirWay.every((n) => allowed.includes(n)),
  };
  Object.defineProperty(window, 'merivaneWaits', { value: waits });
  const { setTimeout: set, clearTimeout: clear, fetch: send } = window;
  window.setTimeout = function (fn, ms, ...rest) {
    const id = set.call(
      window,
      (...args) => {
        if (waits.timers.delete(id)) waits.moves += 1;
        if (typeof fn === 'function') fn(...args);
      },
      ms,
      ...rest,
    );
    // Longer ones are the page's own limits and reminders, not work under way.
    if (!(Number(ms) > 1_000)) {
      waits.timers.add(id);
      waits.moves += 1;
    }
    return id;
  };
  window.clearTimeout = function (id) {
    if (waits.timers.delete(id)) waits.moves += 1;
    clear.call(window, id);
  };
  window.fetch = function (input, init) {
    let name = '(fetch)';
    try {
      if (String(input?.url ?? input).includes('/__merivane/invoke')) name = JSON.parse(init.body).name;
    } catch {
      /* not a command */
    }
    waits.sent.push(name);
    waits.onTheirWay.push(name);
    waits.moves += 1;
    const done = () => {
      waits.onTheirWay.splice(waits.onTheirWay.indexOf(name), 1);
      waits.moves += 1;
    };
    const answer = send.call(window, input, init);
    answer.then(done, done);
    return answer;
  };
}

// Counts in this page from now on and in every page it loads later.
const watched = new WeakSet();
export async function watchWaits(page) {
  if (!watched.has(page)) {
    watched.add(page);
    await page.addInitScript(countWaits);
  }
  await page.evaluate(countWaits);
}

// Waits until the page is calm, letting the commands named in `onTheirWay`
// (one held by the test) stay unanswered.
export async function calm(page, { onTheirWay = [] } = {}) {
  await watchWaits(page);
  const until = Date.now() + PAGE_TIMEOUT_MS;
  for (;;) {
    await page.waitForFunction((allowed) => window.merivaneWaits.calm(allowed), onTheirWay);
    const still = await page.evaluate(
      (allowed) =>
        new Promise((resolve) => {
          const moves = window.merivaneWaits.moves;
          requestAnimationFrame(() =>
            requestAnimationFrame(() =>
              resolve(window.merivaneWaits.calm(allowed) && window.merivaneWaits.moves === moves),
            ),
          );
        }),
      onTheirWay,
    );
    if (still) return;
    if (Date.now() > until) {
      const left = await page.evaluate(() => ({
        commands: window.merivaneWaits.onTheirWay,
        timers: window.merivaneWaits.timers.size,
      }));
      throw new Error(`the page never came to rest: ${JSON.stringify(left)}`);
    }
  }
}

// The commands the page has sent since it was watched, by name, in order.
export const commandsSent = (page) => page.evaluate(() => window.merivaneWaits.sent);

// Two frames drawn after what was just done: a key's work is drawn by then.
export const drawn = (page) =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
