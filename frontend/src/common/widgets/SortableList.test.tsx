import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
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
    const handles = screen.getAllByRole('button', { name: /^Drag to reorder / });
    expect(handles.map((h) => h.getAttribute('aria-label'))).toEqual([
      'Drag to reorder Checking',
      'Drag to reorder Savings',
      'Drag to reorder Visa',
    ]);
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
    screen.getByRole('button', { name: 'Drag to reorder Everyday Checking' }).focus();
    await userEvent.keyboard(' ');
    await waitFor(() => expect(said()).toBe('Picked up Everyday Checking, at position 1 of 3.'));
    await act(async () => {
      await userEvent.keyboard('{ArrowDown}');
    });
    await waitFor(() => expect(said()).toBe('Everyday Checking moved to position 2 of 3.'));
    await userEvent.keyboard(' ');
    await waitFor(() => expect(said()).toBe('Everyday Checking dropped at position 2 of 3.'));
  });

  // One click at a time, without dragging: the list the parent holds is
  // moved and drawn again, as the views do with their saved order.
  function Held({ onReorder }: { onReorder: (items: string[]) => void }) {
    const [items, setItems] = useState(['Checking', 'Savings', 'Visa']);
    return (
      <SortableList
        items={items}
        idOf={(s) => s}
        nameOf={(s) => s}
        onReorder={(next) => {
          onReorder(next);
          setItems(next);
        }}
        render={(s) => <span>{s}</span>}
      />
    );
  }

  it('moves an item up or down with one click, keeps the focus on it and says where it went', async () => {
    const onReorder = vi.fn();
    render(<Held onReorder={onReorder} />);
    const button = (name: string) => screen.getByRole('button', { name });
    expect((button('Move Checking up') as HTMLButtonElement).disabled).toBe(true);
    expect((button('Move Visa down') as HTMLButtonElement).disabled).toBe(true);

    await userEvent.click(button('Move Checking down'));
    expect(onReorder).toHaveBeenLastCalledWith(['Savings', 'Checking', 'Visa']);
    expect(document.activeElement).toBe(button('Move Checking down'));
    screen.getByText('Checking moved to position 2 of 3.');

    // At the end of the list the item's other button takes the focus.
    await userEvent.click(button('Move Checking down'));
    expect(onReorder).toHaveBeenLastCalledWith(['Savings', 'Visa', 'Checking']);
    expect((button('Move Checking down') as HTMLButtonElement).disabled).toBe(true);
    expect(document.activeElement).toBe(button('Move Checking up'));

    await userEvent.click(button('Move Visa up'));
    expect(onReorder).toHaveBeenLastCalledWith(['Visa', 'Savings', 'Checking']);
    expect(document.activeElement).toBe(button('Move Visa down'));
  });
});
