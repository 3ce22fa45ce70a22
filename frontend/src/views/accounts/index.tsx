// The Accounts view: the places the money lives, with their balances, the
// default account for bill pay, card set-up, closing, reopening and deleting.
import { type AccountRecord, isDebtType } from '../../api/records';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useChange } from '../../common/change';
import { readAgain, useViewLoad, ViewLoadGate } from '../../common/viewLoad';
import { isBillPayType, shownBalance } from '../../common/accounts';
import { formatMoney } from '../../common/format';
import { cardMonthlyPayment, cardPaymentBill } from '../../common/payoff';
import {
  Badge,
  Button,
  DataTable,
  HelpBlock,
  SectionHeader,
  SlidePanel,
  ViewHeader,
  type Column,
} from '../../common/widgets';
import { DeleteConfirmDialog } from '../../delete/DeleteConfirmDialog';
import { DeleteZone } from '../../items';
import { useApi } from '../../shell/apiContext';
import { useApp, useNavParams } from '../../shell/store';
import { AccountForm, type AccountSave } from './AccountForm';
import { BalanceUpdateForm, PaymentModeForm, StatementSetup } from './AccountPanels';
import { typeListLabel } from './accountRules';
import { CloseAccountDialog, DeleteAccountGate } from './CloseDialogs';

type Panel =
  | { kind: 'create' }
  | { kind: 'edit'; account: AccountRecord }
  | { kind: 'balance'; account: AccountRecord }
  | { kind: 'statement'; account: AccountRecord }
  | { kind: 'mode'; account: AccountRecord }
  | null;

type ClosedAccount = Pick<AccountRecord, 'id' | 'name' | 'type'>;

const PANEL_TITLES = {
  create: 'New account',
  edit: 'Edit account',
  balance: 'Update balance',
  statement: 'Statement setup',
  mode: 'Change payment mode',
} as const;

// `payment`: what the forecast pays the card this month (its payment bill's
// amount in the bill list), the figure every other view names for it too.
function TypeBadges({ account, payment }: { account: AccountRecord; payment: number | null }) {
  const debt = isDebtType(account.type);
  let mode = null;
  if (account.type === 'credit_card') {
    if (account.cc_payment_type === 'full') mode = <Badge variant="success">Pays in full</Badge>;
    else if (account.cc_payment_type === 'minimum') mode = <Badge variant="info">Minimum</Badge>;
    else if (account.cc_payment_type === 'fixed') {
      const amount = payment === null ? '' : ` ${formatMoney(payment)}`;
      mode = <Badge variant="neutral">{`Fixed${amount}`}</Badge>;
    }
  } else if (account.type === 'line_of_credit' && account.loc_payment_type === 'interest_only') {
    mode = <Badge variant="neutral">Interest only</Badge>;
  }
  return (
    <span className="badge-row">
      <Badge variant={debt ? 'danger' : 'neutral'}>{typeListLabel(account.type)}</Badge>
      {mode}
    </span>
  );
}

function BalanceCell({ account }: { account: AccountRecord }) {
  const b = shownBalance(account);
  return <span className={`mono${b < 0 ? ' negative' : ''}`}>{formatMoney(b)}</span>;
}

export default function AccountsView() {
  const api = useApi();
  const { state, refreshWorld, notify, consumeNav } = useApp();
  const change = useChange();
  const accounts = state.accounts as unknown as AccountRecord[];
  const bills = state.bills;
  const paymentFor = useNavParams('accounts').paymentFor;
  // The default account as stored, which the saves change, and the one the
  // forecast uses, which the list and the form show: the stored one, or with
  // none stored (or it closed) the back end's fallback.
  const defaultId = (state.settings?.default_account_id ?? null) as number | null;
  const inUseId = state.settings?.default_account_in_use ?? null;
  const [panel, setPanel] = useState<Panel>(null);
  const [closing, setClosing] = useState<AccountRecord | null>(null);
  const [deleting, setDeleting] = useState<AccountRecord | null>(null);
  const [closed, setClosed] = useState<ClosedAccount[]>([]);
  // The account an "Add account" made before a later step of its save
  // failed: Save again finishes that account instead of making a second one.
  const madeRef = useRef<{ account: AccountRecord; body: Record<string, unknown> } | null>(null);

  // The closed accounts, read when the view opens (its load: the open ones
  // are the store's) and again whenever the open ones change.
  const readClosed = useCallback(async () => {
    const rows = await api.listClosedAccounts();
    setClosed((rows as ClosedAccount[]) ?? []);
  }, [api]);
  const load = useViewLoad(readClosed);
  const openSeen = useRef(state.accounts);
  useEffect(() => {
    if (openSeen.current === state.accounts) return;
    openSeen.current = state.accounts;
    void readAgain(readClosed, notify);
  }, [readClosed, state.accounts, notify]);

  // Sent here to change how a card's payment is worked out: a card's payment
  // mode, or a credit line's payment choice, which its edit form holds.
  useEffect(() => {
    if (paymentFor === undefined || paymentFor === null) return;
    const account = accounts.find((a) => a.id === Number(paymentFor));
    if (!account) return;
    consumeNav('accounts', 'paymentFor');
    setPanel({ kind: account.type === 'credit_card' ? 'mode' : 'edit', account });
  }, [paymentFor, accounts, consumeNav]);

  const setDefault = async (account: AccountRecord) => {
    const set = await change(() => api.updateSettings({ default_account_id: account.id }), {
      done: `${account.name} set as default account`,
    });
    if (set.ok) void refreshWorld();
  };

  const create = async ({ body, set_as_default }: AccountSave) => {
    let made = madeRef.current;
    if (made === null) {
      made = { account: (await api.createAccount(body)) as AccountRecord, body };
      madeRef.current = made;
    } else if (JSON.stringify(made.body) !== JSON.stringify(body)) {
      // Changed since the account was made: the change is an edit of it now.
      const account =
        ((await api.updateAccount(made.account.id, body)) as AccountRecord | null) ?? made.account;
      made = { account, body };
      madeRef.current = made;
    }
    if (set_as_default) {
      try {
        await api.updateSettings({ default_account_id: made.account.id });
      } catch (e) {
        void refreshWorld(); // the account is there all the same: the list shows it
        throw e;
      }
    }
    madeRef.current = null;
    const created = made.account;
    void refreshWorld();
    notify('Account created');
    if (
      created.type === 'credit_card' &&
      created.cc_payment_type === 'full' &&
      (created.current_balance ?? 0) !== 0
    ) {
      setPanel({ kind: 'statement', account: created });
    } else {
      setPanel(null);
    }
  };

  const update =
    (account: AccountRecord) =>
    async ({ body, set_as_default }: AccountSave) => {
      await api.updateAccount(account.id, body);
      if (set_as_default && defaultId !== account.id) {
        await api.updateSettings({ default_account_id: account.id });
      } else if (!set_as_default && defaultId === account.id && isBillPayType(account.type)) {
        await api.updateSettings({ default_account_id: null });
      }
      void refreshWorld();
      notify('Account updated');
      setPanel(null);
    };

  const reopen = async (account: ClosedAccount) => {
    const reopened = await change(() => api.reopenAccount(account.id), {
      done: `${account.name} is open again. Update its balance on the Dashboard.`,
    });
    if (reopened.ok) void refreshWorld();
  };

  const opensAction = (label: string, opens: string, run: () => void) => (
    <Button
      variant="ghost"
      size="sm"
      opens={opens}
      onClick={() => {
        run();
      }}
    >
      {label}
    </Button>
  );

  const columns: Column<AccountRecord>[] = [
    { key: 'name', label: 'Account', render: (a) => a.name },
    {
      key: 'billpay',
      label: 'Bill pay',
      render: (a) =>
        !isBillPayType(a.type) ? null : a.id === inUseId ? (
          // What the account is, not a control: a status in text of full
          // strength, standing where "Set default" stands on the other rows.
          <span className="status-mark" title="Default account for bill pay">
            ★ Default
          </span>
        ) : (
          <Button
            variant="ghost"
            size="sm"
            title="Set as default account for bill pay"
            onClick={() => void setDefault(a)}
          >
            ☆ Set default
          </Button>
        ),
    },
    {
      key: 'type',
      label: 'Type',
      render: (a) => <TypeBadges account={a} payment={cardMonthlyPayment(cardPaymentBill(bills, a.id))} />,
    },
    { key: 'balance', label: 'Balance', align: 'right', render: (a) => <BalanceCell account={a} /> },
    {
      key: 'updated',
      label: 'Updated',
      render: (a) => <span className="muted">{(a.balance_updated_at ?? '').slice(0, 10)}</span>,
    },
    {
      key: 'actions',
      label: <span className="visually-hidden">Actions</span>,
      render: (a) => (
        // A click on an action does not also open the row.
        <span
          className="row-actions"
          onClick={(e) => e.stopPropagation()}
          onKeyDown={(e) => e.stopPropagation()}
        >
          {opensAction('Update balance', 'account-panel:balance', () =>
            setPanel({ kind: 'balance', account: a }),
          )}
          {a.type === 'credit_card'
            ? opensAction('Change mode', 'account-panel:mode', () => setPanel({ kind: 'mode', account: a }))
            : null}
          {opensAction('Edit', 'account-panel:edit', () => setPanel({ kind: 'edit', account: a }))}
          {opensAction('Close…', 'close-account', () => setClosing(a))}
        </span>
      ),
    },
  ];

  const closePanel = () => setPanel(null);
  const others = (a: AccountRecord | null) => (a ? accounts.filter((x) => x.id !== a.id) : accounts);
  // The account of the edit panel; the new-account panel has none.
  const editing = panel?.kind === 'edit' ? panel.account : null;

  return (
    <div className="view accounts-view">
      <ViewHeader
        title="Accounts"
        action={
          <Button
            onClick={() => {
              madeRef.current = null;
              setPanel({ kind: 'create' });
            }}
            icon="+"
            opens="account-panel:create"
          >
            Add account
          </Button>
        }
      />
      <HelpBlock viewKey="accounts">
        <p>
          Accounts are the places your money lives: checking, savings, investments, and what you owe on cards
          and lines of credit. Their balances are where the forecast starts.
        </p>
        <p>
          Credit cards belong here, not in Bills: Bills is for recurring expenses. Merivane adds a card&apos;s
          payment bill for you.
        </p>
        <p>
          Update your balances regularly, weekly at best: click a row here, or use the tiles on the Dashboard.
        </p>
      </HelpBlock>
      <ViewLoadGate load={load} held>
        <DataTable
          columns={columns}
          rows={accounts}
          onRowClick={(a) => setPanel({ kind: 'edit', account: a })}
          rowLabel={(a) => `Edit ${a.name}`}
          opens="account-panel:edit"
          emptyText="Plant your first seed — add a checking account to begin."
        />
        {closed.length > 0 ? (
          <section className="closed-accounts">
            <SectionHeader title="Closed accounts" />
            <ul>
              {closed.map((c) => (
                <li key={c.id}>
                  <span>{c.name}</span>{' '}
                  <Button variant="secondary" size="sm" onClick={() => void reopen(c)}>
                    Reopen
                  </Button>
                </li>
              ))}
            </ul>
          </section>
        ) : null}
      </ViewLoadGate>
      {panel ? (
        <SlidePanel
          dialog="account-panel"
          title={PANEL_TITLES[panel.kind]}
          onClose={closePanel}
          focus={panel.kind === 'create' ? 'first' : 'none'}
        >
          {panel.kind === 'create' || panel.kind === 'edit' ? (
            <>
              <AccountForm
                key={editing?.id}
                account={editing}
                accounts={others(editing)}
                // A new account starts as the default while none is stored.
                defaultAccountId={editing ? inUseId : defaultId}
                onSave={editing ? update(editing) : create}
                onCancel={closePanel}
              />
              {editing ? (
                <DeleteZone
                  name={editing.name}
                  alternative="Close"
                  opens="delete-account"
                  onDelete={() => setDeleting(editing)}
                />
              ) : null}
            </>
          ) : null}
          {panel.kind === 'balance' ? (
            <BalanceUpdateForm account={panel.account} onDone={closePanel} />
          ) : null}
          {panel.kind === 'statement' ? <StatementSetup account={panel.account} onDone={closePanel} /> : null}
          {panel.kind === 'mode' ? (
            <PaymentModeForm
              account={panel.account}
              payment={cardMonthlyPayment(cardPaymentBill(bills, panel.account.id))}
              onDone={closePanel}
            />
          ) : null}
        </SlidePanel>
      ) : null}

      {closing ? (
        <CloseAccountDialog
          account={closing}
          onCancel={() => setClosing(null)}
          onClosed={() => {
            const name = closing.name;
            setClosing(null);
            void refreshWorld();
            notify(`${name} is closed. Its history stays.`);
          }}
        />
      ) : null}

      {deleting ? (
        <DeleteAccountGate
          account={deleting}
          onCancel={() => setDeleting(null)}
          confirmation={
            <DeleteConfirmDialog
              dialog="delete-account"
              title={`Delete "${deleting.name}"?`}
              deletion={{ what: 'account', id: deleting.id }}
              notes={[
                'This cannot be undone. You could add the account again, but its balance history would not come back.',
              ]}
              confirmLabel={`Delete ${deleting.name}`}
              onCancel={() => setDeleting(null)}
              onConfirm={async () => {
                const deleted = await change(() => api.deleteAccount(deleting.id), {
                  done: 'Account deleted',
                });
                if (!deleted.ok && !deleted.gone) return;
                setDeleting(null);
                setPanel(null);
                void refreshWorld();
              }}
            />
          }
        />
      ) : null}
    </div>
  );
}
