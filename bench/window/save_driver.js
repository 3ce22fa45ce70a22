// window_save_to_screen's hand in the window's page, run after the bridge and
// the watch of bench/save_watch.js: once the Dashboard is up and the page has
// settled, it makes each save ten times through the page's own DOM, as a user
// would (opens the panel, types into the fields, clicks the button), times it
// with the watch, times its floor (the same commands sent again from the
// page, nothing drawn), and posts every figure to the program's
// "merivaneBench" handler. window.__benchConfig = { rounds, shot } comes
// first; with `shot`, the page waits after the first new bill is drawn while
// the program takes the window's picture.
(() => {
  const config = window.__benchConfig;
  const post = (message) => window.webkit.messageHandlers.merivaneBench.postMessage(JSON.stringify(message));

  // Every command the page sends, and whether one is still on its way: the
  // bridge posts each through this handler object.
  const tap = { inflight: 0, quietSince: 0, sent: [] };
  const bridge = window.webkit.messageHandlers.merivane;
  const send = bridge.postMessage.bind(bridge);
  bridge.postMessage = (text) => {
    tap.inflight++;
    tap.sent.push(JSON.parse(text));
    const done = () => {
      tap.inflight--;
      tap.quietSince = performance.now();
    };
    const answer = send(text);
    answer.then(done, done);
    return answer;
  };

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const money = new Intl.NumberFormat("en-US", { style: "currency", currency: "USD" });

  // The text a control is named by, without its hidden icon.
  const nameOf = (el) =>
    [...el.childNodes]
      .filter((n) => !(n.nodeType === Node.ELEMENT_NODE && n.getAttribute("aria-hidden") === "true"))
      .map((n) => n.textContent)
      .join("")
      .trim();
  const heading = (name) => [...document.querySelectorAll("h1, h2")].find((h) => nameOf(h) === name);
  const dialog = (name) =>
    [...document.querySelectorAll('[role="dialog"]')].find(
      (d) => document.getElementById(d.getAttribute("aria-labelledby"))?.textContent.trim() === name,
    );
  const button = (root, match) =>
    [...root.querySelectorAll("button")].find((b) =>
      typeof match === "string" ? nameOf(b) === match : match.test(nameOf(b)),
    );
  const field = (root, label) => {
    const found = [...root.querySelectorAll("label.field-label")].find(
      (l) => l.textContent.trim().replace(/ \*$/, "") === label,
    );
    return found ? document.getElementById(found.htmlFor) : undefined;
  };
  const radio = (root, label) =>
    [...root.querySelectorAll("label.radio-choice")]
      .find((l) => l.querySelector(".radio-title")?.textContent.trim() === label)
      ?.querySelector("input");

  async function waitFor(find, what) {
    const giveUp = performance.now() + 60000;
    for (;;) {
      const found = find();
      if (found) return found;
      if (performance.now() > giveUp) throw new Error(`no ${what} within a minute`);
      await sleep(20);
    }
  }

  // Types `value` as React sees typing: through the input's own value setter,
  // then an input event.
  const type = (input, value) => {
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };

  // Until no command has been on its way for 400 ms, then one more frame drawn.
  async function settle() {
    while (tap.inflight > 0 || performance.now() - tap.quietSince < 400) await sleep(50);
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }

  async function goTo(view, title) {
    const nav = document.querySelector('nav[aria-label="Views"]');
    (await waitFor(() => button(nav, view), `${view} button`)).click();
    await waitFor(() => heading(title), `${title} heading`);
    await settle();
  }

  // Clicks `target` with the watch armed; answers the milliseconds until drawn
  // and the commands the page sent meanwhile. `drawn` runs as soon as it is.
  async function timedClick(target, kind, arg, drawn) {
    window.__benchArm(kind, arg);
    tap.sent = [];
    target.click();
    const ms = await window.__benchResult;
    if (drawn) await drawn();
    await settle();
    return { ms, sent: tap.sent };
  }

  const sentArgs = (sent, name) => {
    const call = sent.find((c) => c.name === name);
    if (!call) throw new Error(`the save sent no ${name} (sent: ${sent.map((c) => c.name).join(", ")})`);
    return call.args;
  };

  const actions = {
    async bill(round) {
      // Sorted first by label, so its row is drawn at the top of the table.
      const label = `A bench bill ${round + 1}`;
      (await waitFor(() => button(document, "Add bill"), "Add bill button")).click();
      const panel = await waitFor(() => dialog("New bill"), "New bill panel");
      type(await waitFor(() => field(panel, "Label"), "Label field"), label);
      type(field(panel, "Amount"), "123.45");
      (await waitFor(() => radio(panel, "Yes, it is already paid"), "already paid answer")).click();
      const save = await waitFor(() => button(panel, "Save bill"), "Save bill button");
      const photo = config.shot && round === 0 ? () => post({ shot: true }) : undefined;
      const ui = await timedClick(save, "row", label, photo);
      const body = { ...sentArgs(ui.sent, "create_bill").body, label: `${label} floor` };
      const tick = sentArgs(ui.sent, "mark_complete");
      const f = await window.__benchFloor([
        ["create_bill", { body }],
        ["mark_complete", tick, "eventId"],
      ]);
      await window.__benchFloor([["delete_bill", { billId: f.answers[0].id }]]);
      return { ms: ui.ms, floor: f.ms };
    },
    async tick() {
      const row = document.querySelector('li.cf-row[data-row^="bill-"]:not(.done) .cf-tick')?.closest("li")
        ?.dataset.row;
      if (!row) throw new Error("no bill left to tick this month");
      const target = document.querySelector(`li[data-row="${CSS.escape(row)}"] .cf-tick`);
      const ui = await timedClick(target, "ticked", row);
      const tick = sentArgs(ui.sent, "mark_complete");
      const { occurrence, amount, ...undo } = tick;
      void amount;
      await window.__benchFloor([["mark_incomplete", { ...undo, occurrence }]]);
      const f = await window.__benchFloor([["mark_complete", tick]]);
      return { ms: ui.ms, floor: f.ms };
    },
    async balance(round, name) {
      const value = 4000 + round * 111.11;
      const tile = `button[title="Click to update ${CSS.escape(name)}"]`;
      (await waitFor(() => document.querySelector(tile), `${name} tile`)).click();
      const box = await waitFor(() => dialog(`Update ${name}`), `Update ${name} dialog`);
      type(await waitFor(() => field(box, "Current balance"), "Current balance field"), value.toFixed(2));
      const target = await waitFor(() => button(box, /^Update to/), "Update to button");
      const ui = await timedClick(target, "tile", [name, money.format(value)]);
      const update = sentArgs(ui.sent, "update_balance");
      const f = await window.__benchFloor([["update_balance", update]]);
      return { ms: ui.ms, floor: f.ms };
    },
  };
  const VIEWS = {
    bill: ["Bills", "Regular bills"],
    tick: ["Cash Flow", "Cash Flow"],
    balance: ["Dashboard", "Dashboard"],
  };

  async function run() {
    await waitFor(() => heading("Dashboard"), "Dashboard");
    await settle();
    if (tap.sent.length === 0) throw new Error("the page's commands do not pass through the bench's tap");
    // The first active checking account's tile.
    const accounts = await window.merivane.invoke("list_accounts", {});
    const [tile] = accounts
      .filter((a) => a.is_active === 1 && a.type === "checking")
      .sort((a, b) => a.sort_order - b.sort_order || a.id - b.id);
    if (!tile) throw new Error("the plan has no active checking account");
    await settle();
    for (const kind of Object.keys(actions)) {
      await goTo(...VIEWS[kind]);
      for (let round = 0; round < config.rounds; round++) {
        const r = await actions[kind](round, tile.name);
        await post({ kind, round, ms: r.ms, floor: r.floor });
      }
    }
  }

  const describe = (e) => (e instanceof Error ? `${e.message}\n${e.stack}` : String(e));
  // The page's own errors are told, as the browser's benchmark prints them;
  // only the driver's end the run.
  window.addEventListener("error", (e) => post({ pageError: describe(e.error ?? e.message) }));
  window.addEventListener("unhandledrejection", (e) => post({ pageError: describe(e.reason) }));
  window.addEventListener("load", () =>
    run().then(
      () => post({ done: true }),
      (e) => post({ error: describe(e) }),
    ),
  );
})();
