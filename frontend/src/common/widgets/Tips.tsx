// Tips, note lines and the per-page help block. Whether tips and help show is
// read from storage and redrawn on every storage write, so the Settings
// view's switches take effect at once on everything drawn.
import { Fragment, useState, useSyncExternalStore, type ReactNode } from 'react';
import {
  onStorageWrite,
  readHelpShowToggle,
  readHelpVisible,
  readTipsShow,
  writeHelpVisible,
  type HelpViewKey,
} from '../../storage';
import { slashBreaks } from './NameText';

const useTipsShow = () => useSyncExternalStore(onStorageWrite, readTipsShow);

export function TipLine({ text, className }: { text: ReactNode; className?: string }) {
  if (!useTipsShow()) return null;
  return <p className={`tip-line${className ? ' ' + className : ''}`}>Tip: {text}</p>;
}

// A dollar amount in running text: a sign (a minus, the minus sign or a
// plus) with or without its word joiner, "$", digits and commas, and
// optionally a point and two digits.
const AMOUNT = /([-\u2212+]?)\u2060?\$[\d,]+(?:\.\d{2})?/g;

// Splits a text into plain pieces and amounts, built as elements: user text
// never goes through HTML. Each amount is kept on one line, whatever the
// text around it may wrap at (a long name), and a negative one is marked.
export function markAmounts(text: string): ReactNode[] {
  const out: ReactNode[] = [];
  let last = 0;
  for (const m of text.matchAll(AMOUNT)) {
    const at = m.index ?? 0;
    if (at > last) out.push(<Fragment key={`t${last}`}>{slashBreaks(text.slice(last, at))}</Fragment>);
    const negative = m[1] === '-' || m[1] === '\u2212';
    out.push(
      <span key={at} className={negative ? 'amount-run negative' : 'amount-run'}>
        {m[0]}
      </span>,
    );
    last = at + m[0].length;
  }
  if (last < text.length) out.push(<Fragment key={`t${last}`}>{slashBreaks(text.slice(last))}</Fragment>);
  return out;
}

export interface NoteLine {
  text: string;
  tip?: boolean;
}

export function NoteLines({ lines }: { lines: readonly NoteLine[] }) {
  const tips = useTipsShow();
  return (
    <>
      {lines.map((line, i) =>
        line.tip ? (
          tips ? (
            <p key={i} className="tip-line">
              Tip: {markAmounts(line.text)}
            </p>
          ) : null
        ) : (
          <p key={i} className="note-line">
            {markAmounts(line.text)}
          </p>
        ),
      )}
    </>
  );
}

export function HelpBlock({ viewKey, children }: { viewKey: HelpViewKey; children: ReactNode }) {
  const [open, setOpen] = useState(() => readHelpVisible(viewKey));
  const shown = useSyncExternalStore(onStorageWrite, readHelpShowToggle);
  if (!shown) return null;
  const toggle = (on: boolean) => {
    setOpen(on);
    writeHelpVisible(viewKey, on);
  };
  if (!open) {
    return (
      <button
        type="button"
        className="help-button"
        title="Show help for this page"
        onClick={() => toggle(true)}
      >
        ? How this works
      </button>
    );
  }
  return (
    <section className="help-block" aria-label="How this works">
      <header className="help-head">
        <span>
          <span aria-hidden="true">🌱</span> How this works
        </span>
        <button
          type="button"
          className="icon-button"
          title="Dismiss help"
          aria-label="Dismiss help"
          onClick={() => toggle(false)}
        >
          ✕
        </button>
      </header>
      <div className="help-body">{children}</div>
    </section>
  );
}
