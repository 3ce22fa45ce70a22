// Every dialog and panel of the source can be reached by the page-wide
// browser walks: it has a name written where it is drawn, and a control
// marked to open it or a step that brings it up (`e2e/dialogSeeds.mjs`).
import { describe, expect, it } from 'vitest';
import { dialogSource } from '../../../e2e/dialogNames.mjs';
import { DIALOG_SEEDS } from '../../../e2e/dialogSeeds.mjs';

describe('the dialogs of the source', () => {
  const { names, unnamed, mentions } = dialogSource();

  it('are found where they are drawn', () => {
    // The frames every dialog is drawn in, and the wrappers that pass a name on.
    for (const name of ['startup-gate', 'close-without-saving', 'close-account', 'delete-account'])
      expect(names.has(name), name).toBe(true);
  });

  it('each carry a name written out, never one made at run time', () => {
    expect(unnamed).toEqual([]);
  });

  it('each have a marked opener or a seed step', () => {
    const unreachable = [...names.keys()].filter((n) => !mentions.has(n) && !Object.hasOwn(DIALOG_SEEDS, n));
    expect(unreachable).toEqual([]);
  });

  it('seed only dialogs of the source', () => {
    expect(Object.keys(DIALOG_SEEDS).filter((n) => !names.has(n))).toEqual([]);
  });
});
