// The "＋" mark drawn as lines: the page's fonts do not carry the wide plus,
// and few fonts on a desktop do, so the character would show as an empty box.
export function PlusMark() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true" className="cf-plus-mark">
      <path
        d="M7 1.5v11M1.5 7h11"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.6"
        strokeLinecap="round"
      />
    </svg>
  );
}
