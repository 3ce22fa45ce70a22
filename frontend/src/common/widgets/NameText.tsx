// A name drawn in a box that may be narrower than it (a list beside a chart,
// a summary's line, a popover's check box). Its words wrap where they end;
// a word longer than the box is cut short with an ellipsis rather than broken
// over lines a few letters at a time, and the whole name is the element's
// title. The look is the `name-text` class in base.css.
export function NameText({ children, className }: { children: string; className?: string }) {
  return (
    <span className={`name-text${className ? ' ' + className : ''}`} title={children}>
      {children}
    </span>
  );
}
