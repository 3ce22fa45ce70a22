// The `explain_amount` answer: how one bill's or income stream's amount in
// one month was worked out, step by step, beside the projection's figure.
#include <fmt/format.h>

#include <cmath>

#include "db-loader/db_loader.h"
#include "db-loader/json_writer.h"

namespace loader {
namespace {

// Steps carry no amount of their own for "own" and "resume": they show the
// item's usual amount, which only the caller knows.
void write_step(JsonWriter& w, const engine::ExplainStep& s, bool seasonal, double base_amount) {
  w.begin_object();
  switch (s.kind) {
    case engine::ExplainKind::Own:
      w.key("amount").money(base_amount);
      w.key("seasonal").boolean(seasonal);
      w.key("step").string("own");
      break;
    case engine::ExplainKind::Set:
      w.key("month").month(s.month);
      w.key("one_month").boolean(s.one_month);
      w.key("step").string("set");
      w.key("value").money(s.value);
      break;
    case engine::ExplainKind::Percent:
      w.key("month").month(s.month);
      w.key("one_month").boolean(s.one_month);
      w.key("percent").number(s.value);
      w.key("step").string("percent");
      break;
    case engine::ExplainKind::Resume:
      w.key("amount").money(base_amount);
      w.key("month").month(s.month);
      w.key("step").string("resume");
      break;
    case engine::ExplainKind::Ends:
      w.key("month").month(s.month);
      w.key("one_month").boolean(s.one_month);
      w.key("step").string("ends");
      break;
    case engine::ExplainKind::Raises:
      w.key("count").integer(s.count);
      w.key("estimated").boolean(true);
      w.key("raise_month").integer(s.raise_month);
      w.key("rate").number(s.rate);
      w.key("step").string("raises");
      break;
  }
  w.end_object();
}

void write_steps(JsonWriter& w, const std::vector<engine::ExplainStep>& steps, bool seasonal, double base_amount) {
  w.begin_array();
  for (const auto& s : steps) write_step(w, s, seasonal, base_amount);
  w.end_array();
}

std::optional<double> applied_entry(const engine::FlatMap<engine::Id, double>* applied, engine::Id id) {
  if (applied == nullptr) return std::nullopt;
  auto it = applied->find(id);
  if (it == applied->end()) return std::nullopt;
  return it->second;
}

std::string explain_bill(const engine::Plan& plan, const engine::ProjectionMonth* pm, const engine::Bill& bill,
                         engine::Date month) {
  auto rule = engine::bill_amount_for_month(bill, month, plan.monthly_overrides, plan.bill_changes);

  double base = bill.default_amount;
  if (bill.is_seasonal) {
    if (auto o = plan.monthly_overrides.find(bill.id); o != plan.monthly_overrides.end()) {
      auto m = o->second.find(static_cast<int>(static_cast<unsigned>(month.month())));
      if (m != o->second.end()) base = m->second;
    }
  }
  auto forecast = applied_entry(pm ? &pm->bills_applied : nullptr, bill.id);
  bool ended = rule.origin == engine::AmountOrigin::None;
  double rule_amount = rule.amount.value_or(std::nan(""));

  // The projection charges what the balance calls for only for the account's
  // own payment bill, in a mode that follows the balance, when no change set
  // the month's amount; any other bill into an account (a fixed payment, one
  // capped at what is owed) is charged its own amount.
  bool worked_out_from_balance = false;
  if (forecast && rule.origin == engine::AmountOrigin::Own && bill.pay_to_account_id &&
      payment_bill_in(plan, *bill.pay_to_account_id) == bill.id) {
    auto to = plan.accounts.find(*bill.pay_to_account_id);
    // The account's mode alone decides whether there is such a payment.
    worked_out_from_balance =
        to != plan.accounts.end() && engine::balance_following_payment(to->second, 0.0).has_value();
  }

  auto occ = engine::occurrences_in_month(bill.frequency, bill.pay_anchor_date, bill.start_month, month);

  JsonWriter w;
  w.begin_object();
  w.key("amount");
  if (ended) {
    w.null();
  } else {
    w.money(rule_amount);
  }
  w.key("forecast_amount").optional_money(forecast);
  w.key("id").integer(bill.id);
  w.key("includes_estimated_raises").boolean(rule.raises > 0 && !worked_out_from_balance);
  w.key("item_type").string("bill");
  w.key("label").string(bill.label);
  w.key("month").month(month);
  w.key("per_month");
  // Only a bill paid on two or more dates in the month has a month total
  // that differs from one payment.
  if (occ.kind == engine::Occurrences::Kind::Dates && occ.dates.size() >= 2) {
    auto n = static_cast<std::int64_t>(occ.dates.size());
    w.begin_object();
    w.key("amount");
    if (ended) {
      w.null();
    } else {
      w.money(rule_amount * static_cast<double>(n));
    }
    w.key("payments").integer(n);
    w.end_object();
  } else {
    w.null();
  }
  w.key("steps");
  write_steps(w, rule.steps, bill.is_seasonal, base);
  w.key("worked_out_from_balance").boolean(worked_out_from_balance);
  w.end_object();
  return w.take();
}

std::string explain_income(const engine::Plan& plan, const engine::ProjectionMonth* pm,
                           const engine::IncomeStream& stream, engine::Date month) {
  auto rule = engine::income_amount_for_month(stream, month, plan.income_changes);
  auto occ = engine::occurrences_in_month(stream.frequency, stream.pay_anchor_date, stream.start_month, month);

  JsonWriter w;
  w.begin_object();
  w.key("amount").optional_money(rule.amount);
  w.key("forecast_amount").optional_money(applied_entry(pm ? &pm->income_applied : nullptr, stream.id));
  w.key("id").integer(stream.id);
  w.key("includes_estimated_raises").boolean(rule.raises > 0);
  w.key("item_type").string("income");
  w.key("label").optional_string(stream.label);
  w.key("month").month(month);
  w.key("per_month");
  if (occ.kind == engine::Occurrences::Kind::Times || occ.kind == engine::Occurrences::Kind::Dates) {
    w.begin_object();
    w.key("amount").optional_money(engine::income_month_total(stream, month, plan.income_changes));
    w.key("paychecks").integer(occ.count());
    w.end_object();
  } else {
    w.null();
  }
  w.key("steps");
  write_steps(w, rule.steps, false, stream.amount);
  w.end_object();
  return w.take();
}

}  // namespace

const engine::ProjectionMonth* find_projection_month(const engine::Projection& projection, engine::Date month) {
  auto it = projection.months.find(month);
  return it == projection.months.end() ? nullptr : &it->second;
}

std::expected<std::string, std::string> explain_amount_answer(const engine::Plan& plan,
                                                              const engine::Projection& projection, bool is_bill,
                                                              engine::Id id, engine::Date month) {
  const engine::ProjectionMonth* pm = find_projection_month(projection, month);
  if (is_bill) {
    for (const auto& bill : plan.bills) {
      if (bill.id == id) return explain_bill(plan, pm, bill, month);
    }
    return std::unexpected(fmt::format("bill {} not found", id));
  }
  for (const auto& stream : plan.income_streams) {
    if (stream.id == id) return explain_income(plan, pm, stream, month);
  }
  return std::unexpected(fmt::format("income stream {} not found", id));
}

}  // namespace loader
