// Tips, note lines and the per-page help block. Whether tips and help show is
// read from storage and redrawn on every storage write, so the Settings
// view's switches take effect at once on everything drawn.
import { useState, useSyncExternalStore, type ReactNode } from 'react';
import {
  onStorageWrite,
  readHelpShowToggle,
  readHelpVisible,
  readTipsShow,
  writeHelpVisible,
  type HelpViewKey,
} from '../../storage';

const useTipsShow = () => useSyncExternalStore(onStorageWrite, readTipsShow);

export function TipLine({ text, className }: { text: ReactNode; className?: string }) {
  if (!useTipsShow()) return null;
  return <p className={`tip-line${className ? ' ' + className : ''}`}>Tip: {text}</p>;
}

// A negative dollar amount in running text: a minus (or the minus sign),
// "$", digits and commas, and optionally a point and two digits.
const NEGATIVE_AMOUNT = /[-\u2212]\u2060?\$[\d,]+(?:\.\d{2})?/g;

// Splits a text into plain pieces and negative amounts, built as elements:
// user text never goes through HTML.
export function markNegatives(text: string): ReactNode[] {
  const out: ReactNode[] = [];
  let last = 0;
  for (const m of text.matchAll(NEGATIVE_AMOUNT)) {
    const at = m.index ?? 0;
    if (at > last) out.push(text.slice(last, at));
    out.push(
      <span key={at} className="negative">
        {m[0]}
      </span>,
    );
    last = at + m[0].length;
  }
  if (last < text.length) out.push(text.slice(last));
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
              Tip: {markNegatives(line.text)}
            </p>
          ) : null
        ) : (
          <p key={i} className="note-line">
            {markNegatives(line.text)}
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
