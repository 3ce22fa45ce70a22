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

// What one read value costs the reader in memory, with room for the growth
// of the array or object that holds it: a JSON value, and for a key an
// object's node and its text; a string also its characters.
std::size_t parsed_value_cost(nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
  constexpr std::size_t kValueCost = 2 * sizeof(nlohmann::json);
  constexpr std::size_t kKeyCost = 96;
  using Event = nlohmann::json::parse_event_t;
  switch (event) {
    case Event::key: return kKeyCost + (parsed.is_string() ? parsed.get_ref<const std::string&>().size() : 0);
    case Event::value: return kValueCost + (parsed.is_string() ? parsed.get_ref<const std::string&>().size() : 0);
    case Event::object_start:
    case Event::array_start: return kValueCost;
    default: return 0;
  }
}

}  // namespace

std::size_t request_allocation_budget(std::size_t request_bytes) {
  return kRequestAllocationFactor * request_bytes + kRequestAllocationSlack;
}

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
    // Nesting deeper than any form sends, and more values than the call's
    // size allows, are refused while reading, before they cost memory.
    const std::size_t budget = request_allocation_budget(request_json.size());
    std::size_t cost = 0;
    request = nlohmann::json::parse(
        request_json, [budget, &cost](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          if (depth > kMaxRequestDepth) throw std::length_error("the call is nested too deeply");
          cost += parsed_value_cost(event, parsed);
          if (cost > budget) throw std::length_error("the call holds more values than a call of its size may");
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
