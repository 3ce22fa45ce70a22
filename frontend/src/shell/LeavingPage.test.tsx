import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { DROP_TYPED_TITLE, WINDOW_TYPED_DETAIL } from '../common/unsaved';
import { Field, TextInput } from '../common/widgets/Field';
import { SlidePanel } from '../common/widgets/SlidePanel';
import { LeavingPage } from './LeavingPage';

// The window's bridge, as far as closing goes: the asker the page sets.
let ask: (() => Promise<boolean>) | null = null;
function windowBridge() {
  window.merivane = {
    invoke: () => Promise.reject(new Error('no back end here')),
    embedded: true,
    onCloseAsked: (a) => {
      ask = a;
    },
  };
}

function Panel() {
  const [text, setText] = useState('');
  return (
    <SlidePanel dialog="test" title="New bill" onClose={() => {}}>
      <Field label="Label">
        <TextInput value={text} onChange={setText} />
      </Field>
    </SlidePanel>
  );
}

const question = () => screen.queryByRole('dialog', { name: DROP_TYPED_TITLE });

describe('closing the window', () => {
  afterEach(() => {
    delete window.merivane;
    ask = null;
  });

  it('closes at once with nothing typed', async () => {
    windowBridge();
    render(
      <>
        <Panel />
        <LeavingPage />
      </>,
    );
    expect(await ask?.()).toBe(true);
    expect(question()).toBeNull();
  });

  it('asks with a value typed: Cancel keeps the window, Confirm closes it, and a second close waits for the same answer', async () => {
    windowBridge();
    render(
      <>
        <Panel />
        <LeavingPage />
      </>,
    );
    await userEvent.type(screen.getByLabelText('Label'), 'Unsaved gym');
    let kept: Promise<boolean> | undefined;
    act(() => void (kept = ask?.()));
    const asked = await screen.findByRole('dialog', { name: DROP_TYPED_TITLE });
    expect(asked.textContent).toContain(WINDOW_TYPED_DETAIL);
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(await kept).toBe(false);
    expect((screen.getByLabelText('Label') as HTMLInputElement).value).toBe('Unsaved gym');

    let first: Promise<boolean> | undefined;
    let second: Promise<boolean> | undefined;
    act(() => void (first = ask?.()));
    act(() => void (second = ask?.()));
    await screen.findByRole('dialog', { name: DROP_TYPED_TITLE });
    expect(screen.getAllByRole('dialog', { name: DROP_TYPED_TITLE })).toHaveLength(1);
    await userEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    await waitFor(() => expect(question()).toBeNull());
  });

  it('takes its asker back when the page goes', () => {
    windowBridge();
    const { unmount } = render(<LeavingPage />);
    expect(ask).not.toBeNull();
    unmount();
    expect(ask).toBeNull();
  });
});
