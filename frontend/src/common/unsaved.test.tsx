import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { createClient } from '../api/client';
import {
  DROP_TYPED_TITLE,
  onLandedAfterClose,
  SAVE_LANDED,
  SAVE_WAITING_DETAIL,
  SAVE_WAITING_TITLE,
  saveRefusedText,
  useTypedSaved,
  type LandedNote,
} from './unsaved';
import { Button } from './widgets/Button';
import { Field, TextInput } from './widgets/Field';
import { Modal } from './widgets/Modal';
import { SlidePanel } from './widgets/SlidePanel';

// A field holding its own text, starting at `start`.
function Typed({ start = '' }: { start?: string }) {
  const [text, setText] = useState(start);
  return (
    <Field label="Amount">
      <TextInput value={text} onChange={setText} />
    </Field>
  );
}

type Frame = 'panel' | 'dialog';

function Box({ frame, onClose, children }: { frame: Frame; onClose: () => void; children: ReactNode }) {
  const inside = (
    <>
      {children}
      <Button variant="secondary" closes onClick={onClose}>
        Cancel
      </Button>
    </>
  );
  return frame === 'panel' ? (
    <SlidePanel dialog="test" title="Edit" onClose={onClose}>
      {inside}
    </SlidePanel>
  ) : (
    <Modal dialog="test" title="Edit" onClose={onClose}>
      {inside}
    </Modal>
  );
}

const backdrop = (frame: Frame) =>
  document.querySelector(frame === 'panel' ? '.panel-backdrop' : '.modal-backdrop') as HTMLElement;

// Every way out of each frame.
const WAYS: [Frame, string, () => Promise<unknown> | void][] = [
  ['panel', 'Cancel', () => userEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
  ['panel', 'Escape', () => userEvent.keyboard('{Escape}')],
  ['panel', 'the backdrop', () => void fireEvent.mouseDown(backdrop('panel'))],
  ['panel', '✕', () => userEvent.click(screen.getByRole('button', { name: 'Close' }))],
  ['dialog', 'Cancel', () => userEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
  ['dialog', 'Escape', () => userEvent.keyboard('{Escape}')],
  ['dialog', 'the backdrop', () => void fireEvent.mouseDown(backdrop('dialog'))],
];

const question = () => screen.queryByRole('dialog', { name: DROP_TYPED_TITLE });

// Opens `frame` holding an Amount of 120; its onClose, to be watched.
function openWithAmount(frame: Parameters<typeof Box>[0]['frame']) {
  const onClose = vi.fn();
  render(
    <Box frame={frame} onClose={onClose}>
      <Typed start="120" />
    </Box>,
  );
  return onClose;
}

// A client whose every call waits until the test answers it through `settle`.
function heldClient() {
  const settle = { resolve: (_v: unknown) => {}, reject: (_e: unknown) => {} };
  const client = createClient({
    bridge: () => ({
      invoke: () =>
        new Promise((resolve, reject) => {
          settle.resolve = resolve;
          settle.reject = reject;
        }),
    }),
  });
  return { client, settle };
}

// A save sent and not answered yet (the back end stopped): closing the box
// says the save is still waiting and may still be stored, never that what was
// typed is dropped, and once it is answered a note says what became of it.
describe('a box whose save is still waiting', () => {
  const answered =
    (ok: boolean) => (settle: { resolve: (v: unknown) => void; reject: (e: unknown) => void }) =>
      ok
        ? settle.resolve({ id: 7 })
        : settle.reject({
            code: 'error',
            detail: 'create_bill: invalid: label required',
            rule: 'required',
            field: 'label',
          });
  it.each([
    ['panel', 'stored', answered(true), { message: SAVE_LANDED, kind: 'success' }],
    ['dialog', 'stored', answered(true), { message: SAVE_LANDED, kind: 'success' }],
    [
      'panel',
      'refused',
      answered(false),
      { message: saveRefusedText('Type a short name in the Label field.'), kind: 'error' },
    ],
  ] as const)('%s closed by Escape, then the save is %s', async (frame, _how, answer, note) => {
    const { client, settle } = heldClient();
    const notes: LandedNote[] = [];
    const stop = onLandedAfterClose((n) => notes.push(n));
    const onClose = openWithAmount(frame);
    const field = screen.getByLabelText('Amount');
    await userEvent.clear(field);
    await userEvent.type(field, '95');
    const saving = client.callCommand('create_bill', { body: { label: 'Rent' } }).catch(() => {});
    await userEvent.keyboard('{Escape}');
    const asked = screen.getByRole('dialog', { name: SAVE_WAITING_TITLE });
    expect(asked.textContent).toContain(SAVE_WAITING_DETAIL);
    expect(asked.textContent).not.toMatch(/drop/i);
    await userEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(notes).toEqual([]);
    await act(async () => {
      answer(settle);
      await saving;
    });
    await waitFor(() => expect(notes).toEqual([note]));
    stop();
  });
});

// The save is answered while the question is still up: the question does not
// go on saying a save is on its way. Stored, nothing typed is left and the box
// closes as asked; refused, what was typed stands and the ordinary question
// is asked.
describe('a question that waited on a save', () => {
  function Saving({ send }: { send: () => Promise<unknown> }) {
    const saved = useTypedSaved();
    return <Button onClick={() => void send().then(saved, () => {})}>Save</Button>;
  }
  it.each([
    ['stored', true],
    ['refused', false],
  ] as const)('the save is %s', async (_how, ok) => {
    const { client, settle } = heldClient();
    const onClose = vi.fn();
    render(
      <Box frame="panel" onClose={onClose}>
        <Typed start="120" />
        <Saving send={() => client.callCommand('create_bill', { body: { label: 'Rent' } })} />
      </Box>,
    );
    const field = screen.getByLabelText('Amount');
    await userEvent.clear(field);
    await userEvent.type(field, '95');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await userEvent.keyboard('{Escape}');
    expect(screen.getByRole('dialog', { name: SAVE_WAITING_TITLE })).toBeTruthy();
    await act(async () => {
      if (ok) settle.resolve({ id: 7 });
      else
        settle.reject({
          code: 'error',
          detail: 'create_bill: invalid: label required',
          rule: 'required',
          field: 'label',
        });
    });
    if (ok) {
      await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
      expect(screen.queryByRole('dialog', { name: SAVE_WAITING_TITLE })).toBeNull();
    } else {
      await waitFor(() => expect(question()).toBeTruthy());
      expect(screen.queryByRole('dialog', { name: SAVE_WAITING_TITLE })).toBeNull();
      expect(onClose).not.toHaveBeenCalled();
    }
  });
});

describe('a box holding typed values asks before it closes', () => {
  it.each(WAYS)('%s closed by %s', async (frame, _way, close) => {
    const onClose = openWithAmount(frame);
    const field = screen.getByLabelText('Amount');
    await userEvent.clear(field);
    await userEvent.type(field, '95');
    await act(close);
    expect(question()).not.toBeNull();
    expect(onClose).not.toHaveBeenCalled();

    // Cancel goes back to what was typed.
    await userEvent.click(screen.getAllByRole('button', { name: 'Cancel' }).at(-1) as HTMLElement);
    expect(question()).toBeNull();
    expect((screen.getByLabelText('Amount') as HTMLInputElement).value).toBe('95');
    expect(onClose).not.toHaveBeenCalled();

    // Confirm closes it.
    await act(close);
    await userEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each(WAYS)(
    '%s closed by %s at once with nothing typed, or typed back as it was',
    async (frame, _way, close) => {
      const onClose = openWithAmount(frame);
      const field = screen.getByLabelText('Amount');
      await userEvent.click(field);
      await userEvent.type(field, '5{Backspace}');
      await act(close);
      expect(question()).toBeNull();
      expect(onClose).toHaveBeenCalledTimes(1);
    },
  );

  it('counts the field the panel focuses as it opens', async () => {
    const onClose = vi.fn();
    render(
      <SlidePanel dialog="test" title="Edit" onClose={onClose}>
        <Typed />
      </SlidePanel>,
    );
    const field = screen.getByLabelText('Amount');
    expect(document.activeElement).toBe(field);
    await userEvent.keyboard('7');
    await userEvent.keyboard('{Escape}');
    expect(question()).not.toBeNull();
  });

  it('a panel that saved what its fields show closes without asking; a value typed after is asked about', async () => {
    const onClose = vi.fn();
    function Saving() {
      const saved = useTypedSaved();
      return (
        <>
          <Typed />
          <Button onClick={saved}>Save</Button>
        </>
      );
    }
    render(
      <SlidePanel dialog="test" title="Edit" onClose={onClose}>
        <Saving />
      </SlidePanel>,
    );
    await userEvent.type(screen.getByLabelText('Amount'), '40');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await userEvent.keyboard('{Escape}');
    expect(question()).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);

    await userEvent.type(screen.getByLabelText('Amount'), '1');
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(question()).not.toBeNull());
  });

  it('a dialog opened from a panel asks for its own fields only', async () => {
    const closed: string[] = [];
    render(
      <>
        <SlidePanel dialog="test" title="Panel" onClose={() => closed.push('panel')}>
          <Typed />
        </SlidePanel>
        <Modal dialog="test" title="Inner" onClose={() => closed.push('inner')}>
          <p>No fields</p>
        </Modal>
      </>,
    );
    await userEvent.type(screen.getByLabelText('Amount'), '3');
    await userEvent.keyboard('{Escape}');
    expect(closed).toEqual(['inner']);
    expect(question()).toBeNull();
  });
});
