// The front end's built files, embedded at build time, and the lookup both the
// window and the loopback bridge use to serve them.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace app::assets {

// One embedded file as the generated table holds it.
struct RawAsset {
  const char* path;  // begins with "/"
  const unsigned char* begin;
  const unsigned char* end;
};
extern const RawAsset kRawAssets[];
extern const std::size_t kRawAssetCount;
// True when the build had no front end and embedded the placeholder page.
extern const bool kAssetsArePlaceholder;

struct Asset {
  std::string_view path;
  std::string_view bytes;
  std::string_view mime_type;
};

// Every embedded file.
std::span<const RawAsset> raw_assets();

// The asset a request path names: the path itself, then with ".html", then
// with "/index.html", and last "index.html", so every address the page does
// not have (a view's address, "/") is answered with the page. Null only when
// even the page is missing. A query or fragment must be cut off by the caller.
const Asset* find_asset(std::string_view request_path);

// The content type for a file name, by its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace app::assets
