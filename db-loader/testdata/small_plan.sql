-- A small plan worked out by hand for January to March 2024.
-- Checking 5000; a card owing 300 (fixed payments, 12 %); savings 1000 at 6 %.
INSERT INTO accounts (id, name, type, current_balance) VALUES (1, 'Checking', 'checking', 5000);
INSERT INTO accounts (id, name, type, current_balance, cc_payment_type, interest_rate)
  VALUES (2, 'Card', 'credit_card', 300, 'fixed', 0.12);
INSERT INTO accounts (id, name, type, current_balance, interest_rate) VALUES (3, 'Savings', 'savings', 1000, 0.06);

-- Salary into checking; a twice-a-month side income into the default account.
INSERT INTO income_streams (id, scenario_id, label, amount, frequency, start_month, deposit_account_id)
  VALUES (1, 1, 'Salary', 3000, 'monthly', '2024-01-01', 1);
INSERT INTO income_streams (id, scenario_id, label, amount, frequency, start_month)
  VALUES (2, 1, 'Side', 250, 'twice_a_month', '2024-01-01');

-- Rent rises to 1300 in March; the card payment is more than the card owes;
-- streaming has a 10 % yearly raise every February since 2023; the kids'
-- club is paid every two weeks.
INSERT INTO bills (id, label, default_amount, frequency, start_month, pay_from_account_id)
  VALUES (1, 'Rent', 1200, 'monthly', '2024-01-01', 1);
INSERT INTO bills (id, label, default_amount, frequency, start_month, pay_from_account_id, pay_to_account_id)
  VALUES (2, 'Card payment', 500, 'monthly', '2024-01-01', 1, 2);
INSERT INTO bills (id, label, category, default_amount, frequency, start_month, pay_from_account_id,
                   escalation_rate, raise_month)
  VALUES (3, 'Streaming', 'Fun', 15, 'monthly', '2023-02-01', 1, 0.1, 2);
INSERT INTO bills (id, label, default_amount, frequency, pay_anchor_date, start_month, pay_from_account_id)
  VALUES (4, 'Kids club', 100.1, 'every_2_weeks', '2024-01-05', '2024-01-01', 1);
INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value)
  VALUES ('bill', 1, '2024-03-01', 'set', 1300);

INSERT INTO one_time_expenses (id, label, amount, planned_month) VALUES (1, 'Repair', 250, '2024-02-01');
INSERT INTO one_time_income (id, label, amount, planned_month, deposit_account_id)
  VALUES (1, 'Gift', 100, '2024-03-01', 3);

INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month)
  VALUES (1, 'Save', 1, 3, 'monthly', 'fixed', 200, '2024-01-01');

-- In February the first side payment and the second club payment are done.
INSERT INTO event_completions (id, event_type, event_id, month, occurrence) VALUES (1, 'income', 2, '2024-02-01', 1);
INSERT INTO event_completions (id, event_type, event_id, month, occurrence) VALUES (2, 'bill', 4, '2024-02-01', 2);
