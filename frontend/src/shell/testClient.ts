// A fake command client for component tests: every method records its call
// and answers from `answers` (a value, or a function of the arguments); a
// method without an answer rejects like a back end without that command.
import { vi } from 'vitest';
import type { Api } from '../api/client';
import { makeCommandError } from '../api/errors';

export type Answers = Partial<Record<keyof Api, unknown>>;

export function fakeClient(answers: Answers = {}) {
  const calls: { method: string; args: unknown[] }[] = [];
  const client = new Proxy({} as Api, {
    get(_target, prop: string) {
      return vi.fn(async (...args: unknown[]) => {
        calls.push({ method: prop, args });
        if (!Object.hasOwn(answers, prop))
          throw makeCommandError(`Command ${prop} not found`, 'error', { rule: 'system' });
        const a = answers[prop as keyof Api];
        return typeof a === 'function' ? (a as (...x: unknown[]) => unknown)(...args) : a;
      });
    },
  });
  return { client, calls, names: () => calls.map((c) => c.method) };
}
