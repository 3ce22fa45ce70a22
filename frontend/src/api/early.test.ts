import { afterEach, describe, expect, it } from 'vitest';
import { addMonths, currentMonth } from '../common/format';
import { writeDashboardChartRange } from '../storage';
import { BOOT_CALLS, earlyAnswers, startEarlyCalls, takeArrivedEarly, takeEarlyCall } from './early';

// A bridge whose answers the test gives by hand, in any order.
function handBridge() {
  const sent: { name: string; args: unknown; answer: (v: unknown) => void; fail: (e: unknown) => void }[] =
    [];
  const invoke = (name: string, args: Record<string, unknown>) =>
    new Promise<unknown>((answer, fail) => sent.push({ name, args, answer, fail }));
  const reply = async (name: string, value: unknown) => {
    sent.find((s) => s.name === name)?.answer(value);
    await new Promise((r) => setTimeout(r, 0));
  };
  return { bridge: { invoke }, sent, names: () => sent.map((s) => s.name), reply };
}

afterEach(() => {
  delete window.__merivaneEarly;
  localStorage.clear();
});

const windowEnd = (range: number) => addMonths(currentMonth(), range);

describe('early calls', () => {
  it('ask for the plan only once no other copy holds it', async () => {
    writeDashboardChartRange(24);
    const b = handBridge();
    startEarlyCalls(b.bridge);
    expect(b.names()).toEqual(['startup_state']);
    await b.reply('startup_state', { blocked: false });
    expect(b.names()).toEqual(['startup_state', ...BOOT_CALLS.map(([n]) => n), 'project']);
    expect(b.sent.at(-1)?.args).toEqual({ req: { end_month: windowEnd(24) } });
  });

  it.each([
    ['another copy holds the plan', { blocked: true }, ['startup_state']],
    ['the chart shows All: no window', { blocked: false }, ['startup_state', ...BOOT_CALLS.map(([n]) => n)]],
  ])('%s', async (_, state, names) => {
    writeDashboardChartRange(null);
    const b = handBridge();
    startEarlyCalls(b.bridge);
    await b.reply('startup_state', state);
    expect(b.names()).toEqual(names);
  });

  it('are sent once when both entries start them, whichever runs first', async () => {
    const b = handBridge();
    startEarlyCalls(b.bridge);
    startEarlyCalls(b.bridge);
    expect(b.names()).toEqual(['startup_state']);
    await b.reply('startup_state', { blocked: false });
    startEarlyCalls(b.bridge);
    expect(b.names()).toEqual(['startup_state', ...BOOT_CALLS.map(([n]) => n), 'project']);
    // The page's first call still takes the early answer.
    expect(takeEarlyCall('get_settings', {})).not.toBeNull();
  });

  it('do nothing without a bridge', () => {
    startEarlyCalls(undefined);
    expect(window.__merivaneEarly).toBeUndefined();
    expect(takeEarlyCall('get_settings', {})).toBeNull();
    expect(takeArrivedEarly(BOOT_CALLS)).toBeNull();
  });

  it("serve only the page's first call of each command", async () => {
    const b = handBridge();
    startEarlyCalls(b.bridge);
    await b.reply('startup_state', { blocked: false });
    const early = takeEarlyCall('get_settings', {});
    expect(early).not.toBeNull();
    await b.reply('get_settings', { horizon: 1 });
    await expect(early).resolves.toEqual({ horizon: 1 });
    // Taken once: a later call is sent.
    expect(takeEarlyCall('get_settings', {})).toBeNull();
    // A first call with other arguments drops the early one.
    expect(takeEarlyCall('project', { req: { end_month: '1999-01' } })).toBeNull();
    expect(takeEarlyCall('project', { req: { end_month: windowEnd(12) } })).toBeNull();
  });

  it('hand over arrived answers all together or not at all', async () => {
    const b = handBridge();
    startEarlyCalls(b.bridge);
    await b.reply('startup_state', { blocked: false });
    for (const name of ['get_settings', 'list_accounts', 'list_scenarios']) await b.reply(name, [name]);
    // One list still on its way: nothing is taken, and each call can still
    // take its own answer.
    expect(takeArrivedEarly(BOOT_CALLS)).toBeNull();
    await b.reply('list_bills', ['list_bills']);
    expect(takeArrivedEarly(BOOT_CALLS)).toEqual([
      ['get_settings'],
      ['list_accounts'],
      ['list_scenarios'],
      ['list_bills'],
    ]);
    expect(takeEarlyCall('list_bills', {})).toBeNull();
    expect(takeArrivedEarly([['project', { req: { end_month: windowEnd(12) } }]])).toBeNull();
    await b.reply('project', { months: [] });
    expect(takeArrivedEarly([['project', { req: { end_month: windowEnd(12) } }]])).toEqual([{ months: [] }]);
  });

  it('let the first drawing wait until every answer is in, a failed one counting', async () => {
    writeDashboardChartRange(24);
    const b = handBridge();
    startEarlyCalls(b.bridge);
    let settled = false;
    void earlyAnswers(60_000).then(() => (settled = true));
    await b.reply('startup_state', { blocked: false });
    for (const [name] of BOOT_CALLS) await b.reply(name, []);
    expect(settled).toBe(false);
    b.sent.find((s) => s.name === 'project')?.fail({ message: 'busy' });
    await new Promise((r) => setTimeout(r, 0));
    expect(settled).toBe(true);
  });

  it.each([
    ['without a bridge', false],
    ['when an answer is slow, after the limit', true],
  ])('let the first drawing go on %s', async (_, withBridge) => {
    // The start-up question is never answered: only the limit ends the wait.
    if (withBridge) startEarlyCalls(handBridge().bridge);
    await expect(earlyAnswers(withBridge ? 30 : 60_000)).resolves.toBeUndefined();
  });

  it('leave a failed answer to the call that takes it', async () => {
    const b = handBridge();
    startEarlyCalls(b.bridge);
    b.sent[0].fail({ message: 'database is locked' });
    await new Promise((r) => setTimeout(r, 0));
    expect(takeArrivedEarly([['startup_state', {}]])).toBeNull();
    await expect(takeEarlyCall('startup_state', {})).rejects.toEqual({ message: 'database is locked' });
    // Nothing about the plan was asked.
    expect(b.names()).toEqual(['startup_state']);
  });
});
