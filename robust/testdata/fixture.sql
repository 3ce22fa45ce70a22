-- Rows the heavy plan lacks, added on top of it so that every command has a
-- row to work on: sandbox sessions with their own items, a second scenario
-- with a switch, one-time items, milestones, a saved chart, a spending
-- entry, schedule and income changes, a stored payoff plan, an unused and a
-- closed account, a card paid in full by autopay that has no payment bill yet. Ids from 9001 on stay clear of the heavy plan's; the
-- example arguments name them.
INSERT INTO accounts (id, name, type, current_balance) VALUES (9001, 'Old savings', 'savings', 0);
INSERT INTO accounts (id, name, type, current_balance, is_active) VALUES (9002, 'Closed checking', 'checking', 0, 0);
INSERT INTO accounts (id, name, type, current_balance, cc_is_autopay, cc_payment_account_id)
    VALUES (9003, 'Autopay card', 'credit_card', 0, 1, 1);

INSERT INTO sandbox_sessions (id, label, notes, color) VALUES (9001, 'Try a raise', 'what if', '#336699');
INSERT INTO sandbox_sessions (id, label) VALUES (9002, 'Empty session');

INSERT INTO scenarios (id, name, description, is_baseline) VALUES (9001, 'Job change', 'new employer', 0);
INSERT INTO income_streams (id, scenario_id, label, amount, frequency, start_month, deposit_account_id)
    VALUES (9001, 9001, 'New job', 5200, 'monthly', '2028-01-01', 1);
INSERT INTO income_streams (id, scenario_id, label, amount, frequency, start_month, deposit_account_id,
                            sandbox_session_id)
    VALUES (9002, 1, 'Freelance', 700, 'monthly', '2026-08-01', 2, 9001);
INSERT INTO scenario_switches (id, from_scenario_id, to_scenario_id, switch_month, notes)
    VALUES (9001, 1, 9001, '2028-01-01', 'start the new job');

INSERT INTO bills (id, label, default_amount, frequency, start_month, pay_from_account_id, sandbox_session_id)
    VALUES (9001, 'Daycare', 1100, 'monthly', '2027-01-01', 1, 9001);
INSERT INTO bills (id, label, default_amount, frequency, start_month, pay_from_account_id, is_envelope)
    VALUES (9002, 'Groceries', 600, 'monthly', '2025-01-01', 2, 1);
INSERT INTO spending_entries (id, bill_id, month, amount, label) VALUES (9001, 9002, '2026-06-01', 42.5, 'market');

INSERT INTO amount_changes (id, item_type, item_id, effective_month, kind, value)
    VALUES (9001, 'bill', 30, '2027-01-01', 'set', 99);
INSERT INTO amount_changes (id, item_type, item_id, effective_month, kind, value)
    VALUES (9002, 'income', 2, '2027-03-01', 'set', 700);
INSERT INTO amount_changes (id, item_type, item_id, effective_month, kind, sandbox_session_id)
    VALUES (9003, 'income', 3, '2027-01-01', 'ends', 9001);
INSERT INTO amount_changes (id, item_type, item_id, effective_month, kind, sandbox_session_id)
    VALUES (9004, 'bill', 20, '2027-02-01', 'ends', 9001);

INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month,
                       sandbox_session_id)
    VALUES (9001, 'Sandbox saving', 1, 5, 'monthly', 'fixed', 100, '2026-07-01', 9001);
INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month,
                       end_month)
    VALUES (9002, 'Once to savings', 1, 5, 'once', 'fixed', 400, '2026-09-01', '2026-09-01');
INSERT INTO transfer_changes (id, transfer_id, effective_month, kind, value)
    VALUES (9001, 2, '2027-01-01', 'amount', 300);
INSERT INTO transfer_changes (id, transfer_id, effective_month, kind, value, one_month)
    VALUES (9002, 2, '2026-11-01', 'amount', 250, 1);

INSERT INTO one_time_income (id, label, amount, planned_month, deposit_account_id)
    VALUES (9001, 'Tax refund', 1300, '2027-04-01', 1);
INSERT INTO one_time_income (id, label, amount, planned_month, deposit_account_id, sandbox_session_id)
    VALUES (9002, 'Signing bonus', 3000, '2026-09-01', 1, 9001);
INSERT INTO one_time_expenses (id, label, amount, planned_month, pay_from_account_id)
    VALUES (9001, 'New roof', 9000, '2027-07-01', 2);
INSERT INTO one_time_expenses (id, label, amount, planned_month, pay_from_account_id, sandbox_session_id)
    VALUES (9002, 'Move', 2500, '2026-10-01', 1, 9001);

INSERT INTO milestones (id, label, planned_month, planned_date, emoji)
    VALUES (9001, 'Card paid off', '2028-05-01', '2028-05-20', '*');
INSERT INTO milestones (id, label, planned_month, sandbox_session_id) VALUES (9002, 'Raise', '2027-01-01', 9001);

INSERT INTO chart_configurations (id, label, chart_type, date_range_months) VALUES (9001, 'Savings', 'bar', 36);
INSERT INTO chart_series (id, chart_id, series_type, source_id, sort_order) VALUES (9001, 9001, 'account', 5, 1);

INSERT INTO strategy_config (id, attack_order, monthly_budget, applied_at, debt_free_month)
    VALUES (1, '[10,12]', 1500, '2026-06-01', '2029-03-01');

-- Ten years of projection by default rather than the heavy plan's forty:
-- every row is still read, and the many projections of the tests stay short.
UPDATE user_settings SET projection_end_year = 2036;
