/*
 * Checks the download rules on plain values: which addresses count as the app's own, how a
 * suggested name is cleaned and numbered, and the exact JSON built for the page. No file is
 * written; a set of paths plays the folder's contents.
 */
#include "window/downloads.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The same local address is accepted with a matching dev origin and refused when that origin is
// empty. An app address without the blob: prefix is refused too.
TEST(Downloads, OnlyBlobsOfTheAppsOwnOriginAreTheAppsDownloads) {
  struct Case {
    const char* uri;
    const char* dev;
    bool own;
  } cases[] = {
      {"blob:halcyra://app/4f1c2a3b-0000-4000-8000-000000000000", "", true},
      {"blob:http://127.0.0.1:8080/4f1c2a3b", "http://127.0.0.1:8080/", true},
      {"blob:http://127.0.0.1:8080/4f1c2a3b", "", false},
      {"blob:https://example.com/4f1c2a3b", "", false},
      {"halcyra://app/index.html", "", false},
      {"blob:", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(window::is_app_blob(c.uri, c.dev), c.own) << c.uri;
}

TEST(Downloads, SuggestedNamesStayPlainNamesInsideTheFolder) {
  struct Case {
    std::string suggested;
    std::string name;
  } cases[] = {
      {"halcyraai-transcript-2026-12-20.pdf", "halcyraai-transcript-2026-12-20.pdf"},
      {"../../.config/autostart/evil.desktop", "evil.desktop"},
      {"..\\..\\evil.pdf", "evil.pdf"},
      {"a\nb\tc.pdf", "abc.pdf"},
      {"..", "download"},
      {"", "download"},
      {"folder/", "download"},
  };
  for (const Case& c : cases) EXPECT_EQ(window::safe_download_name(c.suggested), c.name) << c.suggested;
  // 304 bytes go in: the 4-byte extension is kept and the stem drops to 196, which gives exactly
  // 200.
  std::string long_name = std::string(300, 'a') + ".pdf";
  std::string cut = window::safe_download_name(long_name);
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_TRUE(cut.ends_with(".pdf"));
}

// Both t.pdf and its first numbered name are taken, so the search reaches (2). A name without a
// dot gets its number at the very end.
TEST(Downloads, AnExistingFileIsNeverOverwritten) {
  std::set<std::filesystem::path> present = {"/d/t.pdf", "/d/t (1).pdf", "/d/notes"};
  auto exists = [&](const std::filesystem::path& p) { return present.count(p) > 0; };
  EXPECT_EQ(window::download_destination("/d", "t.pdf", exists), "/d/t (2).pdf");
  EXPECT_EQ(window::download_destination("/d", "notes", exists), "/d/notes (1)");
  EXPECT_EQ(window::download_destination("/d", "new.pdf", exists), "/d/new.pdf");
}

TEST(Downloads, ThePageLearnsWhereItsFileWasSavedOrWhyNot) {
  nlohmann::ordered_json saved = window::download_saved_payload(
      "halcyraai-transcript-2026-12-20.pdf", "/home/u/Downloads/halcyraai-transcript-2026-12-20 (1).pdf");
  // The payload is an ordered_json, so keys keep their insertion order and the whole text can be
  // compared.
  EXPECT_EQ(saved.dump(), R"({"requested":"halcyraai-transcript-2026-12-20.pdf",)"
                          R"("name":"halcyraai-transcript-2026-12-20 (1).pdf",)"
                          R"("path":"/home/u/Downloads/halcyraai-transcript-2026-12-20 (1).pdf"})");

  EXPECT_EQ(window::download_failed_payload("t.pdf", "No space left on device").dump(),
            R"({"requested":"t.pdf","error":"No space left on device"})");
  // A failure is never sent without a reason, or the page could not tell it from a success.
  EXPECT_EQ(window::download_failed_payload("", "").dump(), R"({"requested":"","error":"the download failed"})");
}

}  // namespace
