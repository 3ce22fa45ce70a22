// project, this_month and explain_amount: answers worked out from a fresh
// projection of the plan. None of them opens the file for writing, so none
// migrates an older file; the loader's version gate refuses it instead.
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "app/body_fields.h"
#include "app/command_error.h"
#include "app/commands/command_rows.h"
#include "app/month_args.h"
#include "app/startup/db_steps.h"
#include "db-loader/db_loader.h"
#include "engine/engine.h"

namespace app {
namespace {

// A JSON answer text, or the whole detail of the rejection.
using Answer = std::expected<std::string, CommandError>;

// A plan at `path` that could not be loaded: the plan's sentence when it has
// one, else the loader's failure behind `prefix`.
CommandError plan_load_failure(const std::string& path, const loader::LoaderError& error, std::string_view prefix) {
  if (auto sentence = plan_read_sentence(path, error)) return CommandError(std::move(*sentence));
  return load_failure(prefix, error);
}

// The same day one calendar month later, moved back to the last day of a
// shorter month.
engine::Date one_month_later(engine::Date d) {
  using namespace std::chrono;
  year_month ym = year_month{d.year(), d.month()} + months{1};
  auto last = year_month_day_last{ym.year(), month_day_last{ym.month()}}.day();
  return engine::Date{ym.year(), ym.month(), d.day() > last ? last : d.day()};
}

// The projection `project` answers with, or the whole detail of the
// rejection. The plan is let go before the answer is written: the projection
// holds copies of all it shows.
std::expected<engine::Projection, CommandError> project(Host& host, const nlohmann::json& req) {
  auto path = resolve_database_path(host);
  if (!path) return std::unexpected(std::move(path.error()));

  const engine::Date current = engine::month_start(host.today());
  engine::Date start = current;
  // Every field is read by its kind's rule first: a month sent as a number or
  // a session id sent as text is refused, never projected as if not given.
  BodyReader in(req, Reading::New, "req");
  in.body_is_object();
  const auto start_text = in.text("start_month");
  const auto end_text = in.text("end_month");
  const auto sandbox = in.integer("sandbox_id");
  if (in.refusal()) return std::unexpected(*in.refusal());
  if (start_text) {
    auto d = parse_month_arg("start_month", *start_text);
    if (!d) return std::unexpected(std::move(d.error()));
    start = *d;
  }

  // The settings (when they are read) and the plan come from one read-only
  // connection in one read transaction: one snapshot of the file, one lock
  // and journal check rather than one per statement, and the file opened and
  // its schema read once (about a third of a millisecond each time).
  std::optional<sqlite::Connection> conn;
  auto begin_reading = [&](std::string_view prefix) -> std::optional<CommandError> {
    auto opened = loader::open_plan_snapshot(*path);
    if (!opened) {
      if (auto sentence = plan_read_sentence(*path, opened.error())) return CommandError(std::move(*sentence));
      return load_failure(prefix, opened.error());
    }
    conn = std::move(*opened);
    return std::nullopt;
  };
  // A read of the open plan that failed: the plan's sentence when the failure
  // or the connection met a damaged page or a full disk, else the failure
  // behind `prefix`.
  auto read_failure = [&](const loader::LoaderError& error, std::string_view prefix) {
    auto sentence =
        plan_read_sentence(*path, error).or_else([&] { return file_failure_sentence(*path, *conn, false); });
    return sentence ? CommandError(std::move(*sentence)) : load_failure(prefix, error);
  };

  engine::Date end{};
  if (end_text) {
    auto d = parse_month_arg("end_month", *end_text);
    if (!d) return std::unexpected(std::move(d.error()));
    end = *d;
  } else {
    if (auto failed = begin_reading("settings: ")) return std::unexpected(std::move(*failed));
    auto year = loader::read_projection_end_year(*conn);
    if (!year) {
      return std::unexpected(read_failure(year.error(), "settings: "));
    }
    auto last = loader::default_projection_end(*year, current);
    if (!last) return std::unexpected(fmt::format("invalid end year: {}", *year));
    end = *last;
  }

  if (end <= start) {
    return std::unexpected(
        CommandError("end_month must be after start_month", db::RefusalFields{"end_not_after_start", "end_month"}));
  }
  if (engine::beyond_longest_projection(start, end)) {
    return std::unexpected(
        CommandError("end_month must be at most 100 years after start_month",
                     db::RefusalFields{"end_too_far", "end_month", "", {{"years", engine::kLongestProjectionYears}}}));
  }

  if (in.finish()) return std::unexpected(*in.refusal());

  if (!conn) {
    if (auto failed = begin_reading("load projection: ")) return std::unexpected(std::move(*failed));
  }
  // A what-if session that is not there would be projected as the live plan.
  if (auto named = db::check_references(*conn, db::RowKind::SandboxSession, {sandbox}); !named) {
    if (auto sentence = file_failure_sentence(*path, *conn, false)) return std::unexpected(CommandError(*sentence));
    return std::unexpected(command_error_of(named.error(), command_failure("project", named.error().text())));
  }
  auto plan = loader::load_plan_inputs(*conn, engine::month_start(start), sandbox);
  if (!plan) {
    return std::unexpected(read_failure(plan.error(), "load projection: "));
  }
  conn.reset();  // closing ends the read transaction
  return engine::run_projection(*plan, start, end, sandbox.has_value(), sandbox.value_or(0));
}

Answer this_month(Host& host, const std::optional<std::string>& month) {
  auto path = resolve_database_path(host);
  if (!path) return std::unexpected(std::move(path.error()));

  const engine::Date current = engine::month_start(host.today());
  engine::Date requested = current;
  if (month) {
    auto d = parse_month_arg("month", *month);
    if (!d) return std::unexpected(std::move(d.error()));
    requested = *d;
  }
  if (engine::beyond_longest_projection(current, requested)) {
    return std::unexpected(std::string(engine::kTooFarAheadText));
  }

  auto inputs = loader::load_this_month_inputs(*path);
  if (!inputs) return std::unexpected(plan_load_failure(*path, inputs.error(), "load this_month: "));
  auto plan = loader::load_plan(*path, current, std::nullopt);
  if (!plan) return std::unexpected(plan_load_failure(*path, plan.error(), "load projection for this_month: "));

  auto projection = engine::run_projection_with_moves(*plan, current, requested > current ? requested : current);
  // A month before the current one has no projected entry; the view then
  // shows the stored state alone.
  const engine::ProjectionMonth* entry = loader::find_projection_month(projection, engine::month_start(requested));
  auto view = engine::build_this_month(*inputs, requested, current, entry, &*plan);
  return loader::this_month_answer(view);
}

Answer explain_amount(Host& host, const nlohmann::json& body) {
  auto path = resolve_database_path(host);
  if (!path) return std::unexpected(std::move(path.error()));

  // Each field by its kind's rule: an id sent as text is refused as such,
  // never answered as if none were given.
  BodyReader in(body);
  in.body_is_object();
  const auto kind = in.text("item_type");
  const auto id = in.integer("id");
  const auto month_text = in.text("month");
  if (in.refusal()) return std::unexpected(*in.refusal());
  if (!kind) return std::unexpected(required_refusal("item_type"));
  if (*kind != "bill" && *kind != "income") {
    return std::unexpected(CommandError(fmt::format("item_type must be 'income' or 'bill', got '{}'", *kind),
                                        db::RefusalFields{"choice", "item_type"}));
  }
  const bool is_bill = *kind == "bill";
  if (!id) return std::unexpected(required_refusal("id"));
  if (!month_text) return std::unexpected(required_refusal("month"));
  auto month = parse_month_arg("month", *month_text);
  if (!month) return std::unexpected(std::move(month.error()));
  if (in.finish()) return std::unexpected(*in.refusal());

  const engine::Date current = engine::month_start(host.today());
  if (*month < current) {
    return std::unexpected(CommandError(
        "past months are not projected",
        db::RefusalFields{"month_not_projected",
                          "month",
                          "",
                          {{"month", engine::month_text(*month)}, {"earliest", engine::month_text(current)}}}));
  }
  if (engine::beyond_longest_projection(current, *month)) return std::unexpected(std::string(engine::kTooFarAheadText));

  auto plan = loader::load_plan(*path, current, std::nullopt);
  if (!plan) return std::unexpected(plan_load_failure(*path, plan.error(), "load projection: "));
  auto projection = engine::run_projection(*plan, current, one_month_later(*month));
  auto answer = loader::explain_amount_answer(*plan, projection, is_bill, *id, *month);
  // The answer's one refusal: no such item in the live plan.
  if (!answer) {
    return std::unexpected(CommandError(
        std::move(answer.error()),
        db::RefusalFields{"not_found", "id", is_bill ? "bill" : "income_stream", nlohmann::json{{"id", *id}}}));
  }
  return std::move(*answer);
}

void settle(const Responder& respond, Answer answer) {
  if (answer) {
    respond_with_text(respond, std::move(*answer));
  } else {
    respond_with_value(respond, reject(std::move(answer.error())));
  }
}

// The three host works: each settles its call itself.

void run_project(Host& host, const Responder& respond, const nlohmann::json& req) {
  auto projection = project(host, req);
  if (!projection) return settle(respond, std::unexpected(std::move(projection.error())));
  if (const AnswerSink* sink = host.answer_sink()) {
    loader::write_project_answer(*projection, *sink);
    return respond(Reply{.ok = true, .json = {}, .streamed = true});
  }
  respond_with_text(respond, loader::project_answer(*projection));
}

void run_this_month(Host& host, const Responder& respond, const std::optional<std::string>& month) {
  settle(respond, this_month(host, month));
}

void run_explain_amount(Host& host, const Responder& respond, const nlohmann::json& body) {
  settle(respond, explain_amount(host, body));
}

}  // namespace

CommandRows projection_commands() {
  constexpr auto kRead = Access::Read;
  return {
      command<run_project>("project", kRead, arg::value("req")),
      command<run_this_month>("this_month", kRead, arg::optional_text("month")),
      command<run_explain_amount>("explain_amount", kRead, arg::body),
  };
}

}  // namespace app
