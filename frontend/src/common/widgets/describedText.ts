// For tests: what assistive technology reads as an element's description,
// the texts of the elements its aria-describedby names, in order.
export function describedText(el: Element): string {
  return (el.getAttribute('aria-describedby') ?? '')
    .split(/\s+/)
    .filter((id) => id !== '')
    .map((id) => el.ownerDocument.getElementById(id)?.textContent ?? '')
    .join(' ');
}
