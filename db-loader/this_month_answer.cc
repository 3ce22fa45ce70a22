// The `this_month` answer: the checklist of one month. The front end sends a
// row's id, month and occurrence back when the user marks it, so the keys
// and the "only when" keys below are part of that contract.
#include <cmath>

#include "db-loader/db_loader.h"
#include "db-loader/json_writer.h"

namespace loader {
namespace {

// Writes `{"<account id>": amount, ...}` with ids in key order.
struct MovesWriter {
  // One MovesWriter serves the rows of a whole answer: this_month_answer creates it and passes it
  // by reference to each row writer, so these two members live on from one row to the next.
  IdKeyOrder order;
  std::vector<engine::Id> scratch;
  void write(JsonWriter& w, const engine::RowMoves& moves) {
    write_id_map(w, order, scratch, moves, [&w](double v) { w.money(v); });
  }
};

// The bill's own flags answer as 0/1 like the database's row answers do,
// while `completed` is a JSON boolean.
std::int64_t flag(bool b) { return b ? 1 : 0; }

// Keys go out in alphabetical order here and in the other row writers, so a new key belongs at its
// sorted place. The date, occurrence and three spending keys appear only under a condition; the
// other keys are in every bill.
void write_bill(JsonWriter& w, MovesWriter& mw, const engine::BillRow& b) {
  w.begin_object();
  w.key("category").optional_string(b.category);
  w.key("completed").boolean(b.completed);
  w.key("completion_id").optional_integer(b.completion_id);
  if (b.date) w.key("date").date(*b.date);
  w.key("default_amount").money(b.default_amount);
  w.key("display_amount").optional_money(b.display_amount);
  w.key("end_month");
  // The key is already written, so both branches must write a value: an open-ended bill gets an
  // explicit null.
  if (b.end_month) {
    w.month(*b.end_month);
  } else {
    w.null();
  }
  // The rate as stored: rounding it to cents would lose it.
  w.key("escalation_rate");
  // JSON has no NaN or infinity, so a rate that is not finite goes out as null, just like a
  // missing one.
  if (b.escalation_rate && std::isfinite(*b.escalation_rate)) {
    w.number(*b.escalation_rate);
  } else {
    w.null();
  }
  w.key("frequency").string(b.frequency);
  w.key("id").integer(b.id);
  w.key("is_auto_generated").integer(flag(b.is_auto_generated));
  w.key("is_envelope").integer(flag(b.is_envelope));
  w.key("is_locked").integer(flag(b.is_locked));
  w.key("is_seasonal").integer(flag(b.is_seasonal));
  w.key("label").string(b.label);
  w.key("moves");
  mw.write(w, b.moves);
  // Occurrence 0 is left out, so a reader must take a missing key as 0: a month's payments
  // numbered 0 and 1 give one row without the key and one with 1. Marking a row complete needs
  // that number back.
  if (b.occurrence != 0) w.key("occurrence").integer(b.occurrence);
  w.key("pay_from_account_id").optional_integer(b.pay_from_account_id);
  w.key("pay_to_account_id").optional_integer(b.pay_to_account_id);
  // Without spending data all three keys are absent. With data but no entries, spending_entries is
  // an empty array and the two amounts are still written.
  if (b.spending) {
    w.key("remaining_amount").money(b.spending->remaining_amount);
    w.key("spending_entries").begin_array();
    for (const auto& e : b.spending->spending_entries) {
      w.begin_object();
      w.key("amount").money(e.amount);
      // Taken from the enclosing bill, so an entry still names its bill when read apart from it.
      w.key("bill_id").integer(b.id);
      w.key("id").integer(e.id);
      w.key("label").optional_string(e.label);
      w.end_object();
    }
    w.end_array();
    w.key("spent_amount").money(b.spending->spent_amount);
  }
  w.key("start_month").month(b.start_month);
  w.end_object();
}

void write_income(JsonWriter& w, MovesWriter& mw, const engine::IncomeRow& r) {
  w.begin_object();
  w.key("amount").money(r.amount);
  w.key("completed").boolean(r.completed);
  w.key("completion_id").optional_integer(r.completion_id);
  if (r.date) w.key("date").date(*r.date);
  w.key("deposit_account_id").optional_integer(r.deposit_account_id);
  w.key("frequency").string(r.frequency);
  w.key("id").integer(r.id);
  w.key("label").string(r.label);
  // Left out rather than sent as null when there is no value, as is original_stream_id below.
  if (r.monthly_amount) w.key("monthly_amount").money(*r.monthly_amount);
  w.key("moves");
  mw.write(w, r.moves);
  if (r.occurrence != 0) w.key("occurrence").integer(r.occurrence);
  if (r.original_stream_id) w.key("original_stream_id").integer(*r.original_stream_id);
  w.key("start_month").month(r.start_month);
  w.end_object();
}

// Serves both one-time lists. The income flag decides whether account_id goes out as
// deposit_account_id or pay_from_account_id; the two tests stand apart because the keys sort on
// either side of id, label and moves. No occurrence is written, and a tick of a one-time item is
// accepted only for occurrence 0.
void write_one_time(JsonWriter& w, MovesWriter& mw, const engine::OneTimeRow& r, bool income) {
  w.begin_object();
  w.key("amount").money(r.amount);
  w.key("completed").boolean(r.completed);
  w.key("completion_id").optional_integer(r.completion_id);
  if (income) w.key("deposit_account_id").optional_integer(r.account_id);
  w.key("id").integer(r.id);
  w.key("label").optional_string(r.label);
  w.key("moves");
  mw.write(w, r.moves);
  if (!income) w.key("pay_from_account_id").optional_integer(r.account_id);
  w.end_object();
}

void write_transfer(JsonWriter& w, MovesWriter& mw, const engine::TransferRow& t) {
  w.begin_object();
  w.key("amount").money(t.amount);
  w.key("amount_mode").string(t.amount_mode);
  w.key("completed").boolean(t.completed);
  w.key("completion_id").optional_integer(t.completion_id);
  // The flag is turned back into a word, so any transfer that is not a one-off reads "monthly".
  // Like one-time items, transfers carry no occurrence key, and their ticks must use 0.
  w.key("frequency").string(t.is_once ? "once" : "monthly");
  w.key("from_account_id").integer(t.from_account_id);
  w.key("from_before").optional_money(t.from_before);
  w.key("id").integer(t.id);
  w.key("keep").money(t.keep);
  w.key("label").optional_string(t.label);
  w.key("moved").optional_money(t.moved);
  w.key("moves");
  mw.write(w, t.moves);
  w.key("planned").optional_money(t.planned);
  w.key("reason").optional_string(t.reason);
  w.key("remaining").optional_money(t.remaining);
  w.key("stop_after_total").optional_money(t.stop_after_total);
  w.key("to_account_id").integer(t.to_account_id);
  w.end_object();
}

// Only the closing and starting balances can be without a value; the other figures are plain
// amounts.
void write_account_month(JsonWriter& w, const engine::AccountMonth& a) {
  w.begin_object();
  w.key("card_payments").money(a.card_payments);
  w.key("closing").optional_money(a.closing);
  w.key("interest").money(a.interest);
  w.key("line_payments").money(a.line_payments);
  w.key("one_time_expenses").money(a.one_time_expenses);
  w.key("one_time_income").money(a.one_time_income);
  w.key("regular_bills").money(a.regular_bills);
  w.key("regular_income").money(a.regular_income);
  w.key("starting").optional_money(a.starting);
  w.key("transfers").money(a.transfers);
  w.end_object();
}

}  // namespace

// Builds the answer in one pass, in key order, keeping the rows of each list in the order the view
// holds them. Each begin call needs its matching end before the next sibling key is written.
std::string this_month_answer(const engine::ThisMonthView& view) {
  JsonWriter w;
  MovesWriter mw;
  w.begin_object();
  w.key("accounts");
  {
    // The accounts map gets its own order and scratch, dropped at the end of this block; those
    // inside mw serve the moves maps.
    std::vector<engine::Id> scratch;
    IdKeyOrder order;
    write_id_map(w, order, scratch, view.accounts, [&w](const engine::AccountMonth& a) { write_account_month(w, a); });
  }
  w.key("bills").begin_array();
  for (const auto& b : view.bills) write_bill(w, mw, b);
  w.end_array();
  w.key("income_streams").begin_array();
  for (const auto& r : view.income) write_income(w, mw, r);
  w.end_array();
  w.key("month").month(view.month);
  w.key("one_time_expenses").begin_array();
  for (const auto& r : view.one_time_expenses) write_one_time(w, mw, r, false);
  w.end_array();
  w.key("one_time_income").begin_array();
  for (const auto& r : view.one_time_income) write_one_time(w, mw, r, true);
  w.end_array();
  w.key("pending").begin_object();
  w.key("income").money(view.pending.income);
  w.key("outgo").money(view.pending.outgo);
  w.key("rows").integer(view.pending.rows);
  w.key("sections").begin_object();
  // Section names become keys as they stand, in the order the container yields them; nothing here
  // sorts them.
  for (const auto& [section, count] : view.pending.sections) w.key(section).integer(count);
  w.end_object();
  w.key("settled").integer(view.pending.settled);
  w.end_object();
  w.key("transfers").begin_array();
  for (const auto& t : view.transfers) write_transfer(w, mw, t);
  w.end_array();
  w.end_object();
  // Taken only after the outermost object is closed, so the text is a complete JSON document.
  return w.take();
}

}  // namespace loader
