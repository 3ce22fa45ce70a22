CREATE INDEX idx_income_streams_scenario ON income_streams (scenario_id);
