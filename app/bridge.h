// The page's side of the command bridge as the window and the loopback bridge
// share it: a call arrives as the JSON text {"name", "args"} and is settled by
// the envelope {"ok": true, "value": answer} or {"ok": false, "error":
// rejection}, so that a rejection object reaches the page as an object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/app.h"

namespace app {

// The envelope text for a settled call. The page relies on its two shapes.
std::string reply_envelope(const Reply& reply);

// The largest call the bridge reads: far more than any form sends, small
// enough that a runaway page cannot make the program read a payload of any
// size. Deeper nesting than kMaxRequestDepth is refused while reading, for
// the same reason.
inline constexpr std::size_t kMaxRequestBytes = 16u << 20;
inline constexpr int kMaxRequestDepth = 2000;

// What reading a call may cost in memory: a small multiple of its size, and
// a fixed room that every form's call fits in many times over. A call of
// many tiny values (an array of eight million zeros in 16 MB) would
// otherwise cost the reader many times its size; it is refused once its
// values pass the budget.
inline constexpr std::size_t kRequestAllocationFactor = 4;
inline constexpr std::size_t kRequestAllocationSlack = 1u << 20;
std::size_t request_allocation_budget(std::size_t request_bytes);

// Reads {"name": text, "args": object} ("args" may be left out) and
// dispatches it; a request that cannot be read, names no command text,
// carries arguments that are not an object or is too large is refused
// through the responder as a failure of the system ({"code": "error",
// "detail": text, "rule": "system"}).
void dispatch_request(Host& host, std::string_view request_json, Responder respond);

}  // namespace app
