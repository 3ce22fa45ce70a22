import { act, render, screen, waitFor } from '@testing-library/react';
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
        nameOf={(s) => s}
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

  it('announces the moved item by its name and its new place, not its id', async () => {
    layRowsOut();
    const accounts = [
      { id: 7, name: 'Everyday Checking' },
      { id: 3, name: 'Rainy Day Savings' },
      { id: 1, name: 'Visa' },
    ];
    render(
      <SortableList
        items={accounts}
        idOf={(a) => String(a.id)}
        nameOf={(a) => a.name}
        onReorder={() => {}}
        render={(a) => <span>{a.name}</span>}
      />,
    );
    const said = () => screen.getByRole('status').textContent;
    screen.getAllByRole('button', { name: 'Drag to reorder' })[0].focus();
    await userEvent.keyboard(' ');
    await waitFor(() => expect(said()).toBe('Picked up Everyday Checking, at position 1 of 3.'));
    await act(async () => {
      await userEvent.keyboard('{ArrowDown}');
    });
    await waitFor(() => expect(said()).toBe('Everyday Checking moved to position 2 of 3.'));
    await userEvent.keyboard(' ');
    await waitFor(() => expect(said()).toBe('Everyday Checking dropped at position 2 of 3.'));
  });
});
