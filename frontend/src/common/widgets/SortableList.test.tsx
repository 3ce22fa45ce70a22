import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SortableList } from './SortableList';

// jsdom lays nothing out: give each row a 40 px slot in list order.
function layRowsOut() {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const row = this.closest('li');
    const index = row ? [...row.parentElement!.children].indexOf(row) : 0;
    const top = index * 40;
    return {
      top,
      bottom: top + 40,
      left: 0,
      right: 300,
      width: 300,
      height: 40,
      x: 0,
      y: top,
      toJSON: () => ({}),
    };
  });
}

describe('SortableList', () => {
  afterEach(() => vi.restoreAllMocks());

  it('moves a row down with the keyboard: Space, ArrowDown, Space', async () => {
    layRowsOut();
    const onReorder = vi.fn();
    render(
      <SortableList
        items={['Checking', 'Savings', 'Visa']}
        idOf={(s) => s}
        onReorder={onReorder}
        render={(s) => <span>{s}</span>}
      />,
    );
    const handles = screen.getAllByRole('button', { name: 'Drag to reorder' });
    expect(handles.map((h) => h.textContent)).toEqual(['⠿', '⠿', '⠿']);
    handles[0].focus();
    await userEvent.keyboard(' ');
    await act(async () => {
      await userEvent.keyboard('{ArrowDown}');
    });
    await userEvent.keyboard(' ');
    expect(onReorder).toHaveBeenCalledWith(['Savings', 'Checking', 'Visa']);
  });
});
