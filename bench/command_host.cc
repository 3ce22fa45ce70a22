/*
 * Writes the plan file a benchmark works on and runs commands on it through the dispatcher. Each
 * command gets a host of its own, so a sequence of calls shares the plan's path but no host state.
 * The file has to be made before the first command. A failed set-up either ends the program or
 * comes back as text that names the refused command.
 */
#include "bench/command_host.h"

#include <cstdlib>
#include <iostream>

#include "bench/heavy_plan.h"

namespace bench {

engine::Date current_month() { return engine::month_start(app::system_today()); }

std::string make_heavy_plan_file(std::string_view file_name,
                                 const std::function<std::expected<void, std::string>(const std::string&)>& extend) {
  auto path = (std::filesystem::temp_directory_path() / file_name).string();
  if (auto r = write_heavy_plan(path, current_month()); !r) {
    std::cerr << "heavy plan: " << r.error() << "\n";
    std::exit(1);
  }
  // An empty std::function tests false, so a caller that passes no `extend` gets the plan as
  // written.
  if (extend) {
    if (auto r = extend(path); !r) {
      std::cerr << "heavy plan set-up: " << r.error() << "\n";
      std::exit(1);
    }
  }
  return path;
}

app::Reply call(const std::string& plan, std::string_view name, const nlohmann::json& args,
                std::optional<engine::Date> today) {
  BenchHost host(plan, today);
  app::Reply out;
  // The callback writes to a local by reference, so the answer must arrive before dispatch
  // returns; BenchHost helps by running posted work at once.
  app::dispatch(host, name, args, [&](app::Reply r) { out = std::move(r); });
  return out;
}

std::expected<std::int64_t, std::string> add_fifth_card(const std::string& plan, std::optional<engine::Date> today) {
  auto mode = call(plan, "cc_set_mode",
                   {{"accountId", 9}, {"body", {{"mode", "minimum"}, {"confirm_wipe_schedule", true}}}}, today);
  if (!mode.ok) return std::unexpected("cc_set_mode: " + mode.json);
  // Nothing here undoes the card's switch if this second command is refused.
  auto fifth = call(plan, "create_account",
                    {{"body",
                      {{"name", "Store card"},
                       {"type", "credit_card"},
                       {"cc_payment_type", "minimum"},
                       {"current_balance", 2600},
                       {"interest_rate", 0.2499},
                       {"cc_monthly_payment", 80},
                       {"cc_payment_account_id", 1}}}},
                    today);
  if (!fifth.ok) return std::unexpected("create_account: " + fifth.json);
  return nlohmann::json::parse(fifth.json)["id"].get<std::int64_t>();
}

void die(std::string_view what, const app::Reply& reply) {
  std::cerr << what << ": " << reply.json << "\n";
  std::exit(1);
}

}  // namespace bench
