/*
 * Checks the lookup against whatever files the build embedded, then the fallback to the page and
 * the content types. Only "/index.html" is expected by name, so the tests do not depend on the
 * other files of the front end.
 */
#include "app/assets/assets.h"

#include <gtest/gtest.h>

namespace app::assets {
namespace {

TEST(Assets, EveryEmbeddedFileIsFoundByItsOwnPath) {
  // With an empty table the loop below would pass without checking anything.
  ASSERT_FALSE(raw_assets().empty());
  for (const RawAsset& raw : raw_assets()) {
    const Asset* a = find_asset(raw.path);
    ASSERT_NE(a, nullptr) << raw.path;
    EXPECT_EQ(a->path, raw.path);
    EXPECT_EQ(a->bytes.size(), static_cast<std::size_t>(raw.end - raw.begin)) << raw.path;
  }
}

TEST(Assets, AddressesThatNameNoFileGetThePage) {
  const Asset* page = find_asset("/index.html");
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->bytes.find("<html"), std::string_view::npos);
  EXPECT_EQ(page->mime_type, "text/html; charset=utf-8");
  // These reach the page in different ways: "/" and "" become "index.html" at once, "index" gets
  // there by the ".html" candidate, and the others when every candidate has failed.
  for (std::string_view path : {"/", "", "index", "/cash-flow", "/settings/updates", "/assets/"}) {
    const Asset* a = find_asset(path);
    ASSERT_NE(a, nullptr) << path;
    EXPECT_EQ(a->path, "/index.html") << path;
  }
}

TEST(Assets, ContentTypesByExtension) {
  // Besides the plain cases, this covers an extension in capitals, a name without one, and a dot
  // that stands in a folder's name.
  struct Case {
    std::string_view path, mime;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-B6.js", "text/javascript; charset=utf-8"},
      {"/assets/index-C.CSS", "text/css; charset=utf-8"},
      {"/fonts/Sora-Light.ttf", "font/ttf"},
      {"/fonts/x.woff2", "font/woff2"},
      {"/favicon.svg", "image/svg+xml"},
      {"/README", "application/octet-stream"},
      {"/v.1/noext", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(mime_type_for(c.path), c.mime) << c.path;
}

}  // namespace
}  // namespace app::assets
