#!/usr/bin/env python3
"""Builds one plan file of every old schema version, 0 to 6, for the upgrade tests.

    python3 db-writer/legacy/make_legacy_files.py          # writes db-writer/legacy/plan_v{0..6}.db

No program of those versions survives, so each file is put together from what
the upgrade steps expect to find in it. What each version had:

  every version  accounts (all six types, card and credit-line columns,
                 interest_rate, cc_monthly_payment), sandbox_sessions,
                 balance_history, scenarios, scenario_switches,
                 income_adjustments, monthly_overrides, one_time_expenses,
                 chart_configurations, chart_series, cc_cycle_snapshots,
                 spending_entries, user_settings, milestones, with the shapes
                 they still have today: no step ever touches them, so they
                 cannot have looked different.
                 income_streams with the old frequency names ('biweekly' was
                 twice a month), without pay_anchor_date, schedule_checked and
                 raise_month.
                 bills with 'bimonthly' for every two months, without
                 pay_anchor_date and raise_month.
                 one_time_income without income_stream_id.
                 bill_amount_schedule with its three indexes.
                 event_completions without occurrence: (type, id, month)
                 unique, types bill, income, one_time_income and
                 one_time_expense; a payment of a weekly or twice-a-month
                 stream was stored as event id stream * 10 + n.
  version 0      automatically generated card payment bills ("Auto: ..."),
                 bill_amount_schedule without is_terminator and source, bills
                 without parent_account_id, no strategy_config.
  version 1      card bills are ordinary bills; bill_amount_schedule gains
                 is_terminator.
  version 2      bills gain parent_account_id and every card has its parent
                 bill; strategy_config exists.
  version 3      bill_amount_schedule gains source, payoff rows are marked
                 'prune', bills gain escalation_rate.
  version 4      one_time_transfers exists and completions admit
                 'one_time_transfer'.
  version 5      amount_changes holds every change (legacy tables kept as they
                 were); its unique indexes do not include one_month yet.
  version 6      income_streams and bills gain raise_month, income_streams
                 gains pay_anchor_date (a weekly stream may carry its own
                 anchor); one-month changes exist.

Inferred, because no step says it outright:
  - the version in which each added column appeared (the patch-ups of the
    write-open and the column probes of the steps only say that some old
    files lack them): is_terminator in 1, parent_account_id and
    strategy_config in 2, source and bills.escalation_rate in 3,
    one_time_transfers in 4, pay_anchor_date of income streams in 6;
  - sandbox_sessions existed from version 0 (the steps already skip sandbox
    rows at version 1);
  - version 5 created amount_changes with its one_month column but indexes
    without it (the version-6 step re-creates those indexes);
  - the income frequency list of old files: weekly, biweekly, monthly,
    quarterly, semiannual, annual, when_planned; bills: monthly, bimonthly,
    quarterly, semiannual, annual.

Every file holds the same household, in the form its version stored it, so
that each step finds what it changes: "Auto: " bills of a card without
autopay, a card with autopay, interest-only and other credit lines,
"Prune: " and "Cascade: " schedule rows, user and system terminators, income
adjustments, biweekly income and bimonthly bills, weekly streams, completions
with the old stream * 10 + n ids, one-time transfers, a bill paying into
savings, and sandbox rows. The tests check the upgraded rows against this data,
with "today" fixed at 15 October 2025, so a change here needs the matching
change in upgrade_steps_test.cc.
"""

import os
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------- tables

STABLE_TABLES = """
CREATE TABLE sandbox_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    label TEXT NOT NULL,
    notes TEXT NULL,
    is_archived INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    updated_at TEXT NOT NULL DEFAULT (date('now')),
    color TEXT NULL
);
CREATE TABLE balance_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    balance REAL NOT NULL,
    recorded_on TEXT NOT NULL DEFAULT (date('now'))
);
CREATE TABLE scenarios (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT NULL,
    is_baseline INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    updated_at TEXT NOT NULL DEFAULT (date('now'))
);
CREATE TABLE income_adjustments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    income_stream_id INTEGER NOT NULL REFERENCES income_streams (id) ON DELETE CASCADE,
    effective_month TEXT NOT NULL,
    new_amount REAL NOT NULL,
    label TEXT NULL,
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    applied_from_sandbox_id INTEGER NULL
);
CREATE TABLE scenario_switches (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    from_scenario_id INTEGER NULL REFERENCES scenarios (id) ON DELETE SET NULL,
    to_scenario_id INTEGER NOT NULL REFERENCES scenarios (id) ON DELETE CASCADE,
    switch_month TEXT NOT NULL,
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
    notes TEXT NULL,
    created_at TEXT NOT NULL DEFAULT (date('now'))
);
CREATE TABLE monthly_overrides (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bill_id INTEGER NOT NULL REFERENCES bills (id) ON DELETE CASCADE,
    month_number INTEGER NOT NULL CHECK (month_number BETWEEN 1 AND 12),
    amount REAL NOT NULL,
    notes TEXT NULL,
    updated_at TEXT NOT NULL DEFAULT (date('now')),
    UNIQUE (bill_id, month_number)
);
CREATE TABLE one_time_expenses (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    label TEXT NOT NULL,
    amount REAL NOT NULL,
    planned_month TEXT NOT NULL,
    pay_from_account_id INTEGER NULL REFERENCES accounts (id) ON DELETE SET NULL,
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
    notes TEXT NULL,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    is_milestone INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE chart_configurations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    label TEXT NOT NULL,
    chart_type TEXT NOT NULL DEFAULT 'line' CHECK (chart_type IN ('line', 'bar', 'stacked_area')),
    date_range_months INTEGER NULL,
    is_default INTEGER NOT NULL DEFAULT 0,
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE SET NULL,
    notes TEXT NULL,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    updated_at TEXT NOT NULL DEFAULT (date('now'))
);
CREATE TABLE chart_series (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    chart_id INTEGER NOT NULL REFERENCES chart_configurations (id) ON DELETE CASCADE,
    series_type TEXT NOT NULL CHECK (series_type IN ('account', 'income_stream', 'bill', 'net_worth', 'total_income', 'total_expenses')),
    source_id INTEGER NULL,
    label_override TEXT NULL,
    color_hex TEXT NULL,
    show_sandbox_overlay INTEGER NOT NULL DEFAULT 0,
    sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE cc_cycle_snapshots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    cycle_closing_date TEXT NOT NULL,
    sealed_balance REAL NOT NULL,
    bill_id INTEGER NULL REFERENCES bills (id) ON DELETE SET NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (account_id, cycle_closing_date)
);
CREATE TABLE spending_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bill_id INTEGER NOT NULL REFERENCES bills (id) ON DELETE CASCADE,
    month TEXT NOT NULL,
    amount REAL NOT NULL,
    label TEXT NULL,
    recorded_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_balance_history_account_date ON balance_history (account_id, recorded_on);
CREATE INDEX idx_income_adjustments_stream ON income_adjustments (income_stream_id, effective_month);
CREATE INDEX idx_scenario_switches_month ON scenario_switches (switch_month);
CREATE INDEX idx_one_time_expenses_month ON one_time_expenses (planned_month);
CREATE INDEX idx_chart_series_chart ON chart_series (chart_id, sort_order);
CREATE INDEX idx_spending_entries_bill_month ON spending_entries (bill_id, month);
CREATE TRIGGER trg_sandbox_sessions_updated AFTER UPDATE ON sandbox_sessions
BEGIN
    UPDATE sandbox_sessions SET updated_at = date('now') WHERE id = NEW.id;
END;
CREATE TRIGGER trg_scenarios_updated AFTER UPDATE ON scenarios
BEGIN
    UPDATE scenarios SET updated_at = date('now') WHERE id = NEW.id;
END;
CREATE TRIGGER trg_monthly_overrides_updated AFTER UPDATE ON monthly_overrides
BEGIN
    UPDATE monthly_overrides SET updated_at = date('now') WHERE id = NEW.id;
END;
CREATE TRIGGER trg_chart_configurations_updated AFTER UPDATE ON chart_configurations
BEGIN
    UPDATE chart_configurations SET updated_at = date('now') WHERE id = NEW.id;
END;
CREATE TABLE user_settings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    birth_year INTEGER NULL,
    projection_end_year INTEGER NOT NULL,
    default_account_id INTEGER NULL REFERENCES accounts (id) ON DELETE SET NULL,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    updated_at TEXT NOT NULL DEFAULT (date('now'))
);
CREATE TRIGGER trg_user_settings_updated AFTER UPDATE ON user_settings
BEGIN
    UPDATE user_settings SET updated_at = date('now') WHERE id = NEW.id;
END;
CREATE TABLE milestones (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    label TEXT NOT NULL,
    planned_month TEXT NOT NULL,
    planned_date TEXT NULL,
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
    emoji TEXT NULL,
    notes TEXT NULL,
    created_at TEXT NOT NULL DEFAULT (date('now'))
);
CREATE INDEX idx_milestones_month ON milestones (planned_month);
CREATE INDEX idx_milestones_sandbox ON milestones (sandbox_session_id);
CREATE TABLE accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    type TEXT NOT NULL DEFAULT 'checking' CHECK (type IN ('checking', 'savings', 'credit_card', 'investment', 'other', 'line_of_credit')),
    current_balance REAL NOT NULL DEFAULT 0.00,
    credit_limit REAL NULL,
    balance_updated_at TEXT NOT NULL DEFAULT (date('now')),
    is_active INTEGER NOT NULL DEFAULT 1,
    sort_order INTEGER NOT NULL DEFAULT 0,
    notes TEXT NULL,
    cc_closing_day INTEGER NULL,
    cc_payment_day INTEGER NULL,
    cc_payment_account_id INTEGER NULL REFERENCES accounts (id) ON DELETE SET NULL,
    cc_is_autopay INTEGER NOT NULL DEFAULT 0,
    cc_payment_type TEXT NOT NULL DEFAULT 'full' CHECK (cc_payment_type IN ('full', 'fixed', 'minimum')),
    cc_fixed_amount REAL NULL,
    loc_payment_type TEXT NULL,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    updated_at TEXT NOT NULL DEFAULT (date('now')),
    interest_rate REAL NULL,
    cc_monthly_payment REAL NULL
);
CREATE TRIGGER trg_accounts_updated AFTER UPDATE ON accounts
BEGIN
    UPDATE accounts SET updated_at = date('now') WHERE id = NEW.id;
END;
"""


def one_time_income_table(v):
    return """
CREATE TABLE one_time_income (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    label TEXT NOT NULL,
    amount REAL NOT NULL,
    planned_month TEXT NOT NULL,
    deposit_account_id INTEGER NULL REFERENCES accounts (id) ON DELETE SET NULL,
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
    notes TEXT NULL,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    is_milestone INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_one_time_income_month ON one_time_income (planned_month);
"""


def bill_amount_schedule_table(v):
    extra = ""
    if v >= 1:
        extra += ",\n    is_terminator INTEGER NOT NULL DEFAULT 0"
    if v >= 3:
        extra += ",\n    source TEXT NOT NULL DEFAULT 'user'"
    return f"""
CREATE TABLE bill_amount_schedule (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bill_id INTEGER NOT NULL REFERENCES bills (id) ON DELETE CASCADE,
    effective_month TEXT NOT NULL,
    amount REAL NOT NULL,
    label TEXT NULL,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    sandbox_session_id INTEGER NULL{extra}
);
CREATE UNIQUE INDEX idx_bas_live ON bill_amount_schedule (bill_id, effective_month) WHERE sandbox_session_id IS NULL;
CREATE UNIQUE INDEX idx_bas_sandbox ON bill_amount_schedule (bill_id, effective_month, sandbox_session_id) WHERE sandbox_session_id IS NOT NULL;
CREATE INDEX idx_bill_amount_schedule_bill ON bill_amount_schedule (bill_id, effective_month);
"""


def income_streams_table(v):
    anchor = "\n    pay_anchor_date TEXT NULL," if v >= 6 else ""
    raise_month = "\n    raise_month INTEGER NULL," if v >= 6 else ""
    return f"""
CREATE TABLE income_streams (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    scenario_id INTEGER NOT NULL REFERENCES scenarios (id) ON DELETE CASCADE,
    label TEXT NOT NULL,
    amount REAL NOT NULL,
    frequency TEXT NOT NULL DEFAULT 'monthly' CHECK (frequency IN ('weekly', 'biweekly', 'monthly', 'quarterly', 'semiannual', 'annual', 'when_planned')),{anchor}
    start_month TEXT NOT NULL,
    end_month TEXT NULL,
    deposit_account_id INTEGER NULL REFERENCES accounts (id) ON DELETE SET NULL,
    notes TEXT NULL,
    escalation_rate REAL NULL,{raise_month}
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
    applied_from_sandbox_id INTEGER NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_income_streams_scenario ON income_streams (scenario_id);
"""


def bills_table(v):
    escalation = "\n    escalation_rate REAL NULL," if v >= 3 else ""
    raise_month = "\n    raise_month INTEGER NULL," if v >= 6 else ""
    parent = "\n    parent_account_id INTEGER NULL REFERENCES accounts (id) ON DELETE CASCADE," if v >= 2 else ""
    return f"""
CREATE TABLE bills (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    label TEXT NOT NULL,
    category TEXT NULL,
    default_amount REAL NOT NULL,
    frequency TEXT NOT NULL DEFAULT 'monthly' CHECK (frequency IN ('monthly', 'bimonthly', 'quarterly', 'semiannual', 'annual')),
    start_month TEXT NOT NULL,
    end_month TEXT NULL,
    is_seasonal INTEGER NOT NULL DEFAULT 0,
    pay_from_account_id INTEGER NULL REFERENCES accounts (id) ON DELETE SET NULL,
    pay_to_account_id INTEGER NULL REFERENCES accounts (id),
    is_active INTEGER NOT NULL DEFAULT 1,
    sort_order INTEGER NOT NULL DEFAULT 0,
    loan_is_amortized INTEGER NOT NULL DEFAULT 0,
    loan_original_principal REAL NULL,
    loan_annual_rate REAL NULL,
    loan_term_months INTEGER NULL,
    loan_origination_date TEXT NULL,
    notes TEXT NULL,{escalation}{raise_month}
    is_auto_generated INTEGER NOT NULL DEFAULT 0,
    auto_source_account_id INTEGER NULL,
    is_user_edited INTEGER NOT NULL DEFAULT 0,
    is_locked INTEGER NOT NULL DEFAULT 0,
    is_envelope INTEGER NOT NULL DEFAULT 0,{parent}
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
    applied_from_sandbox_id INTEGER NULL,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    updated_at TEXT NOT NULL DEFAULT (date('now'))
);
CREATE INDEX idx_bills_active ON bills (is_active);
CREATE INDEX idx_bills_category ON bills (category);
CREATE TRIGGER trg_bills_updated AFTER UPDATE ON bills
BEGIN
    UPDATE bills SET updated_at = date('now') WHERE id = NEW.id;
END;
"""


def completions_table(v):
    types = "'bill', 'income', 'one_time_income', 'one_time_expense'"
    if v >= 4:
        types += ", 'one_time_transfer'"
    return f"""
CREATE TABLE event_completions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    event_type TEXT NOT NULL CHECK (event_type IN ({types})),
    event_id INTEGER NOT NULL,
    month TEXT NOT NULL,
    completed_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (event_type, event_id, month)
);
CREATE INDEX idx_event_completions_month ON event_completions (month);
CREATE INDEX idx_event_completions_lookup ON event_completions (event_type, event_id, month);
"""


STRATEGY_CONFIG = """
CREATE TABLE strategy_config (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    attack_order TEXT NOT NULL,
    monthly_budget REAL NULL,
    applied_at TEXT NOT NULL,
    debt_free_month TEXT NULL
);
"""

ONE_TIME_TRANSFERS = """
CREATE TABLE one_time_transfers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    label TEXT NOT NULL,
    amount REAL NOT NULL,
    planned_month TEXT NOT NULL,
    from_account_id INTEGER NULL REFERENCES accounts (id) ON DELETE SET NULL,
    to_account_id INTEGER NULL REFERENCES accounts (id) ON DELETE SET NULL,
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
    notes TEXT NULL,
    created_at TEXT NOT NULL DEFAULT (date('now'))
);
CREATE INDEX idx_one_time_transfers_month ON one_time_transfers (planned_month);
"""


def amount_changes_table(v):
    key = "item_type, item_id, effective_month" + (", one_month" if v >= 6 else "")
    return f"""
CREATE TABLE amount_changes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    item_type TEXT NOT NULL CHECK (item_type IN ('income', 'bill')),
    item_id INTEGER NOT NULL,
    effective_month TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('set', 'percent', 'ends', 'resume')),
    value REAL NULL,
    one_month INTEGER NOT NULL DEFAULT 0,
    source TEXT NOT NULL DEFAULT 'user',
    label TEXT NULL,
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
    created_at TEXT NOT NULL DEFAULT (date('now'))
);
CREATE UNIQUE INDEX idx_ac_live ON amount_changes ({key}) WHERE sandbox_session_id IS NULL;
CREATE UNIQUE INDEX idx_ac_sandbox ON amount_changes ({key}, sandbox_session_id) WHERE sandbox_session_id IS NOT NULL;
CREATE TRIGGER trg_ac_bill_deleted AFTER DELETE ON bills
BEGIN
    DELETE FROM amount_changes WHERE item_type = 'bill' AND item_id = OLD.id;
END;
CREATE TRIGGER trg_ac_income_deleted AFTER DELETE ON income_streams
BEGIN
    DELETE FROM amount_changes WHERE item_type = 'income' AND item_id = OLD.id;
END;
"""


def schema(v):
    parts = [STABLE_TABLES, one_time_income_table(v), bill_amount_schedule_table(v),
             income_streams_table(v), bills_table(v), completions_table(v)]
    if v >= 2:
        parts.append(STRATEGY_CONFIG)
    if v >= 4:
        parts.append(ONE_TIME_TRANSFERS)
    if v >= 5:
        parts.append(amount_changes_table(v))
    return "\n".join(parts)


# ---------------------------------------------------------------- rows


def insert(db, table, row):
    cols = list(row.keys())
    db.execute(f"INSERT INTO {table} ({', '.join(cols)}) VALUES ({', '.join('?' for _ in cols)})",
               [row[c] for c in cols])


def common_rows(db, v):
    db.executescript("""
INSERT INTO sandbox_sessions (id, label, notes, created_at, updated_at, color)
    VALUES (1, 'Try the new job', 'What if I take the offer?', '2024-11-02', '2024-11-02', '#3366cc');
INSERT INTO scenarios (id, name, description, is_baseline, created_at, updated_at) VALUES
    (1, 'Current', 'My current income and employment', 1, '2023-01-05', '2023-01-05'),
    (2, 'New job', 'Offer from the hospital', 0, '2024-10-01', '2024-10-01');
""")
    # Accounts. 3 is a card without autopay, 4 a card with autopay, 5 an
    # interest-only credit line, 6 a credit line paid a fixed sum, 7 a card
    # with a payment bill the user made by hand, 9 a credit line nothing pays.
    autopay = 1 if v == 0 else 0
    store_type = 'minimum' if v == 0 else 'full'
    accounts = [
        (1, 'Checking', 'checking', 2450.00, None, 0, 'full', None, None, None),
        (2, 'Savings', 'savings', 8200.00, None, 0, 'full', None, None, None),
        (3, 'Visa Rewards', 'credit_card', -1320.55, 6000.0, 0, 'full', 1, None, 22.9),
        (4, 'Store Card', 'credit_card', -410.00, 1500.0, autopay, store_type, 1, None, 26.99),
        (5, 'Home Equity Line', 'line_of_credit', -15000.00, 40000.0, 0, 'full', 1, 'interest_only', 7.5),
        (6, 'Personal Line', 'line_of_credit', -2200.00, 5000.0, 0, 'full', 1, 'fixed', 11.0),
        (7, 'Travel Card', 'credit_card', -780.00, 4000.0, 0, 'minimum', 1, None, 19.5),
        (8, 'Brokerage', 'investment', 15300.00, None, 0, 'full', None, None, None),
        (9, 'Overdraft Line', 'line_of_credit', 0.0, 1000.0, 0, 'full', 1, 'full', 18.0),
    ]
    for (i, name, typ, bal, limit, auto, ptype, pay_acct, loc, rate) in accounts:
        insert(db, 'accounts', dict(id=i, name=name, type=typ, current_balance=bal, credit_limit=limit,
                                    balance_updated_at='2024-12-01', sort_order=i, cc_is_autopay=auto,
                                    cc_payment_type=ptype, cc_payment_account_id=pay_acct,
                                    cc_closing_day=15 if typ == 'credit_card' else None,
                                    cc_payment_day=10 if typ == 'credit_card' else None,
                                    loc_payment_type=loc, interest_rate=rate,
                                    created_at='2023-01-05', updated_at='2024-12-01'))
    db.executescript("""
INSERT INTO balance_history (id, account_id, balance, recorded_on) VALUES
    (1, 1, 2100.00, '2024-11-01'), (2, 1, 2450.00, '2024-12-01'), (3, 3, -1320.55, '2024-12-01');
INSERT INTO user_settings (id, birth_year, projection_end_year, default_account_id, created_at, updated_at)
    VALUES (1, 1984, 2065, 1, '2023-01-05', '2024-06-01');
INSERT INTO chart_configurations (id, label, chart_type, date_range_months, is_default, created_at, updated_at)
    VALUES (1, 'Net worth overview', 'line', NULL, 1, '2023-01-05', '2023-01-05');
INSERT INTO chart_series (id, chart_id, series_type, source_id, label_override, sort_order)
    VALUES (1, 1, 'net_worth', NULL, 'Net worth', 1), (2, 1, 'account', 2, NULL, 2);
INSERT INTO milestones (id, label, planned_month, planned_date, sandbox_session_id, emoji, created_at) VALUES
    (1, 'Card paid off', '2025-09-01', '2025-09-15', NULL, NULL, '2024-03-01'),
    (2, 'Start new job', '2025-02-01', NULL, 1, NULL, '2024-11-02');
INSERT INTO scenario_switches (id, from_scenario_id, to_scenario_id, switch_month, sandbox_session_id, created_at)
    VALUES (1, 1, 2, '2025-02-01', 1, '2024-11-02');
INSERT INTO one_time_income (id, label, amount, planned_month, deposit_account_id, sandbox_session_id, notes, created_at, is_milestone) VALUES
    (1, 'Tax refund', 1240.00, '2025-04-01', 1, NULL, NULL, '2024-12-01', 0),
    (2, 'Signing bonus', 3000.00, '2025-02-01', 1, 1, NULL, '2024-11-02', 1);
INSERT INTO one_time_expenses (id, label, amount, planned_month, pay_from_account_id, sandbox_session_id, notes, created_at, is_milestone) VALUES
    (1, 'New tyres', 640.00, '2025-05-01', 1, NULL, NULL, '2024-12-01', 0),
    (2, 'Moving van', 900.00, '2025-02-01', 1, 1, NULL, '2024-11-02', 0);
""")


def income_rows(db, v):
    # Streams 3 and 7 are weekly, 2 is 'biweekly' (twice a month in the old
    # names); stream 73 exists so that income completion 73 cannot be read
    # as the third payment of stream 7. Stream 7 carries its own pay anchor
    # from version 6 on, and stream 10 (version 6 only) an empty one.
    streams = [
        (1, 1, 'Salary', 5000.00, 'monthly', '2023-01-01', None, 1, 0.03, None),
        (2, 1, 'Tutoring', 800.00, 'biweekly', '2024-01-01', None, 1, None, None),
        (3, 1, 'Warehouse shifts', 420.00, 'weekly', '2025-03-01', None, 1, None, None),
        (7, 1, 'Delivery runs', 150.00, 'weekly', '2024-06-01', None, 1, None, '2024-06-14'),
        (8, 2, 'Hospital salary', 5600.00, 'monthly', '2025-02-01', None, 1, None, None),
        (9, 1, 'Sandbox weekly', 300.00, 'weekly', '2025-01-01', None, 1, None, None),
        (73, 1, 'Rent from garage', 120.00, 'monthly', '2024-01-01', None, 2, None, None),
    ]
    if v >= 6:
        # An anchor field the user cleared: no date to keep.
        streams.append((10, 1, 'Odd jobs', 90.00, 'weekly', '2025-05-01', None, 1, None, ''))
    for (i, scen, label, amount, freq, start, end, dep, esc, anchor) in streams:
        row = dict(id=i, scenario_id=scen, label=label, amount=amount, frequency=freq, start_month=start,
                   end_month=end, deposit_account_id=dep, escalation_rate=esc,
                   sandbox_session_id=1 if i == 9 else None,
                   created_at='2023-01-05 10:00:00', updated_at='2024-06-01 10:00:00')
        if v >= 6:
            # The twice-a-month stream's stray anchor shows that only weekly
            # streams keep one.
            row['pay_anchor_date'] = '2024-01-05' if i == 2 else anchor
            row['raise_month'] = 4 if i == 1 else None
        insert(db, 'income_streams', row)
    # Two adjustments of the same stream and month: the later one's amount
    # wins and the earlier label stays when the later has none.
    db.executescript("""
INSERT INTO income_adjustments (id, income_stream_id, effective_month, new_amount, label, sandbox_session_id, created_at) VALUES
    (1, 1, '2025-01-01', 5150.00, 'Cost of living', NULL, '2024-12-20'),
    (2, 1, '2025-07-01', 5400.00, 'Promotion', NULL, '2025-06-20'),
    (3, 1, '2025-07-01', 5450.00, NULL, NULL, '2025-06-28'),
    (4, 8, '2026-02-01', 5900.00, 'First review', 1, '2024-11-02');
""")


def bill_rows(db, v):
    """Bills in the form each version stored them."""
    def bill(i, label, amount, **kw):
        row = dict(id=i, label=label, default_amount=amount, frequency=kw.pop('frequency', 'monthly'),
                   start_month=kw.pop('start', '2023-01-01'), pay_from_account_id=kw.pop('pay_from', 1),
                   sort_order=i, created_at='2023-01-05', updated_at='2024-06-01')
        parent = kw.pop('parent', None)
        escalation = kw.pop('escalation', None)
        row.update(kw)
        if v >= 2:
            row['parent_account_id'] = parent
        if v >= 3:
            row['escalation_rate'] = escalation
        if v >= 6:
            row['raise_month'] = 1 if escalation else None
        insert(db, 'bills', row)

    bill(1, 'Rent', 1650.00, category='Housing')
    if v == 0:
        # The old scheme: one generated payment bill per card and credit line.
        bill(2, 'Auto: Visa Rewards', 250.00, category='Debt', pay_to_account_id=3, is_auto_generated=1,
             auto_source_account_id=3)
        bill(3, 'Auto: Store Card', 35.00, category='Debt', pay_to_account_id=4, is_auto_generated=1,
             auto_source_account_id=4)
        bill(4, 'AUTO: Home Equity Line', 93.75, category='Debt', pay_to_account_id=5, is_auto_generated=1,
             auto_source_account_id=5)
        bill(5, 'Personal Line payment', 200.00, category='Debt', pay_to_account_id=6, is_auto_generated=1,
             auto_source_account_id=6)
        bill(11, 'Travel Card autopay', 60.00, category='Debt', pay_to_account_id=7, is_auto_generated=1,
             auto_source_account_id=7)
    else:
        bill(2, 'Visa Rewards', 250.00, category='Debt', pay_to_account_id=3, auto_source_account_id=3, parent=3)
        bill(4, 'AUTO: Home Equity Line', 93.75, category='Debt', pay_to_account_id=5, auto_source_account_id=5,
             parent=5)
        bill(5, 'Personal Line payment', 200.00, category='Debt', pay_to_account_id=6, auto_source_account_id=6,
             parent=6)
        bill(11, 'Travel Card autopay', 60.00, category='Debt', pay_to_account_id=7, auto_source_account_id=7,
             parent=7)
        # The payment bill that the version-1 upgrade made for the autopay card.
        bill(15, 'Store Card payment', 0.0, category=None, start_month='2024-02-01', pay_to_account_id=4,
             auto_source_account_id=4, parent=4)
    bill(6, 'Travel Card payment', 75.00, category='Debt', pay_to_account_id=7)
    bill(7, 'Auto: Visa Rewards', 300.00, category='Debt', pay_to_account_id=3, is_auto_generated=1,
         auto_source_account_id=3, sandbox_session_id=1)
    bill(8, 'Car insurance', 210.00, category='Insurance', frequency='bimonthly', start='2024-02-01')
    bill(9, 'Groceries', 600.00, category='Food', is_envelope=1)
    bill(10, 'Internet', 80.00, category='Utilities', escalation=0.03)
    bill(12, 'Savings deposit', 300.00, category='Savings', pay_to_account_id=2)
    bill(13, 'Heating oil', 150.00, category='Utilities', is_seasonal=1, frequency='quarterly')
    bill(14, 'Electricity', 90.00, category='Utilities')
    db.executescript("""
INSERT INTO monthly_overrides (id, bill_id, month_number, amount, notes, updated_at) VALUES
    (1, 13, 1, 420.00, 'Winter fill', '2024-01-10'),
    (2, 12, 12, 500.00, 'Holiday bonus', '2024-01-10');
INSERT INTO spending_entries (id, bill_id, month, amount, label, recorded_at) VALUES
    (1, 9, '2024-12-01', 142.37, 'Market', '2024-12-03 18:20:00'),
    (2, 12, '2024-12-01', 300.00, NULL, '2024-12-05 09:00:00');
INSERT INTO cc_cycle_snapshots (id, account_id, cycle_closing_date, sealed_balance, bill_id, created_at) VALUES
    (1, 3, '2024-11-15', -1290.10, 2, '2024-11-15 08:00:00'),
    (2, 2, '2024-11-15', 8200.00, 12, '2024-11-15 08:00:00');
""")
    # Before version 1 the autopay card's snapshot named its generated bill 3.
    db.execute("INSERT INTO cc_cycle_snapshots (id, account_id, cycle_closing_date, sealed_balance, bill_id, created_at) "
               "VALUES (3, 4, '2024-11-20', -410.00, ?, '2024-11-20 08:00:00')", [3 if v == 0 else None])
    if v == 0:
        db.execute("INSERT INTO monthly_overrides (id, bill_id, month_number, amount, notes, updated_at) "
                   "VALUES (3, 3, 12, 80.00, 'Holiday shopping', '2024-01-10')")


# Legacy bill changes: (id, bill, month, amount, label, sandbox, terminator, source).
# Version 0 has no terminators; from version 3 the payoff rows carry 'prune'
# and the terminators that the version-3 upgrade wrote carry 'system'.
def schedule_rows(db, v):
    rows = [
        (1, 1, '2024-07-01', 1700.00, 'Lease renewal', None, 0, 'user'),
        (2, 1, '2025-05-01', 1700.00, None, None, 0, 'user'),
        (3, 2, '2024-03-01', 400.00, 'Prune: pay Visa Rewards first', None, 0, 'prune'),
        (4, 2, '2024-09-01', 650.00, 'Cascade: Visa Rewards', None, 0, 'prune'),
        (5, 11, '2024-05-01', 300.00, 'Prune: Travel Card', None, 0, 'prune'),
        (6, 7, '2024-03-01', 500.00, 'Prune: sandbox plan', 1, 0, 'prune'),
        (7, 9, '2025-01-01', 650.00, 'Holidays', None, 0, 'user'),
        (8, 14, '2024-06-01', 50.00, None, None, 0, 'user'),
        (9, 14, '2025-01-01', 100.00, 'Cold snap', None, 0, 'user'),
        (10, 10, '2025-01-01', 80.00, None, None, 0, 'user'),
        (11, 10, '2025-05-01', 80.00, None, None, 0, 'user'),
        (12, 12, '2024-10-01', 350.00, 'More saving', None, 0, 'user'),
        (13, 13, '2025-02-01', 0.00, 'Try without', 1, 0, 'user'),
        (14, 8, '2024-08-01', 230.00, 'Renewal', 4, 0, 'user'),
        (21, 13, '2024-01-01', 140.00, None, None, 0, 'user'),
        (22, 13, '2024-11-01', 170.00, 'Price spike', None, 0, 'user'),
        (23, 13, '2024-12-01', 140.00, 'Back down', None, 0, 'user'),
    ]
    if v >= 1:
        rows += [
            (15, 9, '2025-02-01', 0.00, 'Back to normal', None, 1, 'user'),
            (16, 14, '2025-02-01', 0.00, None, None, 1, 'system'),
            (17, 1, '2023-03-01', 0.00, None, None, 1, 'system'),
        ]
    if v == 0:
        # A payoff amount on the autopay card's generated bill, which the
        # version-1 upgrade removes together with the bill.
        rows.append((25, 3, '2024-04-01', 120.00, 'Prune: Store Card', None, 0, 'prune'))
    if v <= 2:
        # A payoff amount planned for the month the tests open the files in
        # (October 2025): the version-3 upgrade turns it into the terminator.
        rows.append((24, 2, '2025-10-01', 700.00, 'Cascade: Visa Rewards', None, 0, 'prune'))
    if v >= 3:
        # What the version-3 upgrade wrote for the Visa parent bill.
        rows.append((18, 2, '2025-03-01', 0.00, None, None, 1, 'system'))
        rows.append((19, 14, '2025-04-01', 95.00, 'Statement', None, 0, 'statement'))
        rows.append((20, 14, '2025-05-01', 88.00, 'Statement', None, 0, 'statement'))
    for (i, bill, month, amount, label, sandbox, term, source) in rows:
        row = dict(id=i, bill_id=bill, effective_month=month, amount=amount, label=label,
                   sandbox_session_id=sandbox, created_at='2024-%02d-01' % (i % 12 + 1))
        if v >= 1:
            row['is_terminator'] = term
        if v >= 3:
            row['source'] = source
        insert(db, 'bill_amount_schedule', row)


def amount_change_rows(db, v):
    """Version 5 and 6 keep changes in amount_changes, as the version-5 upgrade
    copied them, and version 6 as its own upgrade rewrote them."""
    # (item_type, item_id, month, kind, value, one_month, source, label, sandbox)
    rows = [
        ('income', 1, '2025-01-01', 'set', 5150.00, 0, 'user', 'Cost of living', None),
        ('income', 1, '2025-07-01', 'set', 5450.00, 0, 'user', 'Promotion', None),
        ('income', 8, '2026-02-01', 'set', 5900.00, 0, 'user', 'First review', 1),
        ('bill', 1, '2023-03-01', 'resume', None, 0, 'system', None, None),
        ('bill', 1, '2024-07-01', 'set', 1700.00, 0, 'user', 'Lease renewal', None),
        ('bill', 1, '2025-05-01', 'set', 1700.00, 0, 'user', None, None),
        ('bill', 2, '2024-03-01', 'set', 400.00, 0, 'prune', 'Prune: pay Visa Rewards first', None),
        ('bill', 2, '2024-09-01', 'set', 650.00, 0, 'prune', 'Cascade: Visa Rewards', None),
        ('bill', 2, '2025-03-01', 'resume', None, 0, 'system', None, None),
        ('bill', 11, '2024-05-01', 'set', 300.00, 0, 'prune', 'Prune: Travel Card', None),
        ('bill', 7, '2024-03-01', 'set', 500.00, 0, 'prune', 'Prune: sandbox plan', 1),
        ('bill', 9, '2025-01-01', 'set', 650.00, 0, 'user', 'Holidays', None),
        ('bill', 9, '2025-02-01', 'resume', None, 0, 'user', 'Back to normal', None),
        ('bill', 14, '2024-06-01', 'set', 50.00, 0, 'user', None, None),
        ('bill', 14, '2025-01-01', 'set', 100.00, 0, 'user', 'Cold snap', None),
        ('bill', 14, '2025-02-01', 'resume', None, 0, 'system', None, None),
        ('bill', 14, '2025-04-01', 'set', 95.00, 0, 'statement', 'Statement', None),
        ('bill', 14, '2025-05-01', 'set', 88.00, 0, 'statement', 'Statement', None),
        ('bill', 10, '2025-01-01', 'set', 80.00, 0, 'user', None, None),
        ('bill', 10, '2025-05-01', 'set', 80.00, 0, 'user', None, None),
        ('bill', 12, '2024-10-01', 'set', 350.00, 0, 'user', 'More saving', None),
        ('bill', 13, '2024-01-01', 'set', 140.00, 0, 'user', None, None),
        ('bill', 13, '2024-11-01', 'set', 170.00, 0, 'user', 'Price spike', None),
        ('bill', 13, '2024-12-01', 'set', 140.00, 0, 'user', 'Back down', None),
        ('bill', 13, '2025-02-01', 'set', 0.00, 0, 'user', 'Try without', 1),
    ]
    if v >= 6:
        # What the version-6 upgrade made of them, plus changes made since.
        def drop(item, month):
            rows[:] = [r for r in rows if not (r[0] == 'bill' and r[1] == item and r[2] == month)]

        def replace(item, month, **kw):
            for n, r in enumerate(rows):
                if r[0] == 'bill' and r[1] == item and r[2] == month:
                    r = list(r)
                    for k, val in kw.items():
                        r[{'kind': 3, 'value': 4, 'one_month': 5}[k]] = val
                    rows[n] = tuple(r)
        drop(1, '2023-03-01')
        drop(1, '2025-05-01')
        replace(9, '2025-01-01', one_month=1)
        drop(9, '2025-02-01')
        replace(14, '2025-01-01', one_month=1)
        replace(14, '2025-04-01', one_month=1)
        replace(13, '2025-02-01', kind='ends', value=None)
        replace(13, '2024-11-01', one_month=1)
        drop(13, '2024-12-01')
        rows.append(('bill', 8, '2025-06-01', 'set', 260.00, 1, 'user', 'Extra driver', None))
    for n, (typ, item, month, kind, value, one_month, source, label, sandbox) in enumerate(rows, start=1):
        insert(db, 'amount_changes', dict(id=n, item_type=typ, item_id=item, effective_month=month, kind=kind,
                                          value=value, one_month=one_month, source=source, label=label,
                                          sandbox_session_id=sandbox, created_at='2024-12-01'))


def completion_rows(db, v):
    rows = [
        (1, 'bill', 1, '2024-12-01'),
        (2, 'bill', 12, '2024-12-01'),
        (3, 'income', 1, '2024-12-01'),
        (4, 'income', 22, '2024-12-01'),   # stream 2, second payment
        (5, 'income', 31, '2025-03-01'),   # stream 3, first payment
        (6, 'income', 32, '2025-02-01'),   # before stream 3 starts: kept
        (7, 'income', 72, '2025-05-01'),   # stream 7, second payment
        (8, 'income', 73, '2025-05-01'),   # the monthly stream 73
        (9, 'one_time_income', 1, '2025-04-01'),
        (10, 'one_time_expense', 1, '2025-05-01'),
        (11, 'income', 11, '2024-12-01'),  # stream 1 is monthly: kept
    ]
    if v >= 4:
        rows += [(12, 'one_time_transfer', 1, '2025-04-01'), (13, 'one_time_transfer', 3, '2025-06-01')]
    for (i, typ, ev, month) in rows:
        insert(db, 'event_completions', dict(id=i, event_type=typ, event_id=ev, month=month,
                                             completed_at=month + ' 12:00:00'))


def one_time_transfer_rows(db, v):
    db.executescript("""
INSERT INTO one_time_transfers (id, label, amount, planned_month, from_account_id, to_account_id, sandbox_session_id, notes, created_at) VALUES
    (1, 'Move bonus to savings', 500.00, '2025-04-01', 1, 2, NULL, NULL, '2024-12-01'),
    (2, 'Extra card payment', 200.00, '2025-05-01', NULL, 3, NULL, '  ', '2024-12-02'),
    (3, 'Placeholder', 0.00, '2025-06-01', 1, 2, NULL, NULL, '2024-12-03'),
    (4, 'Sandbox savings', 250.00, '2025-03-01', 1, 2, 1, 'Only if hired', '2024-12-04'),
    (5, 'Fund brokerage', 1000.00, '2025-08-01', NULL, 8, NULL, 'Yearly top-up', '2024-12-05');
""")


def strategy_rows(db, v):
    if v >= 2:
        db.execute("INSERT INTO strategy_config (id, attack_order, monthly_budget, applied_at, debt_free_month) "
                   "VALUES (1, '[3, 7, 4]', 900.0, '2024-03-01', '2026-05-01')")


def build(v, path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("PRAGMA foreign_keys = ON")
    db.executescript(schema(v))
    db.execute("BEGIN")
    common_rows(db, v)
    income_rows(db, v)
    bill_rows(db, v)
    schedule_rows(db, v)
    completion_rows(db, v)
    strategy_rows(db, v)
    if v >= 4:
        one_time_transfer_rows(db, v)
    if v >= 5:
        amount_change_rows(db, v)
    db.execute(f"PRAGMA user_version = {v}")
    db.commit()
    problems = db.execute("PRAGMA foreign_key_check").fetchall()
    if problems:
        sys.exit(f"version {v}: rows point at missing parents: {problems}")
    db.execute("VACUUM")
    db.close()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    for v in range(7):
        build(v, os.path.join(out, f"plan_v{v}.db"))


if __name__ == "__main__":
    main()
