-- The plan file's tables as this version builds a new file, except
-- income_streams, bills, event_completions, amount_changes, transfers and
-- transfer_changes, which come from their own texts. Stored files depend on
-- every name, type and default here; a change here or in those texts needs an
-- upgrade step that brings older files to it (the steps build from texts of
-- their own, db-writer/migration/versions).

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

CREATE TABLE one_time_income (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    label TEXT NOT NULL,
    amount REAL NOT NULL,
    planned_month TEXT NOT NULL,
    deposit_account_id INTEGER NULL REFERENCES accounts (id) ON DELETE SET NULL,
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
    notes TEXT NULL,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    is_milestone INTEGER NOT NULL DEFAULT 0,
    income_stream_id INTEGER NULL REFERENCES income_streams (id) ON DELETE CASCADE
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
CREATE INDEX idx_one_time_income_month ON one_time_income (planned_month);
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

CREATE TABLE bill_amount_schedule (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bill_id INTEGER NOT NULL REFERENCES bills (id) ON DELETE CASCADE,
    effective_month TEXT NOT NULL,
    amount REAL NOT NULL,
    label TEXT NULL,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    sandbox_session_id INTEGER NULL,
    is_terminator INTEGER NOT NULL DEFAULT 0,
    source TEXT NOT NULL DEFAULT 'user'
);

CREATE UNIQUE INDEX idx_bas_live ON bill_amount_schedule (bill_id, effective_month)
    WHERE sandbox_session_id IS NULL;
CREATE UNIQUE INDEX idx_bas_sandbox ON bill_amount_schedule (bill_id, effective_month, sandbox_session_id)
    WHERE sandbox_session_id IS NOT NULL;
CREATE INDEX idx_bill_amount_schedule_bill ON bill_amount_schedule (bill_id, effective_month);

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

CREATE TABLE strategy_config (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    attack_order TEXT NOT NULL,
    monthly_budget REAL NULL,
    applied_at TEXT NOT NULL,
    debt_free_month TEXT NULL
);

INSERT INTO scenarios (id, name, description, is_baseline)
    VALUES (1, 'Current', 'My current income and employment', 1);
INSERT INTO user_settings (id, birth_year, projection_end_year, default_account_id)
    VALUES (1, NULL, CAST(strftime('%Y', 'now') AS INTEGER) + 40, NULL);
INSERT INTO chart_configurations (id, label, chart_type, date_range_months, is_default)
    VALUES (1, 'Net worth overview', 'line', NULL, 1);
INSERT INTO chart_series (id, chart_id, series_type, source_id, label_override, sort_order)
    VALUES (1, 1, 'net_worth', NULL, 'Net worth', 1);
