CREATE INDEX idx_bills_active ON bills (is_active);
CREATE INDEX idx_bills_category ON bills (category);
CREATE TRIGGER trg_bills_updated AFTER UPDATE ON bills
BEGIN
    UPDATE bills SET updated_at = date('now') WHERE id = NEW.id;
END;
