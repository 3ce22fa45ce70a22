// A vertical list the user reorders by dragging the "⠿" handle, from the
// keyboard (focus the handle, Space to lift, arrows to move, Space to drop),
// or with one click at a time on each row's move up / move down buttons.
import {
  closestCenter,
  DndContext,
  KeyboardSensor,
  PointerSensor,
  useSensor,
  useSensors,
  type Announcements,
  type DragEndEvent,
  type UniqueIdentifier,
} from '@dnd-kit/core';
import {
  arrayMove,
  SortableContext,
  sortableKeyboardCoordinates,
  useSortable,
  verticalListSortingStrategy,
} from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useEffect, useRef, useState, type ReactNode } from 'react';

export interface SortableListProps<T> {
  items: readonly T[];
  idOf: (item: T) => string;
  // What a screen reader calls the item while it is moved.
  nameOf: (item: T) => string;
  onReorder: (items: T[]) => void;
  render: (item: T) => ReactNode;
  className?: string;
}

type Step = -1 | 1;

function SortableRow({
  id,
  name,
  first,
  last,
  onStep,
  children,
}: {
  id: string;
  name: string;
  first: boolean;
  last: boolean;
  onStep: (id: string, step: Step) => void;
  children: ReactNode;
}) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } =
    useSortable({ id });
  return (
    <li
      ref={setNodeRef}
      className={`sortable-row${isDragging ? ' dragging' : ''}`}
      style={{ transform: CSS.Transform.toString(transform), transition }}
    >
      <button
        type="button"
        ref={setActivatorNodeRef}
        className="drag-handle"
        aria-label={`Drag to reorder ${name}`}
        title="Drag to reorder"
        {...attributes}
        {...listeners}
      >
        ⠿
      </button>
      <div className="sortable-content">{children}</div>
      <span className="sortable-steps">
        <button
          type="button"
          className="sortable-step"
          aria-label={`Move ${name} up`}
          title="Move up"
          data-focus-key={`${id}:up`}
          disabled={first}
          onClick={() => onStep(id, -1)}
        >
          <span aria-hidden="true">▲</span>
        </button>
        <button
          type="button"
          className="sortable-step"
          aria-label={`Move ${name} down`}
          title="Move down"
          data-focus-key={`${id}:down`}
          disabled={last}
          onClick={() => onStep(id, 1)}
        >
          <span aria-hidden="true">▼</span>
        </button>
      </span>
    </li>
  );
}

// What the live region says as an item is lifted, moved and dropped: the
// item's name and its place in the list, never its id. The list reports the
// lifted item over its own place at once; that is not a move, and saying so
// would cut off "Picked up".
export function moveAnnouncements(ids: readonly string[], nameOfId: (id: string) => string): Announcements {
  const name = (id: UniqueIdentifier) => nameOfId(String(id));
  const place = (id: UniqueIdentifier) => `position ${ids.indexOf(String(id)) + 1} of ${ids.length}`;
  let moved = false;
  return {
    onDragStart: ({ active }) => {
      moved = false;
      return `Picked up ${name(active.id)}, at ${place(active.id)}.`;
    },
    onDragOver: ({ active, over }) => {
      if (!moved && over?.id === active.id) return undefined;
      moved = true;
      return over
        ? `${name(active.id)} moved to ${place(over.id)}.`
        : `${name(active.id)} is outside the list.`;
    },
    onDragEnd: ({ active, over }) =>
      over
        ? `${name(active.id)} dropped at ${place(over.id)}.`
        : `${name(active.id)} put back at ${place(active.id)}.`,
    onDragCancel: ({ active }) => `Moving ${name(active.id)} was cancelled; it stays at ${place(active.id)}.`,
  };
}

export function SortableList<T>({ items, idOf, nameOf, onReorder, render, className }: SortableListProps<T>) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const ids = items.map(idOf);
  const announcements = moveAnnouncements(ids, (id) => {
    const item = items.find((i) => idOf(i) === id);
    return item === undefined ? id : nameOf(item);
  });
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over || active.id === over.id) return;
    const from = ids.indexOf(String(active.id));
    const to = ids.indexOf(String(over.id));
    if (from < 0 || to < 0) return;
    onReorder(arrayMove([...items], from, to));
  };
  // A click on a move button moves its item one place and says where it
  // went; the focus stays on the item's buttons (the other one once the item
  // reaches an end of the list).
  const list = useRef<HTMLUListElement>(null);
  const [stepped, setStepped] = useState<{ id: string; step: Step; said: string } | null>(null);
  const onStep = (id: string, step: Step) => {
    const from = ids.indexOf(id);
    const to = from + step;
    if (from < 0 || to < 0 || to >= ids.length) return;
    const item = items[from];
    setStepped({ id, step, said: `${nameOf(item)} moved to position ${to + 1} of ${ids.length}.` });
    onReorder(arrayMove([...items], from, to));
  };
  useEffect(() => {
    const ul = list.current;
    if (!stepped || !ul) return;
    const button = (dir: string) =>
      [...ul.querySelectorAll<HTMLButtonElement>('.sortable-step')].find(
        (b) => b.dataset.focusKey === `${stepped.id}:${dir}`,
      );
    const same = button(stepped.step < 0 ? 'up' : 'down');
    const other = button(stepped.step < 0 ? 'down' : 'up');
    (same && !same.disabled ? same : other)?.focus();
  }, [stepped, items]);
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={closestCenter}
      onDragEnd={onDragEnd}
      accessibility={{ announcements }}
    >
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>
        <ul ref={list} className={`sortable-list${className ? ' ' + className : ''}`}>
          {items.map((item, i) => (
            <SortableRow
              key={idOf(item)}
              id={idOf(item)}
              name={nameOf(item)}
              first={i === 0}
              last={i === items.length - 1}
              onStep={onStep}
            >
              {render(item)}
            </SortableRow>
          ))}
        </ul>
        <span className="visually-hidden" aria-live="polite">
          {stepped?.said ?? ''}
        </span>
      </SortableContext>
    </DndContext>
  );
}
