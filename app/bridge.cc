#include "app/bridge.h"

#include <fmt/format.h>

namespace app {

std::string reply_envelope(const Reply& reply) {
  // The reply's text is JSON already; it is spliced in rather than parsed
  // again (the projection answer can be large).
  if (reply.ok) return fmt::format(R"({{"ok":true,"value":{}}})", reply.json.empty() ? "null" : reply.json);
  return fmt::format(R"({{"ok":false,"error":{}}})", reply.json.empty() ? "null" : reply.json);
}

void dispatch_request(Host& host, std::string_view request_json, Responder respond) {
  nlohmann::json request;
  try {
    request = nlohmann::json::parse(request_json);
  } catch (const nlohmann::json::exception& e) {
    respond(Reply{false, nlohmann::json(fmt::format("bad request: {}", e.what())).dump()});
    return;
  }
  if (!request.is_object() || !request.contains("name") || !request["name"].is_string()) {
    respond(Reply{false, nlohmann::json("bad request: a command name is required").dump()});
    return;
  }
  const std::string name = request["name"].get<std::string>();
  nlohmann::json args = request.contains("args") ? request["args"] : nlohmann::json::object();
  dispatch(host, name, args, std::move(respond));
}

}  // namespace app
