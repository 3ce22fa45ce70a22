// Golden projection scenarios: each engine/testdata/*.json file holds a small
// plan, the months to project and the figures expected in them. A new case is
// a new file. Only the keys an expected month lists are compared, so a file
// states what it is about and nothing else; a listed map or list is compared
// whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace engine {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Absolute and far below a cent: it absorbs the last-bit differences of summed doubles, while an
// amount off by 0.01 still fails.
constexpr double kTolerance = 1e-6;

// Throws on a bad date, so that it is not taken for an absent one. The message quotes the JSON
// value and adds the parser's own error.
Date date_of(const json& j) {
  auto d = parse_date(j.get<std::string>());
  if (!d) throw std::runtime_error("bad date " + j.dump() + ": " + d.error());
  return *d;
}

// A key given as null reads the same as one left out, while a value of the wrong type throws from
// get. The optional keeps a missing interest rate distinct from a rate of 0.
template <class T>
std::optional<T> opt(const json& obj, const char* key) {
  if (!obj.contains(key) || obj.at(key).is_null()) return std::nullopt;
  return obj.at(key).get<T>();
}

std::optional<Date> opt_date(const json& obj, const char* key) {
  if (!obj.contains(key) || obj.at(key).is_null()) return std::nullopt;
  return date_of(obj.at(key));
}

// Absent lists and objects read as empty ones; the fallbacks outlive every
// loop over them.
const json& list_of(const json& obj, const char* key) {
  static const json empty = json::array();
  return obj.contains(key) ? obj.at(key) : empty;
}

const json& object_of(const json& obj, const char* key) {
  static const json empty = json::object();
  return obj.contains(key) ? obj.at(key) : empty;
}

// JSON object keys are text, so an id used as a key is written "7" and turned back into a number
// here. A key that does not begin with a number makes std::stoll throw.
Id id_of(const std::string& key) { return std::stoll(key); }

// A misspelt key would otherwise be read as absent and its case would quietly
// check less than it claims, so every object a case gives is held to the keys
// this harness reads.
std::optional<std::string> unknown_key(const json& obj, std::initializer_list<std::string_view> known) {
  // Only the first offender is returned. A non-empty array given where an object belongs is caught
  // too, because items() gives its elements the keys "0", "1" and so on.
  for (const auto& [key, value] : obj.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) return key;
  }
  return std::nullopt;
}

// For the input side of a case: it throws, and the test body reports the message with the file's
// path. The expectation checks call unknown_key directly instead, record a failure and go on
// comparing.
void require_keys(const json& obj, std::initializer_list<std::string_view> known, const char* what) {
  if (auto key = unknown_key(obj, known)) throw std::runtime_error(std::string("unknown key in ") + what + ": " + *key);
}

// Unknown text throws instead of falling back to a default kind. A new enumerator needs a line
// here before a case can use it.
AmountChangeKind amount_kind(const std::string& k) {
  if (k == "set") return AmountChangeKind::Set;
  if (k == "percent") return AmountChangeKind::Percent;
  if (k == "ends") return AmountChangeKind::Ends;
  if (k == "resume") return AmountChangeKind::Resume;
  throw std::runtime_error("unknown amount change kind " + k);
}

TransferChangeKind transfer_kind(const std::string& k) {
  if (k == "amount") return TransferChangeKind::Amount;
  if (k == "keep") return TransferChangeKind::Keep;
  if (k == "pause") return TransferChangeKind::Pause;
  if (k == "ends") return TransferChangeKind::Ends;
  throw std::runtime_error("unknown transfer change kind " + k);
}

// Shared by income_changes and bill_changes: an object from item id to a list of changes, kept in
// file order. An id with an empty list gets no entry, because entries appear only when a change is
// pushed.
std::map<Id, std::vector<AmountChange>> amount_changes(const json& j) {
  std::map<Id, std::vector<AmountChange>> out;
  for (const auto& [key, list] : j.items()) {
    for (const json& c : list) {
      require_keys(c, {"month", "kind", "value", "one_month"}, "amount change");
      // Month and kind are required, as at() throws without them. The value may be left out, and
      // one_month then defaults to false independently of it.
      out[id_of(key)].push_back(AmountChange{date_of(c.at("month")), amount_kind(c.at("kind")), opt<double>(c, "value"),
                                             c.value("one_month", false)});
    }
  }
  return out;
}

// Serves income and expenses alike. Expenses are written as positive amounts, since apply_one_time
// subtracts them.
std::vector<OneTimeItem> one_time_items(const json& j) {
  std::vector<OneTimeItem> out;
  for (const json& i : j) {
    require_keys(i, {"id", "label", "amount", "planned_month", "account_id"}, "one-time item");
    out.push_back(OneTimeItem{i.at("id"), opt<std::string>(i, "label"), i.at("amount"), date_of(i.at("planned_month")),
                              opt<Id>(i, "account_id")});
  }
  return out;
}

// Builds a Plan from the scenario's "plan" object. Field names follow the
// records; a plan without scenarios gets scenario 1 "Base" as its baseline.
Plan read_plan(const json& p) {
  Plan plan;
  require_keys(p,
               {"accounts", "scenarios", "baseline_scenario_id", "income_streams", "income_changes",
                "scenario_switches", "bills", "monthly_overrides", "bill_changes", "completions", "one_time_income",
                "one_time_expenses", "transfers", "transfer_completed_sums", "default_account_id", "month_spending"},
               "plan");
  for (const json& a : list_of(p, "accounts")) {
    require_keys(a, {"id", "name", "type", "current_balance", "interest_rate", "cc_payment_type", "loc_payment_type"},
                 "account");
    Account acc;
    acc.id = a.at("id");
    acc.name = a.value("name", "account " + std::to_string(acc.id));
    acc.type = a.at("type");
    acc.current_balance = a.value("current_balance", 0.0);
    acc.interest_rate = opt<double>(a, "interest_rate");
    acc.cc_payment_type = opt<std::string>(a, "cc_payment_type");
    acc.loc_payment_type = opt<std::string>(a, "loc_payment_type");
    plan.accounts[acc.id] = acc;
  }
  // Tests for the key rather than going through list_of, because its presence also decides where
  // the baseline comes from: once scenarios is given, even as an empty list, baseline_scenario_id
  // must be given too or at() throws. The is_baseline flags are not consulted for it.
  if (p.contains("scenarios")) {
    for (const json& s : p.at("scenarios")) {
      require_keys(s, {"id", "name", "is_baseline"}, "scenario");
      plan.scenarios[s.at("id")] = Scenario{s.at("id"), s.at("name"), s.value("is_baseline", false)};
    }
    plan.baseline_scenario_id = p.at("baseline_scenario_id");
  } else {
    // Id 1 must match the scenario_id fallback of income streams below; otherwise a stream that
    // names no scenario would belong to one the plan does not have.
    plan.scenarios[1] = Scenario{1, "Base", true};
    plan.baseline_scenario_id = 1;
  }
  for (const json& s : list_of(p, "income_streams")) {
    require_keys(s,
                 {"id", "scenario_id", "label", "amount", "frequency", "start_month", "end_month", "deposit_account_id",
                  "escalation_rate", "raise_month", "pay_anchor_date"},
                 "income stream");
    IncomeStream st;
    st.id = s.at("id");
    st.scenario_id = s.value("scenario_id", Id{1});
    st.label = opt<std::string>(s, "label");
    st.amount = s.at("amount");
    st.frequency = s.value("frequency", "monthly");
    st.start_month = date_of(s.at("start_month"));
    st.end_month = opt_date(s, "end_month");
    st.deposit_account_id = opt<Id>(s, "deposit_account_id");
    st.escalation_rate = opt<double>(s, "escalation_rate");
    st.raise_month = opt<std::int64_t>(s, "raise_month");
    st.pay_anchor_date = opt_date(s, "pay_anchor_date");
    plan.income_streams.push_back(st);
  }
  plan.income_changes = amount_changes(object_of(p, "income_changes"));
  for (const json& s : list_of(p, "scenario_switches")) {
    require_keys(s, {"from", "to", "month"}, "scenario switch");
    plan.scenario_switches.push_back(ScenarioSwitch{opt<Id>(s, "from"), s.at("to"), date_of(s.at("month"))});
  }
  for (const json& b : list_of(p, "bills")) {
    require_keys(
        b,
        {"id", "label", "amount", "frequency", "start_month", "end_month", "is_seasonal", "pay_from_account_id",
         "pay_to_account_id", "is_payment_bill", "escalation_rate", "raise_month", "is_envelope", "pay_anchor_date"},
        "bill");
    Bill bill;
    bill.id = b.at("id");
    bill.label = b.value("label", "bill " + std::to_string(bill.id));
    bill.default_amount = b.at("amount");
    bill.frequency = b.value("frequency", "monthly");
    bill.start_month = date_of(b.at("start_month"));
    bill.end_month = opt_date(b, "end_month");
    bill.is_seasonal = b.value("is_seasonal", false);
    bill.pay_from_account_id = opt<Id>(b, "pay_from_account_id");
    bill.pay_to_account_id = opt<Id>(b, "pay_to_account_id");
    bill.is_payment_bill = b.value("is_payment_bill", false);
    bill.escalation_rate = opt<double>(b, "escalation_rate");
    bill.raise_month = opt<std::int64_t>(b, "raise_month");
    bill.is_envelope = b.value("is_envelope", false);
    bill.pay_anchor_date = opt_date(b, "pay_anchor_date");
    plan.bills.push_back(bill);
  }
  for (const auto& [key, months] : object_of(p, "monthly_overrides").items()) {
    // Two levels of text keys: the item id, then a plain month number rather than a date. For
    // example {"4": {"12": 80}} sets monthly_overrides[4][12] to 80.
    for (const auto& [month, amount] : months.items()) plan.monthly_overrides[id_of(key)][std::stoi(month)] = amount;
  }
  plan.bill_changes = amount_changes(object_of(p, "bill_changes"));
  for (const json& c : list_of(p, "completions")) {
    // A completion is an array read by position: event type, item id, date, payment number. The
    // income step looks up number 0 for an item settled as a whole and 1 to n for the single
    // payments of a month. An unknown event type makes value() throw, and a missing element makes
    // at() throw.
    plan.completions.insert(CompletionKey{event_type_of(c.at(0).get<std::string>()).value(), c.at(1), date_of(c.at(2)),
                                          c.at(3).get<std::uint8_t>()});
  }
  plan.one_time_income = one_time_items(list_of(p, "one_time_income"));
  plan.one_time_expenses = one_time_items(list_of(p, "one_time_expenses"));
  for (const json& t : list_of(p, "transfers")) {
    require_keys(t,
                 {"id", "label", "from_account_id", "to_account_id", "is_once", "is_above", "amount", "keep_at_least",
                  "start_month", "end_month", "stop_after_total", "moved_before", "changes"},
                 "transfer");
    Transfer tr;
    tr.id = t.at("id");
    tr.label = opt<std::string>(t, "label");
    tr.from_account_id = t.at("from_account_id");
    tr.to_account_id = t.at("to_account_id");
    tr.is_once = t.value("is_once", false);
    tr.is_above = t.value("is_above", false);
    tr.amount = opt<double>(t, "amount");
    tr.keep_at_least = opt<double>(t, "keep_at_least");
    tr.start_month = date_of(t.at("start_month"));
    tr.end_month = opt_date(t, "end_month");
    tr.stop_after_total = opt<double>(t, "stop_after_total");
    tr.moved_before = t.value("moved_before", 0.0);
    // Changes to income and bills sit in maps beside their items; a transfer's changes are nested
    // in it and carry ids of their own.
    for (const json& c : list_of(t, "changes")) {
      require_keys(c, {"id", "month", "kind", "value", "one_month", "in_sandbox"}, "transfer change");
      tr.changes.push_back(TransferChange{c.at("id"), date_of(c.at("month")), transfer_kind(c.at("kind")),
                                          opt<double>(c, "value"), c.value("one_month", false),
                                          c.value("in_sandbox", false)});
    }
    plan.transfers.push_back(tr);
  }
  for (const auto& [key, sum] : object_of(p, "transfer_completed_sums").items()) {
    plan.transfer_completed_sums[id_of(key)] = sum;
  }
  plan.default_account_id = opt<Id>(p, "default_account_id");
  for (const auto& [key, spent] : object_of(p, "month_spending").items()) {
    plan.month_spending[id_of(key)] = spent;
  }
  return plan;
}

std::string describe(const FlatMap<Id, double>& m) {
  std::string s = "{";
  for (const auto& [id, v] : m) s += " " + std::to_string(id) + ": " + std::to_string(v);
  return s + " }";
}

// The size check and the lookups together make the comparison exact: an extra entry changes the
// size, and if a missing one makes up for it, the lookup reports that one. Neither check stops the
// other.
void expect_amounts(const FlatMap<Id, double>& got, const json& expected, const std::string& what) {
  std::map<Id, double> want;
  for (const auto& [key, v] : expected.items()) want[id_of(key)] = v;
  EXPECT_EQ(got.size(), want.size()) << what << ": got " << describe(got);
  for (const auto& [id, v] : want) {
    auto it = got.find(id);
    if (it == got.end()) {
      ADD_FAILURE() << what << ": no entry for " << id << ", got " << describe(got);
      continue;
    }
    EXPECT_NEAR(it->second, v, kTolerance) << what << " of " << id;
  }
}

// A null in the file demands that the value be absent, and a number demands one within tolerance.
// A key left out altogether is not checked, since callers test for it first.
void expect_optional(std::optional<double> got, const json& expected, const std::string& what) {
  if (expected.is_null()) {
    EXPECT_FALSE(got.has_value()) << what << " should be absent";
  } else if (!got) {
    ADD_FAILURE() << what << " is absent, expected " << expected.dump();
  } else {
    EXPECT_NEAR(*got, expected.get<double>(), kTolerance) << what;
  }
}

void expect_transfers(const std::vector<TransferResult>& got, const json& expected, const std::string& what) {
  // Has to be an ASSERT: it leaves the function on a length mismatch, where the loop below could
  // index expected past its end. Results are matched by position, so the file must list transfers
  // in the order the run records them.
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const TransferResult& r = got[i];
    const json& e = expected[i];
    const std::string at = what + " #" + std::to_string(i);
    if (auto key =
            unknown_key(e, {"id", "planned", "moved", "reason", "keep", "from_before", "from_after", "remaining"})) {
      ADD_FAILURE() << at << ": unknown key " << *key;
    }
    // The id is the one required key, since it shows which transfer the position holds.
    EXPECT_EQ(r.id, e.at("id").get<Id>()) << at;
    if (e.contains("planned")) expect_optional(r.planned, e.at("planned"), at + " planned");
    if (e.contains("moved")) {
      EXPECT_NEAR(r.moved, e.at("moved").get<double>(), kTolerance) << at << " moved";
    }
    if (e.contains("reason")) {
      EXPECT_EQ(transfer_reason_text(r.reason), e.at("reason").get<std::string>()) << at;
    }
    if (e.contains("keep")) {
      EXPECT_NEAR(r.keep, e.at("keep").get<double>(), kTolerance) << at << " keep";
    }
    if (e.contains("from_before")) {
      EXPECT_NEAR(r.from_before, e.at("from_before").get<double>(), kTolerance) << at << " from_before";
    }
    if (e.contains("from_after")) {
      EXPECT_NEAR(r.from_after, e.at("from_after").get<double>(), kTolerance) << at << " from_after";
    }
    if (e.contains("remaining")) expect_optional(r.remaining, e.at("remaining"), at + " remaining");
  }
}

// Keeps the order of the items, so a case must list one-time ids in the order the month recorded
// them.
std::vector<Id> item_ids(const std::vector<OneTimeItem>& items) {
  std::vector<Id> out;
  for (const OneTimeItem& i : items) out.push_back(i.id);
  return out;
}

void expect_month(const ProjectionMonth& m, const json& e, const std::string& what) {
  // A new expectation needs its key in this list as well as its own block below: without the entry
  // the case fails as misspelt, and without the block the key is accepted but not compared.
  if (auto key = unknown_key(
          e, {"scenario", "scenario_name", "balances", "income", "bills", "one_time_income", "one_time_expenses",
              "transfers", "total_income", "total_expenses", "net_worth", "estimated_income", "estimated_bills"})) {
    ADD_FAILURE() << what << ": unknown key " << *key;
  }
  if (e.contains("scenario")) {
    EXPECT_EQ(m.active_scenario_id, e.at("scenario").get<Id>()) << what;
  }
  if (e.contains("scenario_name")) {
    EXPECT_EQ(m.active_scenario_name, e.at("scenario_name").get<std::string>()) << what;
  }
  if (e.contains("balances")) expect_amounts(m.account_balances, e.at("balances"), what + " balances");
  if (e.contains("income")) expect_amounts(m.income_applied, e.at("income"), what + " income");
  if (e.contains("bills")) expect_amounts(m.bills_applied, e.at("bills"), what + " bills");
  if (e.contains("one_time_income")) {
    EXPECT_EQ(item_ids(m.one_time_income), e.at("one_time_income").get<std::vector<Id>>()) << what;
  }
  if (e.contains("one_time_expenses")) {
    EXPECT_EQ(item_ids(m.one_time_expenses), e.at("one_time_expenses").get<std::vector<Id>>()) << what;
  }
  if (e.contains("transfers")) expect_transfers(m.transfers, e.at("transfers"), what + " transfers");
  for (const char* key : {"total_income", "total_expenses", "net_worth"}) {
    if (!e.contains(key)) continue;
    // Whatever is not one of the two named totals falls through to net_worth, so a key added to
    // the loop needs its own branch here.
    const double got = std::string(key) == "total_income"     ? m.total_income
                       : std::string(key) == "total_expenses" ? m.total_expenses
                                                              : m.net_worth;
    EXPECT_NEAR(got, e.at(key).get<double>(), kTolerance) << what << " " << key;
  }
  if (e.contains("estimated_income")) {
    // Copied in the container's own iteration order and compared as a list, so the file's ids must
    // follow that order.
    EXPECT_EQ(std::vector<Id>(m.estimated_income.begin(), m.estimated_income.end()),
              e.at("estimated_income").get<std::vector<Id>>())
        << what;
  }
  if (e.contains("estimated_bills")) {
    EXPECT_EQ(std::vector<Id>(m.estimated_bills.begin(), m.estimated_bills.end()),
              e.at("estimated_bills").get<std::vector<Id>>())
        << what;
  }
}

std::vector<std::string> scenario_files() {
  std::vector<std::string> out;
  const fs::path dir = fs::path(MERIVANE_SOURCE_DIR) / "engine" / "testdata";
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".json") out.push_back(entry.path().string());
  }
  // Directory iteration order is unspecified; sorting keeps the tests in the same order from run
  // to run.
  std::sort(out.begin(), out.end());
  return out;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, ProjectsAsExpected) {
  std::ifstream in(GetParam());
  ASSERT_TRUE(in) << GetParam();
  json doc;
  Plan plan;
  // Reading reports its problems by throwing, from the JSON library as well as from the helpers
  // above; catching here turns them into one failure that names the file.
  try {
    doc = json::parse(in);
    require_keys(doc, {"description", "start", "end", "plan", "month_count", "months"}, "case");
    plan = read_plan(doc.at("plan"));
  } catch (const std::exception& e) {
    FAIL() << GetParam() << ": " << e.what();
  }
  const Projection p = run_projection(plan, date_of(doc.at("start")), date_of(doc.at("end")));
  // The loop below looks only at the months listed, so this count is what catches a month too
  // many.
  if (doc.contains("month_count")) {
    EXPECT_EQ(p.months.size(), doc.at("month_count").get<std::size_t>());
  }
  // Without this, a case with no expected months would skip the loop and pass having checked
  // nothing.
  ASSERT_TRUE(doc.contains("months") && !doc.at("months").empty()) << "a scenario must expect something";
  for (const auto& [month, expected] : doc.at("months").items()) {
    // The key is parsed before the lookup, so months match by date and not by text.
    auto it = p.months.find(date_of(month));
    if (it == p.months.end()) {
      ADD_FAILURE() << month << " was not projected";
      continue;
    }
    expect_month(it->second, expected, month);
  }
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  // gtest restricts the characters of a parameter name, so "card-payoff.json" becomes
  // "card_payoff". It also wants the names unique: files "a-b.json" and "a_b.json" would clash.
  std::string name = fs::path(info.param).stem().string();
  for (char& c : name) {
    // std::isalnum is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Golden, ::testing::ValuesIn(scenario_files()), test_name);

}  // namespace
}  // namespace engine
