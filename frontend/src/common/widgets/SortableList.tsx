// A vertical list the user reorders by dragging the "⠿" handle, or from the
// keyboard: focus the handle, Space to lift, arrows to move, Space to drop.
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
import type { ReactNode } from 'react';

export interface SortableListProps<T> {
  items: readonly T[];
  idOf: (item: T) => string;
  // What a screen reader calls the item while it is moved.
  nameOf: (item: T) => string;
  onReorder: (items: T[]) => void;
  render: (item: T) => ReactNode;
  className?: string;
}

function SortableRow({ id, children }: { id: string; children: ReactNode }) {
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
        aria-label="Drag to reorder"
        title="Drag to reorder"
        {...attributes}
        {...listeners}
      >
        ⠿
      </button>
      <div className="sortable-content">{children}</div>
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
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={closestCenter}
      onDragEnd={onDragEnd}
      accessibility={{ announcements }}
    >
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>
        <ul className={`sortable-list${className ? ' ' + className : ''}`}>
          {items.map((item) => (
            <SortableRow key={idOf(item)} id={idOf(item)}>
              {render(item)}
            </SortableRow>
          ))}
        </ul>
      </SortableContext>
    </DndContext>
  );
}
