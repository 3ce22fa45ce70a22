CREATE TABLE {table} (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    event_type TEXT NOT NULL CHECK (event_type IN ('bill', 'income', 'one_time_income', 'one_time_expense', 'transfer')),
    event_id INTEGER NOT NULL,
    month TEXT NOT NULL,
    occurrence INTEGER NOT NULL DEFAULT 0 CHECK (occurrence BETWEEN 0 AND 5),
    amount REAL NULL,
    completed_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (event_type, event_id, month, occurrence)
);
