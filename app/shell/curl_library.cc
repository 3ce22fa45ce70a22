/*
 * Opens libcurl at run time and fills a table of its functions, once per process. Later calls get
 * the same pointer, or the same null: a failed load is not tried again.
 */
#include "app/shell/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace app {
namespace {

template <typename F>
bool bind_symbol(void* handle, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  return out != nullptr;
}

const CurlLibrary* load() {
  // The run-time name of libcurl's current ABI; the handle is kept for the
  // life of the process.
  void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  static CurlLibrary lib{};
  bool ok = bind_symbol(handle, "curl_global_init", lib.global_init) &&
            bind_symbol(handle, "curl_easy_init", lib.easy_init) &&
            bind_symbol(handle, "curl_easy_setopt", lib.easy_setopt) &&
            bind_symbol(handle, "curl_easy_perform", lib.easy_perform) &&
            bind_symbol(handle, "curl_easy_getinfo", lib.easy_getinfo) &&
            bind_symbol(handle, "curl_easy_cleanup", lib.easy_cleanup);
  // Tested in this order because global_init may still be null when a symbol is missing; libcurl
  // wants it run before any easy handle is made.
  if (!ok || lib.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &lib;
}

}  // namespace

const CurlLibrary* curl_library() {
  static std::once_flag once;
  static const CurlLibrary* lib = nullptr;
  // Threads that arrive during the first load wait here, so none sees a half-filled table.
  std::call_once(once, [] { lib = load(); });
  return lib;
}

}  // namespace app
