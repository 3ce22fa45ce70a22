-- Files before version 8 kept a yearly rate of 1 or more as a percentage
-- (22.9 for 22.9 % a year), the way every rate of 1 or more that reaches
-- the program is read; from version 8 on a file keeps every rate as a
-- fraction (0.229). Each becomes its fraction, rounded to 8 decimal places
-- as a rate that is sent is; a rate below 1 is a fraction already and stays.
UPDATE accounts SET interest_rate = round(interest_rate / 100.0, 8) WHERE interest_rate >= 1;
UPDATE bills SET loan_annual_rate = round(loan_annual_rate / 100.0, 8) WHERE loan_annual_rate >= 1;
