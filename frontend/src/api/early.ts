// The page's first commands leave from a small script of their own while the
// main bundle is still being fetched and compiled, so their answers are back
// by the time the page asks for them. Each early call serves the page's first
// call of the same command only: a first call with other arguments drops it and
// is sent as usual, and no later call ever gets an early answer.
import { addMonths, currentMonth } from '../common/format';
import { readDashboardChartRange } from '../storage';
import type { Bridge } from './client';

type Args = Record<string, unknown>;

interface EarlyCall {
  name: string;
  args: string;
  answer: Promise<unknown>;
  // Set once the answer has arrived.
  arrived?: { value: unknown };
}

declare global {
  interface Window {
    __merivaneEarly?: EarlyCall[];
  }
}

// The store's lists, in the order it reads them.
export const BOOT_CALLS: readonly (readonly [string, Args])[] = [
  ['get_settings', {}],
  ['list_accounts', {}],
  ['list_scenarios', {}],
  ['list_bills', {}],
];

// The Dashboard's first window of months, as `project` is asked for it.
export const firstWindowCall = (end: string): [string, Args] => ['project', { req: { end_month: end } }];

// Asks whether another copy holds the plan, and only when none does, the
// store's lists and the Dashboard's first window of months (the window the
// stored chart range shows from this month; none for All). Both entries call
// it and the first to run sends: the window's engine may run the main bundle
// before the small early entry, whose shared chunk it waits for too.
export function startEarlyCalls(bridge: Partial<Bridge> | undefined): void {
  if (typeof bridge?.invoke !== 'function' || window.__merivaneEarly !== undefined) return;
  const invoke = bridge.invoke.bind(bridge);
  const calls: EarlyCall[] = [];
  window.__merivaneEarly = calls;
  const send = (name: string, args: Args = {}) => {
    const call: EarlyCall = { name, args: JSON.stringify(args), answer: invoke(name, args) };
    // A failure is seen by the page's call that takes it.
    call.answer.then(
      (value) => {
        call.arrived = { value };
      },
      () => undefined,
    );
    calls.push(call);
    return call.answer;
  };
  send('startup_state').then(
    (state) => {
      if ((state as { blocked?: unknown } | null)?.blocked) return;
      for (const [name, args] of BOOT_CALLS) send(name, args);
      const range = readDashboardChartRange();
      if (range !== null) send(...firstWindowCall(addMonths(currentMonth(), range)));
    },
    () => undefined,
  );
}

const earlyCalls = () => (typeof window === 'undefined' ? undefined : window.__merivaneEarly);

// Settles once every early call has been answered (or has failed), those its
// start-up answer sends included, or after `limitMs` at the most; at once when
// none was sent. The first drawing waits for it, so that when the back end
// answers in time the page starts from the answers and draws the Dashboard
// first, with no boot screen before it.
export function earlyAnswers(limitMs: number): Promise<void> {
  const calls = earlyCalls();
  const startup = calls?.find((c) => c.name === 'startup_state');
  if (calls === undefined || startup === undefined) return Promise.resolve();
  // Runs after the start-up answer's own handler, which sends the others.
  const settled = startup.answer.then(
    () => Promise.allSettled(calls.map((c) => c.answer)),
    () => undefined,
  );
  return Promise.race([settled, new Promise((resolve) => setTimeout(resolve, limitMs))]).then(
    () => undefined,
  );
}

// The early answer of the page's first call of `name`, or null when the call
// must be sent.
export function takeEarlyCall(name: string, args: Args): Promise<unknown> | null {
  const calls = earlyCalls();
  const at = calls?.findIndex((c) => c.name === name) ?? -1;
  if (calls === undefined || at < 0) return null;
  const [call] = calls.splice(at, 1);
  return call.args === JSON.stringify(args) ? call.answer : null;
}

// The answers of these calls, taken together, when each was sent early with
// these arguments and has arrived; else null, and the early calls stay for
// the page's own calls. Lets the first drawing start from them at once.
export function takeArrivedEarly(wanted: readonly (readonly [string, Args])[]): unknown[] | null {
  const calls = earlyCalls();
  if (calls === undefined) return null;
  const found = wanted.map(([name, args]) =>
    calls.find((c) => c.name === name && c.args === JSON.stringify(args) && c.arrived !== undefined),
  );
  if (found.some((c) => c === undefined)) return null;
  const taken = found as EarlyCall[];
  for (const c of taken) calls.splice(calls.indexOf(c), 1);
  return taken.map((c) => c.arrived?.value);
}
