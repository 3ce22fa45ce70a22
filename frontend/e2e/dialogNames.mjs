// The dialogs and panels of the page's source, found where they are drawn:
// each `Modal` and `SlidePanel` (and every frame built on them) is given its
// name as a `dialog="…"` attribute, or passes on the `dialog` it was given.
// The page-wide walks open every one of them, and `dialogs.test.ts` holds
// that each has a control marked to open it, or a step in `DIALOG_SEEDS`.
import fs from 'node:fs';
import path from 'node:path';

const SRC = path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'src');

// Every source file of the page, tests left out, with its text.
function sources(dir = SRC) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) return sources(file);
    if (!/\.tsx?$/.test(entry.name) || /\.test\.tsx?$/.test(entry.name)) return [];
    return [{ file: path.relative(SRC, file), text: fs.readFileSync(file, 'utf8') }];
  });
}

// The text of each place a control is marked to open a dialog: the value
// of a `opens` attribute (`opens="bill-panel:edit"`, `deleteOpens={…}`), the
// arguments of `opener(…)` and of a helper named for what it opens
// (`opensAction(…)`), and the whole of such a helper's definition
// (`const rowOpens = (…) => … ;`).
function openerSpans(text) {
  const spans = [];
  for (const m of text.matchAll(/\b(?:\w*[oO]pens\w*|opener)\b/g)) {
    let i = m.index + m[0].length;
    const skip = () => {
      while (/\s/.test(text[i] ?? '')) i++;
    };
    skip();
    if (text[i] === '=' && text[i + 1] !== '=' && text[i + 1] !== '>') {
      i++;
      skip();
    }
    const from = i;
    if (text[i] === '"') {
      spans.push(text.slice(from, text.indexOf('"', i + 1) + 1));
      continue;
    }
    if (text[i] !== '(' && text[i] !== '{') continue;
    // To the bracket that closes the first; for a definition
    // (`(…) => …`), to the end of its statement.
    let depth = 0;
    for (; i < text.length; i++) {
      if ('({['.includes(text[i])) depth++;
      else if (')}]'.includes(text[i]) && --depth === 0) break;
    }
    let to = i + 1;
    if (/^\s*=>/.test(text.slice(to))) to = text.indexOf(';', to) + 1;
    spans.push(text.slice(from, to));
  }
  return spans;
}

// `names`: each dialog's name and the files drawing it; `unnamed`: each
// `dialog=` whose name is neither written out nor passed on (a name
// computed at run time the walks could not know); `mentions`: each name
// and the files that write it anywhere but in its own `dialog=` (where a
// control is marked to open it).
export function dialogSource() {
  const names = new Map();
  const unnamed = [];
  const mentions = new Map();
  const files = sources();
  const attribute = /\bdialog=(?:"([^"]*)"|\{([^}]*)\})/g;
  for (const { file, text } of files) {
    for (const m of text.matchAll(attribute)) {
      if (m[1] !== undefined) names.set(m[1], [...(names.get(m[1]) ?? []), file]);
      else if (m[2].trim() !== 'dialog') unnamed.push(`${file}: dialog={${m[2]}}`);
    }
  }
  for (const { file, text } of files)
    for (const span of openerSpans(text))
      for (const [, name] of span.matchAll(/['"`]([\w-]+)(?::[\w-]+)?['"`]/g))
        if (names.has(name)) mentions.set(name, [...(mentions.get(name) ?? []), file]);
  return { names, unnamed, mentions };
}
