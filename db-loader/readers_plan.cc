// Readers of accounts, scenarios, income streams, amount changes and
// scenario switches.
#include <fmt/format.h>

#include "db-loader/read_util.h"
#include "db-loader/readers.h"

namespace loader {

using engine::Id;

// Returns the active accounts by id. The getters address columns by position, so the SELECT list
// and the numbers below have to change together.
LoadResult<std::map<Id, engine::Account>> read_accounts(sqlite::Connection& conn) {
  LOADER_TRY(st, conn.prepare("SELECT id, name, type, current_balance, credit_limit, cc_closing_day, cc_payment_day, "
                              "cc_payment_account_id, cc_is_autopay, cc_payment_type, cc_fixed_amount, interest_rate, "
                              "cc_monthly_payment, loc_payment_type FROM accounts WHERE is_active = 1 ORDER BY id"));
  std::map<Id, engine::Account> out;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    engine::Account a;
    LOADER_TRY(id, st.get_int(0));
    LOADER_TRY(name, st.get_text(1));
    LOADER_TRY(type, st.get_text(2));
    LOADER_TRY(balance, st.get_float(3));
    LOADER_TRY(limit, st.get_optional_float(4));
    LOADER_TRY(closing, st.get_optional_int(5));
    LOADER_TRY(payment_day, st.get_optional_int(6));
    LOADER_TRY(payment_account, st.get_optional_int(7));
    LOADER_TRY(autopay, st.get_optional_int(8));
    LOADER_TRY(payment_type, st.get_optional_text(9));
    LOADER_TRY(fixed, st.get_optional_float(10));
    LOADER_TRY(rate, st.get_optional_float(11));
    LOADER_TRY(monthly, st.get_optional_float(12));
    LOADER_TRY(loc_type, st.get_optional_text(13));
    a.id = id;
    a.name = std::move(name);
    a.type = std::move(type);
    a.current_balance = balance;
    a.credit_limit = limit;
    a.cc_closing_day = closing;
    a.cc_payment_day = payment_day;
    a.cc_payment_account_id = payment_account;
    // NULL counts as off and any non-zero number as on, so a stored 7 means autopay.
    a.cc_is_autopay = autopay.value_or(0) != 0;
    a.cc_payment_type = std::move(payment_type);
    a.cc_fixed_amount = fixed;
    a.interest_rate = rate;
    a.cc_monthly_payment = monthly;
    a.loc_payment_type = std::move(loc_type);
    out.insert_or_assign(id, std::move(a));
  }
  return out;
}

LoadResult<std::map<Id, engine::Scenario>> read_scenarios(sqlite::Connection& conn) {
  LOADER_TRY(st, conn.prepare("SELECT id, name, is_baseline FROM scenarios ORDER BY id"));
  std::map<Id, engine::Scenario> out;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    LOADER_TRY(id, st.get_int(0));
    LOADER_TRY(name, st.get_text(1));
    LOADER_TRY(baseline, st.get_int(2));
    // The name is moved into the scenario, which is built with its own id so that key and content
    // agree.
    out.insert_or_assign(id, engine::Scenario{id, std::move(name), baseline != 0});
  }
  return out;
}

LoadResult<Id> find_baseline_scenario(const std::map<Id, engine::Scenario>& scenarios) {
  // Several baselines are tolerated: the lowest id wins.
  for (const auto& [id, s] : scenarios) {
    // The map iterates in ascending id order, so the first flagged scenario is the lowest: with 3
    // and 5 both flagged, 3 is returned.
    if (s.is_baseline) return id;
  }
  // Also reached when there are no scenarios at all.
  return std::unexpected(LoaderError::no_baseline());
}

namespace {

// A stream with its dates still as text and its raise month unchecked, held until every row has
// been read.
struct RawStream {
  engine::IncomeStream s;
  std::string start_month;
  std::optional<std::string> end_month;
  std::optional<std::int64_t> raise_month;
  std::optional<std::string> pay_anchor;
};

}  // namespace

// Reads the live streams and those of the given session, in id order. The rows are drained first
// and interpreted afterwards, so a column that cannot be read is reported ahead of an unknown
// frequency or a bad date in an earlier row.
LoadResult<std::vector<engine::IncomeStream>> read_income_streams(sqlite::Connection& conn, Sandbox sandbox) {
  // The two probed columns sit at positions 9 and 10. In a table that lacks them the probe puts
  // NULL there, which keeps the later session column at 11 and makes both values empty through the
  // optional getters.
  std::string sql = fmt::format(
      "SELECT id, scenario_id, label, amount, frequency, start_month, end_month, deposit_account_id, "
      "escalation_rate, {}, {}, sandbox_session_id FROM income_streams "
      "WHERE sandbox_session_id IS NULL OR sandbox_session_id = ? ORDER BY id",
      probe_column(conn, "income_streams", "raise_month"), probe_column(conn, "income_streams", "pay_anchor_date"));
  LOADER_TRY(st, prepare_bound(conn, sql, {sandbox_value(sandbox)}));
  std::vector<RawStream> raw;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    RawStream r;
    LOADER_TRY(id, st.get_int(0));
    LOADER_TRY(scenario, st.get_int(1));
    LOADER_TRY(label, st.get_optional_text(2));
    LOADER_TRY(amount, st.get_float(3));
    LOADER_TRY(frequency, st.get_text(4));
    LOADER_TRY(start, st.get_text(5));
    LOADER_TRY(end, st.get_optional_text(6));
    LOADER_TRY(deposit, st.get_optional_int(7));
    LOADER_TRY(escalation, st.get_optional_float(8));
    LOADER_TRY(raise, st.get_optional_int(9));
    LOADER_TRY(anchor, st.get_optional_text(10));
    LOADER_TRY(session, st.get_optional_int(11));
    r.s.id = id;
    // A session's stream keeps the scenario that was the baseline when it
    // was made (the column cannot be empty), but it is the session's own
    // addition and pays under whichever scenario is in force.
    if (!session) r.s.scenario_id = scenario;
    r.s.label = std::move(label);
    r.s.amount = amount;
    r.s.frequency = std::move(frequency);
    r.s.deposit_account_id = deposit;
    r.s.escalation_rate = escalation;
    r.start_month = std::move(start);
    r.end_month = std::move(end);
    r.raise_month = raise;
    r.pay_anchor = std::move(anchor);
    raw.push_back(std::move(r));
  }
  std::vector<engine::IncomeStream> out;
  out.reserve(raw.size());
  for (auto& r : raw) {
    // The frequency comes before the dates of the same stream, so a stream bad in both reports the
    // frequency. The first argument names the stream for the message, as in income_stream 1 "Pay",
    // with an empty label when none is stored.
    if (auto known = check_stored_frequency(fmt::format("income_stream {} \"{}\"", r.s.id, r.s.label.value_or("")),
                                            r.s.frequency, engine::kIncomeFrequencies);
        !known) {
      return std::unexpected(known.error());
    }
    // Anchor, start and end are parsed in this order, and the first one that fails is the one
    // reported.
    LOADER_TRY(anchor, parse_pay_anchor_date(r.pay_anchor));
    LOADER_TRY(start, parse_stored_date(r.start_month));
    LOADER_TRY(end, parse_optional_date(r.end_month));
    r.s.pay_anchor_date = anchor;
    r.s.start_month = start;
    r.s.end_month = end;
    // A number that is no month does not fail the load: 12 is kept, while 0, 13 and -1 leave the
    // stream without a raise month.
    r.s.raise_month = month_of_year(r.raise_month);
    out.push_back(std::move(r.s));
  }
  return out;
}

namespace {

// The five columns that the shared table and the older tables both deliver, in the order of these
// fields.
struct RawChange {
  Id item_id = 0;
  std::string month;
  std::string kind;
  std::optional<double> value;
  bool one_month = false;
};

// A number as the change error shows it: always with a fractional part.
std::string change_value_text(std::optional<double> v) {
  if (!v) return "None";
  std::string n = fmt::format("{}", *v);
  // fmt prints 100.0 as 100, so .0 is added to give Some(100.0); 2.5 is left alone. The letters
  // catch exponents such as 1e+20 as well as nan and inf, none of which may get the suffix.
  if (n.find_first_of(".eEn") == std::string::npos) n += ".0";
  return fmt::format("Some({})", n);
}

// The statement for files from before the shared amount-changes table: the
// older per-kind tables, mapped onto the same five columns. Two rows of one
// item and month (a live one and a sandbox's) are both kept and the later in
// the list wins, so ties go by id as they do in the shared table, not by
// whatever order the database hands them out in.
std::string legacy_change_sql(sqlite::Connection& conn, std::string_view item_type) {
  // An income adjustment is always a plain new amount, so kind and one_month are constants. Any
  // other item type is taken for a bill below.
  if (item_type == "income") {
    return "SELECT income_stream_id, effective_month, 'set', new_amount, 0 FROM income_adjustments "
           "WHERE sandbox_session_id IS NULL OR sandbox_session_id = ? ORDER BY income_stream_id, effective_month, id";
  }
  // A terminator row counts as having no amount, whatever number it stores. Where the column does
  // not exist, a NULL amount alone carries that meaning.
  std::string amount = compiles(conn, "SELECT is_terminator FROM bill_amount_schedule LIMIT 0")
                           ? "CASE WHEN is_terminator = 1 THEN NULL ELSE amount END"
                           : "amount";
  // The amount expression is used for both the kind and the value, so the two cannot disagree: 80
  // gives 'set' with 80, and a terminator storing 0 gives 'resume' with NULL.
  return fmt::format(
      "SELECT bill_id, effective_month, CASE WHEN ({0}) IS NULL THEN 'resume' ELSE 'set' END, {0}, 0 "
      "FROM bill_amount_schedule WHERE sandbox_session_id IS NULL OR sandbox_session_id = ? "
      "ORDER BY bill_id, effective_month, id",
      amount);
}

}  // namespace

// Collects the changes of one item type by item id, each list by month and then by row id. The
// table is chosen once per call; after that both sources go through the same reading and checking.
LoadResult<std::map<Id, std::vector<engine::AmountChange>>> read_amount_changes(sqlite::Connection& conn,
                                                                                std::string_view item_type,
                                                                                Sandbox sandbox) {
  std::vector<sqlite::Value> params;
  std::string sql;
  // The parameters are chosen with the statement because the counts differ: the shared table needs
  // the item type and the sandbox, while an older table holds a single type and needs the sandbox
  // alone.
  if (compiles(conn, "SELECT 1 FROM amount_changes LIMIT 0")) {
    sql =
        "SELECT item_id, effective_month, kind, value, one_month FROM amount_changes WHERE item_type = ?1 AND "
        "(sandbox_session_id IS NULL OR sandbox_session_id = ?2) ORDER BY item_id, effective_month, id";
    params = {std::string(item_type), sandbox_value(sandbox)};
  } else {
    sql = legacy_change_sql(conn, item_type);
    params = {sandbox_value(sandbox)};
  }
  LOADER_TRY(st, prepare_bound(conn, sql, params));
  std::vector<RawChange> raw;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    LOADER_TRY(item, st.get_int(0));
    LOADER_TRY(month, st.get_text(1));
    LOADER_TRY(kind, st.get_text(2));
    LOADER_TRY(value, st.get_optional_float(3));
    LOADER_TRY(one_month, st.get_int(4));
    raw.push_back(RawChange{item, std::move(month), std::move(kind), value, one_month != 0});
  }
  std::map<Id, std::vector<engine::AmountChange>> out;
  for (const auto& r : raw) {
    engine::AmountChange c;
    c.one_month = r.one_month;
    // A 'set' or 'percent' without a value matches no branch and falls through to the error at the
    // end, as does a kind in other letter case. 'ends' and 'resume' accept a stored value but do
    // not pass it on.
    if (r.kind == "set" && r.value) {
      c.kind = engine::AmountChangeKind::Set;
      c.value = r.value;
    } else if (r.kind == "percent" && r.value) {
      c.kind = engine::AmountChangeKind::Percent;
      c.value = r.value;
    } else if (r.kind == "ends") {
      c.kind = engine::AmountChangeKind::Ends;
    } else if (r.kind == "resume") {
      c.kind = engine::AmountChangeKind::Resume;
    } else {
      // The month goes into the message as stored, since it has not been parsed yet; an unusable
      // kind is thus reported even when the month is bad too.
      return std::unexpected(LoaderError::month_parse(fmt::format(
          "{} {} {}: change '{}' with value {}", item_type, r.item_id, r.month, r.kind, change_value_text(r.value))));
    }
    LOADER_TRY(month, parse_stored_date(r.month));
    c.effective_month = month;
    out[r.item_id].push_back(c);
  }
  return out;
}

// Returns the live switches and the session's, sorted by the month's text, which for YYYY-MM-DD is
// date order. A switch may lack the scenario it leaves, but it must name the one it goes to.
LoadResult<std::vector<engine::ScenarioSwitch>> read_scenario_switches(sqlite::Connection& conn, Sandbox sandbox) {
  // The projection lets the later of two switches in one month win, so the
  // order among them must not be left to the database: the newer row last.
  LOADER_TRY(st, prepare_bound(conn,
                               "SELECT from_scenario_id, to_scenario_id, switch_month FROM scenario_switches "
                               "WHERE sandbox_session_id IS NULL OR sandbox_session_id = ? ORDER BY switch_month, id",
                               {sandbox_value(sandbox)}));
  std::vector<std::pair<engine::ScenarioSwitch, std::string>> raw;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    LOADER_TRY(from, st.get_optional_int(0));
    LOADER_TRY(to, st.get_int(1));
    LOADER_TRY(month, st.get_text(2));
    engine::ScenarioSwitch s;
    s.from_scenario_id = from;
    s.to_scenario_id = to;
    raw.emplace_back(s, std::move(month));
  }
  std::vector<engine::ScenarioSwitch> out;
  out.reserve(raw.size());
  for (auto& [s, month] : raw) {
    LOADER_TRY(d, parse_stored_date(month));
    s.switch_month = d;
    out.push_back(s);
  }
  return out;
}

}  // namespace loader
