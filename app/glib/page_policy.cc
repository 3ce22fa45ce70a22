/*
 * Builds the page's Content-Security-Policy by scanning its text for inline scripts and adding the
 * SHA-256 of those it finds to script-src; the other directives are fixed text.
 */
#include "app/glib/page_policy.h"

#include <fmt/format.h>
#include <glib.h>

namespace app {

std::string script_hash(std::string_view text) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  // `length` goes in as the buffer's size and comes back as the bytes written, 32 for SHA-256.
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* encoded = g_base64_encode(digest, length);
  std::string out = fmt::format("'sha256-{}'", encoded);
  g_free(encoded);
  return out;
}

std::string page_policy(std::string_view page) {
  std::string scripts = "'self'";
  for (std::size_t at = page.find("<script"); at != std::string_view::npos; at = page.find("<script", at + 1)) {
    const std::size_t open_end = page.find('>', at);
    if (open_end == std::string_view::npos) break;
    // A tag with src loads a file, which 'self' governs, so it needs no hash.
    if (page.substr(at, open_end - at).find(" src=") != std::string_view::npos) continue;
    const std::size_t close = page.find("</script>", open_end);
    if (close == std::string_view::npos) break;
    // The browser hashes the exact text between the tags, so whitespace and line breaks must stay
    // in.
    scripts += " " + script_hash(page.substr(open_end + 1, close - open_end - 1));
  }
  return fmt::format(
      "default-src 'none'; script-src {}; style-src 'self'; img-src 'self' data:; font-src 'self'; connect-src "
      "'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
      scripts);
}

}  // namespace app
