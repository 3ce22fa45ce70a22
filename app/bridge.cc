#include "app/bridge.h"

#include <fmt/format.h>

#include <optional>
#include <stdexcept>

#include "app/command_error.h"

namespace app {
namespace {

// A refusal of the bridge itself (a call too large or malformed): the page's
// mistake, never the user's, so a failure of the system with its text. The
// text can quote bytes of the request (the JSON reader names what it last
// read), which need not be UTF-8: they are replaced rather than allowed to
// stop the writer.
Reply refusal(std::string_view text) {
  return Reply{false, command_error_to_json(system_failure(std::string(text)))
                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// Walks a call once without building it, as a stream of events, and refuses
// it when it nests deeper than any form sends or when its values would cost
// the reader more memory than the call's size allows. Each event costs a
// fixed amount, so the walk is linear in the call's size; only a call that
// passes it is then read into a value.
class RequestCostCheck {
 public:
  using json = nlohmann::json;
  explicit RequestCostCheck(std::size_t budget) : budget_(budget) {}

  bool null() { return value(0); }
  bool boolean(bool) { return value(0); }
  bool number_integer(json::number_integer_t) { return value(0); }
  bool number_unsigned(json::number_unsigned_t) { return value(0); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(0); }
  bool string(json::string_t& text) { return value(text.size()); }
  bool binary(json::binary_t& bytes) { return value(bytes.size()); }
  bool start_object(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool key(json::string_t& text) {
    check_depth();
    return spend(kKeyCost + text.size());
  }
  bool parse_error(std::size_t, const std::string&, const json::exception& e) {
    error_ = e.what();
    return false;
  }
  // The reader's own words for a call that is not JSON.
  const std::optional<std::string>& error() const { return error_; }

 private:
  // What one read value costs the reader in memory, with room for the growth
  // of the array or object that holds it: a JSON value, and for a key an
  // object's node and its text; a string also its characters.
  static constexpr std::size_t kValueCost = 2 * sizeof(json);
  static constexpr std::size_t kKeyCost = 96;

  void check_depth() const {
    if (depth_ > kMaxRequestDepth) throw std::length_error("the call is nested too deeply");
  }
  bool spend(std::size_t cost) {
    cost_ += cost;
    if (cost_ > budget_) throw std::length_error("the call holds more values than a call of its size may");
    return true;
  }
  bool value(std::size_t text_size) {
    check_depth();
    return spend(kValueCost + text_size);
  }
  bool open() {
    check_depth();
    ++depth_;
    return spend(kValueCost);
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t budget_;
  std::size_t cost_ = 0;
  int depth_ = 0;
  std::optional<std::string> error_;
};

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
    // size allows, are refused before the call is read into a value.
    RequestCostCheck check(request_allocation_budget(request_json.size()));
    if (!nlohmann::json::sax_parse(request_json, &check)) {
      respond(refusal(fmt::format("bad request: {}", check.error().value_or("the call cannot be read"))));
      return;
    }
    request = nlohmann::json::parse(request_json);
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
