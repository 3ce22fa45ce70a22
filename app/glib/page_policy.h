// The Content-Security-Policy the page is shown under, in the window and by
// the loopback bridge alike: one definition, so the two cannot drift apart.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The policy for `page`, the page's text exactly as served: it runs the
// page's own files and, of inline scripts, only those the page was built or
// served with (named by their hashes); it loads styles, images and fonts from
// the page's own origin only, talks to that origin only, and no other site
// may frame it. A script slipped into the page some other way does not run.
std::string page_policy(std::string_view page);

// "'sha256-…'" of a script's text, as a Content-Security-Policy names it.
std::string script_hash(std::string_view text);

}  // namespace app
