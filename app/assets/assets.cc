/*
 * Answers request paths from files embedded in the program. The first lookup indexes the raw table
 * by path, adding each file's content type; later ones only read that index. A request is tried
 * under several names before it falls back to the page. The assets are views into the embedded
 * data and the index does not change once built, so a returned pointer stays good until the
 * program exits.
 */
#include "app/assets/assets.h"

#include <map>
#include <string>

namespace app::assets {

namespace {

// `ext` includes the dot and is in lower case, because `mime_type_for` lowers the name's extension
// before comparing.
struct Ext {
  std::string_view ext;
  std::string_view mime;
};
// The page needs the right type for module scripts and fonts; anything else
// is served as plain bytes.
constexpr Ext kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".ico", "image/x-icon"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain; charset=utf-8"},
};

const std::map<std::string, Asset, std::less<>>& table() {
  // Built inside a local static, which C++ initialises once even if several threads ask first at
  // the same time.
  static const std::map<std::string, Asset, std::less<>> t = [] {
    std::map<std::string, Asset, std::less<>> m;
    for (const RawAsset& raw : raw_assets()) {
      std::string_view path = raw.path;
      // `end` is one past the last byte, so the difference is the size. If a path came twice,
      // `emplace` would keep the first entry.
      m.emplace(std::string(path), Asset{path,
                                         std::string_view(reinterpret_cast<const char*>(raw.begin),
                                                          static_cast<std::size_t>(raw.end - raw.begin)),
                                         mime_type_for(path)});
    }
    return m;
  }();
  return t;
}

const Asset* lookup(std::string_view path_without_slash) {
  const auto& t = table();
  // The keys begin with "/", which `find_asset` has cut off, so it is put back here.
  auto it = t.find("/" + std::string(path_without_slash));
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace

std::span<const RawAsset> raw_assets() { return {kRawAssets, kRawAssetCount}; }

std::string_view mime_type_for(std::string_view path) {
  // Only the last segment may give the extension: in "/v.1/noext" the dot belongs to a folder, and
  // the file is served as plain bytes.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot));
    // Lowers ASCII letters only, whatever the locale, so ".CSS" finds ".css".
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const Ext& e : kTypes) {
      if (e.ext == ext) return e.mime;
    }
  }
  return "application/octet-stream";
}

const Asset* find_asset(std::string_view request_path) {
  std::string_view path = request_path;
  if (path.starts_with('/')) path.remove_prefix(1);
  // "/" and "" both name the page directly.
  std::string name = path.empty() ? std::string("index.html") : std::string(path);
  // For "/settings" this tries "/settings", "/settings.html" and "/settings/index.html", in that
  // order, so an exact file wins over a derived name.
  for (const std::string& candidate : {name, name + ".html", name + "/index.html"}) {
    if (const Asset* a = lookup(candidate)) return a;
  }
  return lookup("index.html");
}

}  // namespace app::assets
