CREATE TABLE IF NOT EXISTS sandbox_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    label TEXT NOT NULL,
    notes TEXT NULL,
    is_archived INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    updated_at TEXT NOT NULL DEFAULT (date('now')),
    color TEXT NULL
);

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

CREATE UNIQUE INDEX idx_ac_live ON amount_changes (item_type, item_id, effective_month, one_month)
    WHERE sandbox_session_id IS NULL;
CREATE UNIQUE INDEX idx_ac_sandbox ON amount_changes (item_type, item_id, effective_month, one_month, sandbox_session_id)
    WHERE sandbox_session_id IS NOT NULL;
