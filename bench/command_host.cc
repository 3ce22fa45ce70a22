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
  if (extend) {
    if (auto r = extend(path); !r) {
      std::cerr << "heavy plan set-up: " << r.error() << "\n";
      std::exit(1);
    }
  }
  return path;
}

app::Reply call(const std::string& plan, std::string_view name, const nlohmann::json& args) {
  BenchHost host(plan);
  app::Reply out;
  app::dispatch(host, name, args, [&](app::Reply r) { out = std::move(r); });
  return out;
}

void die(std::string_view what, const app::Reply& reply) {
  std::cerr << what << ": " << reply.json << "\n";
  std::exit(1);
}

}  // namespace bench
