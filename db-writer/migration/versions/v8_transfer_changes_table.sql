CREATE TABLE transfer_changes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    transfer_id INTEGER NOT NULL REFERENCES transfers (id) ON DELETE CASCADE,
    effective_month TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('amount', 'keep', 'pause', 'ends')),
    value REAL NULL,
    one_month INTEGER NOT NULL DEFAULT 0 CHECK (one_month IN (0, 1)),
    sandbox_session_id INTEGER NULL REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
    created_at TEXT NOT NULL DEFAULT (date('now')),
    CHECK ((kind IN ('amount', 'keep')) = (value IS NOT NULL)),
    CHECK (value IS NULL OR value >= 0),
    CHECK (kind <> 'pause' OR one_month = 1),
    CHECK (kind <> 'ends' OR one_month = 0)
);
