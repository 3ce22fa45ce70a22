-- The small plan of the delete preview answers, previewed with today fixed at
-- 15 June 2026: the months run from 2026-06 to 2066-12. Every flow is round
-- so the answers can be worked out with pencil and paper:
--   Checking 1000, paid the salary (2000, 2200 from 2028-01, none once the
--   "Move abroad" scenario takes over in 2040-01) and from 2040-01 the remote
--   pay (1500); it pays rent, insurance, heating, groceries and the card
--   extra, and 50 a month to the Visa card.
--   Savings 20000 pays the gym (30); Spare gets the side job (100, baseline
--   scenario only) and pays the phone (60); Old stays at -20 because the only
--   transfer out of it never finds money to move; Visa owes 100000; nothing
--   uses the empty Jar, the one account that may be deleted.
INSERT INTO accounts (id, name, type, current_balance) VALUES
  (1, 'Checking', 'checking', 1000),
  (2, 'Savings', 'savings', 20000),
  (3, 'Visa', 'credit_card', 100000),
  (4, 'Old', 'checking', -20),
  (5, 'Spare', 'checking', 0),
  (6, 'Jar', 'savings', 0);

INSERT INTO scenarios (id, name, is_baseline) VALUES (2, 'Move abroad', 0);
INSERT INTO scenario_switches (id, from_scenario_id, to_scenario_id, switch_month) VALUES (1, 1, 2, '2040-01-01');

INSERT INTO income_streams (id, scenario_id, label, amount, start_month, deposit_account_id) VALUES
  (1, 1, 'Salary', 2000, '2026-01-01', 1),
  (2, 1, 'Side job', 100, '2026-01-01', 5),
  (3, 2, 'Remote pay', 1500, '2026-01-01', 1);

INSERT INTO bills (id, label, default_amount, frequency, start_month, pay_from_account_id, is_seasonal, is_envelope)
VALUES
  (1, 'Rent', 100, 'monthly', '2026-01-01', 1, 0, 0),
  (2, 'Insurance', 240, 'annual', '2026-09-01', 1, 0, 0),
  (3, 'Gym', 30, 'monthly', '2026-01-01', 2, 0, 0),
  (4, 'Phone', 60, 'monthly', '2026-01-01', 5, 0, 0),
  (5, 'Heating', 80, 'monthly', '2026-01-01', 1, 1, 0),
  (6, 'Groceries', 300, 'monthly', '2026-01-01', 1, 0, 1),
  (7, 'Card extra', 25, 'monthly', '2026-01-01', 1, 0, 0);

INSERT INTO amount_changes (id, item_type, item_id, effective_month, kind, value, source) VALUES
  (1, 'income', 1, '2028-01-01', 'set', 2200, 'user'),
  (2, 'bill', 2, '2030-09-01', 'set', 300, 'user'),
  (3, 'bill', 7, '2026-07-01', 'set', 75, 'prune');
INSERT INTO strategy_config (id, attack_order, monthly_budget, applied_at) VALUES (1, '[3]', 75, '2026-06-01');

INSERT INTO monthly_overrides (id, bill_id, month_number, amount) VALUES (1, 5, 1, 200);
INSERT INTO spending_entries (id, bill_id, month, amount) VALUES (1, 6, '2026-06-01', 120);

INSERT INTO one_time_income (id, label, amount, planned_month, deposit_account_id) VALUES
  (1, 'Bonus', 1000, '2026-12-01', NULL);
INSERT INTO one_time_expenses (id, label, amount, planned_month, pay_from_account_id) VALUES
  (1, 'Car repair', 400, '2027-03-01', 1);

INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month) VALUES
  (1, 'Visa payment', 1, 3, 'monthly', 'fixed', 50, '2026-01-01'),
  (2, 'Never', 4, 1, 'monthly', 'fixed', 100, '2026-01-01');

-- A what-if session's rows, which no preview of the live plan may show.
INSERT INTO sandbox_sessions (id, label) VALUES (1, 'Trial');
INSERT INTO bills (id, label, default_amount, start_month, pay_from_account_id, sandbox_session_id)
  VALUES (8, 'Trial bill', 999, '2026-01-01', 1, 1);
INSERT INTO income_streams (id, scenario_id, label, amount, start_month, deposit_account_id, sandbox_session_id)
  VALUES (4, 1, 'Trial pay', 999, '2026-01-01', 1, 1);
INSERT INTO amount_changes (id, item_type, item_id, effective_month, kind, value, source, sandbox_session_id)
  VALUES (4, 'bill', 1, '2026-06-01', 'set', 5000, 'user', 1);
