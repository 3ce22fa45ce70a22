// Values every writer refuses whichever command sends them, because stored
// they would break the plan's figures rather than any one form: money past
// the largest amount a plan keeps, an item that ends before it starts, a
// card day that is no day of a month, a payment with a minus sign, a closed
// account that would still move money, a blank label and a rate past any a
// household meets.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/commands/plan_item_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::PlanItemCommandTest;
using testing_support::Refusal;

// Ten times 1e12, the largest amount the tests below store successfully, so a refusal here does
// not hang on rounding near the limit. Tests also send it negated where a field accepts a sign.
constexpr double kTooLarge = 1e13;
// The full text expected when a transfer amount is too large. It carries no command name in front,
// unlike the refusals built with a command prefix, and its $1,000,000,000,000 is the 1e12 that
// still has to be accepted.
constexpr std::string_view kTransferSentence =
    "invalid: That amount is too large. Merivane keeps amounts up to $1,000,000,000,000.";

// Today is 15 June 2026. One item of every kind that stores money, made
// through the commands themselves.
class ValueLimits : public PlanItemCommandTest {
 protected:
  // Builds the plan in order of dependency, since later bodies carry ids returned by earlier
  // calls: accounts first, then the bill before its schedule entry, the stream before its
  // adjustment, and the sandbox before the items inside it. Moving a call above the one that fills
  // its id would send 0 instead. GoogleTest runs this before each test on a new fixture object, so
  // changes one test makes to these members do not carry over to the next.
  void SetUp() override {
    // Overriding SetUp replaces the base version, and GoogleTest does not chain the two, so the
    // base has to be called by hand, before the first command is sent.
    PlanItemCommandTest::SetUp();
    // These ids have to be in place before the rest of the set-up, because nearly every later body
    // names checking_, and transfer_body also reads savings_.
    const auto accounts = make_accounts();
    checking_ = accounts.checking;
    savings_ = accounts.savings;
    full_card_ = accounts.card;
    // A second card, on the minimum payment type, so that cc_monthly_payment can be tested on it
    // while the tests send cc_fixed_amount to full_card_. It owes 900, and the strategy commands
    // name it as the card to attack.
    minimum_card_ = make("create_account", {{"body",
                                             {{"name", "Store"},
                                              {"type", "credit_card"},
                                              {"current_balance", 900},
                                              {"interest_rate", 0.2},
                                              {"cc_payment_type", "minimum"},
                                              {"cc_payment_account_id", checking_}}}});
    // The run 2026-07 to 2027-06 matters to the date tests: an end of 2026-06 is one month before
    // this start, and a start of 2027-07 is one month after this end. Changing either month here
    // means changing those rows too.
    bill_ = make("create_bill", {{"body",
                                  {{"label", "Rent"},
                                   {"default_amount", 1000},
                                   {"start_month", "2026-07"},
                                   {"end_month", "2027-06"},
                                   {"pay_from_account_id", checking_}}}});
    // Marked seasonal for the commands that set an amount by month of the year or a usual amount.
    // Unlike the rent bill, it is given no end month.
    seasonal_bill_ = make("create_bill", {{"body",
                                           {{"label", "Heating"},
                                            {"default_amount", 80},
                                            {"start_month", "2026-07"},
                                            {"is_seasonal", 1},
                                            {"pay_from_account_id", checking_}}}});
    // A stored change of the rent from 1000 to 1100 that lies inside the bill's run, kept so that
    // update_bill_schedule has an existing entry to be refused on.
    bill_entry_ =
        make("create_bill_schedule",
             {{"body", {{"bill_id", bill_}, {"effective_month", "2026-09"}, {"amount", 1100}, {"label", "dearer"}}}});
    // Ends in 2030-12, which the date test relies on when it sends a start of 2031-01, one month
    // later, and expects a refusal.
    stream_ = make("create_income_stream", {{"body",
                                             {{"scenario_id", 1},
                                              {"label", "Pay"},
                                              {"amount", 3000},
                                              {"start_month", "2026-07"},
                                              {"end_month", "2030-12"},
                                              {"deposit_account_id", checking_}}}});
    // Set by new_amount rather than by percent. The last test updates this same entry with a
    // percent, so it also covers an entry that began as a plain amount.
    adjustment_ =
        make("create_income_adjustment",
             {{"body", {{"income_stream_id", stream_}, {"effective_month", "2027-01"}, {"new_amount", 3200}}}});
    // Made without a deposit account, so the closed-account test can add one through an update and
    // have that account be the thing refused.
    income_item_ =
        make("create_one_time_income", {{"body", {{"label", "Bonus"}, {"amount", 500}, {"planned_month", "2026-12"}}}});
    // Made without a paying account, for the same reason as the income item above.
    expense_item_ = make("create_one_time_expense",
                         {{"body", {{"label", "Repair"}, {"amount", 400}, {"planned_month", "2026-10"}}}});
    // Empty braces become a null json here, which the helper takes to mean that the defaults are
    // sent unchanged: 200 a month from checking to savings.
    transfer_ = make("create_transfer", {{"body", transfer_body({})}});
    // The sandbox id has to exist before the next two calls, which pass it beside the body as
    // sandboxId and not inside it.
    session_ = make("create_sandbox", {{"body", {{"label", "Move"}}}});
    sandbox_bill_ = make("create_sandbox_bill", {{"sandboxId", session_}, {"body", sandbox_body({})}});
    sandbox_stream_ = make("create_sandbox_stream", {{"sandboxId", session_}, {"body", sandbox_body({})}});
  }

  // Returns a complete transfer body with the given fields laid over the defaults, so a test row
  // shows just what it changes. For example, passing an amount of 1e13 replaces the 200 and leaves
  // the accounts, the monthly frequency and the start month alone. It reads checking_ and
  // savings_, so it gives usable ids only after SetUp has filled them.
  json transfer_body(const json& fields) const {
    json body = {{"label", "Save"},         {"from_account_id", checking_}, {"to_account_id", savings_},
                 {"frequency", "monthly"},  {"amount_mode", "fixed"},       {"amount", 200},
                 {"start_month", "2026-07"}};
    // The guard is needed because empty braces arrive as null, and json::update throws when its
    // argument is not an object. A key sent as null overwrites the default with null; it does not
    // remove the key.
    if (fields.is_object()) body.update(fields);
    return body;
  }

  // One body serves both sandbox bills and sandbox streams, because the label, amount, start and
  // end are named alike in the two. It needs no member ids and so can be static. Tests add account
  // or rate fields on top, and the default end of 2029-12 is what a later start is measured
  // against.
  static json sandbox_body(const json& fields) {
    json body = {{"label", "Nursery"}, {"amount", 700}, {"start_month", "2027-01"}, {"end_month", "2029-12"}};
    // Skips the merge for the null that empty braces produce, as in transfer_body.
    if (fields.is_object()) body.update(fields);
    return body;
  }

  // Ids of the rows made in SetUp. They stay 0 until the matching call has returned, so a 0 in a
  // request points to a step of the set-up that is missing or out of order.
  std::int64_t checking_ = 0, savings_ = 0, full_card_ = 0, minimum_card_ = 0;
  std::int64_t bill_ = 0, seasonal_bill_ = 0, bill_entry_ = 0, stream_ = 0, adjustment_ = 0;
  std::int64_t income_item_ = 0, expense_item_ = 0, transfer_ = 0, session_ = 0, sandbox_bill_ = 0, sandbox_stream_ = 0;
};

// Sends one oversized value per row through the commands that store or preview money, each with
// the text expected back. Previews are listed beside the commands that store, so a preview has to
// refuse the same figure that saving it would. A new command that takes money needs its own row
// here, since nothing in the test finds commands by itself.
TEST_F(ValueLimits, EveryStoredAmountPastTheLargestIsRefused) {
  const double big = kTooLarge;
  // Builds, for example, "create_bill: invalid: amount is too large". The text names the command
  // but not the field, so rows that test different fields of one command expect the same answer.
  auto too_large = [](std::string_view command) { return fmt::format("{}: invalid: amount is too large", command); };
  // A string_view does not turn into a std::string implicitly, so the sentence is copied once here
  // and reused by the transfer rows.
  const std::string transfer_refusal(kTransferSentence);
  // Two balance rows work as a pair. Posted 1e13 with pending -1e13 adds up to 0, so it is refused
  // only if each part is checked; 9e11 twice gives 1.8e12, so it is refused only if the sum is
  // checked too. The negative create_spending row expects the sign message, which shows that the
  // sign rule answers before the size rule. The transfer in "above" mode sends a null amount,
  // leaving keep_at_least as its one oversized value. Ticking a transfer with mark_complete
  // answers with the command prefix, not with the transfer sentence.
  expect_refusals({
      // Accounts: each money field, either way where a sign is allowed.
      {"create_account", {{"body", {{"name", "Rich"}, {"current_balance", big}}}}, too_large("create_account")},
      {"create_account", {{"body", {{"name", "Poor"}, {"current_balance", -big}}}}, too_large("create_account")},
      {"create_account",
       {{"body", {{"name", "Line"}, {"type", "line_of_credit"}, {"credit_limit", big}}}},
       too_large("create_account")},
      {"create_account",
       {{"body",
         {{"name", "Card"}, {"type", "credit_card"}, {"cc_payment_type", "minimum"}, {"cc_monthly_payment", big}}}},
       too_large("create_account")},
      {"create_account",
       {{"body", {{"name", "Card"}, {"type", "credit_card"}, {"cc_payment_type", "fixed"}, {"cc_fixed_amount", big}}}},
       too_large("create_account")},
      {"update_account",
       {{"accountId", checking_}, {"body", {{"current_balance", -big}}}},
       too_large("update_account")},
      {"update_account", {{"accountId", full_card_}, {"body", {{"credit_limit", big}}}}, too_large("update_account")},
      {"update_account",
       {{"accountId", full_card_}, {"body", {{"cc_fixed_amount", big}}}},
       too_large("update_account")},
      {"update_account",
       {{"accountId", minimum_card_}, {"body", {{"cc_monthly_payment", big}}}},
       too_large("update_account")},
      {"update_balance", {{"accountId", checking_}, {"body", {{"current_balance", big}}}}, too_large("update_balance")},
      {"update_balance",
       {{"accountId", checking_}, {"body", {{"current_balance", -big}}}},
       too_large("update_balance")},
      {"update_balance",
       {{"accountId", checking_}, {"body", {{"posted_balance", big}, {"pending_amount", -big}}}},
       too_large("update_balance")},
      {"update_balance",
       {{"accountId", checking_}, {"body", {{"posted_balance", 9e11}, {"pending_amount", 9e11}}}},
       too_large("update_balance")},  // each part fits, the sum does not
                                      // Cards.
      {"set_statement_window",
       {{"accountId", full_card_}, {"body", {{"m1_amount", big}}}},
       too_large("set_statement_window")},
      {"set_statement_window",
       {{"accountId", full_card_}, {"body", {{"m2_amount", big}}}},
       too_large("set_statement_window")},
      {"cc_set_mode",
       {{"accountId", full_card_}, {"body", {{"mode", "fixed"}, {"fixed_amount", big}}}},
       too_large("cc_set_mode")},
      {"strategy_preview",
       {{"body", {{"attack_order", {minimum_card_}}, {"monthly_budget", big}}}},
       too_large("strategy_preview")},
      {"strategy_apply",
       {{"body", {{"attack_order", {minimum_card_}}, {"monthly_budget", big}}}},
       too_large("strategy_apply")},
      // Bills and their amounts over time.
      {"create_bill",
       {{"body", {{"label", "x"}, {"default_amount", big}, {"start_month", "2026-07"}}}},
       too_large("create_bill")},
      {"create_bill",
       {{"body",
         {{"label", "Loan"}, {"default_amount", 300}, {"start_month", "2026-07"}, {"loan_original_principal", big}}}},
       too_large("create_bill")},
      {"update_bill", {{"billId", bill_}, {"body", {{"default_amount", big}}}}, too_large("update_bill")},
      {"update_bill", {{"billId", bill_}, {"body", {{"loan_original_principal", big}}}}, too_large("update_bill")},
      {"create_spending",
       {{"billId", bill_}, {"body", {{"month", "2026-07-01"}, {"amount", big}}}},
       too_large("create_spending")},
      {"create_spending",
       {{"billId", bill_}, {"body", {{"month", "2026-07-01"}, {"amount", -big}}}},
       "create_spending: invalid: amount must be non-negative"},
      {"upsert_bill_override",
       {{"billId", seasonal_bill_}, {"monthNumber", 1}, {"body", {{"amount", big}}}},
       too_large("upsert_bill_override")},
      {"set_month_override",
       {{"body", {{"bill_id", bill_}, {"effective_month", "2026-10"}, {"amount", big}}}},
       too_large("set_month_override")},
      {"create_bill_schedule",
       {{"body", {{"bill_id", bill_}, {"effective_month", "2027-01"}, {"amount", big}}}},
       too_large("create_bill_schedule")},
      {"update_bill_schedule",
       {{"entryId", bill_entry_}, {"body", {{"amount", big}}}},
       too_large("update_bill_schedule")},
      {"set_bill_usual_amount",
       {{"body", {{"bill_id", seasonal_bill_}, {"effective_month", "2026-08"}, {"amount", big}}}},
       too_large("set_bill_usual_amount")},
      {"preview_bill_change",
       {{"body", {{"bill_id", bill_}, {"effective_month", "2026-09"}, {"amount", big}}}},
       too_large("preview_bill_change")},
      // Income, its changes and one-time items.
      {"create_income_stream",
       {{"body", {{"scenario_id", 1}, {"label", "x"}, {"amount", big}, {"start_month", "2026-07"}}}},
       too_large("create_income_stream")},
      {"update_income_stream", {{"streamId", stream_}, {"body", {{"amount", big}}}}, too_large("update_income_stream")},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", stream_}, {"effective_month", "2027-06"}, {"new_amount", big}}}},
       too_large("create_income_adjustment")},
      {"update_income_adjustment",
       {{"adjId", adjustment_}, {"body", {{"new_amount", big}}}},
       too_large("update_income_adjustment")},
      {"preview_income_change",
       {{"body", {{"income_stream_id", stream_}, {"effective_month", "2027-06"}, {"new_amount", big}}}},
       too_large("preview_income_change")},
      {"create_one_time_income",
       {{"body", {{"label", "x"}, {"amount", big}, {"planned_month", "2026-12"}}}},
       too_large("create_one_time_income")},
      {"update_one_time_income",
       {{"itemId", income_item_}, {"body", {{"amount", big}}}},
       too_large("update_one_time_income")},
      {"create_one_time_expense",
       {{"body", {{"label", "x"}, {"amount", big}, {"planned_month", "2026-12"}}}},
       too_large("create_one_time_expense")},
      {"update_one_time_expense",
       {{"itemId", expense_item_}, {"body", {{"amount", big}}}},
       too_large("update_one_time_expense")},
      // Transfers answer in their form's own words, without the command.
      {"create_transfer", {{"body", transfer_body({{"amount", big}})}}, transfer_refusal},
      {"create_transfer", {{"body", transfer_body({{"keep_at_least", big}})}}, transfer_refusal},
      {"create_transfer", {{"body", transfer_body({{"stop_after_total", big}})}}, transfer_refusal},
      {"create_transfer",
       {{"body", transfer_body({{"amount_mode", "above"}, {"amount", nullptr}, {"keep_at_least", big}})}},
       transfer_refusal},
      {"create_transfer", {{"body", transfer_body({{"frequency", "once"}, {"amount", big}})}}, transfer_refusal},
      {"update_transfer", {{"itemId", transfer_}, {"body", transfer_body({{"amount", big}})}}, transfer_refusal},
      {"update_transfer", {{"itemId", transfer_}, {"body", transfer_body({{"moved_so_far", big}})}}, transfer_refusal},
      {"set_transfer_change",
       {{"body", {{"transfer_id", transfer_}, {"effective_month", "2026-08"}, {"kind", "amount"}, {"value", big}}}},
       transfer_refusal},
      {"set_transfer_change",
       {{"body", {{"transfer_id", transfer_}, {"effective_month", "2026-08"}, {"kind", "keep"}, {"value", big}}}},
       transfer_refusal},
      {"preview_transfer", {{"body", {{"create", transfer_body({{"amount", big}})}}}}, transfer_refusal},
      {"mark_complete",
       {{"eventType", "transfer"}, {"eventId", transfer_}, {"month", "2026-07"}, {"amount", big}},
       too_large("mark_complete")},
      // Sandbox items.
      {"create_sandbox_bill",
       {{"sandboxId", session_}, {"body", sandbox_body({{"amount", big}})}},
       too_large("create_sandbox_bill")},
      {"update_sandbox_bill",
       {{"sandboxId", session_}, {"billId", sandbox_bill_}, {"body", sandbox_body({{"amount", big}})}},
       too_large("update_sandbox_bill")},
      {"create_sandbox_stream",
       {{"sandboxId", session_}, {"body", sandbox_body({{"amount", big}})}},
       too_large("create_sandbox_stream")},
      {"update_sandbox_stream",
       {{"sandboxId", session_}, {"streamId", sandbox_stream_}, {"body", sandbox_body({{"amount", big}})}},
       too_large("update_sandbox_stream")},
  });
}

// Pins the limit as inclusive: 1e12 itself is stored and comes back unchanged. A double holds 1e12
// exactly, so comparing with plain equality is sound. The balance uses the negative side, because
// an account may be overdrawn that far.
TEST_F(ValueLimits, TheLargestAmountItselfIsStoredEitherWay) {
  EXPECT_EQ(
      answer("update_balance", {{"accountId", checking_}, {"body", {{"current_balance", -1e12}}}})["current_balance"],
      -1e12);
  // The same bill field is refused at 1e13 in the test above, so the two tests together hold the
  // limit from both sides.
  EXPECT_EQ(answer("update_bill", {{"billId", bill_}, {"body", {{"default_amount", 1e12}}}})["default_amount"], 1e12);
  // Resends the whole transfer body with only the amount changed, so the other fields go back with
  // the values they were created with.
  EXPECT_EQ(answer("update_transfer", {{"itemId", transfer_}, {"body", transfer_body({{"amount", 1e12}})}})["amount"],
            1e12);
}

// Covers creates, where both months come in the request, and updates, where one month may come
// from the request and the other from the stored row. Each refused update has to leave the stored
// months alone, because the rows after it are judged against them.
TEST_F(ValueLimits, AnItemThatEndsBeforeItStartsIsRefused) {
  auto refusal = [](std::string_view command) {
    return fmt::format("{}: invalid: end_month must not be before start_month", command);
  };
  // The end is one month before the start, the smallest step that breaks the rule, with the other
  // fields filled in so that the months are what gets refused.
  const json bill = {{"label", "x"}, {"default_amount", 10}, {"start_month", "2026-08"}, {"end_month", "2026-07"}};
  // The same pair of months for an income stream, which names its scenario and calls its money
  // amount where the bill says default_amount.
  const json stream = {
      {"scenario_id", 1}, {"label", "x"}, {"amount", 10}, {"start_month", "2026-08"}, {"end_month", "2026-07"}};
  // Only the start is replaced, so the default end of 2029-12 now lies one month before it. The
  // same body is sent to all four sandbox commands.
  const json late_start = sandbox_body({{"start_month", "2030-01"}});
  // The third update_bill row sends both months at once. Its end of 2027-08 would pass against the
  // stored start of 2026-07, so the row covers the case where both sides of the comparison come
  // from the request.
  expect_refusals({
      {"create_bill", {{"body", bill}}, refusal("create_bill")},
      // An update of one side is checked against the stored other side
      // (the bill and the stream run from 2026-07 to 2027-06 / 2030-12).
      {"update_bill", {{"billId", bill_}, {"body", {{"end_month", "2026-06"}}}}, refusal("update_bill")},
      {"update_bill", {{"billId", bill_}, {"body", {{"start_month", "2027-07"}}}}, refusal("update_bill")},
      {"update_bill",
       {{"billId", bill_}, {"body", {{"start_month", "2027-09"}, {"end_month", "2027-08"}}}},
       refusal("update_bill")},
      {"create_income_stream", {{"body", stream}}, refusal("create_income_stream")},
      {"update_income_stream",
       {{"streamId", stream_}, {"body", {{"end_month", "2026-06"}}}},
       refusal("update_income_stream")},
      {"update_income_stream",
       {{"streamId", stream_}, {"body", {{"start_month", "2031-01"}}}},
       refusal("update_income_stream")},
      {"create_sandbox_bill", {{"sandboxId", session_}, {"body", late_start}}, refusal("create_sandbox_bill")},
      {"update_sandbox_bill",
       {{"sandboxId", session_}, {"billId", sandbox_bill_}, {"body", late_start}},
       refusal("update_sandbox_bill")},
      {"create_sandbox_stream", {{"sandboxId", session_}, {"body", late_start}}, refusal("create_sandbox_stream")},
      {"update_sandbox_stream",
       {{"sandboxId", session_}, {"streamId", sandbox_stream_}, {"body", late_start}},
       refusal("update_sandbox_stream")},
  });
}

// The allowed side of the rule above. The three bill updates build on one another, so their order
// has to stay as it is.
TEST_F(ValueLimits, AnItemMayEndInItsStartMonthOrLoseItsEnd) {
  // Start and end are now both 2026-07, a run of a single month. The comparison therefore has to
  // refuse an end that is earlier, not one that is equal.
  auto one_month = answer("update_bill", {{"billId", bill_}, {"body", {{"end_month", "2026-07"}}}});
  // Months are sent as year and month but come back as the first day of that month, so 2026-07
  // reads 2026-07-01.
  EXPECT_EQ(one_month["end_month"], "2026-07-01");
  // With the end cleared, any later start is fine.
  answer("update_bill", {{"billId", bill_}, {"body", {{"end_month", nullptr}}}});
  // Two steps earlier the end was 2026-07, so a start of 2031-01 passes only because the null sent
  // in between was really stored. Without that step this would be refused as an end before a
  // start.
  EXPECT_EQ(answer("update_bill", {{"billId", bill_}, {"body", {{"start_month", "2031-01"}}}})["start_month"],
            "2031-01-01");
  // The stream also starts in 2026-07, so this checks that it accepts the same one-month run as
  // the bill.
  EXPECT_EQ(answer("update_income_stream", {{"streamId", stream_}, {"body", {{"end_month", "2026-07"}}}})["end_month"],
            "2026-07-01");
}

// Checks the closing day and the payment day on create and on update, outside the range first and
// then on both of its edges.
TEST_F(ValueLimits, ACardDayIsADayOfAMonth) {
  const json card = {{"name", "Card"}, {"type", "credit_card"}};
  // Copies the base card before merging, so a day set for one row does not leak into the next.
  auto with = [&](const json& fields) {
    json body = card;
    if (fields.is_object()) body.update(fields);
    return body;
  };
  // The create rows are far outside the range, while 0 and 32 in the update rows are the first
  // values past each edge. The message repeats the number that was sent, so every row expects its
  // own text.
  expect_refusals({
      {"create_account",
       {{"body", with({{"cc_closing_day", 99}})}},
       "create_account: invalid: cc_closing_day must be 1-31, got 99"},
      {"create_account",
       {{"body", with({{"cc_payment_day", -5}})}},
       "create_account: invalid: cc_payment_day must be 1-31, got -5"},
      {"update_account",
       {{"accountId", full_card_}, {"body", {{"cc_closing_day", 0}}}},
       "update_account: invalid: cc_closing_day must be 1-31, got 0"},
      {"update_account",
       {{"accountId", full_card_}, {"body", {{"cc_payment_day", 32}}}},
       "update_account: invalid: cc_payment_day must be 1-31, got 32"},
  });
  // Both edges are accepted in one update, 31 for closing and 1 for payment. Day 31 is valid even
  // though some months are shorter, because the check looks at the number alone and has no month
  // to compare it with.
  auto stored =
      answer("update_account", {{"accountId", full_card_}, {"body", {{"cc_closing_day", 31}, {"cc_payment_day", 1}}}});
  EXPECT_EQ(stored["cc_closing_day"], 31);
  EXPECT_EQ(stored["cc_payment_day"], 1);
}

// Amounts that describe a payment must be 0 or more, unlike an account balance, which the
// largest-amount test stores as -1e12. A minus sign is refused, not dropped or read as money
// flowing the other way.
TEST_F(ValueLimits, AMinusSignNeverTurnsAPaymentAround) {
  // The message says "amount" whichever field was negative, so a refused cc_fixed_amount or
  // cc_monthly_payment gives the same wording as a bill's amount.
  auto refusal = [](std::string_view command) {
    return fmt::format("{}: invalid: amount must be non-negative", command);
  };
  const json card = {{"name", "Card"}, {"type", "credit_card"}, {"cc_payment_account_id", checking_}};
  // Merges without checking for an object, so callers have to pass at least one field; empty
  // braces would arrive as null and make update throw.
  auto card_with = [&](const json& fields) {
    json body = card;
    body.update(fields);
    return body;
  };
  // Most rows send whole dollars, but the update of the minimum card sends -0.01, so one cent
  // below zero is already too low. The cc_set_mode row asks a card on the minimum type to become
  // fixed, so the amount has to be checked on a change of mode as well.
  expect_refusals({
      // A bill's amounts over time, for one month and for a month of the year.
      {"create_bill_schedule",
       {{"body", {{"bill_id", bill_}, {"effective_month", "2027-01"}, {"amount", -100}}}},
       refusal("create_bill_schedule")},
      {"update_bill_schedule",
       {{"entryId", bill_entry_}, {"body", {{"amount", -100}}}},
       refusal("update_bill_schedule")},
      {"set_month_override",
       {{"body", {{"bill_id", bill_}, {"effective_month", "2026-10"}, {"amount", -100}}}},
       refusal("set_month_override")},
      {"set_bill_usual_amount",
       {{"body", {{"bill_id", seasonal_bill_}, {"effective_month", "2026-08"}, {"amount", -100}}}},
       refusal("set_bill_usual_amount")},
      {"upsert_bill_override",
       {{"billId", seasonal_bill_}, {"monthNumber", 1}, {"body", {{"amount", -100}}}},
       refusal("upsert_bill_override")},
      {"preview_bill_change",
       {{"body", {{"bill_id", bill_}, {"effective_month", "2026-09"}, {"amount", -100}}}},
       refusal("preview_bill_change")},
      // Card and credit-line payments.
      {"cc_set_mode",
       {{"accountId", minimum_card_}, {"body", {{"mode", "fixed"}, {"fixed_amount", -300}}}},
       refusal("cc_set_mode")},
      {"create_account",
       {{"body", card_with({{"cc_payment_type", "fixed"}, {"cc_fixed_amount", -300}})}},
       refusal("create_account")},
      {"create_account",
       {{"body", card_with({{"cc_payment_type", "minimum"}, {"cc_monthly_payment", -300}})}},
       refusal("create_account")},
      {"update_account", {{"accountId", full_card_}, {"body", {{"cc_fixed_amount", -300}}}}, refusal("update_account")},
      {"update_account",
       {{"accountId", minimum_card_}, {"body", {{"cc_monthly_payment", -0.01}}}},
       refusal("update_account")},
      // A tick's amount.
      {"mark_complete",
       {{"eventType", "transfer"}, {"eventId", transfer_}, {"month", "2026-07"}, {"amount", -200}},
       refusal("mark_complete")},
  });

  // 0 is an amount like any other, and a percent change keeps its sign.
  EXPECT_EQ(answer("set_month_override",
                   {{"body", {{"bill_id", bill_}, {"effective_month", "2026-10"}, {"amount", 0}}}})["amount"],
            0.0);
  // A percent of -10 is a pay cut, which is a valid change, so the rule on signs must not reach
  // this field. The value comes back as -10, with its sign.
  EXPECT_EQ(
      answer("create_income_adjustment",
             {{"body", {{"income_stream_id", stream_}, {"effective_month", "2028-01"}, {"percent", -10}}}})["percent"],
      -10.0);
}

// Tries to attach a closed account wherever an item names the account it pays from, pays into or
// falls back on. It then checks that the open flag cannot be switched through an ordinary update,
// and that a stored link to a closed account is caught as well as one sent in the request.
TEST_F(ValueLimits, AClosedAccountMovesNoMoney) {
  const std::string kNoFlagChange =
      "update_account: invalid: an update can't close or reopen an account; close or reopen it on its own, which also "
      "switches its bills off and on";
  // "Old" is closed; its gym bill was switched off with it.
  const std::int64_t old = make("create_account", {{"body", {{"name", "Old"}}}});
  // The account is closed through its own command, because an update that changes is_active is
  // refused, as two rows below show.
  answer("close_account", {{"accountId", old}});
  // A fixed id written into the row itself, so it is known without a create call. It has to differ
  // from the ids of the bills made in SetUp.
  constexpr std::int64_t gym = 50;
  // Writes the row straight into the table to get a switched-off bill that still points at the
  // closed account. No command tidies the values on this path, so the month is given in its stored
  // form, 2026-07-01, and is_active as 0.
  add_rows("bills", {{"id", gym},
                     {"label", "Gym"},
                     {"default_amount", 40},
                     {"start_month", "2026-07-01"},
                     {"pay_from_account_id", old},
                     {"is_active", 0}});
  // The message contains the account's id, which is known only once the account has been made, so
  // the text is put together at run time.
  const std::string closed = fmt::format("invalid: account {} is closed", old);
  auto refusal = [&](std::string_view command) { return fmt::format("{}: {}", command, closed); };
  // Switching the gym on sends no account at all, so that row passes only if the stored paying
  // account is looked up. The flag rows try both directions, closing an open card with 0 and
  // reopening the closed account with true, so a number and a boolean are both recognised as a
  // change. The last row expects another sentence, because a new account has no earlier state to
  // change.
  expect_refusals({
      {"update_account",
       {{"accountId", full_card_}, {"body", {{"cc_payment_account_id", old}}}},
       refusal("update_account")},
      {"create_account",
       {{"body", {{"name", "Card"}, {"type", "credit_card"}, {"cc_payment_account_id", old}}}},
       refusal("create_account")},
      {"update_bill", {{"billId", gym}, {"body", {{"is_active", 1}}}}, refusal("update_bill")},
      {"update_bill", {{"billId", bill_}, {"body", {{"pay_from_account_id", old}}}}, refusal("update_bill")},
      {"create_income_stream",
       {{"body",
         {{"scenario_id", 1},
          {"label", "Tips"},
          {"amount", 50},
          {"start_month", "2026-07"},
          {"deposit_account_id", old}}}},
       refusal("create_income_stream")},
      {"update_income_stream",
       {{"streamId", stream_}, {"body", {{"deposit_account_id", old}}}},
       refusal("update_income_stream")},
      {"create_one_time_income",
       {{"body", {{"label", "Gift"}, {"amount", 50}, {"planned_month", "2026-12"}, {"deposit_account_id", old}}}},
       refusal("create_one_time_income")},
      {"update_one_time_income",
       {{"itemId", income_item_}, {"body", {{"deposit_account_id", old}}}},
       refusal("update_one_time_income")},
      {"create_one_time_expense",
       {{"body", {{"label", "TV"}, {"amount", 50}, {"planned_month", "2026-12"}, {"pay_from_account_id", old}}}},
       refusal("create_one_time_expense")},
      {"update_one_time_expense",
       {{"itemId", expense_item_}, {"body", {{"pay_from_account_id", old}}}},
       refusal("update_one_time_expense")},
      {"create_sandbox_stream",
       {{"sandboxId", session_}, {"body", sandbox_body({{"deposit_account_id", old}})}},
       refusal("create_sandbox_stream")},
      {"update_sandbox_stream",
       {{"sandboxId", session_}, {"streamId", sandbox_stream_}, {"body", sandbox_body({{"deposit_account_id", old}})}},
       refusal("update_sandbox_stream")},
      {"create_sandbox_bill",
       {{"sandboxId", session_}, {"body", sandbox_body({{"pay_from_account_id", old}})}},
       refusal("create_sandbox_bill")},
      {"update_settings", {{"body", {{"default_account_id", old}}}}, refusal("update_settings")},
      // Only closing and reopening switch an account's bills off and on with it.
      {"update_account", {{"accountId", full_card_}, {"body", {{"is_active", 0}}}}, kNoFlagChange},
      {"update_account", {{"accountId", old}, {"body", {{"is_active", true}}}}, kNoFlagChange},
      {"create_account",
       {{"body",
         {{"name", "Shut"},
          {"type", "credit_card"},
          {"is_active", 0},
          {"cc_payment_type", "fixed"},
          {"cc_fixed_amount", 100},
          {"cc_payment_account_id", checking_}}}},
       "create_account: invalid: a new account starts open; close it once it is made"},
  });
  // The flag an account already has may come back with an update.
  EXPECT_EQ(
      answer("update_account", {{"accountId", old}, {"body", {{"is_active", 0}, {"name", "Old (closed)"}}}})["name"],
      "Old (closed)");

  // A card whose stored paying account was closed behind its back (an older
  // file) gets no payment bill from it.
  const std::int64_t autopay =
      make("create_account",
           {{"body",
             {{"name", "Auto"}, {"type", "credit_card"}, {"cc_is_autopay", 1}, {"cc_payment_account_id", checking_}}}});
  // Clears the bills that pay this card, so that the setup call below starts with no payment bill
  // in place.
  remove_rows("bills", {{"pay_to_account_id", autopay}});
  // Set directly in the table, because update_account refuses to name a closed account, as the
  // first row of the list above checks.
  set_rows("accounts", {{"cc_payment_account_id", old}}, {{"id", autopay}});
  // The request names only the card, so the refusal has to come from the paying account stored on
  // it. json::object() is spelled out because empty braces would send null instead of an empty
  // body.
  expect_refusals({{"ccpif_setup", {{"accountId", autopay}, {"body", json::object()}}, refusal("ccpif_setup")}});

  // The gym may still be edited while it stays off, and switched on once it
  // is paid from an open account.
  EXPECT_EQ(answer("update_bill", {{"billId", gym}, {"body", {{"label", "Gym (old)"}}}})["is_active"], 0);
  // Both fields travel in one update, and the account being sent has to be the one that is
  // checked. Sending is_active alone was refused earlier, because the stored account is closed.
  EXPECT_EQ(answer("update_bill",
                   {{"billId", gym}, {"body", {{"is_active", 1}, {"pay_from_account_id", checking_}}}})["is_active"],
            1);
}

// Treats an empty label and one made only of spaces or tabs alike, on create, update and
// duplicate. Scenarios follow the same rule for their name.
TEST_F(ValueLimits, ABlankLabelIsRefused) {
  // Bare at every door, as a label or name not given is answered.
  auto refusal = [](std::string_view /*command*/, std::string_view field = "label") {
    // The command is accepted but left out of the text, so rows here read like those of the other
    // tests. The result is "label required", or "name required" for the two scenario rows that
    // pass a field.
    return fmt::format("{} required", field);
  };
  // Made here and not in SetUp because no other test uses a milestone; update_milestone needs an
  // existing one to be refused on.
  const std::int64_t milestone =
      make("create_milestone", {{"body", {{"label", "Move"}, {"planned_month", "2027-06"}}}});
  // Not empty, but only spaces and a tab, so a check for zero length alone would let it through.
  // Rows use either this or an empty string.
  const json blank = "  \t ";
  expect_refusals({
      {"create_bill",
       {{"body", {{"label", ""}, {"default_amount", 10}, {"start_month", "2026-07"}}}},
       refusal("create_bill")},
      {"update_bill", {{"billId", bill_}, {"body", {{"label", blank}}}}, refusal("update_bill")},
      {"create_income_stream",
       {{"body", {{"scenario_id", 1}, {"label", blank}, {"amount", 10}, {"start_month", "2026-07"}}}},
       refusal("create_income_stream")},
      {"update_income_stream", {{"streamId", stream_}, {"body", {{"label", ""}}}}, refusal("update_income_stream")},
      {"create_one_time_income",
       {{"body", {{"label", blank}, {"amount", 10}, {"planned_month", "2026-12"}}}},
       refusal("create_one_time_income")},
      {"update_one_time_income",
       {{"itemId", income_item_}, {"body", {{"label", blank}}}},
       refusal("update_one_time_income")},
      {"create_one_time_expense",
       {{"body", {{"label", ""}, {"amount", 10}, {"planned_month", "2026-12"}}}},
       refusal("create_one_time_expense")},
      {"update_one_time_expense",
       {{"itemId", expense_item_}, {"body", {{"label", blank}}}},
       refusal("update_one_time_expense")},
      {"create_scenario", {{"body", {{"name", blank}}}}, refusal("create_scenario", "name")},
      {"update_scenario", {{"scenarioId", 1}, {"body", {{"name", ""}}}}, refusal("update_scenario", "name")},
      {"create_sandbox", {{"body", {{"label", blank}}}}, refusal("create_sandbox")},
      {"update_sandbox", {{"sandboxId", session_}, {"body", {{"label", ""}}}}, refusal("update_sandbox")},
      {"duplicate_sandbox", {{"sandboxId", session_}, {"body", {{"label", blank}}}}, refusal("duplicate_sandbox")},
      {"create_sandbox_bill",
       {{"sandboxId", session_}, {"body", sandbox_body({{"label", blank}})}},
       refusal("create_sandbox_bill")},
      {"update_sandbox_bill",
       {{"sandboxId", session_}, {"billId", sandbox_bill_}, {"body", sandbox_body({{"label", ""}})}},
       refusal("update_sandbox_bill")},
      {"create_sandbox_stream",
       {{"sandboxId", session_}, {"body", sandbox_body({{"label", ""}})}},
       refusal("create_sandbox_stream")},
      {"update_sandbox_stream",
       {{"sandboxId", session_}, {"streamId", sandbox_stream_}, {"body", sandbox_body({{"label", blank}})}},
       refusal("update_sandbox_stream")},
      {"create_milestone", {{"body", {{"label", blank}, {"planned_month", "2027-06"}}}}, refusal("create_milestone")},
      {"update_milestone", {{"milestoneId", milestone}, {"body", {{"label", ""}}}}, refusal("update_milestone")},
  });
  // A label with words in it keeps its spaces.
  EXPECT_EQ(answer("update_bill", {{"billId", bill_}, {"body", {{"label", " Rent "}}}})["label"], " Rent ");
}

// Follows the two kinds of rate through storing and reading back, then tests the limits. Interest
// rates may be typed as percentages and are turned into fractions, while a yearly raise is taken
// as a fraction whatever its size. Mixing up the two rules would make a figure a hundred times too
// large or too small.
TEST_F(ValueLimits, RatesAreReadOneWayAndStayWithinAYearlyRange) {
  // An interest rate (an account's, a loan's) of 1 or more is a percentage,
  // one below 1 a fraction kept as sent, on a create and on a change alike:
  // 24.99 and 0.2499 are both 24.99 %, 150 is 150 %.
  EXPECT_EQ(
      answer("update_account", {{"accountId", minimum_card_}, {"body", {{"interest_rate", 0.2499}}}})["interest_rate"],
      0.2499);
  // 24.99 is 1 or more, so it is divided by 100 and gives the same stored value as the 0.2499 sent
  // just before.
  EXPECT_EQ(
      answer("update_account", {{"accountId", minimum_card_}, {"body", {{"interest_rate", 24.99}}}})["interest_rate"],
      0.2499);
  // A create goes through the same reading as an update: 150 is stored as 1.5, well inside the
  // range.
  const std::int64_t typed =
      make("create_account", {{"body", {{"name", "Loan"}, {"type", "line_of_credit"}, {"interest_rate", 150}}}});
  // Reads the stored row itself and not an answer. The position is the id less one, which holds
  // while account ids count up from 1 without gaps and the rows come in id order; removing an
  // account earlier in this test would break it.
  EXPECT_EQ(rows("accounts")[static_cast<std::size_t>(typed - 1)]["interest_rate"], 1.5);
  EXPECT_EQ(answer("update_account", {{"accountId", typed}, {"body", {{"interest_rate", 5}}}})["interest_rate"], 0.05);
  // Sends back the value just read. 0.05 is below 1, so it stays 0.05 and is not divided again to
  // 0.0005, which means a form can save a rate it has loaded without changing it.
  EXPECT_EQ(answer("update_account", {{"accountId", typed}, {"body", {{"interest_rate", 0.05}}}})["interest_rate"],
            0.05);
  // A loan's rate on a bill follows the interest rule, so 6.5 becomes 0.065, and the next step
  // sends that fraction back unchanged.
  EXPECT_EQ(answer("update_bill", {{"billId", bill_}, {"body", {{"loan_annual_rate", 6.5}}}})["loan_annual_rate"],
            0.065);
  EXPECT_EQ(answer("update_bill", {{"billId", bill_}, {"body", {{"loan_annual_rate", 0.065}}}})["loan_annual_rate"],
            0.065);
  // A yearly raise is a fraction as sent: 0.03 is 3 %.
  EXPECT_EQ(answer("update_bill", {{"billId", bill_}, {"body", {{"escalation_rate", 0.03}}}})["escalation_rate"], 0.03);

  // The limits are stated in percent, while the stored values are fractions, so -100% to 1000%
  // means -1 to 10. The field is named because a bill has two rates that can fail.
  auto yearly = [](std::string_view command, std::string_view field) {
    return fmt::format("{}: invalid: {} must be between -100% and 1000% a year", command, field);
  };
  // A change to income is given in whole percent, not as a fraction, so its limit is the number
  // 1000 and it has wording of its own.
  auto percent = [](std::string_view command) {
    return fmt::format("{}: invalid: a change can't add more than 1000%", command);
  };
  const json bill = {{"label", "Rent"}, {"default_amount", 10}, {"start_month", "2026-07"}};
  // Starts each row from a valid bill, so the added rate is the only thing left to refuse. Callers
  // pass at least one field, since null would make update throw.
  auto bill_with = [&](const json& fields) {
    json body = bill;
    body.update(fields);
    return body;
  };
  // Interest is converted before it is compared: 1001 becomes 10.01 and 1050 becomes 10.5, both
  // above 10, while -2 is below 1 and so stays a fraction, meaning -200%. A raise of 11 is not
  // converted and means 1100%, although 11 as an interest rate would be a valid 11%. The values
  // -1.01 and 1000.5 sit just past their limits, and 1e300 is huge but still finite.
  expect_refusals({
      {"create_account",
       {{"body", {{"name", "Card"}, {"type", "credit_card"}, {"interest_rate", 1001}}}},
       yearly("create_account", "interest_rate")},
      {"create_account",
       {{"body", {{"name", "Card"}, {"type", "credit_card"}, {"interest_rate", -2}}}},
       yearly("create_account", "interest_rate")},
      {"update_account",
       {{"accountId", minimum_card_}, {"body", {{"interest_rate", 1e300}}}},
       yearly("update_account", "interest_rate")},
      {"create_bill", {{"body", bill_with({{"escalation_rate", 1e10}})}}, yearly("create_bill", "escalation_rate")},
      {"create_bill", {{"body", bill_with({{"loan_annual_rate", 1050}})}}, yearly("create_bill", "loan_annual_rate")},
      {"update_bill",
       {{"billId", bill_}, {"body", {{"escalation_rate", -1.01}}}},
       yearly("update_bill", "escalation_rate")},
      {"update_bill",
       {{"billId", bill_}, {"body", {{"loan_annual_rate", 1e300}}}},
       yearly("update_bill", "loan_annual_rate")},
      {"create_income_stream",
       {{"body",
         {{"scenario_id", 1},
          {"label", "Pay"},
          {"amount", 10},
          {"start_month", "2026-07"},
          {"escalation_rate", 1e10}}}},
       yearly("create_income_stream", "escalation_rate")},
      {"update_income_stream",
       {{"streamId", stream_}, {"body", {{"escalation_rate", 11}}}},
       yearly("update_income_stream", "escalation_rate")},
      {"create_sandbox_stream",
       {{"sandboxId", session_}, {"body", sandbox_body({{"escalation_rate", 1e10}})}},
       yearly("create_sandbox_stream", "escalation_rate")},
      {"update_sandbox_stream",
       {{"sandboxId", session_}, {"streamId", sandbox_stream_}, {"body", sandbox_body({{"escalation_rate", -5}})}},
       yearly("update_sandbox_stream", "escalation_rate")},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", stream_}, {"effective_month", "2028-01"}, {"percent", 1e300}}}},
       percent("create_income_adjustment")},
      {"update_income_adjustment",
       {{"adjId", adjustment_}, {"body", {{"percent", 1000.5}}}},
       percent("update_income_adjustment")},
      {"preview_income_change",
       {{"body", {{"income_stream_id", stream_}, {"effective_month", "2028-01"}, {"percent", 1e300}}}},
       percent("preview_income_change")},
  });

  // The ends of the range are stored, and a raise can still be cleared.
  EXPECT_EQ(answer("update_bill", {{"billId", bill_}, {"body", {{"escalation_rate", 10}}}})["escalation_rate"], 10.0);
  // The step before stored 10, so reading null back shows that the raise was cleared and not just
  // left unset.
  EXPECT_EQ(answer("update_bill", {{"billId", bill_}, {"body", {{"escalation_rate", nullptr}}}})["escalation_rate"],
            nullptr);
  // The lower end is included as well: -1 is a yearly change of -100%, where -1.01 was refused
  // above.
  EXPECT_EQ(
      answer("update_income_stream", {{"streamId", stream_}, {"body", {{"escalation_rate", -1}}}})["escalation_rate"],
      -1.0);
  // Exactly 1000 is accepted where 1000.5 was refused. The entry was created with a new_amount, so
  // this also shows that an update may give it a percent.
  EXPECT_EQ(answer("update_income_adjustment", {{"adjId", adjustment_}, {"body", {{"percent", 1000}}}})["percent"],
            1000.0);
}

}  // namespace
}  // namespace app
