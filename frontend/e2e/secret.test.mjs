// The bridge's secret stays with the page's own origin. Another server on
// this host, which the browser counts as the same site (cookies ignore the
// port), sees it in no request; the page keeps it across a reload once it
// has left the address bar; a command that does not carry it is refused, and
// a page of another origin cannot send one that does.
import assert from 'node:assert/strict';
import http from 'node:http';
import { test } from 'node:test';
import { openApp, run, waitFor } from './fixture.mjs';

// Another local server (a development server, another user's): it records
// every request it gets. Its page loads an image and calls home with
// credentials, as a page that wants the browser's cookies would.
async function neighbour(t) {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push({ method: req.method, url: req.url, headers: req.headers });
    if (req.url === '/') {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end(
        '<!doctype html><title>neighbour</title><img src="/pixel.png">' +
          '<script>fetch("/probe", { credentials: "include" })</script>',
      );
      return;
    }
    res.writeHead(204);
    res.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  // The browser keeps its connections to the neighbour open: they are ended
  // with the server rather than waited for.
  t.after(
    () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      }),
  );
  return { origin: `http://127.0.0.1:${server.address().port}`, seen };
}

const startupState = () => window.merivane.invoke('startup_state', {});

test('the secret reaches no other server of the host and rides only in its header', async (t) => {
  const other = await neighbour(t);
  const app = await openApp(t, { allowErrors: [/status of 403/] });
  const secret = new URL(app.url).searchParams.get('token');
  const bridge = new URL(app.url).origin;
  assert.ok(secret, `the printed address carries a secret: ${app.url}`);

  await run(app, async (page) => {
    await page.getByRole('navigation', { name: 'Views' }).waitFor();
    assert.ok(!page.url().includes(secret), `the secret is still in the address bar: ${page.url()}`);

    // The address no longer holds it: the reloaded page finds it in the tab.
    await page.reload();
    await page.getByRole('navigation', { name: 'Views' }).waitFor();
    assert.deepEqual(await page.evaluate(startupState), { blocked: false });

    // The page's own request without the header: whatever else the browser
    // adds to it, the bridge refuses it.
    const bare = await page.evaluate(async () => {
      const response = await fetch('/__merivane/invoke', {
        method: 'POST',
        credentials: 'include',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ name: 'startup_state', args: {} }),
      });
      return {
        status: response.status,
        type: response.headers.get('Content-Type'),
        refusal: await response.json(),
      };
    });
    assert.deepEqual(bare, {
      status: 403,
      type: 'application/json',
      refusal: {
        code: 'error',
        detail:
          "forbidden: this page was opened without Merivane's key: open the address merivane-web printed",
        rule: 'no_key',
      },
    });
    app.problems = app.problems.filter((p) => p !== `HTTP 403 for ${bridge}/__merivane/invoke`);

    // The neighbour's page, in a tab of the same browser: its own requests,
    // and a command it tries to send with a header of the bridge's kind,
    // which needs a preflight the bridge refuses.
    const tab = await app.context.newPage();
    await tab.goto(`${other.origin}/`);
    await waitFor(() => other.seen.some((r) => r.url === '/probe'), 'the neighbour page calling home');
    const foreign = await tab.evaluate(async (bridge) => {
      try {
        const response = await fetch(`${bridge}/__merivane/invoke`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'Merivane-Secret': 'guessed' },
          body: JSON.stringify({ name: 'startup_state', args: {} }),
        });
        return `answered ${response.status}`;
      } catch (e) {
        return `refused: ${e.message}`;
      }
    }, bridge);
    assert.match(foreign, /^refused: /);
    await tab.close();

    // The page's own tab goes on to the neighbour, as a link would take it.
    const before = other.seen.length;
    await page.evaluate((url) => {
      window.location.href = url;
    }, `${other.origin}/`);
    await waitFor(() => other.seen.length >= before + 3, 'the neighbour page loaded from the app tab');

    const requests = JSON.stringify(other.seen);
    assert.ok(!requests.includes(secret), `the neighbour saw the secret: ${requests}`);
    assert.ok(
      other.seen.every((r) => r.headers.cookie === undefined),
      `the neighbour got cookies: ${requests}`,
    );
  });
});
