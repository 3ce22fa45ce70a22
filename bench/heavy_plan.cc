/*
 * Builds a synthetic plan in memory and turns it into either a plan file or journal text. Both
 * outputs start from build_plan, which derives each row from its index and the current month, with
 * no random source, so the two describe the same plan. Ids are assigned here rather than by the
 * database, because bills, streams, transfers and ticks refer to accounts and to each other by
 * number. The file is written in one transaction, accounts first and ticks last, and the first
 * failed statement ends the write. The journal leaves out the items that a periodic rule cannot
 * express.
 */
#include "bench/heavy_plan.h"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "db-writer/db_writer.h"
#include "engine/engine.h"
#include "sqlite/sqlite.h"

namespace bench {
namespace {

using engine::add_months;
using engine::Date;
using engine::month_text;
using sqlite::Value;

// One name for the three optional types, so the parameter lists in insert_rows read alike whatever
// the column holds.
Value opt(const std::optional<double>& v) { return sqlite::optional_float(v); }
Value opt(const std::optional<std::int64_t>& v) { return sqlite::optional_int(v); }
Value opt(const std::optional<std::string>& v) { return sqlite::optional_text(v); }

// build_plan fills this by position, so a field added or moved here must be matched in its
// initializer.
struct AccountRow {
  std::int64_t id;
  std::string name;
  std::string type;
  double balance;
  std::optional<double> credit_limit;
  std::string cc_payment_type = "full";
  std::optional<double> cc_fixed_amount;
  std::optional<std::string> loc_payment_type;
  std::optional<double> interest_rate;
  std::optional<std::int64_t> cc_payment_account_id;
};

// The amount a seasonal bill takes in one numbered month, in place of its base amount.
struct OverrideRow {
  std::int64_t month_number;
  double amount;
};

// A change of a bill's or stream's amount (set, percent, ends, resume) or of
// a transfer (amount, keep, pause, ends) from its month on.
struct ChangeRow {
  // The words are stored in the kind column as they stand, and which of them apply depends on
  // whether a bill, a stream or a transfer owns the change.
  std::string kind;
  Date month;
  // For "set", "amount" and "keep" this is the new figure itself, not a difference; for "percent"
  // it is in percent, so 5.0 rather than 0.05. It stays empty for "ends", "resume" and "pause".
  std::optional<double> value;
  int one_month = 0;
};

// The payment bills are initialized by position and the others by name, so reordering fields here
// can shift values in the first group.
struct BillRow {
  std::int64_t id;
  std::string label;
  double amount;
  std::string frequency;
  std::optional<std::string> anchor;
  Date start;
  std::optional<Date> end;
  bool seasonal = false;
  std::int64_t pay_from;
  // Set only on payment bills, where it holds the same account as parent; the journal uses it to
  // tell a payment from an expense.
  std::optional<std::int64_t> pay_to;
  std::optional<std::int64_t> parent;
  // A fraction, 0.025 for 2.5 percent, unlike the value of a "percent" change.
  std::optional<double> escalation;
  std::optional<std::int64_t> raise_month;
  std::vector<OverrideRow> overrides;
  std::vector<ChangeRow> changes;
};

// The anchor is set only for weekly and two-week pay, whose paydays are counted in days from a
// known date.
struct StreamRow {
  std::int64_t id;
  std::string label;
  double amount;
  std::string frequency;
  std::optional<std::string> anchor;
  Date start;
  std::optional<Date> end;
  std::int64_t deposit;
  std::optional<double> escalation;
  std::optional<std::int64_t> raise_month;
  std::vector<ChangeRow> changes;
};

// A "fixed" transfer has an amount and sometimes a floor in keep_at_least; an "above" transfer has
// the floor and no amount.
struct TransferRow {
  std::int64_t id;
  std::string label;
  std::int64_t from;
  std::int64_t to;
  std::string mode;  // fixed, above
  std::optional<double> amount;
  std::optional<double> keep_at_least;
  Date start;
  std::optional<Date> end;
  std::optional<double> stop_after_total;
  double moved_before = 0;
  std::vector<ChangeRow> changes;
};

// The id is unique only within its type: bill 2, income stream 2 and transfer 2 all have ticks of
// their own.
struct CompletionRow {
  std::string type;
  std::int64_t id;
  Date month;
  std::int64_t occurrence;
  std::optional<double> amount;
};

// Accounts must stay in id order without gaps, since the journal finds account n at index n - 1.
struct HeavyPlan {
  std::vector<AccountRow> accounts;
  std::vector<BillRow> bills;
  std::vector<StreamRow> streams;
  std::vector<TransferRow> transfers;
  std::vector<CompletionRow> completions;
};

// Uses remainders of the row number to spread the features, so that they overlap in varied
// combinations yet come out the same on each run. The counts matter: heavy_plan_test.cc expects
// exact numbers of accounts, bills, streams, transfers and changes.
HeavyPlan build_plan(Date current) {
  HeavyPlan p;
  // 1-4 checking, 5-8 savings, 9-12 cards, 13-15 investment, 16-17 other,
  // 18-20 credit lines.
  const char* card_modes[] = {"full", "minimum", "fixed", "minimum"};
  for (std::int64_t id = 1; id <= 20; ++id) {
    AccountRow a{id, "", "", 0.0, {}, "full", {}, {}, {}, {}};
    if (id <= 4) {
      a.type = "checking";
      a.balance = 4000.0 + 2500.0 * static_cast<double>(id);
    } else if (id <= 8) {
      a.type = "savings";
      a.balance = 10000.0 * static_cast<double>(id - 4);
      a.interest_rate = 0.04;
    } else if (id <= 12) {
      a.type = "credit_card";
      a.balance = 800.0 + 900.0 * static_cast<double>(id - 8);
      a.credit_limit = 12000.0;
      // Cards start at id 9, so card 9 pays in full, 10 and 12 pay the minimum and 11 pays a fixed
      // sum.
      a.cc_payment_type = card_modes[id - 9];
      if (a.cc_payment_type == "fixed") a.cc_fixed_amount = 350.0;
      a.interest_rate = 0.219;
      // Lands on a checking account, 1 to 4: card 9 is paid from 2, card 12 from 1. The card's
      // payment bill below uses the same formula and so names the same account.
      a.cc_payment_account_id = 1 + (id % 4);
    } else if (id <= 15) {
      a.type = "investment";
      a.balance = 25000.0 * static_cast<double>(id - 12);
      a.interest_rate = 0.06;
    } else if (id <= 17) {
      a.type = "other";
      a.balance = 1500.0;
    } else {
      a.type = "line_of_credit";
      a.balance = 3000.0 * static_cast<double>(id - 17);
      a.credit_limit = 25000.0;
      a.interest_rate = 0.085;
      if (id == 18) a.loc_payment_type = "interest_only";
    }
    a.name = fmt::format("{} {}", a.type, id);
    p.accounts.push_back(std::move(a));
  }

  // Payment bills of the cards and credit lines first, then 143 others.
  std::int64_t bill_id = 0;
  // These take bill ids 1 to 7. Their start is only 12 months back, which is why the tick loop has
  // to compare each month with the bill's start.
  for (std::int64_t acct : {9, 10, 11, 12, 18, 19, 20}) {
    BillRow b{++bill_id,
              fmt::format("payment {}", acct),
              250.0,
              "monthly",
              {},
              add_months(current, -12),
              {},
              false,
              1 + (acct % 4),
              acct,
              acct,
              {},
              {},
              {},
              {}};
    p.bills.push_back(std::move(b));
  }
  const char* bill_freqs[] = {"monthly", "monthly",   "monthly", "monthly",       "monthly",        "monthly",
                              "monthly", "quarterly", "annual",  "every_2_weeks", "every_2_months", "semiannual"};
  // The counter goes on from 7, so i runs from 0 to 142 and the bill's id is i + 8.
  for (int i = 0; bill_id < 150; ++i) {
    BillRow b{};
    b.id = ++bill_id;
    b.label = fmt::format("bill {}", b.id);
    // Spreads the amounts between 20.00 and 199.75; for i = 5 it is 20 + 185 % 180 + 0.25 = 25.25.
    b.amount = 20.0 + static_cast<double>((i * 37) % 180) + 0.25 * static_cast<double>(i % 4);
    b.frequency = bill_freqs[i % 12];
    // The day stays between 5 and 18, so the date is valid for any i.
    if (b.frequency == "every_2_weeks") b.anchor = engine::date_text(engine::make_date(2024, 1, 5 + i % 14));
    b.start = add_months(current, -60 - (i % 24));
    if (i % 11 == 3) b.end = add_months(current, 36 + i);
    // One bill in seven is charged to a card, 9 to 12, and the rest are paid from checking, so
    // card balances grow from bills as well.
    b.pay_from = i % 7 == 0 ? 9 + (i % 4) : 1 + (i % 4);
    // Only monthly bills become seasonal, so the multiples of 9 that fall on another frequency,
    // such as i = 9, are passed over. For i = 0 the base of 20 becomes 36, 42, 38 and 28.
    if (i % 9 == 0 && b.frequency == "monthly") {
      b.seasonal = true;
      b.overrides = {{6, b.amount * 1.8}, {7, b.amount * 2.1}, {8, b.amount * 1.9}, {12, b.amount * 1.4}};
    }
    if (i % 5 == 0) {
      b.escalation = 0.025;
      b.raise_month = 1 + (i % 12);
    }
    // These five rules add 48, 24, 36, 12 and 10 changes, the 130 that the test expects. Their
    // months never coincide for one bill: 6 to 15, 30, 3, 48, and 120 or later.
    if (i % 3 == 0) b.changes.push_back({"set", add_months(current, 6 + i % 12), b.amount * 1.1, 0});
    if (i % 6 == 0) b.changes.push_back({"percent", add_months(current, 30), 5.0, 0});
    if (i % 4 == 1) b.changes.push_back({"set", add_months(current, 3), b.amount + 40.0, 1});
    // Every i that matches here is also a multiple of 3, so the bill already has a "set" change at
    // month 9 for this one to follow.
    if (i % 12 == 3) b.changes.push_back({"resume", add_months(current, 48), {}, 0});
    if (i % 15 == 7) b.changes.push_back({"ends", add_months(current, 120 + i), {}, 0});
    p.bills.push_back(std::move(b));
  }

  const char* stream_freqs[] = {"every_2_weeks", "weekly", "twice_a_month", "monthly"};
  for (std::int64_t id = 1; id <= 20; ++id) {
    StreamRow s{};
    s.id = id;
    s.label = fmt::format("pay {}", id);
    s.frequency = stream_freqs[(id - 1) % 4];
    // Pay that comes more often is smaller: stream 2, weekly, gets 170, stream 1, every two weeks,
    // 475, and stream 4, monthly, 1100.
    s.amount = s.frequency == "weekly"    ? 150.0 + 10.0 * static_cast<double>(id)
               : s.frequency == "monthly" ? 900.0 + 50.0 * static_cast<double>(id)
                                          : 450.0 + 25.0 * static_cast<double>(id);
    if (s.frequency == "every_2_weeks" || s.frequency == "weekly") {
      s.anchor = engine::date_text(engine::make_date(2024, 1, 1 + static_cast<unsigned>(id % 10)));
    }
    s.start = add_months(current, -60 - static_cast<int>(id % 18));
    if (id % 7 == 0) s.end = add_months(current, 240);
    s.deposit = 1 + (id % 4);
    if (id % 2 == 0) {
      s.escalation = 0.03;
      s.raise_month = 1 + (id % 12);
    }
    // The three rules give 6, 5 and 4 changes, the 15 that the test expects, at months 12, 36 and
    // 2, so one stream never has two in the same month.
    if (id % 3 == 0) s.changes.push_back({"set", add_months(current, 12), s.amount + 200.0, 0});
    if (id % 4 == 0) s.changes.push_back({"percent", add_months(current, 36), 3.0, 0});
    if (id % 5 == 0) s.changes.push_back({"set", add_months(current, 2), s.amount * 0.5, 1});
    p.streams.push_back(std::move(s));
  }

  const std::int64_t targets[] = {5, 6, 7, 8, 13, 14, 15, 16, 17};
  for (std::int64_t id = 1; id <= 60; ++id) {
    TransferRow t{};
    t.id = id;
    t.label = fmt::format("transfer {}", id);
    t.from = 1 + (id % 4);
    // The source is a checking account and the targets hold none, so a transfer never points back
    // at its own source. Cards and credit lines are absent too, as payment bills serve them.
    t.to = targets[id % 9];
    if (id % 3 == 0) {
      t.mode = "above";
      t.keep_at_least = 6000.0 + 250.0 * static_cast<double>(id % 8);
    } else {
      t.mode = "fixed";
      t.amount = 50.0 + static_cast<double>((id * 13) % 400);
      if (id % 4 == 1) t.keep_at_least = 1500.0;
    }
    t.start = add_months(current, -60 - static_cast<int>(id % 12));
    if (id % 7 == 0) t.end = add_months(current, 60 + id);
    if (id % 5 == 0) {
      t.stop_after_total = 8000.0 + 100.0 * static_cast<double>(id);
      t.moved_before = 500.0;
    }
    // A remainder of 1 picks only "fixed" transfers, so there is an amount to raise: transfer 1
    // goes from 63 to 138.
    if (id % 3 == 1) t.changes.push_back({"amount", add_months(current, 12), t.amount.value_or(100.0) + 75.0, 0});
    if (id % 8 == 0) t.changes.push_back({"pause", add_months(current, 5), {}, 1});
    if (id % 10 == 0) t.changes.push_back({"keep", add_months(current, 24), 2500.0, 0});
    if (id % 9 == 0) t.changes.push_back({"ends", add_months(current, 240), {}, 0});
    p.transfers.push_back(std::move(t));
  }

  // Five years of ticks, mostly past months, a few into the projection.
  for (int m = -54; m <= 5; ++m) {
    // The 60 months run from 54 back to 5 ahead, giving 8274 ticks: 4374 for bills, 2100 for
    // income and 1800 for transfers.
    Date month = add_months(current, m);
    for (const auto& b : p.bills) {
      if (b.id % 2 == 0 && month >= b.start) p.completions.push_back({"bill", b.id, month, 0, {}});
    }
    for (const auto& s : p.streams) {
      if (month < s.start) continue;
      if (s.frequency == "monthly") {
        p.completions.push_back({"income", s.id, month, 0, {}});
      } else {
        // Pay that comes more than once a month gets its first two paydays ticked, numbered from
        // 1; items ticked once a month use 0.
        p.completions.push_back({"income", s.id, month, 1, {}});
        p.completions.push_back({"income", s.id, month, 2, {}});
      }
    }
    for (const auto& t : p.transfers) {
      if (month < t.start || t.id % 2 == 1) continue;
      // An "above" transfer has no amount of its own, so its tick records 120 as the sum moved.
      p.completions.push_back({"transfer", t.id, month, 0, t.amount ? t.amount : std::optional<double>(120.0)});
    }
  }
  return p;
}

// Puts the failed step in front of SQLite's message, so that a caller who only prints the string
// still shows where it stopped.
std::expected<void, std::string> check(const sqlite::Result<void>& r, std::string_view what) {
  if (!r) return std::unexpected(fmt::format("{}: {}", what, r.error().message));
  return {};
}

std::expected<void, std::string> insert_rows(sqlite::Connection& conn, const HeavyPlan& p) {
  // The statement text doubles as the error's prefix, which names the table that refused a row.
  auto run = [&](std::string_view sql, const std::vector<Value>& params) {
    return check(conn.execute(sql, params), sql);
  };
  for (const auto& a : p.accounts) {
    // Accounts go in first because later rows refer to them and foreign keys are enforced on this
    // connection. Within the table, cards name checking accounts 1 to 4, which are already in.
    if (auto r = run("INSERT INTO accounts (id, name, type, current_balance, credit_limit, cc_payment_type, "
                     "cc_fixed_amount, loc_payment_type, interest_rate, cc_payment_account_id) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                     {a.id, a.name, a.type, a.balance, opt(a.credit_limit), a.cc_payment_type, opt(a.cc_fixed_amount),
                      opt(a.loc_payment_type), opt(a.interest_rate), opt(a.cc_payment_account_id)});
        !r) {
      return r;
    }
  }
  auto month_opt = [](const std::optional<Date>& d) -> Value { return d ? Value{month_text(*d)} : Value{}; };
  // Bills and income streams keep their changes in the one amount_changes
  // table, told apart by the item type written into the statement.
  auto insert_amount_changes = [&](std::string_view item_type, std::int64_t item_id,
                                   const std::vector<ChangeRow>& changes) -> std::expected<void, std::string> {
    // Only the fixed words "bill" and "income" are formatted into the text; the values from the
    // rows are bound as parameters.
    const std::string sql = fmt::format(
        "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, one_month) "
        "VALUES ('{}', ?1, ?2, ?3, ?4, ?5)",
        item_type);
    for (const auto& c : changes) {
      if (auto r = run(sql, {item_id, month_text(c.month), c.kind, opt(c.value), std::int64_t{c.one_month}}); !r) {
        return r;
      }
    }
    return {};
  };
  for (const auto& b : p.bills) {
    // The 14 columns take 13 parameters: ?1 is used twice, so sort_order equals the id and bills
    // keep the order in which they were built.
    if (auto r = run("INSERT INTO bills (id, label, default_amount, frequency, pay_anchor_date, start_month, "
                     "end_month, is_seasonal, pay_from_account_id, pay_to_account_id, parent_account_id, "
                     "escalation_rate, raise_month, sort_order) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?1)",
                     {b.id, b.label, b.amount, b.frequency, opt(b.anchor), month_text(b.start), month_opt(b.end),
                      std::int64_t{b.seasonal}, b.pay_from, opt(b.pay_to), opt(b.parent), opt(b.escalation),
                      opt(b.raise_month)});
        !r) {
      return r;
    }
    for (const auto& o : b.overrides) {
      if (auto r = run("INSERT INTO monthly_overrides (bill_id, month_number, amount) VALUES (?1, ?2, ?3)",
                       {b.id, o.month_number, o.amount});
          !r) {
        return r;
      }
    }
    if (auto r = insert_amount_changes("bill", b.id, b.changes); !r) return r;
  }
  for (const auto& s : p.streams) {
    // All streams go to scenario 1. Nothing here inserts a scenario, so that row is expected from
    // db::create_fresh_db.
    if (auto r = run("INSERT INTO income_streams (id, scenario_id, label, amount, frequency, pay_anchor_date, "
                     "start_month, end_month, deposit_account_id, escalation_rate, raise_month) "
                     "VALUES (?1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                     {s.id, s.label, s.amount, s.frequency, opt(s.anchor), month_text(s.start), month_opt(s.end),
                      s.deposit, opt(s.escalation), opt(s.raise_month)});
        !r) {
      return r;
    }
    if (auto r = insert_amount_changes("income", s.id, s.changes); !r) return r;
  }
  for (const auto& t : p.transfers) {
    if (auto r = run("INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, "
                     "amount, keep_at_least, start_month, end_month, stop_after_total, moved_before) "
                     "VALUES (?1, ?2, ?3, ?4, 'monthly', ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                     {t.id, t.label, t.from, t.to, t.mode, opt(t.amount), opt(t.keep_at_least), month_text(t.start),
                      month_opt(t.end), opt(t.stop_after_total), t.moved_before});
        !r) {
      return r;
    }
    for (const auto& c : t.changes) {
      if (auto r = run("INSERT INTO transfer_changes (transfer_id, effective_month, kind, value, one_month) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)",
                       {t.id, month_text(c.month), c.kind, opt(c.value), std::int64_t{c.one_month}});
          !r) {
        return r;
      }
    }
  }
  for (const auto& c : p.completions) {
    // OR IGNORE skips a row that breaks a uniqueness, NOT NULL or CHECK rule instead of failing,
    // so a schema change can reduce the ticks without an error here. The test's lower bound of
    // 5000 completions watches for that.
    if (auto r = run("INSERT OR IGNORE INTO event_completions (event_type, event_id, month, occurrence, amount) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                     {c.type, c.id, month_text(c.month), c.occurrence, opt(c.amount)});
        !r) {
      return r;
    }
  }
  // An UPDATE that matches no row still succeeds, so this relies on the settings row with id 1
  // being there already. The end year sets how far ahead the plan is projected.
  return run("UPDATE user_settings SET projection_end_year = 2069, default_account_id = 1 WHERE id = 1", {});
}

}  // namespace

std::expected<void, std::string> write_heavy_plan(const std::string& path, engine::Date current) {
  std::error_code ec;
  // With an error_code this does not throw, and a file that does not exist is no error. The code
  // is not looked at, so the steps below have to report a path that cannot be written.
  std::filesystem::remove(path, ec);
  if (auto made = db::create_fresh_db(path, current); !made)
    return std::unexpected(fmt::format("create: {}", made.error().text()));
  auto conn = sqlite::Connection::open(path, sqlite::OpenMode::ReadWrite);
  if (!conn) return std::unexpected(fmt::format("open {}: {}", path, conn.error().message));
  if (auto r = check(conn->exec("PRAGMA foreign_keys = ON; BEGIN"), "begin"); !r) return r;
  auto plan = build_plan(current);
  if (auto r = insert_rows(*conn, plan); !r) {
    (void)conn->exec("ROLLBACK");
    // The rollback's own result is dropped so that the caller gets the error that caused it. The
    // file stays at the path, without the plan's rows.
    return r;
  }
  return check(conn->exec("COMMIT"), "commit");
}

std::string heavy_plan_journal(engine::Date current) {
  auto plan = build_plan(current);
  const std::string from = engine::date_text(current);
  auto account_name = [&](std::int64_t id) {
    // Ids start at 1 and the vector at 0, so account 9 is found at index 8 and becomes
    // "liabilities:credit_card9".
    const auto& a = plan.accounts[static_cast<std::size_t>(id - 1)];
    const bool debt = a.type == "credit_card" || a.type == "line_of_credit";
    return fmt::format("{}:{}{}", debt ? "liabilities" : "assets", a.type, a.id);
  };
  // The rule's period and date range: "monthly from X", "every 14 days from
  // X to Y". A rule that ended before the current month is left out.
  auto period = [&](std::string_view every, Date start, const std::optional<Date>& end,
                    const std::optional<std::string>& anchor) -> std::optional<std::string> {
    // An end equal to the current month counts as over. Rules that return nothing here are skipped
    // by the callers.
    if (end && *end <= current) return std::nullopt;
    // An anchor is kept even when it lies before the current month, because moving it would shift
    // the paydays: bill 17 reads "every 14 days from 2024-01-14". Without an anchor, a start in
    // the past is moved up to the current month.
    std::string first = anchor ? *anchor : engine::date_text(start > current ? start : current);
    std::string out = fmt::format("{} from {}", every, first);
    if (end) out += fmt::format(" to {}", engine::date_text(*end));
    return out;
  };
  auto bill_every = [](std::string_view frequency) -> std::string_view {
    if (frequency == "every_2_weeks") return "every 14 days";
    if (frequency == "every_2_months") return "every 2 months";
    if (frequency == "quarterly") return "every 3 months";
    if (frequency == "semiannual") return "every 6 months";
    if (frequency == "annual") return "every 12 months";
    // Anything not listed above becomes monthly, so a frequency added to build_plan needs its own
    // line here.
    return "monthly";
  };

  std::string out = "; The heavy benchmark plan as periodic transactions.\n\n";
  out += fmt::format("{} opening balances\n", from);
  for (const auto& a : plan.accounts) {
    const bool debt = a.type == "credit_card" || a.type == "line_of_credit";
    // Debts are stored as positive balances but are negative in a journal: card 9 opens at
    // -1700.00.
    out += fmt::format("    {}  {:.2f}\n", account_name(a.id), debt ? -a.balance : a.balance);
  }
  // A posting without an amount takes whatever balances the entry, here -263800.00 against 294000
  // of assets and 30200 of debts.
  out += "    equity:opening\n\n";

  // Every bill at its base amount and schedule; seasonal amounts, raises and
  // amount changes have no periodic form. A payment bill moves money to its
  // card or credit line.
  for (const auto& b : plan.bills) {
    if (b.seasonal) continue;
    auto when = period(bill_every(b.frequency), b.start, b.end, b.anchor);
    if (!when) continue;
    const std::string to = b.pay_to ? account_name(*b.pay_to) : fmt::format("expenses:{}", b.label);
    // Only the receiving side has an amount; the paying account takes the opposite. The two spaces
    // before the amount are part of the syntax, since names such as "expenses:bill 8" contain
    // single spaces.
    out += fmt::format("~ {}  {}\n    {}  {:.2f}\n    {}\n\n", *when, b.label, to, b.amount, account_name(b.pay_from));
  }
  for (const auto& s : plan.streams) {
    // A list, because twice-a-month pay has no single period and becomes two rules, one for the
    // 1st and one for the 15th, each with the full amount.
    std::vector<std::string> whens;
    if (s.frequency == "every_2_weeks" || s.frequency == "weekly") {
      if (auto w = period(s.frequency == "weekly" ? "every 7 days" : "every 14 days", s.start, s.end, s.anchor)) {
        whens.push_back(*w);
      }
    } else if (s.frequency == "twice_a_month") {
      for (std::string_view day : {"every 1st day of month", "every 15th day of month"}) {
        if (auto w = period(day, s.start, s.end, std::nullopt)) whens.push_back(*w);
      }
    } else if (auto w = period("monthly", s.start, s.end, std::nullopt)) {
      whens.push_back(*w);
    }
    for (const auto& when : whens) {
      out += fmt::format("~ {}  {}\n    {}  {:.2f}\n    income:{}\n\n", when, s.label, account_name(s.deposit),
                         s.amount, s.label);
    }
  }
  // Fixed transfers without a floor or a cap; a floor or a cap depends on
  // the projected balance, which a periodic rule cannot read.
  for (const auto& t : plan.transfers) {
    // Leaves 24 of the 60 transfers. The mode test also guarantees the amount that is dereferenced
    // below, as build_plan sets one on each fixed transfer.
    if (t.mode != "fixed" || t.keep_at_least || t.stop_after_total) continue;
    auto when = period("monthly", t.start, t.end, std::nullopt);
    if (!when) continue;
    out += fmt::format("~ {}  {}\n    {}  {:.2f}\n    {}\n\n", *when, t.label, account_name(t.to), *t.amount,
                       account_name(t.from));
  }
  return out;
}

}  // namespace bench
