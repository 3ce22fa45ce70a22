import { Fragment, type ReactNode } from 'react';

// A name drawn in a box that may be narrower than it (a list beside a chart,
// a summary's line, a check-list row, a popover's check box). It is never
// cut short: the whole name is what the eye, a touch screen and a screen
// reader get alike. Its words wrap where they end, a name of parts
// ("Fund/Electricity/Gas") after a "/", and only a run longer than the box
// with no such place is broken inside. The look is the `name-text` class in
// base.css.
export function NameText({ children, className }: { children: string; className?: string }) {
  return <span className={`name-text${className ? ' ' + className : ''}`}>{slashBreaks(children)}</span>;
}

// A text holding names, drawn with a break opportunity after each "/": a
// name of parts ("Fund/Electricity/Gas") that must wrap in a sentence or a
// heading wraps between its parts, never inside one. The text read out and
// copied is unchanged.
export function slashBreaks(text: string): ReactNode {
  if (!text.includes('/')) return text;
  const parts = text.split('/');
  return parts.map((part, i) => (
    <Fragment key={i}>
      {part}
      {i < parts.length - 1 ? (
        <>
          /<wbr />
        </>
      ) : null}
    </Fragment>
  ));
}
