#include "db-writer/writers/bills.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/accounts/card_payment_bill.h"
#include "db-writer/writers/accounts/strategy.h"
#include "db-writer/writers/schedule_checks.h"
#include "engine/this_month.h"

namespace bills {
namespace {

using db::WriteError;
using db::WriteResult;

using loader::ColumnRead;

// The columns of the bill record, in the order they are read. The front end
// reads these keys; `parent_account_id` and the sandbox columns are not part
// of it.
constexpr loader::RowColumn kRecordColumns[] = {
    {"id", ColumnRead::Int},
    {"label", ColumnRead::Text},
    {"category", ColumnRead::OptionalText},
    {"default_amount", ColumnRead::Number},
    {"frequency", ColumnRead::Text},
    {"start_month", ColumnRead::Text},
    {"end_month", ColumnRead::OptionalText},
    {"is_seasonal", ColumnRead::Int},
    {"pay_from_account_id", ColumnRead::OptionalInt},
    {"pay_to_account_id", ColumnRead::OptionalInt},
    {"is_active", ColumnRead::Int},
    {"sort_order", ColumnRead::Int},
    {"loan_is_amortized", ColumnRead::Int},
    {"loan_original_principal", ColumnRead::OptionalNumber},
    {"loan_annual_rate", ColumnRead::OptionalNumber},
    {"loan_term_months", ColumnRead::OptionalInt},
    {"loan_origination_date", ColumnRead::OptionalText},
    {"is_locked", ColumnRead::Int},
    {"is_auto_generated", ColumnRead::Int},
    {"auto_source_account_id", ColumnRead::OptionalInt},
    {"is_user_edited", ColumnRead::Int},
    {"escalation_rate", ColumnRead::OptionalNumber},
    {"is_envelope", ColumnRead::Int},
    {"notes", ColumnRead::OptionalText},
    {"created_at", ColumnRead::Text},
    {"updated_at", ColumnRead::Text},
    {"raise_month", ColumnRead::OptionalInt},
    {"pay_anchor_date", ColumnRead::OptionalText},
};

const std::string kOwnAccountRule = "To move money between your own accounts, use the Transfers page.";

// The account's type, none when no row names it.
WriteResult<std::optional<std::string>> account_type(sqlite::Connection& conn, std::int64_t account_id) {
  auto stmt = db::from_sqlite(conn.prepare("SELECT type FROM accounts WHERE id = ?1"));
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = db::from_sqlite(stmt->bind_all({account_id})); !b) return std::unexpected(b.error());
  auto has_row = db::from_sqlite(stmt->step());
  if (!has_row) return std::unexpected(has_row.error());
  if (!*has_row) return std::optional<std::string>{};
  auto type = db::from_sqlite(stmt->get_text(0));
  if (!type) return std::unexpected(type.error());
  return std::optional<std::string>{std::move(*type)};
}

bool is_own_account_type(std::string_view t) {
  return t == "checking" || t == "savings" || t == "investment" || t == "other";
}

struct StoredSchedule {
  std::string frequency;
  std::optional<std::string> anchor;
  std::optional<std::int64_t> pay_from_account_id;
  std::optional<std::int64_t> pay_to_account_id;
  std::int64_t is_envelope = 0;
  std::string start_month;
  std::optional<std::string> end_month;
  double default_amount = 0;
};

WriteResult<StoredSchedule> stored_schedule(sqlite::Connection& conn, std::int64_t bill_id) {
  auto read = [&]() -> sqlite::Result<StoredSchedule> {
    auto stmt = conn.prepare(
        "SELECT frequency, pay_anchor_date, pay_to_account_id, is_envelope, start_month, end_month, default_amount, "
        "pay_from_account_id FROM bills WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all({bill_id}); !b) return std::unexpected(b.error());
    auto has_row = stmt->step();
    if (!has_row) return std::unexpected(has_row.error());
    if (!*has_row) return std::unexpected(sqlite::no_rows_error());
    auto frequency = stmt->get_text(0);
    auto anchor = stmt->get_optional_text(1);
    auto pay_to = stmt->get_optional_int(2);
    auto envelope = stmt->get_int(3);
    auto start = stmt->get_text(4);
    auto end = stmt->get_optional_text(5);
    auto amount = stmt->get_float(6);
    auto pay_from = stmt->get_optional_int(7);
    if (!frequency || !anchor || !pay_to || !envelope || !start || !end || !amount || !pay_from) {
      return std::unexpected(sqlite::no_rows_error());
    }
    return StoredSchedule{std::move(*frequency), std::move(*anchor), *pay_from, *pay_to, *envelope,
                          std::move(*start),     std::move(*end),    *amount};
  };
  auto s = read();
  if (!s) return std::unexpected(db::not_found(db::RowKind::Bill, bill_id));
  return std::move(*s);
}

// Refuses a new usual amount on an open account's payment bill when the
// account's payment follows its balance: the projection charges what the
// balance calls for (or a scheduled amount) and never reads the bill's own
// amount, so the change would be answered and then ignored. Any other bill
// into the account pays its own amount, and a closed account is out of the
// projection, which then charges the bill's own amount.
WriteResult<void> check_amount_is_own(sqlite::Connection& conn, std::int64_t bill_id,
                                      std::optional<std::int64_t> pay_to_account_id) {
  if (!pay_to_account_id) return {};
  auto payment_bill = db::find_card_payment_bill(conn, *pay_to_account_id);
  if (!payment_bill) return std::unexpected(payment_bill.error());
  if (*payment_bill != bill_id) return {};
  auto row = db::read_first_row(conn,
                                "SELECT type, cc_payment_type, loc_payment_type FROM accounts WHERE id = ?1 AND "
                                "is_active = 1",
                                {*pay_to_account_id},
                                {{"type", ColumnRead::Text},
                                 {"cc_payment_type", ColumnRead::OptionalText},
                                 {"loc_payment_type", ColumnRead::OptionalText}});
  if (!row) return std::unexpected(row.error());
  if (!*row) return {};
  engine::Account account;
  account.type = (**row)["type"].get<std::string>();
  if (const auto& t = (**row)["cc_payment_type"]; t.is_string()) account.cc_payment_type = t.get<std::string>();
  if (const auto& t = (**row)["loc_payment_type"]; t.is_string()) account.loc_payment_type = t.get<std::string>();
  if (!engine::card_payment_type(account)) return {};
  return std::unexpected(WriteError::invalid(std::string(worked_out_text(account.type))));
}

// The loan's start date, read as every day is (`db::parse_day`): every plan
// load reads it, and a text the loader refuses would make the whole plan
// unviewable. Absent stays absent; the date is stored as the reader writes it.
WriteResult<std::optional<std::string>> read_loan_date(const std::optional<std::string>& date) {
  if (!date) return std::optional<std::string>{};
  auto day = db::parse_day(*date, "loan_origination_date");
  if (!day) return std::unexpected(day.error());
  return std::optional<std::string>{std::move(*day)};
}

// A loan's principal is money lent, never below 0, and its term a number of
// months, at least one.
WriteResult<void> check_loan(std::optional<double> principal, std::optional<std::int64_t> term_months) {
  if (auto ok = db::check_amount_not_negative({principal}); !ok) return ok;
  if (auto ok = db::check_amount_size({principal}); !ok) return ok;
  if (term_months && *term_months < 1) {
    return std::unexpected(
        WriteError::invalid(fmt::format("loan_term_months must be 1 or more, got {}", *term_months)));
  }
  return {};
}

// A card's or credit line's payment bill pays the account's paying account
// and fixed amount, which are the account's facts: a change of either made
// through the bill is stored on the account, and the bill then follows the
// account (`db::follow_account_fields`), so the two never tell different
// amounts or accounts. Other bills, and bills paying the account without
// being its payment bill, are left alone.
WriteResult<void> carry_to_account(sqlite::Connection& conn, std::int64_t bill_id,
                                   std::optional<std::int64_t> pay_to_account_id, const BillPatch& patch,
                                   double stored_amount, engine::Date today) {
  if (!pay_to_account_id || (!patch.pay_from_account_id && !patch.default_amount)) return {};
  auto payment_bill = db::find_card_payment_bill(conn, *pay_to_account_id);
  if (!payment_bill) return std::unexpected(payment_bill.error());
  if (*payment_bill != bill_id) return {};
  // A fixed payment stays above 0; the stored amount sent back passes.
  if (patch.default_amount && *patch.default_amount != stored_amount) {
    auto fixed = db::pays_fixed_amount(conn, *pay_to_account_id);
    if (!fixed) return std::unexpected(fixed.error());
    if (*fixed) {
      if (auto ok = db::check_fixed_payment("default_amount", patch.default_amount, std::nullopt); !ok) return ok;
    }
  }
  auto paid_by_bill = db::settle_payment_fields(conn, *pay_to_account_id);
  if (!paid_by_bill) return std::unexpected(paid_by_bill.error());
  return db::follow_account_fields(conn, *pay_to_account_id, *paid_by_bill, today);
}

// The payer a write gives a bill, checked wherever one is given: a card's or
// credit line's payment bill (only an existing bill can be one) is paid by the
// account that pays the card, any other bill by an account bills are paid
// from or a credit line. A plan stored with a card paying a bill keeps it
// until the payer is written again.
WriteResult<void> check_bill_payer(sqlite::Connection& conn, std::optional<std::int64_t> bill_id,
                                   std::optional<std::int64_t> pay_to_account_id,
                                   std::optional<std::int64_t> pay_from_account_id) {
  if (!pay_from_account_id) return {};
  const db::BillPayer* payer = &db::kBillPayerWho;
  if (bill_id && pay_to_account_id) {
    auto payment_bill = db::find_card_payment_bill(conn, *pay_to_account_id);
    if (!payment_bill) return std::unexpected(payment_bill.error());
    if (*payment_bill == bill_id) payer = &db::kCardPayerWho;
  }
  return db::check_pays_bills(conn, *payer, pay_from_account_id);
}

// A card's or credit line's payment bill is how the forecast pays the
// account it belongs to: pointed at another account, it would pay that one in
// the card's name and leave the card paid by nothing. Its payee stays; a bill
// of its own pays another account.
WriteResult<void> check_payee_stays(sqlite::Connection& conn, std::int64_t bill_id,
                                    std::optional<std::int64_t> stored_pay_to, std::optional<std::int64_t> pay_to) {
  if (!stored_pay_to || pay_to == stored_pay_to) return {};
  auto payment_bill = db::find_card_payment_bill(conn, *stored_pay_to);
  if (!payment_bill) return std::unexpected(payment_bill.error());
  if (*payment_bill != bill_id) return {};
  auto row = db::read_first_row(
      conn, "SELECT b.label, a.name, a.type FROM bills b, accounts a WHERE b.id = ?1 AND a.id = ?2",
      {bill_id, *stored_pay_to}, {{"label", ColumnRead::Text}, {"name", ColumnRead::Text}, {"type", ColumnRead::Text}});
  if (!row) return std::unexpected(row.error());
  if (!*row) return {};
  const nlohmann::json& r = **row;
  return std::unexpected(WriteError::invalid(
      fmt::format("\"{}\" is the payment bill of {} \"{}\" and always pays it. To pay another account, add a bill.",
                  r["label"].get<std::string>(), db::account_type_words(r["type"].get<std::string>()),
                  r["name"].get<std::string>())));
}

// A bill moves money from one account into another: into the account it
// pays from, it would move nothing and still be counted as paid. Worded as
// the transfer form words its pair of accounts.
WriteResult<void> check_two_accounts(std::optional<std::int64_t> pay_from, std::optional<std::int64_t> pay_to) {
  if (!pay_from || pay_from != pay_to) return {};
  return std::unexpected(
      WriteError::invalid("The account paid from and the account paid to must be two different accounts."));
}

// A bill's yearly raise and its loan's rate, both fractions of a year.
WriteResult<void> check_bill_rates(std::optional<double> escalation_rate, std::optional<double> loan_annual_rate) {
  if (auto ok = db::check_yearly_rate("escalation_rate", escalation_rate); !ok) return ok;
  return db::check_yearly_rate("loan_annual_rate", loan_annual_rate);
}

}  // namespace

WriteResult<void> check_bill_amount_is_own(sqlite::Connection& conn, std::int64_t bill_id) {
  auto stored = stored_schedule(conn, bill_id);
  if (!stored) return std::unexpected(stored.error());
  return check_amount_is_own(conn, bill_id, stored->pay_to_account_id);
}

WriteResult<nlohmann::json> get_bill(sqlite::Connection& conn, std::int64_t bill_id) {
  return db::read_record_by_id(conn, "bills", bill_id, kRecordColumns, db::RowKind::Bill);
}

WriteResult<std::optional<std::string>> check_bill_schedule(sqlite::Connection& conn, std::string_view frequency,
                                                            const std::optional<std::string>& pay_anchor_date,
                                                            std::optional<std::int64_t> pay_to_account_id,
                                                            bool is_envelope) {
  auto anchor = db::check_frequency(engine::kBillFrequencies, frequency, pay_anchor_date);
  if (!anchor) {
    if (anchor.error().message == db::kMissingPayday) {
      return std::unexpected(WriteError::invalid(std::string(db::kMissingPaymentDate)));
    }
    return std::unexpected(anchor.error());
  }
  const bool fortnightly = frequency == "every_2_weeks";
  if (is_envelope && fortnightly) {
    return std::unexpected(
        WriteError::invalid("A spending envelope is a monthly budget. It can't be set to every 2 weeks."));
  }
  if (pay_to_account_id) {
    auto type = account_type(conn, *pay_to_account_id);
    if (!type) return std::unexpected(type.error());
    if (*type && is_own_account_type(**type)) return std::unexpected(WriteError::invalid(kOwnAccountRule));
    if (*type && fortnightly && (**type == "credit_card" || **type == "line_of_credit")) {
      return std::unexpected(WriteError::invalid(
          "A card or credit-line payment is planned once a month, from the balance. It can't be set to every 2 "
          "weeks."));
    }
  }
  return std::move(*anchor);
}

WriteResult<nlohmann::json> create_bill(sqlite::Connection& conn, const NewBill& sent) {
  NewBill bill = sent;
  bill.loan_annual_rate = db::interest_rate_fraction(sent.loan_annual_rate);
  if (auto ok = db::check_label(bill.label); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_not_negative({bill.default_amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({bill.default_amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = check_loan(bill.loan_original_principal, bill.loan_term_months); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = check_bill_rates(bill.escalation_rate, bill.loan_annual_rate); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_raise_month(bill.raise_month); !ok) return std::unexpected(ok.error());
  auto start = db::parse_month(bill.start_month, "start_month");
  if (!start) return std::unexpected(start.error());
  auto end = db::parse_optional_month(bill.end_month, "end_month");
  if (!end) return std::unexpected(end.error());
  if (auto ok = db::check_month_order(*start, *end); !ok) return std::unexpected(ok.error());
  auto loan_date = read_loan_date(bill.loan_origination_date);
  if (!loan_date) return std::unexpected(loan_date.error());
  bill.loan_origination_date = std::move(*loan_date);
  if (auto ok = check_two_accounts(bill.pay_from_account_id, bill.pay_to_account_id); !ok) {
    return std::unexpected(ok.error());
  }
  const std::int64_t raise_month = db::raise_month_or_start(bill.raise_month, *start);

  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (auto found = db::check_references(conn, db::RowKind::SandboxSession, {bill.sandbox_session_id}); !found) {
      return std::unexpected(found.error());
    }
    auto anchor =
        check_bill_schedule(conn, bill.frequency, bill.pay_anchor_date, bill.pay_to_account_id, bill.is_envelope != 0);
    if (!anchor) return std::unexpected(anchor.error());
    if (auto open = db::check_accounts_open(conn, {bill.pay_from_account_id, bill.pay_to_account_id}); !open) {
      return std::unexpected(open.error());
    }
    if (auto pays = check_bill_payer(conn, std::nullopt, bill.pay_to_account_id, bill.pay_from_account_id); !pays) {
      return std::unexpected(pays.error());
    }
    auto inserted = db::from_sqlite(conn.execute(
        "INSERT INTO bills (label, category, default_amount, frequency, start_month, end_month, is_seasonal, "
        "pay_from_account_id, pay_to_account_id, is_active, sort_order, loan_is_amortized, loan_original_principal, "
        "loan_annual_rate, loan_term_months, loan_origination_date, escalation_rate, is_envelope, notes, raise_month, "
        "pay_anchor_date, sandbox_session_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
        "?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22)",
        {bill.label,
         sqlite::optional_text(bill.category),
         bill.default_amount,
         bill.frequency,
         *start,
         sqlite::optional_text(*end),
         bill.is_seasonal,
         sqlite::optional_int(bill.pay_from_account_id),
         sqlite::optional_int(bill.pay_to_account_id),
         bill.is_active,
         bill.sort_order,
         bill.loan_is_amortized,
         sqlite::optional_float(bill.loan_original_principal),
         sqlite::optional_float(bill.loan_annual_rate),
         sqlite::optional_int(bill.loan_term_months),
         sqlite::optional_text(bill.loan_origination_date),
         sqlite::optional_float(bill.escalation_rate),
         bill.is_envelope,
         sqlite::optional_text(bill.notes),
         raise_month,
         sqlite::optional_text(*anchor),
         sqlite::optional_int(bill.sandbox_session_id)}));
    if (!inserted) return std::unexpected(inserted.error());
    return get_bill(conn, conn.last_insert_rowid());
  });
}

namespace {

// A card's payment bill deleted or switched off leaves a payoff plan that pays
// the card paying nothing into it: the plan goes, as with a change of the
// card's payment mode.
WriteResult<void> drop_plan_paying_by(sqlite::Connection& conn, std::int64_t bill_id, engine::Date today) {
  // The card it is the payment bill of, if any.
  auto paid = conn.query_int(fmt::format("SELECT pay_to_account_id FROM bills WHERE id = ?1 AND {}",
                                         loader::is_payment_bill_of("bills", "bills.pay_to_account_id")),
                             {bill_id});
  if (paid) return strategy::drop_plan_paying(conn, *paid, today);
  if (paid.error().message == sqlite::no_rows_error().message) return {};
  return std::unexpected(WriteError::sqlite(paid.error()));
}

}  // namespace

WriteResult<nlohmann::json> update_bill(sqlite::Connection& conn, std::int64_t bill_id, const BillPatch& sent,
                                        engine::Date today, std::optional<std::int64_t> sandbox_session_id) {
  BillPatch patch = sent;
  patch.loan_annual_rate = db::interest_rate_fraction(sent.loan_annual_rate);
  if (auto ok = db::check_label(patch.label); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_not_negative({patch.default_amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({patch.default_amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = check_loan(db::given(patch.loan_original_principal), db::given(patch.loan_term_months)); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = check_bill_rates(db::given(patch.escalation_rate), db::given(patch.loan_annual_rate)); !ok) {
    return std::unexpected(ok.error());
  }
  if (patch.raise_month && *patch.raise_month) {
    if (auto ok = db::check_raise_month(**patch.raise_month); !ok) return std::unexpected(ok.error());
  }
  auto start = db::parse_optional_month(patch.start_month, "start_month");
  if (!start) return std::unexpected(start.error());
  std::optional<std::string> end;
  if (patch.end_month && *patch.end_month) {
    auto parsed = db::parse_month(**patch.end_month, "end_month");
    if (!parsed) return std::unexpected(parsed.error());
    end = std::move(*parsed);
  }
  if (patch.loan_origination_date) {
    auto loan_date = read_loan_date(*patch.loan_origination_date);
    if (!loan_date) return std::unexpected(loan_date.error());
    patch.loan_origination_date = std::move(*loan_date);
  }

  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (auto own = db::check_item_in_plan(conn, db::RowKind::Bill, bill_id, sandbox_session_id); !own) {
      return std::unexpected(own.error());
    }
    auto stored = stored_schedule(conn, bill_id);
    if (!stored) return std::unexpected(stored.error());
    // A change of either month is checked against the other as it will be
    // stored; a change of neither leaves an older file's months alone.
    if (patch.start_month || patch.end_month) {
      if (auto ok =
              db::check_month_order(start->value_or(stored->start_month), patch.end_month ? end : stored->end_month);
          !ok) {
        return std::unexpected(ok.error());
      }
    }
    const std::string frequency = patch.frequency.value_or(stored->frequency);
    const std::optional<std::string> anchor_to_check = patch.pay_anchor_date ? *patch.pay_anchor_date : stored->anchor;
    const auto pay_to = patch.pay_to_account_id ? *patch.pay_to_account_id : stored->pay_to_account_id;
    const bool envelope = patch.is_envelope.value_or(stored->is_envelope) != 0;
    if (auto ok = check_payee_stays(conn, bill_id, stored->pay_to_account_id, pay_to); !ok) {
      return std::unexpected(ok.error());
    }
    const auto pay_from =
        patch.pay_from_account_id ? db::given(patch.pay_from_account_id) : stored->pay_from_account_id;
    if (auto ok = check_two_accounts(pay_from, pay_to); !ok) return std::unexpected(ok.error());

    auto anchor = check_bill_schedule(conn, frequency, anchor_to_check, pay_to, envelope);
    if (!anchor) return std::unexpected(anchor.error());
    // Only the accounts this change names: a bill already tied to an account
    // closed since keeps its other fields editable. Switching the bill on
    // makes it move money again, so then its stored accounts count too.
    const auto new_pay_from = db::given(patch.pay_from_account_id);
    if (auto open = db::check_accounts_open(conn, {new_pay_from, db::given(patch.pay_to_account_id)}); !open) {
      return std::unexpected(open.error());
    }
    // The payer is checked on the bill as the update leaves it: the one
    // given, or the stored one sent to another payee.
    const bool payer_changes = patch.pay_from_account_id || pay_to != stored->pay_to_account_id;
    if (auto pays = check_bill_payer(conn, bill_id, pay_to, payer_changes ? pay_from : std::nullopt); !pays) {
      return std::unexpected(pays.error());
    }
    if (patch.is_active.value_or(0) != 0) {
      if (auto open = db::check_accounts_open(conn, {pay_from, pay_to}); !open) return std::unexpected(open.error());
    }
    // The page sends the whole form back: the stored amount unchanged passes.
    if (patch.default_amount && *patch.default_amount != stored->default_amount) {
      if (auto own = check_amount_is_own(conn, bill_id, pay_to); !own) return std::unexpected(own.error());
    }
    if (frequency != stored->frequency || *anchor != stored->anchor) {
      if (auto c = db::clear_occurrence_completions(conn, "bill", bill_id, today); !c)
        return std::unexpected(c.error());
    }

    // A cleared raise month is the start month's, as on a create.
    db::Clearable<std::int64_t> raise = patch.raise_month;
    if (raise)
      raise = std::optional<std::int64_t>(db::raise_month_or_start(*raise, start->value_or(stored->start_month)));
    auto flag = [](const auto& clearable) { return std::int64_t{clearable.has_value() ? 1 : 0}; };
    auto inner_float = [](const db::Clearable<double>& c) {
      return c ? sqlite::optional_float(*c) : sqlite::null_value();
    };
    auto inner_int = [](const db::Clearable<std::int64_t>& c) {
      return c ? sqlite::optional_int(*c) : sqlite::null_value();
    };
    auto inner_text = [](const db::Clearable<std::string>& c) {
      return c ? sqlite::optional_text(*c) : sqlite::null_value();
    };
    auto updated = db::from_sqlite(conn.execute(
        "UPDATE bills SET pay_anchor_date = ?1, frequency = ?2, label = COALESCE(?3, label), "
        "category = CASE WHEN ?27 THEN ?4 ELSE category END, default_amount = COALESCE(?5, default_amount), "
        "start_month = COALESCE(?6, start_month), is_seasonal = COALESCE(?7, is_seasonal), "
        "pay_from_account_id = CASE WHEN ?28 THEN ?8 ELSE pay_from_account_id END, "
        "pay_to_account_id = CASE WHEN ?29 THEN ?9 ELSE pay_to_account_id END, "
        "is_active = COALESCE(?10, is_active), sort_order = COALESCE(?11, sort_order), "
        "loan_is_amortized = COALESCE(?12, loan_is_amortized), "
        "loan_original_principal = CASE WHEN ?30 THEN ?13 ELSE loan_original_principal END, "
        "loan_annual_rate = CASE WHEN ?31 THEN ?14 ELSE loan_annual_rate END, "
        "loan_term_months = CASE WHEN ?32 THEN ?15 ELSE loan_term_months END, "
        "loan_origination_date = CASE WHEN ?26 THEN ?16 ELSE loan_origination_date END, is_envelope = COALESCE(?17, "
        "is_envelope), "
        "notes = CASE WHEN ?33 THEN ?18 ELSE notes END, "
        "end_month = CASE WHEN ?19 THEN ?20 ELSE end_month END, "
        "escalation_rate = CASE WHEN ?21 THEN ?22 ELSE escalation_rate END, "
        "raise_month = CASE WHEN ?23 THEN ?24 ELSE raise_month END "
        "WHERE id = ?25",
        {sqlite::optional_text(*anchor),
         frequency,
         sqlite::optional_text(patch.label),
         inner_text(patch.category),
         sqlite::optional_float(patch.default_amount),
         sqlite::optional_text(*start),
         sqlite::optional_int(patch.is_seasonal),
         inner_int(patch.pay_from_account_id),
         inner_int(patch.pay_to_account_id),
         sqlite::optional_int(patch.is_active),
         sqlite::optional_int(patch.sort_order),
         sqlite::optional_int(patch.loan_is_amortized),
         inner_float(patch.loan_original_principal),
         inner_float(patch.loan_annual_rate),
         inner_int(patch.loan_term_months),
         inner_text(patch.loan_origination_date),
         sqlite::optional_int(patch.is_envelope),
         inner_text(patch.notes),
         flag(patch.end_month),
         sqlite::optional_text(end),
         flag(patch.escalation_rate),
         inner_float(patch.escalation_rate),
         flag(raise),
         inner_int(raise),
         bill_id,
         flag(patch.loan_origination_date),
         flag(patch.category),
         flag(patch.pay_from_account_id),
         flag(patch.pay_to_account_id),
         flag(patch.loan_original_principal),
         flag(patch.loan_annual_rate),
         flag(patch.loan_term_months),
         flag(patch.notes)}));
    if (!updated) return std::unexpected(updated.error());
    if (auto carried = carry_to_account(conn, bill_id, pay_to, patch, stored->default_amount, today); !carried) {
      return std::unexpected(carried.error());
    }
    if (patch.is_active == 0) {
      if (auto r = drop_plan_paying_by(conn, bill_id, today); !r) return std::unexpected(r.error());
    }
    return get_bill(conn, bill_id);
  });
}

WriteResult<void> delete_bill(sqlite::Connection& conn, engine::Date today, std::int64_t bill_id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    // A what-if bill goes with `delete_sandbox_bill`, through its session.
    if (auto ok = db::check_item_in_plan(conn, db::RowKind::Bill, bill_id, std::nullopt); !ok) return ok;
    if (auto r = drop_plan_paying_by(conn, bill_id, today); !r) return r;
    return db::from_sqlite(conn.execute("DELETE FROM bills WHERE id = ?1", {bill_id}));
  });
}

WriteResult<nlohmann::json> create_spending(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month,
                                            const std::optional<std::string>& label, double amount) {
  // The plan's readers look entries up by the month's exact text
  // "YYYY-MM-01", so the month is read by the writers' one month rule, which
  // answers that form ("2026-12" and "2026-12-01" alike).
  auto first_of_month = db::parse_month(month, "month");
  if (!first_of_month) return std::unexpected(first_of_month.error());
  // Spending is money paid out against the bill's budget; a minus sign would
  // raise what the month charges above the budget instead.
  if (auto ok = db::check_amount_not_negative({amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({amount}); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    // Spending is recorded against a live bill: the month's actual money.
    if (auto ok = db::check_item_in_plan(conn, db::RowKind::Bill, bill_id, std::nullopt); !ok) {
      return std::unexpected(ok.error());
    }
    if (auto w = db::from_sqlite(
            conn.execute("INSERT INTO spending_entries (bill_id, month, amount, label) VALUES (?1,?2,?3,?4)",
                         {bill_id, *first_of_month, amount, sqlite::optional_text(label)}));
        !w) {
      return std::unexpected(w.error());
    }
    return db::read_present_row(
        conn, "SELECT id, bill_id, month, amount, label, recorded_at FROM spending_entries WHERE id = ?1",
        {conn.last_insert_rowid()});
  });
}

WriteResult<void> delete_spending(sqlite::Connection& conn, std::int64_t bill_id, std::int64_t entry_id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    if (auto found = db::check_references(conn, db::RowKind::Bill, {bill_id}); !found) return found;
    return db::delete_named_row(conn, "DELETE FROM spending_entries WHERE id = ?1 AND bill_id = ?2",
                                {entry_id, bill_id}, db::RowKind::SpendingEntry, entry_id);
  });
}

WriteResult<nlohmann::json> upsert_bill_override(sqlite::Connection& conn, std::int64_t bill_id,
                                                 std::int64_t month_number, const std::optional<std::string>& notes,
                                                 double amount) {
  if (month_number < 1 || month_number > 12) {
    return std::unexpected(WriteError::invalid("month_number must be 1\u201312", {"month_of_year", "month_number"}));
  }
  if (auto ok = db::check_amount_not_negative({amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({amount}); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (auto live = db::check_item_in_plan(conn, db::RowKind::Bill, bill_id, std::nullopt); !live) {
      return std::unexpected(live.error());
    }
    if (auto own = check_bill_amount_is_own(conn, bill_id); !own) return std::unexpected(own.error());
    if (auto w = db::from_sqlite(conn.execute(
            "INSERT INTO monthly_overrides (bill_id, month_number, amount, notes) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT(bill_id, month_number) DO UPDATE SET amount=excluded.amount, notes=excluded.notes",
            {bill_id, month_number, amount, sqlite::optional_text(notes)}));
        !w) {
      return std::unexpected(w.error());
    }
    return db::read_present_row(conn,
                                "SELECT id, bill_id, month_number, amount, notes, updated_at FROM monthly_overrides "
                                "WHERE bill_id = ?1 AND month_number = ?2",
                                {bill_id, month_number});
  });
}

WriteResult<void> delete_bill_override(sqlite::Connection& conn, std::int64_t bill_id, std::int64_t month_number) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    if (auto found = db::check_references(conn, db::RowKind::Bill, {bill_id}); !found) return found;
    // A month with no seasonal amount is cleared already: success, so a page
    // drawn before the amount went away is not refused.
    return db::from_sqlite(conn.execute("DELETE FROM monthly_overrides WHERE bill_id = ?1 AND month_number = ?2",
                                        {bill_id, month_number}));
  });
}

}  // namespace bills
