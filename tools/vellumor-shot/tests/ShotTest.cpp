// vellumor-shot: its command line, pictures of HTML files down their whole height, and a
// picture of every article of the bundled sample through the page road and the reader's
// page frame, each with text drawn on it and as high as its document.
#include "tools/vellumor-shot/Shot.h"

#include "platform/framework/Graphics.h"
#include "wiki/mwTemplate.h"
#include "wiki/tests/TestSampleSite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("vellumor-shot-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

// Pixels dark enough to be text (every channel below 100).
int32_t DarkPixels(const TPageShot& shot) {
  int32_t dark = 0;
  for (uint32_t p : shot.Pixels)
    if ((p & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && ((p >> 16) & 0xFF) < 100) ++dark;
  return dark;
}

TEST(Shot, CommandLineMistakesAreReported) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{}, 2, "usage:"},
      {{"--html", "a.htm", "--width", "300"}, 2, "usage:"},
      {{"--html", "a.htm", "--out", "a.png"}, 2, "usage:"},
      {{"--html", "a.htm", "--width", "0", "--out", "a.png"}, 2, "the width must be"},
      {{"--html", "a.htm", "--width", "300", "--out"}, 2, "--out needs a value"},
      {{"--html", "a.htm", "extra", "--width", "300", "--out", "a.png"}, 2, "usage:"},
      {{"db.dorv", "--width", "300", "--out", "a.png"}, 2, "usage:"},
      {{"db.dorv", "Title", "--size", "3", "--width", "300", "--out", "a.png"}, 2,
       "unexpected argument --size"},
      {{"--html", "/nonexistent/a.htm", "--width", "300", "--out", "a.png"}, 1,
       "cannot read /nonexistent/a.htm"},
      {{"/nonexistent/db.dorv", "Title", "--width", "300", "--out", "a.png"}, 1, "vellumor-shot:"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(ShotMain(c.args, out, err), c.status) << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}

TEST(Shot, AnHtmlFileIsDrawnDownItsWholeHeight) {
  // Taller than one band of the view: the picture is put together from several.
  std::string html = "<html><body bgcolor=\"#ffffff\">";
  for (int i = 0; i < 120; ++i) html += "<p>Paragraph number " + std::to_string(i) + "</p>";
  html += "<p style=\"color:#ff0000\">The last paragraph</p></body></html>";
  const std::string page = TempPath("page.htm");
  const std::string png = TempPath("page.png");
  std::ofstream(page, std::ios::binary) << html;
  std::ostringstream out, err;
  ASSERT_EQ(ShotMain({"--html", page, "--width", "320", "--out", png}, out, err), 0) << err.str();

  const TPageShot shot = ShotHtml(html, 320);
  ASSERT_GT(shot.DocHeight, 2000);
  EXPECT_EQ(shot.Height, shot.DocHeight);
  EXPECT_EQ(out.str(), "320x" + std::to_string(shot.Height) + "\n");
  TPngImage picture;
  picture.LoadFromFile(png);
  EXPECT_EQ(picture.GetWidth(), 320);
  EXPECT_EQ(picture.GetHeight(), shot.Height);
  EXPECT_EQ(picture.GetBitmap()->ReadPixels().size(), shot.Pixels.size());

  // The red last paragraph lies in the last band, near the bottom.
  int32_t lowestRed = -1;
  for (int32_t y = 0; y < shot.Height; ++y)
    for (int32_t x = 0; x < shot.Width; ++x)
      if (shot.Pixels[static_cast<size_t>(y) * shot.Width + x] == 0xFF0000) lowestRed = y;
  EXPECT_GT(lowestRed, shot.Height - 60);
  // Every band has text on it: no band was left blank.
  for (int32_t top = 0; top + 1000 <= shot.Height; top += 1000) {
    int32_t dark = 0;
    for (size_t i = static_cast<size_t>(top) * shot.Width;
         i < static_cast<size_t>(top + 1000) * shot.Width; ++i)
      if ((shot.Pixels[i] & 0xFFFFFF) == 0) ++dark;
    EXPECT_GT(dark, 100) << "band at " << top;
  }
  std::filesystem::remove(page);
  std::filesystem::remove(png);
}

TEST(Shot, AShortPageIsAsHighAsItsDocument) {
  const TPageShot shot = ShotHtml("<p>one line</p>", 200);
  EXPECT_GT(shot.DocHeight, 0);
  EXPECT_LT(shot.DocHeight, 100);
  EXPECT_EQ(shot.Height, shot.DocHeight);
  // An empty page is as high as the body's margins.
  const TPageShot empty = ShotHtml("", 200);
  EXPECT_EQ(empty.Height, empty.DocHeight);
  EXPECT_EQ(DarkPixels(empty), 0);
}

TEST(Shot, EveryArticleOfTheSampleIsDrawnWithText) {
  const TestWikiSite site = SampleWikiSite();
  std::vector<TestWikiPage> pages;
  ReadSamplePages(pages);
  if (HasFatalFailure()) return;
  ASSERT_GT(pages.size(), 40u);
  const std::string db = TestWikiFileName("shot");
  WriteTestWikiFile(db, site, pages);
  mwSetClock([] { return TDateTime(46000.5); });
  int32_t articles = 0;
  for (const TestWikiPage& page : pages) {
    if (page.Title.find(':') != std::string::npos) continue;  // templates and other pages
    ++articles;
    bool found = false;
    const std::string html = ArticlePageHtml(db, page.Title, found);
    ASSERT_TRUE(found) << page.Title;
    const TPageShot shot = ShotHtml(html, 800, true);
    EXPECT_GT(shot.DocHeight, 0) << page.Title;
    // The reader's look: the page margin in the window colour.
    ASSERT_FALSE(shot.Pixels.empty()) << page.Title;
    EXPECT_EQ(shot.Pixels[0] & 0xFFFFFF, 0xFFFFFFu) << page.Title;
    EXPECT_EQ(shot.Height, shot.DocHeight) << page.Title;
    EXPECT_EQ(shot.Pixels.size(), static_cast<size_t>(800) * shot.Height) << page.Title;
    EXPECT_GT(DarkPixels(shot), 200) << page.Title;
  }
  mwSetClock({});
  std::filesystem::remove(db);
  EXPECT_GT(articles, 10);
}

} // namespace
