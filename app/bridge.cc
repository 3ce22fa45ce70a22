#include "app/bridge.h"

#include <fmt/format.h>

#include <stdexcept>

namespace app {
namespace {

// A refusal as a JSON string. The text can quote bytes of the request (the
// JSON reader names what it last read), which need not be UTF-8: they are
// replaced rather than allowed to stop the writer.
Reply refusal(std::string_view text) {
  return Reply{false, nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace

std::string reply_envelope(const Reply& reply) {
  // The reply's text is JSON already; it is spliced in rather than parsed
  // again (the projection answer can be large).
  if (reply.ok) return fmt::format(R"({{"ok":true,"value":{}}})", reply.json.empty() ? "null" : reply.json);
  return fmt::format(R"({{"ok":false,"error":{}}})", reply.json.empty() ? "null" : reply.json);
}

void dispatch_request(Host& host, std::string_view request_json, Responder respond) {
  if (request_json.size() > kMaxRequestBytes) {
    respond(refusal(fmt::format("bad request: a call may carry at most {} bytes, this one has {}", kMaxRequestBytes,
                                request_json.size())));
    return;
  }
  nlohmann::json request;
  try {
    // Nesting deeper than any form sends is refused while reading, before
    // it costs memory.
    request = nlohmann::json::parse(request_json, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (depth > kMaxRequestDepth) throw std::length_error("the call is nested too deeply");
      return true;
    });
  } catch (const std::exception& e) {
    respond(refusal(fmt::format("bad request: {}", e.what())));
    return;
  }
  if (!request.is_object() || !request.contains("name") || !request["name"].is_string()) {
    respond(refusal("bad request: a command name is required"));
    return;
  }
  if (request.contains("args") && !request["args"].is_object()) {
    respond(refusal("bad request: the arguments must be an object"));
    return;
  }
  const std::string name = request["name"].get<std::string>();
  nlohmann::json args = request.contains("args") ? request["args"] : nlohmann::json::object();
  dispatch(host, name, args, std::move(respond));
}

}  // namespace app
