// The Transfers view: money moved between the user's own accounts, every
// month or once, with each monthly transfer's changes listed under it.
import { useCallback, useState } from 'react';
import { readAgain, useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import { formatMoney, formatMonthLong } from '../../common/format';
import {
  Button,
  DataTable,
  HelpBlock,
  SectionHeader,
  SlidePanel,
  ViewHeader,
  type Column,
} from '../../common/widgets';
import { DeleteConfirmDialog } from '../../delete/DeleteConfirmDialog';
import { useChange } from '../../common/change';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { isLive } from '../../api/records';
import { transferAmountText, transferChangeText, transferEndingText } from '../../transfers/sentences';
import type { TransferRecord } from '../../api/records';
import { TransferForm } from '../../transfers/TransferForm';
import './transfers.css';

type Panel = { kind: 'new' } | { kind: 'edit'; transfer: TransferRecord } | null;

export default function TransfersView() {
  const api = useApi();
  const { state, runProjection, notify } = useApp();
  const change = useChange();
  const accounts = state.accounts;
  const [rows, setRows] = useState<TransferRecord[]>([]);
  const [panel, setPanel] = useState<Panel>(null);
  const [deleting, setDeleting] = useState<TransferRecord | null>(null);

  const read = useCallback(async () => {
    const answer = (await api.listTransfers(null)) as TransferRecord[];
    setRows((answer ?? []).filter(isLive));
  }, [api]);
  const viewLoad = useViewLoad(read);
  // A read after a save that fails keeps the rows shown, and says so.
  const load = useCallback(() => readAgain(read, notify), [read, notify]);

  const nameOf = (id: number | null | undefined) => accounts.find((a) => a.id === id)?.name ?? '—';
  const fromTo = (t: TransferRecord) => `${nameOf(t.from_account_id)} → ${nameOf(t.to_account_id)}`;
  const removeChange = async (id: number) => {
    const removed = await change(() => api.deleteTransferChange(id));
    if (!removed.ok) return; // the change stays listed
    await load();
    void runProjection();
  };

  // Its header is read, not drawn, as in the other views' tables.
  const actions: Column<TransferRecord> = {
    key: 'actions',
    label: <span className="visually-hidden">Actions</span>,
    render: (t) => editButton(t),
  };
  const monthly: Column<TransferRecord>[] = [
    {
      key: 'label',
      label: 'Name',
      render: (t) => (
        <div>
          <div>{t.label}</div>
          {(t.changes ?? []).filter(isLive).map((c) => (
            <div key={c.id} className="transfer-change">
              <span className="muted">{transferChangeText(c)}</span>
              <button
                type="button"
                className="icon-button"
                title="Remove this change"
                aria-label={`Remove this change: ${transferChangeText(c)}`}
                onClick={(e) => {
                  e.stopPropagation();
                  void removeChange(c.id);
                }}
                onKeyDown={(e) => e.stopPropagation()}
              >
                ✕
              </button>
            </div>
          ))}
        </div>
      ),
    },
    { key: 'accounts', label: 'From → To', render: fromTo },
    { key: 'amount', label: 'How much', render: (t) => transferAmountText(t) },
    { key: 'start', label: 'Starting', render: (t) => formatMonthLong(t.start_month) },
    { key: 'end', label: 'Ending', render: (t) => transferEndingText(t) },
    actions,
  ];
  const once: Column<TransferRecord>[] = [
    { key: 'label', label: 'Name' },
    { key: 'accounts', label: 'From → To', render: fromTo },
    { key: 'amount', label: 'Amount', align: 'right', render: (t) => formatMoney(t.amount ?? 0) },
    { key: 'month', label: 'Month', render: (t) => formatMonthLong(t.start_month) },
    actions,
  ];
  function editButton(t: TransferRecord) {
    // A click on the button does not also reach the row.
    return (
      <span
        className="row-actions"
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => e.stopPropagation()}
      >
        <Button
          size="sm"
          variant="ghost"
          opens="transfer-panel:edit"
          onClick={() => setPanel({ kind: 'edit', transfer: t })}
        >
          Edit
        </Button>
      </span>
    );
  }

  const saved = (added: boolean) => {
    setPanel(null);
    void load();
    void runProjection();
    notify(added ? 'Transfer added' : 'Transfer updated');
  };

  return (
    <div className="view transfers-view">
      <ViewHeader
        title="Transfers"
        action={
          <Button opens="transfer-panel:new" onClick={() => setPanel({ kind: 'new' })} icon="+">
            Add transfer
          </Button>
        }
      />
      <p className="view-subtitle">Move money between your own accounts, once or every month.</p>
      <HelpBlock viewKey="transfers">
        <p>
          A monthly transfer moves a set amount, or everything above an amount you choose. It never takes the
          From account below $0 or below its keep-at-least amount; Cash Flow tells you when it cannot move the
          full amount.
        </p>
        <p>
          A one-time transfer always moves its full amount; the forecast shows when that takes an account
          below $0.
        </p>
        <p>To change or skip a single month, click the transfer on the Cash Flow page.</p>
      </HelpBlock>
      <ViewLoadGate load={viewLoad}>
        <section className="transfer-group">
          <SectionHeader title="Every month" />
          <DataTable
            columns={monthly}
            rows={rows.filter((t) => t.frequency === 'monthly')}
            onRowClick={(t) => setPanel({ kind: 'edit', transfer: t })}
            rowLabel={(t) => `Edit ${t.label ?? 'transfer'}`}
            opens="transfer-panel:edit"
            emptyText="No monthly transfers."
          />
        </section>
        <section className="transfer-group">
          <SectionHeader title="Once" />
          <DataTable
            columns={once}
            rows={rows.filter((t) => t.frequency === 'once')}
            onRowClick={(t) => setPanel({ kind: 'edit', transfer: t })}
            rowLabel={(t) => `Edit ${t.label ?? 'transfer'}`}
            opens="transfer-panel:edit"
            emptyText="No transfers planned."
          />
        </section>
      </ViewLoadGate>
      {panel ? (
        <SlidePanel
          dialog="transfer-panel"
          title={panel.kind === 'new' ? 'New transfer' : 'Edit transfer'}
          onClose={() => setPanel(null)}
        >
          <TransferForm
            key={panel.kind === 'edit' ? panel.transfer.id : 'new'}
            initial={panel.kind === 'edit' ? panel.transfer : null}
            accounts={accounts}
            onSaved={() => saved(panel.kind === 'new')}
            onCancel={() => setPanel(null)}
            onDelete={panel.kind === 'edit' ? () => setDeleting(panel.transfer) : undefined}
            deleteOpens="delete-transfer"
          />
        </SlidePanel>
      ) : null}
      {deleting ? (
        <DeleteConfirmDialog
          dialog="delete-transfer"
          title={`Delete "${deleting.label}"?`}
          deletion={{ what: 'transfer', id: deleting.id }}
          notes={['This cannot be undone.']}
          confirmLabel={`Delete ${deleting.label}`}
          onConfirm={async () => {
            const deleted = await change(() => api.deleteTransfer(deleting.id));
            if (!deleted.ok && !deleted.gone) return; // the confirmation stays open
            setDeleting(null);
            setPanel(null);
            void load();
            void runProjection();
            if (deleted.ok) notify('Transfer deleted');
          }}
          onCancel={() => setDeleting(null)}
        />
      ) : null}
    </div>
  );
}
