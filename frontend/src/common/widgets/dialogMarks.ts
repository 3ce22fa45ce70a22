// Every dialog and panel has a name (`dialog` of `Modal` and `SlidePanel`),
// drawn on its box as `data-dialog`, and every control that opens one carries
// that name as `data-opens` (a panel that draws one of several forms adds the
// form after a ":", "account:balance"). The page-wide browser walks click
// each marked control they find and look at what it opens; `dialogs.test.ts`
// holds that every dialog of the source has a marked opener, or a step of the
// walks' table of dialogs that need a state to appear, so a dialog added
// later is walked without being listed anywhere.
export function opener(name: string | undefined): { 'data-opens'?: string } {
  return name ? { 'data-opens': name } : {};
}
