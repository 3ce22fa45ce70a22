// Readers of bills and the seasonal month-of-year amounts.
#include <fmt/format.h>

#include "db-loader/read_util.h"
#include "db-loader/readers.h"

namespace loader {

using engine::Id;

namespace {

struct RawBill {
  engine::Bill b;
  std::string start_month;
  std::optional<std::string> end_month;
  std::optional<std::string> loan_origination;
  std::optional<std::int64_t> raise_month;
  std::optional<std::string> pay_anchor;
};

}  // namespace

// A what-if session's bills come after the live plan's, then by id: bills
// paying into one card are capped at what it owes in this order, so a
// session's forecast does not hang on whether a what-if bill was made before
// a live one, and a copy of the session (whose bills are all newer) pays as
// its source does.
LoadResult<std::vector<engine::Bill>> read_bills(sqlite::Connection& conn, Sandbox sandbox) {
  std::string sql = fmt::format(
      "SELECT id, label, category, default_amount, frequency, start_month, end_month, is_seasonal, "
      "pay_from_account_id, loan_is_amortized, loan_original_principal, loan_annual_rate, loan_term_months, "
      "loan_origination_date, escalation_rate, is_auto_generated, auto_source_account_id, pay_to_account_id, "
      "is_envelope, {}, {}, {} FROM bills WHERE is_active = 1 AND (sandbox_session_id IS NULL OR sandbox_session_id "
      "= ?) ORDER BY sandbox_session_id IS NOT NULL, id",
      probe_column(conn, "bills", "raise_month"), probe_column(conn, "bills", "pay_anchor_date"),
      payment_bill_flag(conn));
  LOADER_TRY(st, prepare_bound(conn, sql, {sandbox_value(sandbox)}));
  std::vector<RawBill> raw;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    RawBill r;
    auto& b = r.b;
    LOADER_TRY(id, st.get_int(0));
    LOADER_TRY(label, st.get_text(1));
    LOADER_TRY(category, st.get_optional_text(2));
    LOADER_TRY(amount, st.get_float(3));
    LOADER_TRY(frequency, st.get_text(4));
    LOADER_TRY(start, st.get_text(5));
    LOADER_TRY(end, st.get_optional_text(6));
    LOADER_TRY(seasonal, st.get_int(7));
    LOADER_TRY(pay_from, st.get_optional_int(8));
    LOADER_TRY(amortized, st.get_int(9));
    LOADER_TRY(principal, st.get_optional_float(10));
    LOADER_TRY(loan_rate, st.get_optional_float(11));
    LOADER_TRY(term, st.get_optional_int(12));
    LOADER_TRY(origination, st.get_optional_text(13));
    LOADER_TRY(escalation, st.get_optional_float(14));
    LOADER_TRY(auto_generated, st.get_int(15));
    LOADER_TRY(auto_source, st.get_optional_int(16));
    LOADER_TRY(pay_to, st.get_optional_int(17));
    LOADER_TRY(envelope, st.get_int(18));
    LOADER_TRY(raise, st.get_optional_int(19));
    LOADER_TRY(anchor, st.get_optional_text(20));
    LOADER_TRY(payment_bill, st.get_int(21));
    b.id = id;
    b.label = std::move(label);
    b.category = std::move(category);
    b.default_amount = amount;
    b.frequency = std::move(frequency);
    b.is_seasonal = seasonal != 0;
    b.pay_from_account_id = pay_from;
    b.loan_is_amortized = amortized != 0;
    b.loan_original_principal = principal;
    b.loan_annual_rate = loan_rate;
    b.loan_term_months = term;
    b.escalation_rate = escalation;
    b.is_auto_generated = auto_generated != 0;
    b.auto_source_account_id = auto_source;
    b.pay_to_account_id = pay_to;
    b.is_payment_bill = payment_bill != 0;
    b.is_envelope = envelope != 0;
    r.start_month = std::move(start);
    r.end_month = std::move(end);
    r.loan_origination = std::move(origination);
    r.raise_month = raise;
    r.pay_anchor = std::move(anchor);
    raw.push_back(std::move(r));
  }
  std::vector<engine::Bill> out;
  out.reserve(raw.size());
  for (auto& r : raw) {
    // One unreadable text fails the whole load, so the message names the bill
    // and the column: that is what the user needs to find and mend it.
    auto named = [&](LoaderError e) {
      e.message = fmt::format("bill {} \"{}\": {}", r.b.id, r.b.label, e.message);
      return e;
    };
    auto date = [&](std::string_view column,
                    const std::optional<std::string>& text) -> LoadResult<std::optional<engine::Date>> {
      auto d = parse_optional_date(text);
      if (!d) {
        d.error().message = fmt::format("{} {}: {}", column, *text, d.error().message);
        return std::unexpected(named(std::move(d.error())));
      }
      return d;
    };
    auto anchor_date = [&]() -> LoadResult<std::optional<engine::Date>> {
      auto d = parse_pay_anchor_date(r.pay_anchor);
      if (!d) return std::unexpected(named(std::move(d.error())));
      return d;
    };
    if (auto known = check_stored_frequency(fmt::format("bill {} \"{}\"", r.b.id, r.b.label), r.b.frequency,
                                            engine::kBillFrequencies);
        !known) {
      return std::unexpected(known.error());
    }
    LOADER_TRY(anchor, anchor_date());
    LOADER_TRY(start, date("start_month", r.start_month));
    LOADER_TRY(end, date("end_month", r.end_month));
    LOADER_TRY(origination, date("loan_origination_date", r.loan_origination));
    r.b.pay_anchor_date = anchor;
    r.b.start_month = *start;
    r.b.end_month = end;
    r.b.loan_origination_date = origination;
    r.b.raise_month = month_of_year(r.raise_month);
    out.push_back(std::move(r.b));
  }
  return out;
}

LoadResult<std::map<Id, std::map<int, double>>> read_monthly_overrides(sqlite::Connection& conn) {
  // Every bill's amounts, whatever its state or sandbox: the amount rules
  // look them up by bill id only.
  LOADER_TRY(st, conn.prepare("SELECT bill_id, month_number, amount FROM monthly_overrides"));
  std::map<Id, std::map<int, double>> out;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    LOADER_TRY(bill, st.get_int(0));
    LOADER_TRY(month, st.get_int(1));
    LOADER_TRY(amount, st.get_float(2));
    out[bill].insert_or_assign(static_cast<int>(month), amount);
  }
  return out;
}

}  // namespace loader
