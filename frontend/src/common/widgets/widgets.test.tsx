import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { makeCommandError } from '../../api/errors';
import { Button } from './Button';
import { ConfirmDialog } from './ConfirmDialog';
import { DataTable } from './DataTable';
import { Field, NumberInput, Select, TextInput, Toggle } from './Field';
import { describedText } from './describedText';
import { FormError, useMissingGuard } from './FormError';
import { Modal } from './Modal';
import { MonthPicker } from './MonthPicker';
import { SlidePanel } from './SlidePanel';
import { writeHelpShowToggle, writeTipsShow } from '../../storage';
import { HelpBlock, NoteLines, TipLine } from './Tips';

describe('Escape', () => {
  it('closes the newer dialog, then the older, then the panel', async () => {
    const closed: string[] = [];
    function Page() {
      const [open, setOpen] = useState({ panel: true, first: true, second: true });
      const close = (k: keyof typeof open) => () => {
        closed.push(k);
        setOpen((o) => ({ ...o, [k]: false }));
      };
      return (
        <>
          {open.panel ? (
            <SlidePanel dialog="test" title="Edit bill" onClose={close('panel')}>
              <Field label="Label">
                <TextInput value="Rent" onChange={() => {}} />
              </Field>
            </SlidePanel>
          ) : null}
          {open.first ? (
            <Modal dialog="test" title="First" onClose={close('first')}>
              <p>one</p>
            </Modal>
          ) : null}
          {open.second ? (
            <Modal dialog="test" title="Second" onClose={close('second')}>
              <p>two</p>
            </Modal>
          ) : null}
          {/* A dialog that must be answered does not take Escape. */}
          <Modal dialog="test" title="Must answer">
            <p>stays</p>
          </Modal>
        </>
      );
    }
    const outer = vi.fn();
    window.addEventListener('keydown', outer);
    render(<Page />);
    for (let i = 0; i < 4; i++) await userEvent.keyboard('{Escape}');
    window.removeEventListener('keydown', outer);
    expect(closed).toEqual(['second', 'first', 'panel']);
    expect(screen.getByRole('dialog', { name: 'Must answer' })).toBeTruthy();
    // Only the fourth Escape, with nothing left to close, went further.
    expect(outer).toHaveBeenCalledTimes(1);
  });

  it('opens a panel with the focus in its first text field, its text selected', () => {
    render(
      <SlidePanel dialog="test" title="New bill" onClose={() => {}}>
        <input type="checkbox" aria-label="Paid" />
        <Field label="Label">
          <TextInput value="Rent" onChange={() => {}} />
        </Field>
      </SlidePanel>,
    );
    const input = screen.getByLabelText('Label') as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 4]);
  });
});

// Held as a form holds its error: one object while it stands.
const LABEL_REFUSAL = { message: 'Type a short name in the Label field.' };

function BillForm({ onSave }: { onSave: () => void }) {
  const [label, setLabel] = useState('');
  const [amount, setAmount] = useState('');
  return (
    <form onSubmit={(e) => e.preventDefault()}>
      <Field label="Label" required>
        <TextInput value={label} onChange={setLabel} />
      </Field>
      <Field label="Amount">
        <NumberInput value={amount} onChange={setAmount} />
      </Field>
      <FormError error={LABEL_REFUSAL} />
      <Button onClick={onSave}>Save</Button>
    </form>
  );
}

describe('FormError', () => {
  const MESSAGE = 'Type a short name in the Label field.';

  it('writes the message under the field it names, ties it to the input and focuses it', async () => {
    render(<BillForm onSave={() => {}} />);
    const input = screen.getByLabelText(/Label/);
    const field = input.closest('.field') as HTMLElement;
    expect(field.classList.contains('field-error-marked')).toBe(true);
    expect(input.getAttribute('aria-invalid')).toBe('true');
    expect(describedText(input)).toBe(MESSAGE);
    expect(document.activeElement).toBe(input);
    // One live region, inside the field: the form's own line is not drawn.
    const alerts = screen.getAllByRole('alert');
    expect(alerts.map((a) => a.textContent)).toEqual([MESSAGE]);
    expect(field.contains(alerts[0])).toBe(true);
    expect(screen.getByLabelText('Amount').hasAttribute('aria-describedby')).toBe(false);

    await userEvent.type(input, 'R');
    expect(field.classList.contains('field-error-marked')).toBe(false);
    expect(input.hasAttribute('aria-describedby')).toBe(false);
    expect(screen.queryByText(MESSAGE)).toBeNull();

    // The primary button marks the field again while the message stands.
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(describedText(input)).toBe(MESSAGE);
    expect(screen.getAllByRole('alert')).toHaveLength(1);
  });

  it('describes the input by the message, then by its own ids, while it stands, and by its own ids again after', async () => {
    render(
      <form>
        <Field label="Label">
          <input id="own" aria-describedby="note" />
        </Field>
        <p id="note">Shown on the list.</p>
        <FormError error={MESSAGE} />
      </form>,
    );
    const input = document.getElementById('own') as HTMLElement;
    expect(describedText(input)).toBe(`${MESSAGE} Shown on the list.`);
    await userEvent.type(input, 'x');
    expect(describedText(input)).toBe('Shown on the list.');
  });

  // A field given its error keeps its hint: the refusal is read first, then
  // what the field takes, on every kind of control.
  it.each([
    ['a text field', <TextInput value="" onChange={() => {}} />],
    ['a number field', <NumberInput value="x" onChange={() => {}} />],
    ['a drop-down', <Select value="" onChange={() => {}} options={[{ value: 1, label: 'One' }]} />],
  ])('a field with an error and a hint describes %s by both, the error first', (_what, control) => {
    render(
      <Field label="Amount" hint="In dollars." error="Type an amount.">
        {control}
      </Field>,
    );
    const input = screen.getByLabelText('Amount');
    expect(describedText(input)).toBe('Type an amount. In dollars.');
    expect(input.getAttribute('aria-invalid')).toBe('true');
  });

  // A check of the page's own says which field it is about; its message need
  // not name it (the minus-sign sentence names none).
  it('writes a problem under the field it is about, and follows it to another field', () => {
    const MINUS_TEXT = 'Type the amount without a minus sign.';
    const form = (field: string) => (
      <form>
        <Field label="Label">
          <TextInput value="Rent" onChange={() => {}} />
        </Field>
        <Field label="February">
          <TextInput value="-40" onChange={() => {}} />
        </Field>
        <Field label="March">
          <TextInput value="-40" onChange={() => {}} />
        </Field>
        <FormError error={{ field, message: MINUS_TEXT }} />
      </form>
    );
    const { rerender } = render(form('February'));
    const feb = screen.getByLabelText('February');
    expect(describedText(feb)).toBe(MINUS_TEXT);
    expect(document.activeElement).toBe(feb);
    expect(screen.getAllByRole('alert').map((a) => feb.closest('.field')?.contains(a))).toEqual([true]);
    expect(screen.getByLabelText('Label').hasAttribute('aria-describedby')).toBe(false);

    rerender(form('March'));
    const mar = screen.getByLabelText('March');
    expect(describedText(mar)).toBe(MINUS_TEXT);
    expect(document.activeElement).toBe(mar);
    expect(feb.hasAttribute('aria-describedby')).toBe(false);
    expect(screen.getAllByRole('alert')).toHaveLength(1);
  });

  it('shows the line when no field of that label is in the form', () => {
    render(
      <form>
        <Field label="Amount">
          <TextInput value="" onChange={() => {}} />
        </Field>
        <FormError error="Choose a month in the Start month field." />
      </form>,
    );
    expect(screen.getByRole('alert').textContent).toBe('Choose a month in the Start month field.');
    expect(screen.getByLabelText('Amount').hasAttribute('aria-invalid')).toBe(false);
  });

  it('looks only inside its own dialog', () => {
    render(
      <>
        <form>
          <Field label="Label">
            <TextInput value="" onChange={() => {}} />
          </Field>
        </form>
        <Modal dialog="test" title="Other">
          <FormError error={MESSAGE} />
        </Modal>
      </>,
    );
    expect(screen.getByRole('alert').classList.contains('form-error')).toBe(true);
    expect(screen.getByLabelText('Label').hasAttribute('aria-describedby')).toBe(false);
  });

  it('stands a back-end refusal under the field that sends the key it names', () => {
    const refusal = makeCommandError('update_bill: invalid: amount must be non-negative', 'error', {
      rule: 'negative',
      field: 'amount',
    });
    render(
      <form>
        <Field label="Label" name="label">
          <TextInput value="Rent" onChange={() => {}} />
        </Field>
        <Field label="Monthly amount" name="amount">
          <NumberInput value="-5" onChange={() => {}} />
        </Field>
        <FormError error={refusal} />
      </form>,
    );
    const input = screen.getByLabelText('Monthly amount');
    expect(describedText(input)).toBe(refusal.message);
    expect(document.activeElement).toBe(input);
    expect(screen.getAllByRole('alert')).toHaveLength(1);
  });
});

describe('useMissingGuard', () => {
  function Form({ missing, onSave }: { missing: string | null; onSave: () => void }) {
    const guard = useMissingGuard(missing);
    return (
      <div ref={guard.ref}>
        <Field label="Next payday" missing={!!missing}>
          <TextInput type="date" value="" onChange={() => {}} />
        </Field>
        {guard.note}
        <Button onClick={() => (guard.blocked() ? undefined : onSave())}>Save</Button>
      </div>
    );
  }

  it('blocks the save, turns the note red and focuses the missing field', async () => {
    const save = vi.fn();
    const { rerender } = render(<Form missing="Pick your next payday to save." onSave={save} />);
    const note = screen.getByText('Pick your next payday to save.');
    expect(note.className).not.toContain('attempted');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(save).not.toHaveBeenCalled();
    expect(screen.getByText('Pick your next payday to save.').className).toContain('attempted');
    expect(document.activeElement).toBe(screen.getByLabelText('Next payday'));
    rerender(<Form missing={null} onSave={save} />);
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(save).toHaveBeenCalledTimes(1);
  });
});

describe('small widgets', () => {
  it('NoteLines keeps every amount whole, marks the negative ones and never reads text as HTML', () => {
    const { container } = render(
      <NoteLines lines={[{ text: 'Checking ends at -$1,234.50, not <b>$20</b>; savings −\u2060$5.' }]} />,
    );
    expect([...container.querySelectorAll('.negative')].map((e) => e.textContent)).toEqual([
      '-$1,234.50',
      '−\u2060$5',
    ]);
    expect([...container.querySelectorAll('.amount-run')].map((e) => e.textContent)).toEqual([
      '-$1,234.50',
      '$20',
      '−\u2060$5',
    ]);
    expect(container.querySelector('b')).toBeNull();
    expect(container.textContent).toContain('<b>$20</b>');
  });

  it('hides tip lines while tips are off', () => {
    localStorage.setItem('tips_show', 'false');
    const { container } = render(<NoteLines lines={[{ text: 'always' }, { text: 'a tip', tip: true }]} />);
    expect(container.textContent).toBe('always');
  });

  it('tips and the help button follow a stored change without being drawn again', () => {
    const { container } = render(
      <>
        <TipLine text="one" />
        <NoteLines lines={[{ text: 'always' }, { text: 'two', tip: true }]} />
        <HelpBlock viewKey="prune">help</HelpBlock>
      </>,
    );
    expect(container.querySelectorAll('.tip-line')).toHaveLength(2);
    act(() => {
      writeTipsShow(false);
      writeHelpShowToggle(false);
    });
    expect(container.textContent).toBe('always');
  });

  it('DataTable rows act on Enter and Space', async () => {
    const open = vi.fn();
    render(
      <DataTable
        columns={[{ key: 'label', label: 'Label' }]}
        rows={[{ id: 1, label: 'Rent' }]}
        onRowClick={open}
        rowLabel={(r) => `Edit ${r.label}`}
      />,
    );
    await userEvent.tab();
    expect(document.activeElement).toBe(screen.getByLabelText('Edit Rent'));
    await userEvent.keyboard('{Enter}');
    await userEvent.keyboard(' ');
    expect(open).toHaveBeenCalledTimes(2);
  });

  it('DataTable draws again only the rows whose values changed, and every row for new columns', () => {
    const columns = [{ key: 'label', label: 'Label' }];
    const rows = [
      { id: 1, label: 'Rent' },
      { id: 2, label: 'Water' },
    ];
    const { rerender } = render(<DataTable columns={columns} rows={rows} />);
    const rent = screen.getByText('Rent');
    // Read again: the same values in new records, one of them changed.
    rerender(
      <DataTable
        columns={columns}
        rows={[
          { id: 1, label: 'Rent' },
          { id: 2, label: 'Gas' },
        ]}
      />,
    );
    expect(screen.getByText('Rent')).toBe(rent);
    expect(screen.getByText('Gas')).toBeTruthy();
    const shout = [{ key: 'label', label: 'Label', render: (r: { label: string }) => r.label.toUpperCase() }];
    rerender(
      <DataTable
        columns={shout}
        rows={[
          { id: 1, label: 'Rent' },
          { id: 2, label: 'Gas' },
        ]}
      />,
    );
    expect(screen.getByText('RENT')).toBeTruthy();
    expect(screen.getByText('GAS')).toBeTruthy();
  });

  it('Toggle reports 1 and 0', async () => {
    const change = vi.fn();
    const { rerender } = render(<Toggle on={0} onChange={change} label="Locked" />);
    await userEvent.click(screen.getByRole('switch', { name: 'Locked' }));
    rerender(<Toggle on={1} onChange={change} label="Locked" />);
    await userEvent.click(screen.getByRole('switch', { name: 'Locked' }));
    expect(change.mock.calls).toEqual([[1], [0]]);
  });

  it('MonthPicker arrows move the value a year and keep the calendar open', async () => {
    function Picker() {
      const [v, setV] = useState('2027-03');
      return (
        <Field label="Start month">
          <MonthPicker value={v} onChange={setV} />
        </Field>
      );
    }
    render(<Picker />);
    await userEvent.click(screen.getByLabelText('Start month'));
    await userEvent.click(screen.getByRole('button', { name: 'Next year' }));
    expect(screen.getByLabelText('Start month').textContent).toBe('Mar 2028');
    await userEvent.click(screen.getByRole('button', { name: 'Jun' }));
    expect(screen.getByLabelText('Start month').textContent).toBe('Jun 2028');
    expect(screen.queryByRole('dialog', { name: 'Choose a month' })).toBeNull();
    await userEvent.click(screen.getByLabelText('Start month'));
    await userEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(screen.getByLabelText('Start month').textContent).toBe('Select month');
  });

  it('MonthPicker closes its calendar once Tab takes the focus past it, not while it moves inside', async () => {
    render(
      <>
        <Field label="Start month">
          <MonthPicker value="2027-03" onChange={() => {}} />
        </Field>
        <button type="button">Save income</button>
      </>,
    );
    await userEvent.click(screen.getByLabelText('Start month'));
    await userEvent.tab();
    expect(screen.getByRole('dialog', { name: 'Choose a month' })).toBeTruthy();
    // From the calendar's last control on to the next one of the form.
    within(screen.getByRole('dialog', { name: 'Choose a month' }))
      .getAllByRole('button')
      .pop()
      ?.focus();
    await userEvent.tab();
    expect(document.activeElement?.textContent).toBe('Save income');
    expect(screen.queryByRole('dialog', { name: 'Choose a month' })).toBeNull();
  });

  it('MonthPicker is named by its label, required when its field is, then the month it shows', async () => {
    function Picker() {
      const [v, setV] = useState('2026-12');
      return (
        <>
          <Field label="Start month" required>
            <MonthPicker value={v} onChange={setV} />
          </Field>
          <Field label="End month (optional)">
            <MonthPicker value="" placeholder="No end" onChange={() => {}} />
          </Field>
          <MonthPicker ariaLabel="Last month" value="2027-01" onChange={() => {}} />
          <Field label="First month" required>
            <MonthPicker ariaLabel="First month" value="2027-02" onChange={() => {}} />
          </Field>
          <Field label="Month" required>
            <label htmlFor="own">Own label</label>
            <MonthPicker id="own" value="2027-03" onChange={() => {}} />
          </Field>
        </>
      );
    }
    render(<Picker />);
    screen.getByRole('button', { name: 'End month (optional) No end' });
    screen.getByRole('button', { name: 'Last month Jan 2027' });
    screen.getByRole('button', { name: 'First month required Feb 2027' });
    screen.getByRole('button', { name: 'Own label', description: 'required' });
    await userEvent.click(screen.getByRole('button', { name: /^Start month required Dec 2026$/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Mar' }));
    screen.getByRole('button', { name: /^Start month required Mar 2026$/ });
  });

  it('the text fields and drop-downs of a required field say they are required', () => {
    render(
      <>
        <Field label="Name" required>
          <TextInput value="" onChange={() => {}} />
        </Field>
        <Field label="Amount" required>
          <NumberInput value="" onChange={() => {}} />
        </Field>
        <Field label="Account" required>
          <Select value="" onChange={() => {}} options={[{ value: 1, label: 'Everyday' }]} />
        </Field>
        <Field label="Notes">
          <TextInput value="" onChange={() => {}} />
        </Field>
      </>,
    );
    const required = (label: string) =>
      screen.getByLabelText(label, { exact: false }).getAttribute('aria-required');
    expect(['Name', 'Amount', 'Account', 'Notes'].map(required)).toEqual(['true', 'true', 'true', null]);
  });
});

describe('ConfirmDialog', () => {
  it('offers "Cancel", focused, and "Confirm"', () => {
    const confirm = vi.fn();
    render(
      <ConfirmDialog
        dialog="test"
        message="Delete this adjustment?"
        onConfirm={confirm}
        onCancel={() => {}}
      />,
    );
    const dialog = screen.getByRole('dialog', { name: 'Delete this adjustment?' });
    const buttons = [...dialog.querySelectorAll('button')];
    expect(buttons.map((b) => b.textContent)).toEqual(['Cancel', 'Confirm']);
    expect(document.activeElement).toBe(buttons[0]);
  });
});

describe('focus after a panel closes', () => {
  function View({ keepOpener }: { keepOpener: boolean }) {
    const [open, setOpen] = useState(false);
    const [opener, setOpener] = useState(true);
    return (
      <main className="content">
        <h1>Accounts</h1>
        {opener ? <Button onClick={() => setOpen(true)}>Edit Everyday</Button> : null}
        {open ? (
          <SlidePanel dialog="test" title="Edit account" onClose={() => setOpen(false)}>
            <Field label="Account name">
              <TextInput value="Everyday" onChange={() => {}} />
            </Field>
            <Button
              onClick={() => {
                setOpen(false);
                if (!keepOpener) setOpener(false);
              }}
            >
              Save account
            </Button>
          </SlidePanel>
        ) : null}
      </main>
    );
  }

  it('goes back to what opened the panel', async () => {
    render(<View keepOpener />);
    screen.getByRole('button', { name: 'Edit Everyday' }).focus();
    await userEvent.keyboard('{Enter}');
    expect(document.activeElement).toBe(screen.getByLabelText('Account name'));
    await userEvent.tab();
    await userEvent.keyboard('{Enter}');
    await waitFor(() =>
      expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Edit Everyday' })),
    );
  });

  it("goes to the view's heading when the opener has gone", async () => {
    render(<View keepOpener={false} />);
    screen.getByRole('button', { name: 'Edit Everyday' }).focus();
    await userEvent.keyboard('{Enter}');
    await userEvent.tab();
    await userEvent.keyboard('{Enter}');
    await waitFor(() =>
      expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Accounts' })),
    );
  });
});

describe('focus after a dialog closes', () => {
  // A panel with a menu; its item and its own button both open a dialog
  // whose Cancel takes the focus as it is drawn.
  function Page() {
    const [panel, setPanel] = useState(true);
    const [menu, setMenu] = useState(false);
    const [dialog, setDialog] = useState(false);
    return (
      <main className="content">
        <h1>Bills</h1>
        {panel ? (
          <SlidePanel dialog="test" title="Edit bill" onClose={() => setPanel(false)}>
            <Button onClick={() => setDialog(true)}>Delete…</Button>
            <Button onClick={() => setMenu(!menu)}>More</Button>
            {menu ? (
              <Button
                onClick={() => {
                  setMenu(false);
                  setDialog(true);
                }}
              >
                Close…
              </Button>
            ) : null}
          </SlidePanel>
        ) : null}
        {dialog ? (
          <ConfirmDialog
            dialog="test"
            message="Delete Rent?"
            onConfirm={() => {}}
            onCancel={() => setDialog(false)}
          />
        ) : null}
      </main>
    );
  }

  const button = (name: string) => screen.getByRole('button', { name });

  it.each([
    ['Cancel', () => userEvent.click(button('Cancel'))],
    ['Escape', () => userEvent.keyboard('{Escape}')],
  ])('%s gives the focus back to the button in the panel that opened it', async (_how, close) => {
    render(<Page />);
    await userEvent.click(button('Delete…'));
    expect(document.activeElement).toBe(button('Cancel'));
    await close();
    await waitFor(() => expect(document.activeElement).toBe(button('Delete…')));
    expect(screen.getByRole('dialog', { name: 'Edit bill' })).toBeTruthy();
  });

  it('gives it to the menu button when the menu item that opened it has gone', async () => {
    render(<Page />);
    await userEvent.click(button('More'));
    await userEvent.click(button('Close…'));
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(document.activeElement).toBe(button('More')));
  });
});

describe('focus after a save', () => {
  // Save switches itself off while it sends (the browser then lets go of
  // the focus), and closes the panel once the answer is in.
  function Page({ answer }: { answer: Promise<void> }) {
    const [open, setOpen] = useState(false);
    const [busy, setBusy] = useState(false);
    return (
      <main className="content">
        <h1>Transfers</h1>
        <Button onClick={() => setOpen(true)}>Add transfer</Button>
        {open ? (
          <SlidePanel dialog="test" title="Add transfer" onClose={() => setOpen(false)}>
            <Button
              disabled={busy}
              onClick={() => {
                // As the browser does with a focused button switched off.
                (document.activeElement as HTMLElement).blur();
                setBusy(true);
                void answer.then(() => {
                  setBusy(false);
                  setOpen(false);
                });
              }}
            >
              Save
            </Button>
          </SlidePanel>
        ) : null}
      </main>
    );
  }

  it('gives the focus back to the opener, not to the body', async () => {
    let answered = () => {};
    const answer = new Promise<void>((r) => (answered = r));
    render(<Page answer={answer} />);
    await userEvent.click(screen.getByRole('button', { name: 'Add transfer' }));
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    // While it sends, the keyboard waits in the panel.
    await waitFor(() =>
      expect(document.activeElement).toBe(screen.getByRole('dialog', { name: 'Add transfer' })),
    );
    await act(async () => answered());
    await waitFor(() =>
      expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Add transfer' })),
    );
  });
});

describe('Tab in an open panel', () => {
  it('stays in the panel, round from its last control to its first and back', async () => {
    render(
      <main className="content">
        <nav>
          <button type="button">Dashboard</button>
        </nav>
        <SlidePanel dialog="test" title="Add bill" onClose={() => {}}>
          <Field label="Label">
            <TextInput value="" onChange={() => {}} />
          </Field>
          <Button>Save</Button>
        </SlidePanel>
      </main>,
    );
    const close = screen.getByRole('button', { name: 'Close' });
    const save = screen.getByRole('button', { name: 'Save' });
    save.focus();
    await userEvent.tab();
    expect(document.activeElement).toBe(close);
    await userEvent.tab({ shift: true });
    expect(document.activeElement).toBe(save);
  });
});
