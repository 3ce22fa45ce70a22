CREATE INDEX idx_transfers_from ON transfers (from_account_id);
CREATE INDEX idx_transfers_to ON transfers (to_account_id);
CREATE TRIGGER trg_transfers_updated AFTER UPDATE ON transfers
BEGIN
    UPDATE transfers SET updated_at = date('now') WHERE id = NEW.id;
END;
CREATE UNIQUE INDEX idx_tc_live ON transfer_changes (transfer_id, effective_month, kind, one_month)
    WHERE sandbox_session_id IS NULL;
CREATE UNIQUE INDEX idx_tc_sandbox ON transfer_changes (transfer_id, effective_month, kind, one_month, sandbox_session_id)
    WHERE sandbox_session_id IS NOT NULL;
