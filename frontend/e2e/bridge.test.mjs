// The page reaches the back end through the bridge: title, fonts, and
// refusals that keep their shape on the way to a view.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { callInPage, openApp, run, screenshot } from './fixture.mjs';

test('page, fonts and refusals through the bridge', async (t) => {
  const app = await openApp(t);
  await run(app, async (page) => {
    assert.equal(await page.title(), 'Merivane');
    await page.getByRole('navigation', { name: 'Views' }).waitFor();

    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family}/${f.weight}`);
    });
    for (const face of ['Sora/400']) {
      assert.ok(
        fonts.some((f) => f.replaceAll('"', '') === face),
        `font ${face} not loaded (loaded: ${fonts.join(', ')})`,
      );
    }
    // Amounts and axis labels use the mono face; ask for it as a chart would.
    const mono = await page.evaluate(async () =>
      (await document.fonts.load('400 14px "IBM Plex Mono"', '$1,234.50')).map((f) => f.status),
    );
    assert.ok(mono.includes('loaded'), `IBM Plex Mono 400 not loaded: ${JSON.stringify(mono)}`);
    // Names in Latin Extended letters come from the face's second file.
    const extended = await page.evaluate(async () => {
      const faces = await document.fonts.load('400 16px Sora', '\u0141\u00f3d\u017a');
      return faces.map((f) => `${f.status} ${f.unicodeRange}`);
    });
    assert.ok(
      extended.some((f) => f.startsWith('loaded ') && /U\+100-2BA/i.test(f)),
      `no Latin Extended face of Sora was loaded: ${JSON.stringify(extended)}`,
    );

    // A fresh plan still projects month by month from this month.
    const months = await page.evaluate(async () =>
      Object.keys((await window.merivane.invoke('project', { req: {} })).months),
    );
    const now = new Date();
    const thisMonth = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-01`;
    assert.equal(months[0], thisMonth);
    assert.ok(months.length >= 12, `only ${months.length} months projected`);

    // A command's error is an object, an argument error or unknown name a bare text.
    const refusals = await page.evaluate(async () => {
      const settle = async (p) => {
        try {
          return { resolved: await p };
        } catch (e) {
          return { rejected: e, type: typeof e };
        }
      };
      const bad = { eventType: 'not_a_type', eventId: 1, occurrence: 0, amount: null };
      return {
        raw: await settle(window.merivane.invoke('mark_complete', bad)),
        missingKey: await settle(window.merivane.invoke('mark_complete', {})),
        unknown: await settle(window.merivane.invoke('no_such_command', {})),
      };
    });
    // The same arguments through the client the views use.
    refusals.viaClient = await callInPage(page, 'markComplete', 'not_a_type', 1);
    const detail = 'mark_complete: invalid: Invalid event_type: not_a_type';
    assert.deepEqual(refusals.raw.rejected, { code: 'error', detail });
    assert.deepEqual(refusals.viaClient.rejected, {
      // The value sent is shown as sent; only the back end's key reads as words.
      message: 'Invalid kind of item: not_a_type.',
      code: 'error',
      detail,
    });
    // An argument's refusal is a refusal like any other, saying what it is about.
    assert.deepEqual(refusals.missingKey.rejected, {
      code: 'error',
      detail: 'mark_complete: eventType required',
      rule: 'required',
      field: 'eventType',
    });
    // A name no command has is the page's mistake: a failure of the system.
    assert.deepEqual(refusals.unknown.rejected, {
      code: 'error',
      detail: 'Command no_such_command not found',
      rule: 'system',
    });
    await screenshot(app, 'bridge');
  });
});
