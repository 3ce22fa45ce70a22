// Where the keyboard goes while a panel or dialog is open, and when it goes
// away (saved, cancelled, closed by Escape): back to what opened it (the row
// or button), else to the view's heading. Left alone, the browser puts it on
// the page's body, and the next Tab starts again from the sidebar.
import { useEffect, useLayoutEffect, type RefObject } from 'react';

const VIEW_CONTENT = 'main.content';
const VIEW_HEADING = `${VIEW_CONTENT} h1`;
const MODAL_BOX = '[aria-modal="true"]';

// The last few elements that held the focus, newest last. A dialog's own
// button may take the focus as it is drawn (before the dialog's effects
// run), and a menu item that opened it may be gone when it closes: the
// element focused before those is where the keyboard was.
let recent: HTMLElement[] = [];
const RECENT_KEPT = 8;

function noteFocus(e: FocusEvent) {
  const el = e.target;
  if (!(el instanceof HTMLElement)) return;
  recent = recent.filter((x) => x !== el && x.isConnected);
  recent.push(el);
  if (recent.length > RECENT_KEPT) recent.shift();
}

// Without any layout (the page not drawn, as in a test's document) every
// control counts as shown.
function shown(el: HTMLElement): boolean {
  return el.getClientRects().length > 0 || document.documentElement.getClientRects().length === 0;
}

// Whether the element is there to take the focus: on the page, switched on,
// not inert and drawn (a view waiting for its script hides the old one).
function takesFocus(el: HTMLElement): boolean {
  return el.isConnected && !(el as HTMLButtonElement).disabled && !el.closest('[inert]') && shown(el);
}

// Whether the focus went back to the page's body (its element was removed).
export function focusIsNowhere(): boolean {
  const now = document.activeElement;
  return now === null || now === document.body;
}

// The heading of the view shown (the one a view waiting for its script hides
// does not count).
export function focusViewHeading(): boolean {
  const heading = [...document.querySelectorAll<HTMLElement>(VIEW_HEADING)].find(shown);
  if (!heading) return false;
  if (!heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
  heading.focus();
  return document.activeElement === heading;
}

// A view chosen in the sidebar: the keyboard goes on from its heading once
// the view has drawn it (a view's script may still be on its way), unless the
// user has pressed a key or the pointer meanwhile. `focused` runs once the
// heading has it. Answers what stops the wait.
const HEADING_WAIT_MS = 10_000;
export function focusViewHeadingWhenDrawn(focused: () => void = () => {}): () => void {
  if (focusViewHeading()) {
    focused();
    return () => {};
  }
  const content = document.querySelector(VIEW_CONTENT) ?? document.body;
  const watch = new MutationObserver(() => {
    if (!focusViewHeading()) return;
    stop();
    focused();
  });
  const timer = setTimeout(() => stop(), HEADING_WAIT_MS);
  function stop() {
    watch.disconnect();
    clearTimeout(timer);
    document.removeEventListener('keydown', stop, true);
    document.removeEventListener('pointerdown', stop, true);
  }
  watch.observe(content, { childList: true, subtree: true, attributes: true });
  document.addEventListener('keydown', stop, true);
  document.addEventListener('pointerdown', stop, true);
  return stop;
}

// The modal box on top (a dialog or a side panel over its backdrop): every
// one is drawn at the end of the body as it opens, so the newest is last.
export function topBox(): HTMLElement | null {
  const boxes = document.querySelectorAll<HTMLElement>(MODAL_BOX);
  return boxes.length > 0 ? boxes[boxes.length - 1] : null;
}

// What opened the box that closed last while it held the focus.
let handBack: HTMLElement[] = [];

// An element drawn afresh (a list read again after a save, a row moved to
// another section) is found again by its focus key, else by its label.
const FOCUS_KEY = 'data-focus-key';
const TEXT_FIELD = 'input, select, textarea';

function keyOf(el: HTMLElement): string | null {
  if (el.hasAttribute(FOCUS_KEY)) return el.getAttribute(FOCUS_KEY);
  // A field's label names the field, not the row it is drawn for.
  return el.matches(TEXT_FIELD) ? null : el.getAttribute('aria-label');
}

function twinOf(key: string, scope: HTMLElement): HTMLElement | undefined {
  if (!scope.isConnected) return undefined;
  return [...scope.querySelectorAll<HTMLElement>(`[${FOCUS_KEY}], [aria-label]`)].find(
    (x) => keyOf(x) === key && takesFocus(x),
  );
}

function focusOn(el: HTMLElement): boolean {
  el.focus();
  return document.activeElement === el;
}

// Where the focus waits for the element it fell from to come back: drawn
// afresh, or switched on again once its work is done. A key or a click of
// the user's, a refusal marking a field, or the focus moved by anyone ends
// the wait.
const AWAIT_MS = 3_000;
const RETRY_MS = 50;
let awaiting: ReturnType<typeof setTimeout> | undefined;
let userActs = 0;

function awaitReturn(
  find: () => HTMLElement | undefined,
  holder: Element | null,
  until: number,
  acts = userActs,
) {
  clearTimeout(awaiting);
  awaiting = setTimeout(() => {
    if (typeof document === 'undefined' || userActs !== acts) return;
    if (document.activeElement !== holder && !focusIsNowhere()) return;
    const scope = topBox() ?? document.querySelector<HTMLElement>(VIEW_CONTENT);
    if (scope?.querySelector('[aria-invalid="true"]')) return;
    const back = find();
    if (back && scope?.contains(back)) back.focus();
    else if (Date.now() < until) awaitReturn(find, document.activeElement, until, acts);
  }, RETRY_MS);
}

// Puts the keyboard back once it has fallen to the page's body (the element
// that had it removed, switched off or hidden): on what opened the box that
// closed, else on the element it fell from; meanwhile (until that element is
// drawn afresh or switched on again) on what was focused before it (the
// field beside a Save that switched itself off, the button of a closed
// calendar), else on the box on top, or the view's heading (a new view).
// Inside the box on top while one is open, never in the sidebar. Answers
// false when there is nowhere to go yet (a view still loading).
function placeLostFocus(lost: HTMLElement | null): boolean {
  if (!focusIsNowhere()) return true;
  const box = topBox();
  const scope = box ?? document.querySelector<HTMLElement>(VIEW_CONTENT);
  if (!scope) return false;
  const first = handBack[0] ?? lost;
  const rest = [...handBack.slice(1), ...[...recent].reverse()];
  let find: (() => HTMLElement | undefined) | null = null;
  if (first) {
    if (takesFocus(first) && scope.contains(first) && focusOn(first)) return placed(true);
    const key = keyOf(first);
    if (first.isConnected || key !== null)
      find = () => (takesFocus(first) ? first : key !== null ? twinOf(key, scope) : undefined);
    const twin = find?.();
    if (twin && focusOn(twin)) return placed(true);
  }
  // A row drawn afresh waits on the box or the heading, not on another row.
  const drawnAfresh = first !== null && !first.isConnected && find !== null;
  const back = drawnAfresh ? undefined : rest.find((x) => takesFocus(x) && scope.contains(x));
  const held = (back && focusOn(back)) || (box ? focusOn(box) : focusViewHeading());
  if (held && find) awaitReturn(find, document.activeElement, Date.now() + AWAIT_MS);
  return placed(held);
}

function placed(done: boolean) {
  if (done) handBack = [];
  return done;
}

let retry: ReturnType<typeof setTimeout> | undefined;
const RETRIES = 60;

// Once the current change is drawn, puts a focus that fell to the body back;
// `lost` is the element it fell from, which still taking the focus means the
// user clicked on nothing (the focus then stays where the user put it).
function settleFocus(lost: HTMLElement | null, tries = RETRIES) {
  clearTimeout(retry);
  queueMicrotask(() => {
    // (A test's page may be gone by then.)
    if (typeof document === 'undefined') return;
    if (!focusIsNowhere() || (lost !== null && takesFocus(lost))) return;
    if (placeLostFocus(lost) || tries === 0) return;
    retry = setTimeout(() => settleFocus(lost, tries - 1), RETRY_MS);
  });
}

// A form that stays open after a save (the next entry typed where this one
// was) names where the keyboard goes next: the wait for the element the focus
// fell from (its switched-off button) ends, so it does not take the focus
// back once it is switched on again.
export function focusForNext(el: HTMLElement | null): void {
  clearTimeout(awaiting);
  clearTimeout(retry);
  el?.focus();
}

if (typeof document !== 'undefined') {
  document.addEventListener('focusin', noteFocus, true);
  for (const kind of ['keydown', 'pointerdown']) document.addEventListener(kind, () => (userActs += 1), true);
  // The browser moves the focus to the body, with no element to go to, when
  // the focused element is removed, switched off or made inert.
  document.addEventListener(
    'focusout',
    (e) => {
      if (e.relatedTarget === null && e.target instanceof HTMLElement) settleFocus(e.target);
    },
    true,
  );
}

// Call in the box's first layout effect, before it moves the focus into
// itself, so the opener is known.
export function useFocusReturn(box: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const el = box.current;
    // The opener, and the element focused before it (the menu button of a
    // menu item that closes as it opens the box).
    const before = recent
      .filter((x) => x !== document.body && !(el?.contains(x) ?? false))
      .slice(-2)
      .reverse();
    const active = document.activeElement;
    if (active instanceof HTMLElement && active !== document.body && !(el?.contains(active) ?? false)) {
      if (before[0] !== active) before.unshift(active);
    }
    return () => {
      // Focus elsewhere (another panel took it) stays there.
      if (el === null || !(el.contains(document.activeElement) || focusIsNowhere())) return;
      handBack = before;
      settleFocus(null);
    };
  }, [box]);
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

// A modal box (a dialog or a side panel over its backdrop) keeps the
// keyboard while it is on top: Tab past its last control comes back to its
// first, Shift+Tab before its first goes to its last, and Tab from anywhere
// outside it (the body, once its focused control went away) comes into it.
export function useTabTrap(box: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Tab' || e.defaultPrevented || topBox() !== el) return;
      const items = [...el.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
        (x) => shown(x) || x === document.activeElement,
      );
      const active = document.activeElement;
      if (items.length === 0) {
        e.preventDefault();
        el.focus();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      if (!el.contains(active)) {
        e.preventDefault();
        (e.shiftKey ? last : first).focus();
      } else if (e.shiftKey && (active === first || active === el)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && active === last) {
        e.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [box]);
}
