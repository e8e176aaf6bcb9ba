#include <gtest/gtest.h>

#include "app/ui_bundle.h"
#include "bridge/origin.h"

namespace {

struct OriginCase {
  const char* uri;
  const char* dev;
  bool app;
};

class AppOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(AppOrigin, OnlyTheBundleAndTheChosenDevServer) {
  EXPECT_EQ(bridge::is_app_origin(GetParam().uri, GetParam().dev), GetParam().app) << GetParam().uri;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppOrigin,
    testing::Values(OriginCase{"halcyra://app/index.html", "", true}, OriginCase{"halcyra://app/", "", true},
                    OriginCase{"HALCYRA://APP/x", "", true}, OriginCase{"halcyra://app.evil/", "", false},
                    OriginCase{"halcyra://other/", "", false}, OriginCase{"http://127.0.0.1:8080/", "", false},
                    OriginCase{"http://127.0.0.1:8080/login?x=1", "http://127.0.0.1:8080/", true},
                    OriginCase{"http://127.0.0.1:8081/", "http://127.0.0.1:8080/", false},
                    OriginCase{"http://127.0.0.1:8080@evil.example/", "http://127.0.0.1:8080/", false},
                    OriginCase{"https://evil.example/", "http://127.0.0.1:8080/", false},
                    OriginCase{"about:blank", "", false}, OriginCase{"", "", false},
                    OriginCase{"file:///tmp/index.html", "", false}));

const unsigned char kIndex[] = "<html>";
const unsigned char kScript[] = "x=1";
const ui_bundle::Asset kAssets[] = {
    {"/index.html", kIndex, 6}, {"/assets/app.js", kScript, 3}, {"/assets/a b.css", kScript, 3}};

TEST(UiBundle, ServesByPathAndFallsBackToIndex) {
  EXPECT_STREQ(ui_bundle::resolve(kAssets, "/assets/app.js")->path, "/assets/app.js");
  EXPECT_STREQ(ui_bundle::resolve(kAssets, "/assets/app.js?v=3#x")->path, "/assets/app.js");
  EXPECT_STREQ(ui_bundle::resolve(kAssets, "/assets/a%20b.css")->path, "/assets/a b.css");
  for (const char* path : {"/", "", "/login", "/callback?code=1", "/assets/missing.js", "/../etc/passwd", "%"})
    EXPECT_STREQ(ui_bundle::resolve(kAssets, path)->path, "/index.html") << path;
  EXPECT_EQ(ui_bundle::resolve(std::span<const ui_bundle::Asset>(kAssets + 1, 2), "/x"), nullptr);
}

TEST(UiBundle, ContentTypes) {
  EXPECT_EQ(ui_bundle::mime_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(ui_bundle::mime_type_for("/assets/x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(ui_bundle::mime_type_for("/assets/x.woff2"), "font/woff2");
  EXPECT_EQ(ui_bundle::mime_type_for("/LICENSE"), "application/octet-stream");
}

}  // namespace
