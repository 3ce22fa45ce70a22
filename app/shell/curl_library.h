// libcurl, loaded the first time an update check runs. Linking it outright
// makes every start of the program load its whole tree of TLS, Kerberos and
// LDAP libraries (about thirty), which costs more than a whole `project`
// command; only the update check needs it.
#pragma once

#include <curl/curl.h>

namespace app {

struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* handle);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
  void (*easy_cleanup)(CURL* handle);
};

// The loaded library with curl_global_init done, or null when it cannot be
// loaded (the update check then counts as unanswered).
const CurlLibrary* curl_library();

}  // namespace app
