// The page's side of the command bridge as the window and the loopback bridge
// share it: a call arrives as the JSON text {"name", "args"} and is settled by
// the envelope {"ok": true, "value": answer} or {"ok": false, "error":
// rejection}, so that a rejection object reaches the page as an object.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"

namespace app {

// The envelope text for a settled call. The page relies on its two shapes.
std::string reply_envelope(const Reply& reply);

// Reads {"name": text, "args": any} and dispatches it; a request that cannot
// be read is refused with a plain text through the responder.
void dispatch_request(Host& host, std::string_view request_json, Responder respond);

}  // namespace app
