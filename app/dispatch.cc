#include <fmt/format.h>

#include "app/app.h"

namespace app {

void dispatch(Host& host, std::string_view name, const nlohmann::json& args, Responder respond) {
  const auto& table = command_table();
  auto it = table.find(name);
  if (it == table.end()) {
    // The name comes from the caller and may hold any bytes; the rejection
    // must still be valid JSON text.
    respond(Reply{false, nlohmann::json(fmt::format("Command {} not found", name))
                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
    return;
  }
  it->second.run(host, args, std::move(respond));
}

}  // namespace app
