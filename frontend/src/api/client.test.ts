import { describe, expect, it, vi } from 'vitest';
import table from '../../../tools/merivane-cmd/commands.json';
import { changesOnTheirWay, createClient, slowChangeCount, type Bridge, type ClientDeps } from './client';
import { isFrontendError, NOT_ANSWERING, type FrontendError } from './errors';

// The back end's table as `merivane-cmd --commands` prints it (its own test
// keeps the file true): a method must send a command of the table, with
// argument keys that command takes.
const BACK_END_KEYS = new Map(
  (table as { name: string; args: string[] }[]).map((c) => [c.name, new Set(c.args)]),
);

function harness(opts: { shell?: boolean; invoke?: Bridge['invoke']; early?: ClientDeps['early'] } = {}) {
  const invoke = vi.fn(opts.invoke ?? (async () => ({ ok: 'answer' })));
  const client = createClient({
    bridge: () => (opts.shell === false ? null : { invoke }),
    early: opts.early,
  });
  return { client, invoke };
}

type Method = (...a: unknown[]) => Promise<unknown>;
const methodsOf = (client: ReturnType<typeof createClient>) =>
  Object.entries(client.api as unknown as Record<string, Method>);

async function rejectionOf(p: Promise<unknown>): Promise<FrontendError> {
  try {
    await p;
  } catch (e) {
    return e as FrontendError;
  }
  throw new Error('expected the call to fail');
}

describe('api', () => {
  // Every argument given, so every key a method can send is sent.
  const FULL = [7, 8, 9, 10, 11];

  it('sends only commands the back end has, with keys they take', async () => {
    const { client, invoke } = harness();
    const wrong: string[] = [];
    for (const [method, fn] of methodsOf(client)) {
      invoke.mockClear();
      await fn(...FULL);
      expect(invoke).toHaveBeenCalledTimes(1);
      const [command, args] = invoke.mock.calls[0] as [string, Record<string, unknown>];
      const known = BACK_END_KEYS.get(command);
      if (known === undefined) {
        wrong.push(`${method}: no command ${command}`);
        continue;
      }
      const unknown = Object.keys(args).filter((k) => !known.has(k));
      if (unknown.length > 0) wrong.push(`${method}: ${command} takes no ${unknown.join(', ')}`);
    }
    expect(wrong).toEqual([]);
  });

  it('sends each command from one method only', () => {
    const { client, invoke } = harness();
    for (const [, fn] of methodsOf(client)) void fn(...FULL);
    const names = invoke.mock.calls.map((c) => c[0] as string);
    expect(names.filter((n, i) => names.indexOf(n) !== i)).toEqual([]);
  });

  // Where a method fills in or leaves out an argument. Strict: a key left out
  // must be absent, not present as undefined.
  it.each([
    ['checkForUpdate', [], 'check_for_update', { manual: false }],
    ['listSwitches', [], 'list_switches', { sandboxId: null }],
    ['listOneTimeIncome', [null], 'list_one_time_income', { sandboxId: null }],
    ['listOneTimeExpenses', [2], 'list_one_time_expenses', { sandboxId: 2 }],
    ['listTransfers', [], 'list_transfers', { sandboxId: null }],
    ['runProjection', [], 'project', { req: {} }],
    ['runProjection', [null], 'project', { req: {} }],
    ['getThisMonth', [], 'this_month', {}],
    ['getThisMonth', ['2026-12-01'], 'this_month', { month: '2026-12-01' }],
    [
      'markComplete',
      ['bill', 7],
      'mark_complete',
      { eventType: 'bill', eventId: 7, occurrence: 0, amount: null },
    ],
    [
      'markComplete',
      ['transfer', 8, '2026-12-01', 2, 150],
      'mark_complete',
      { eventType: 'transfer', eventId: 8, month: '2026-12-01', occurrence: 2, amount: 150 },
    ],
    [
      'markIncomplete',
      ['income', 5, null],
      'mark_incomplete',
      { eventType: 'income', eventId: 5, occurrence: 0 },
    ],
    [
      'markIncomplete',
      ['income', 5, '2026-12-01', 1],
      'mark_incomplete',
      { eventType: 'income', eventId: 5, month: '2026-12-01', occurrence: 1 },
    ],
    [
      'updateSandboxBill',
      [2, 9, { label: 'Rent' }],
      'update_sandbox_bill',
      { sandboxId: 2, billId: 9, body: { label: 'Rent' } },
    ],
  ])('%s%j sends %s', async (method, params, command, args) => {
    const { client, invoke } = harness();
    const fn = Object.fromEntries(methodsOf(client))[method];
    await expect(fn(...params)).resolves.toEqual({ ok: 'answer' });
    expect(invoke.mock.calls[0][0]).toBe(command);
    expect(invoke.mock.calls[0][1]).toStrictEqual(args);
  });

  it('passes a body through as the view built it', async () => {
    const { client, invoke } = harness();
    const body = { label: '  x ', amount: 'not a number', extra: { nested: [1, null] } };
    await client.api.createBill(body);
    expect(invoke.mock.calls[0][1].body).toBe(body);
  });

  it('fails every method as a page error outside the shell', async () => {
    const { client } = harness({ shell: false });
    for (const [, fn] of methodsOf(client)) {
      const err = await rejectionOf(fn(...FULL));
      expect(isFrontendError(err)).toBe(true);
      expect(err.detail).toMatch(/^Command \w+ needs the desktop app: no command bridge in this page$/);
    }
  });
});

describe('callCommand', () => {
  it.each([
    [
      'a CommandError object',
      { code: 'error', detail: 'create_bill: invalid: label required', rule: 'required', field: 'label' },
      {
        message: 'Type a short name in the Label field.',
        code: 'error',
        detail: 'create_bill: invalid: label required',
        refusal: { rule: 'required', field: 'label' },
      },
    ],
    [
      'a CommandError that says nothing of what it is about',
      { code: 'error', detail: 'label required' },
      { message: 'Label required.', code: 'error', detail: 'label required' },
    ],
    [
      'an unknown command',
      { code: 'error', detail: 'Command frobnicate not found', rule: 'system' },
      {
        message:
          'Merivane could not save this. Please try again. (Technical detail \u2013 Command frobnicate not found)',
        code: 'error',
        detail: 'Command frobnicate not found',
        refusal: { rule: 'system' },
      },
    ],
    [
      'a fetch that no server answered',
      new TypeError('Failed to fetch'),
      { message: NOT_ANSWERING, code: 'error', detail: 'Failed to fetch' },
    ],
    [
      'an answer that is not JSON',
      new SyntaxError('Unexpected token < in JSON at position 0'),
      { message: NOT_ANSWERING, code: 'error', detail: 'Unexpected token < in JSON at position 0' },
    ],
  ])('turns %s into the page error', async (_name, rejection, expected) => {
    const h = harness({ invoke: () => Promise.reject(rejection) });
    const err = await rejectionOf(h.client.callCommand('x', {}));
    expect({ ...err }).toEqual(expected);
    expect(isFrontendError(err)).toBe(true);
  });

  it('turns a bridge that throws at once into a page error too', async () => {
    const h = harness({
      invoke: () => {
        throw 'bridge broke';
      },
    });
    const err = await rejectionOf(h.client.callCommand('x', {}));
    expect(err.detail).toBe('bridge broke');
  });

  it('takes an answer sent before the page ran instead of sending again', async () => {
    const early = vi.fn((name: string) =>
      name === 'list_bills'
        ? Promise.resolve(['early'])
        : name === 'get_settings'
          ? Promise.reject('locked')
          : null,
    );
    const h = harness({ early });
    await expect(h.client.callCommand('list_bills', {})).resolves.toEqual(['early']);
    // A failed early answer reaches the page as any failure does.
    expect((await rejectionOf(h.client.callCommand('get_settings', {}))).detail).toBe('locked');
    await expect(h.client.callCommand('list_accounts', {})).resolves.toEqual({ ok: 'answer' });
    expect(h.invoke.mock.calls.map((c) => c[0])).toEqual(['list_accounts']);
    expect(early.mock.calls).toEqual([
      ['list_bills', {}],
      ['get_settings', {}],
      ['list_accounts', {}],
    ]);
  });

  it('lets overlapping calls settle in the order the back end answers', async () => {
    const resolvers: Record<string, (v: unknown) => void> = {};
    const h = harness({
      invoke: (name) => new Promise((resolve) => (resolvers[name] = resolve)),
    });
    const order: string[] = [];
    const a = h.client.callCommand('a', {}).then(() => order.push('a'));
    const b = h.client.callCommand('b', {}).then(() => order.push('b'));
    resolvers.b(1);
    resolvers.a(2);
    await Promise.all([a, b]);
    expect(order).toEqual(['b', 'a']);
  });
});

// A back end that takes the call and never answers (a stopped process): a
// read gives up after the time limit with the not-answering sentence; a
// change is never reported as failed while it may still land, and is counted
// as not answered yet until its answer comes.
// A text longer than the back end keeps is refused before it is sent, in the
// back end's words; one at the limit is sent (characters are counted, not
// UTF-16 units).
describe('an over-long text', () => {
  const long = (n: number, c = 'x') => c.repeat(n);
  it.each([
    [
      'update_sandbox',
      { sandboxId: 1, body: { label: long(300) } },
      'label must be at most 200 characters long',
    ],
    ['create_account', { body: { name: long(201) } }, 'name must be at most 200 characters long'],
    [
      'create_bill',
      { body: { label: 'Rent', category: long(201) } },
      'category must be at most 200 characters long',
    ],
    ['create_transfer', { body: { notes: long(10_001) } }, 'notes must be at most 10000 characters long'],
    [
      'create_milestone',
      { body: { label: long(200, '🎓'), description: long(10_001) } },
      'description must be at most 10000 characters long',
    ],
    ['create_sandbox', { label: long(201) }, 'label must be at most 200 characters long'],
  ])('%s is refused before it is sent', async (name, args, text) => {
    const h = harness();
    const err = await rejectionOf(h.client.callCommand(name, args));
    expect(err.detail).toBe(`${name}: invalid: ${text}`);
    expect(h.invoke).not.toHaveBeenCalled();
  });

  it.each([
    ['create_bill', { body: { label: long(200), notes: long(10_000) } }],
    ['create_milestone', { body: { label: long(200, '🎓') } }],
  ])('%s at the limit is sent', async (name, args) => {
    const h = harness();
    await h.client.callCommand(name, args);
    expect(h.invoke).toHaveBeenCalledWith(name, args);
  });
});

// What a closed box may say is still waiting: changes on their way, never a
// read or a preview (which stores nothing), and none once answered.
describe('changes on their way', () => {
  it.each([
    ['create_bill', 1],
    ['update_sandbox', 1],
    ['list_bills', 0],
    ['preview_bill_change', 0],
    ['strategy_preview', 0],
  ])('%s counts %i while unanswered', async (name, count) => {
    let answer = (_v: unknown) => {};
    const h = harness({ invoke: () => new Promise((resolve) => (answer = resolve)) });
    const sent = h.client.callCommand(name, {});
    expect(changesOnTheirWay()).toHaveLength(count);
    answer({});
    await sent;
    expect(changesOnTheirWay()).toHaveLength(0);
  });
});

describe('a back end that does not answer', () => {
  const hung = () => {
    const answers: ((v: unknown) => void)[] = [];
    const bridge: Bridge = {
      invoke: () =>
        new Promise((resolve) => {
          answers.push(resolve);
        }),
    };
    return { answers, client: createClient({ bridge: () => bridge, timeLimitMs: 1000 }) };
  };
  const reading = table.filter((c) => c.access === 'read').map((c) => c.name);
  const changing = table.filter((c) => c.access !== 'read').map((c) => c.name);

  // Whatever stores nothing gives up as a reading command does: a list, a
  // getter or a preview (found by its name, so one the table marked as a
  // write would show here), and the check before a close.
  const readsByName = table
    .map((c) => c.name)
    .filter((name) => /^(?:list|get)_|(?:^|_)preview(?:_|$)/.test(name));
  it.each([reading[0], 'list_spending', 'get_statement_window', 'close_account_check', ...readsByName])(
    '%s gives up after the limit',
    async (name) => {
      vi.useFakeTimers();
      try {
        const { client } = hung();
        const call = client.callCommand(name, {}).catch((e: FrontendError) => e);
        await vi.advanceTimersByTimeAsync(999);
        await vi.advanceTimersByTimeAsync(1);
        const failure = await call;
        expect(isFrontendError(failure) && failure.message).toBe(NOT_ANSWERING);
      } finally {
        vi.useRealTimers();
      }
    },
  );

  it.each([changing[0], 'create_spending', 'update_balance'])(
    '%s keeps waiting and is said to be slow',
    async (name) => {
      vi.useFakeTimers();
      try {
        const { client, answers } = hung();
        const before = slowChangeCount();
        let settled = false;
        const call = client.callCommand(name, {}).then(() => (settled = true));
        await vi.advanceTimersByTimeAsync(999);
        expect(slowChangeCount()).toBe(before);
        await vi.advanceTimersByTimeAsync(60_000);
        expect(settled).toBe(false);
        expect(slowChangeCount()).toBe(before + 1);
        answers[0]({ id: 1 });
        await call;
        expect(slowChangeCount()).toBe(before);
      } finally {
        vi.useRealTimers();
      }
    },
  );
});
