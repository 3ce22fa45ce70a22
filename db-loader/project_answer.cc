// The `project` answer: the whole projection as one JSON object. Written
// key by key in byte order (see json_writer.h); the key names are read by
// the front end's charts and month tables.
#include <algorithm>

#include "db-loader/db_loader.h"
#include "db-loader/json_writer.h"

namespace loader {
namespace {

// The maps of one answer share their key orders from month to month.
struct MapOrders {
  // Balances, bills and income each keep their own order, since the three maps are keyed by
  // different ids.
  IdKeyOrder balances;
  IdKeyOrder bills;
  IdKeyOrder income;
  // Serves two maps in turn, the account names before the months and the scenario names after
  // them.
  IdKeyOrder names;
  // Lent to one map at a time; the maps are never written inside one another, so a single buffer
  // is enough.
  std::vector<engine::Id> scratch;
};

// Income and expenses share one record but name the account differently, and byte order puts that
// key in different places: "deposit_account_id" before "id", "pay_from_account_id" after "label".
void write_one_time(JsonWriter& w, const engine::OneTimeItem& item, bool income) {
  w.begin_object();
  w.key("amount").money(item.amount);
  if (income) w.key("deposit_account_id").optional_integer(item.account_id);
  w.key("id").integer(item.id);
  w.key("label").optional_string(item.label);
  if (!income) w.key("pay_from_account_id").optional_integer(item.account_id);
  w.key("planned_month").month(item.planned_month);
  w.end_object();
}

// Byte order, not time, decides the sequence, which is why `from_after` is written ahead of
// `from_before`.
void write_transfer(JsonWriter& w, const engine::TransferResult& t) {
  w.begin_object();
  w.key("from_after").money(t.from_after);
  w.key("from_before").money(t.from_before);
  w.key("id").integer(t.id);
  w.key("keep").money(t.keep);
  w.key("moved").money(t.moved);
  w.key("planned").optional_money(t.planned);
  w.key("reason").string(engine::transfer_reason_text(t.reason));
  w.key("remaining").optional_money(t.remaining);
  w.end_object();
}

// `order` must be the member of `orders` kept for this kind of map.
void write_money_map(JsonWriter& w, MapOrders& orders, IdKeyOrder& order,
                     const engine::FlatMap<engine::Id, double>& map) {
  write_id_map(w, order, orders.scratch, map, [&w](double v) { w.money(v); });
}

void write_id_list(JsonWriter& w, const engine::FlatSet<engine::Id>& ids) {
  w.begin_array();
  for (auto id : ids) w.integer(id);
  w.end_array();
}

// The sequence of calls is the key order of the output, so a new field goes in at its alphabetical
// place and not at the end. `month_key` is the text already used as this month's key, so the two
// cannot differ.
void write_month(JsonWriter& w, MapOrders& orders, const std::string& month_key, const engine::ProjectionMonth& m) {
  w.begin_object();
  w.key("account_balances");
  write_money_map(w, orders, orders.balances, m.account_balances);
  w.key("active_scenario_id").optional_integer(m.active_scenario_id);
  w.key("active_scenario_name").string(m.active_scenario_name);
  w.key("bills_applied");
  write_money_map(w, orders, orders.bills, m.bills_applied);
  // The key is left out when both sets are empty. If only one has ids, both lists are written and
  // the other is an empty array.
  if (!m.estimated_income.empty() || !m.estimated_bills.empty()) {
    w.key("estimated").begin_object();
    w.key("bills");
    write_id_list(w, m.estimated_bills);
    w.key("income");
    write_id_list(w, m.estimated_income);
    w.end_object();
  }
  w.key("income_applied");
  write_money_map(w, orders, orders.income, m.income_applied);
  w.key("month").string(month_key);
  w.key("net_worth").money(m.net_worth);
  w.key("one_time_expenses").begin_array();
  for (const auto& item : m.one_time_expenses) write_one_time(w, item, false);
  w.end_array();
  w.key("one_time_income").begin_array();
  for (const auto& item : m.one_time_income) write_one_time(w, item, true);
  w.end_array();
  w.key("total_expenses").money(m.total_expenses);
  w.key("total_income").money(m.total_income);
  w.key("transfers").begin_array();
  for (const auto& t : m.transfers) write_transfer(w, t);
  w.end_array();
  w.end_object();
}

void write_name_map(JsonWriter& w, MapOrders& orders, const std::map<engine::Id, std::string>& names) {
  write_id_map(w, orders.names, orders.scratch, names, [&w](const std::string& s) { w.string(s); });
}

// Month texts sort as dates only for four-digit years; sort the texts
// themselves so that any stored year still gives ordered keys.
std::vector<std::pair<std::string, const engine::ProjectionMonth*>> months_in_key_order(
    const engine::Projection& projection) {
  std::vector<std::pair<std::string, const engine::ProjectionMonth*>> months;
  months.reserve(projection.months.size());
  // The pointers lead into `projection.months`, so the list is only good while the projection
  // lives unchanged.
  for (const auto& [date, m] : projection.months) months.emplace_back(engine::month_text(date), &m);
  // Date order normally is text order already, and then one pass is the whole cost. A five-digit
  // year breaks it: "10000" sorts before "9999" as text.
  if (!std::is_sorted(months.begin(), months.end(), [](const auto& a, const auto& b) { return a.first < b.first; })) {
    std::stable_sort(months.begin(), months.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  return months;
}

// Both public functions go through here, so the collected and the streamed answer have the same
// keys in the same order. The map orders live for one answer.
void write_answer(JsonWriter& w, const engine::Projection& projection) {
  const auto months = months_in_key_order(projection);
  MapOrders orders;
  w.begin_object();
  w.key("accounts");
  write_name_map(w, orders, projection.account_names);
  w.key("chart_series").begin_array();
  w.end_array();
  w.key("end_month").month(projection.end_month);
  // Like the empty `chart_series` above, this key is written in every answer with a fixed value.
  w.key("generated_at").null();
  w.key("months").begin_object();
  for (const auto& [text, m] : months) {
    w.key(text);
    write_month(w, orders, text, *m);
  }
  w.end_object();
  w.key("sandbox_id").optional_integer(projection.sandbox_id);
  w.key("scenarios");
  write_name_map(w, orders, projection.scenario_names);
  w.key("start_month").month(projection.start_month);
  w.end_object();
}

}  // namespace

std::string project_answer(const engine::Projection& projection) {
  JsonWriter w;
  // Also guards `begin()`, which has no month to point at in an empty projection.
  if (!projection.months.empty()) {
    // One allocation for the whole answer: about 16 bytes per map entry and
    // 170 per transfer, from the first month's sizes.
    const auto& m = projection.months.begin()->second;
    std::size_t per_month = 400 + 16 * (m.account_balances.size() + m.bills_applied.size() + m.income_applied.size()) +
                            170 * m.transfers.size();
    // Adds a quarter of headroom. With 34 map entries and 2 transfers a month is put at 400 + 544
    // + 340 = 1284 bytes, so 120 months reserve 1024 + 192600 = 193624.
    w.reserve(1024 + projection.months.size() * per_month * 5 / 4);
  }
  write_answer(w, projection);
  return w.take();
}

// The sink is set before the first key is written, and `finish` comes after the last one, once the
// object is closed.
void write_project_answer(const engine::Projection& projection, const std::function<void(std::string_view)>& sink) {
  JsonWriter w;
  w.stream_to(sink);
  write_answer(w, projection);
  w.finish();
}

}  // namespace loader
