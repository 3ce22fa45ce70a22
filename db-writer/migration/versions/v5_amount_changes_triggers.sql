CREATE TRIGGER trg_ac_bill_deleted AFTER DELETE ON bills
BEGIN
    DELETE FROM amount_changes WHERE item_type = 'bill' AND item_id = OLD.id;
END;
CREATE TRIGGER trg_ac_income_deleted AFTER DELETE ON income_streams
BEGIN
    DELETE FROM amount_changes WHERE item_type = 'income' AND item_id = OLD.id;
END;
