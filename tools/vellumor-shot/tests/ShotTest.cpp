// vellumor-shot: its command line, pictures of HTML files down their whole height, and a
// picture of every article of the bundled sample through the page road and the reader's
// page frame, each with text drawn on it and as high as its document.
#include "tools/vellumor-shot/Shot.h"
#include "tools/vellumor-shot/PngRows.h"

#include "htmlview/tests/GifDecoderTestFiles.h"
#include "platform/framework/Graphics.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/tests/TempFolder.h"
#include "wiki/mwTemplate.h"
#include "wiki/tests/support/TestSampleSite.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Pixels dark enough to be text (every channel below 100).
int32_t DarkPixels(const TPageShot& shot) {
  int32_t dark = 0;
  for (uint32_t p : shot.Pixels)
    if ((p & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && ((p >> 16) & 0xFF) < 100) ++dark;
  return dark;
}

// A figure of this process's memory accounting in /proc/self/status ("VmRSS", "VmHWM"), in
// kilobytes; -1 when it cannot be read.
int64_t StatusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1));
  return -1;
}

// A PNG file read back row by row through libpng (as RGB, whatever its colour type), each
// row handed to Row(y, bytes); false when the file is not a readable PNG.
struct TPngReader {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~TPngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) std::fclose(file);
  }
};

bool ReadPngHeader(TPngReader& r, png_uint_32& width, png_uint_32& height) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_init_io(r.png, r.file);
  png_set_user_limits(r.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(r.png, r.info);
  png_set_strip_alpha(r.png);
  png_set_palette_to_rgb(r.png);
  png_read_update_info(r.png, r.info);
  width = png_get_image_width(r.png, r.info);
  height = png_get_image_height(r.png, r.info);
  return png_get_rowbytes(r.png, r.info) == width * 3;
}

bool ReadPngRow(TPngReader& r, png_bytep row) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_read_row(r.png, row, nullptr);
  return true;
}

template <class RowFn>
bool ReadPngRows(const std::string& fileName, int32_t& width, int32_t& height, RowFn rowFn) {
  TPngReader r;
  r.file = std::fopen(fileName.c_str(), "rb");
  if (!r.file) return false;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  r.info = png_create_info_struct(r.png);
  png_uint_32 w = 0, h = 0;
  if (!ReadPngHeader(r, w, h)) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  std::vector<png_byte> row(static_cast<size_t>(w) * 3);
  for (png_uint_32 y = 0; y < h; ++y) {
    if (!ReadPngRow(r, row.data())) return false;
    rowFn(static_cast<int32_t>(y), row.data());
  }
  return true;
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
      {{"db.dorv", "Title", "--size", "3", "--width", "300", "--out", "a.png"},
       2,
       "unexpected argument --size"},
      {{"--html", "/nonexistent/a.htm", "--width", "300", "--out", "a.png"},
       1,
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
  const TempFolder temp;
  // Taller than one band of the view: the picture is put together from several.
  std::string html = "<html><body bgcolor=\"#ffffff\">";
  for (int i = 0; i < 120; ++i)
    html += "<p>Paragraph number " + std::to_string(i) + "</p>";
  html += "<p style=\"color:#ff0000\">The last paragraph</p></body></html>";
  const std::string page = (temp.Path() / "page.htm").string();
  const std::string png = (temp.Path() / "page.png").string();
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
}

TEST(Shot, APageTallerThanAPictureSurfaceIsWrittenWithTheMemoryOfOneBand) {
  const TempFolder temp;
  // About 45,000 pixels high: more than the 32,767 rows a drawing surface may have, and a
  // whole-page picture of it would take 900 x 45,000 x 4 bytes (160 MB).
  std::string html = "<html><body bgcolor=\"#ffffff\">";
  for (int i = 0; i < 1400; ++i)
    html += "<p>Paragraph number " + std::to_string(i) + " of a very long page</p>";
  html += "<p style=\"color:#ff0000\">The last paragraph</p></body></html>";
  const std::string page = (temp.Path() / "tall.htm").string();
  const std::string png = (temp.Path() / "tall.png").string();
  std::ofstream(page, std::ios::binary) << html;

  // The peak of this process's resident memory is set back to what it holds now.
  std::ofstream("/proc/self/clear_refs") << "5";
  const int64_t before = StatusKb("VmRSS");
  ASSERT_GT(before, 0);
  std::ostringstream out, err;
  ASSERT_EQ(ShotMain({"--html", page, "--width", "900", "--out", png}, out, err), 0) << err.str();
#if !defined(__SANITIZE_ADDRESS__)
  // (The address sanitizer keeps freed memory aside and adds its own: the peak says nothing
  // of the program's memory there.)
  const int64_t peak = StatusKb("VmHWM");
  EXPECT_LT(peak - before, 48 * 1024) << "peak " << peak << " KB, before " << before << " KB";
#endif

  int32_t width = 0, height = 0, lowestRed = -1;
  std::vector<int32_t> darkPerBand;
  ASSERT_TRUE(ReadPngRows(png, width, height, [&](int32_t y, const png_byte* row) {
    if (static_cast<size_t>(y / 1000) >= darkPerBand.size()) darkPerBand.push_back(0);
    for (int32_t x = 0; x < 900; ++x) {
      const png_byte* p = row + x * 3;
      if (p[0] == 0xFF && p[1] == 0 && p[2] == 0) lowestRed = y;
      if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++darkPerBand.back();
    }
  }));
  EXPECT_EQ(out.str(), "900x" + std::to_string(height) + "\n");
  EXPECT_EQ(width, 900);
  EXPECT_GT(height, 40000);
  // The red last paragraph lies at the very bottom, and every band has text on it.
  EXPECT_GT(lowestRed, height - 60);
  for (size_t band = 0; band + 1 < darkPerBand.size(); ++band)
    EXPECT_GT(darkPerBand[band], 1000) << "band " << band;
}

TEST(Shot, AnUnwritablePictureIsReportedAndLeavesNoFile) {
  const TempFolder temp;
  const std::string page = (temp.Path() / "small.htm").string();
  std::ofstream(page, std::ios::binary) << "<p>text</p>";
  std::ostringstream out, err;
  EXPECT_EQ(ShotMain({"--html", page, "--width", "200", "--out", "/nonexistent/a.png"}, out, err),
            1);
  EXPECT_NE(err.str().find("cannot write /nonexistent/a.png"), std::string::npos) << err.str();
  EXPECT_EQ(out.str(), "");
  // A full disk: the rows cannot be written; the device named as the output stays.
  if (std::filesystem::exists("/dev/full")) {
    std::ostringstream out2, err2;
    EXPECT_EQ(ShotMain({"--html", page, "--width", "200", "--out", "/dev/full"}, out2, err2), 1);
    EXPECT_NE(err2.str().find("cannot write /dev/full"), std::string::npos) << err2.str();
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  }

  // Rows missing or more rows than announced: the picture is not finished and its file goes.
  const std::string png = (temp.Path() / "short.png").string();
  const std::vector<uint32_t> rows(20 * 3, 0x123456);
  for (int32_t given : {2, 4}) {
    {
      TPngRowWriter writer;
      ASSERT_TRUE(writer.Begin(png, 20, 3));
      EXPECT_TRUE(std::filesystem::exists(png));
      EXPECT_TRUE(writer.Rows(rows.data(), std::min(given, 3), 20));
      if (given > 3) {
        EXPECT_FALSE(writer.Rows(rows.data(), 1, 20));
      }
      EXPECT_FALSE(writer.Finish());
    }
    EXPECT_FALSE(std::filesystem::exists(png)) << given;
  }
  {
    TPngRowWriter writer;
    EXPECT_FALSE(writer.Begin(png, 0, 3));
    EXPECT_FALSE(writer.Begin(png, 20, int64_t{1} << 31));
  }
  EXPECT_FALSE(std::filesystem::exists(png));
}

TEST(Shot, RelativeImagesOfAnHtmlFileAreTakenFromItsFolder) {
  const TempFolder temp;
  // A green picture beside the page, in a folder that is not the working folder; the page
  // names it relatively, once plainly and once through a sub-folder and "..".
  const std::filesystem::path folder = temp.Path() / "site";
  std::filesystem::create_directories(folder / "sub");
  using namespace giftest;
  Frame frame;
  frame.width = 40;
  frame.height = 30;
  frame.pixels.assign(40 * 30, 1);
  std::ofstream(folder / "green.gif", std::ios::binary)
      << Header(40, 30, {0xFF0000, 0x00C000, 0x0000FF, 0xFFFFFF}) + ImageBlock(frame) + ";";
  std::ofstream(folder / "sub" / "page.htm", std::ios::binary)
      << "<p>Pictures:</p><p><img src=\"../green.gif\"> and "
         "<img src=\"file:"
      << (folder / "green.gif").string() << "\"></p>";
  std::ofstream(folder / "page.htm", std::ios::binary)
      << "<p>Picture:</p><p><img src=\"green.gif\" width=40 height=30></p>";
  ASSERT_NE(std::filesystem::current_path(), folder);

  struct Case {
    std::string file;
    int32_t pictures;
  };
  for (const Case& c :
       {Case{(folder / "page.htm").string(), 1}, Case{(folder / "sub" / "page.htm").string(), 2}}) {
    const TPageShot shot = ShotHtmlFile(c.file, 300);
    int32_t green = 0;
    for (uint32_t p : shot.Pixels)
      if ((p & 0xFFFFFF) == 0x00C000) ++green;
    EXPECT_EQ(green, c.pictures * 40 * 30) << c.file;
  }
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
  const TempFolder temp;
  const TestWikiSite site = SampleWikiSite();
  std::vector<TestWikiPage> pages;
  ReadSamplePages(pages);
  if (HasFatalFailure()) return;
  ASSERT_GT(pages.size(), 40u);
  const std::string db = (temp.Path() / "shot.dorv").string();
  WriteTestWikiFile(db, site, pages);
  mwSetClock([] { return TDateTime(46000.5); });
  TIniFile none("");
  const TReaderFonts fonts = ReadReaderFonts(none);
  int32_t articles = 0;
  for (const TestWikiPage& page : pages) {
    if (page.Title.find(':') != std::string::npos) continue; // templates and other pages
    ++articles;
    bool found = false;
    const std::string html = ArticlePageHtml(db, page.Title, found);
    ASSERT_TRUE(found) << page.Title;
    const TPageShot shot = ShotHtml(html, 800, &fonts);
    EXPECT_GT(shot.DocHeight, 0) << page.Title;
    // The reader's look: the page margin in the window colour.
    ASSERT_FALSE(shot.Pixels.empty()) << page.Title;
    EXPECT_EQ(shot.Pixels[0] & 0xFFFFFF, 0xFFFFFFu) << page.Title;
    EXPECT_EQ(shot.Height, shot.DocHeight) << page.Title;
    EXPECT_EQ(shot.Pixels.size(), static_cast<size_t>(800) * shot.Height) << page.Title;
    EXPECT_GT(DarkPixels(shot), 200) << page.Title;
  }
  mwSetClock({});
  EXPECT_GT(articles, 10);
}

// An article is drawn as the reader shows it: without a settings file in the reader's
// default fonts (Arial for text, Courier New for preformatted text), with one in the fonts
// it names, as the reader's window would read them.
TEST(Shot, AnArticleIsDrawnWithTheReadersFontSettings) {
  const TempFolder temp;
  TestWikiSite site;
  const std::string db = (temp.Path() / "fonts.dorv").string();
  WriteTestWikiFile(db, site,
                    {{1, "Fonts", "Plain words in the text font.\n\n Preformatted words\n", {}}});
  bool found = false;
  const std::string html = ArticlePageHtml(db, "Fonts", found);
  ASSERT_TRUE(found);
  const std::string png = (temp.Path() / "fonts.png").string();
  const std::string ini = (temp.Path() / "reader.ini").string();
  // The picture of the article through the command line, with the settings file given
  // when Settings is not empty.
  auto drawn = [&](const std::string& settings) {
    std::vector<std::string> args = {db, "Fonts", "--width", "400", "--out", png};
    if (!settings.empty()) args.insert(args.end(), {"--settings", settings});
    std::ostringstream out, err;
    EXPECT_EQ(ShotMain(args, out, err), 0) << err.str();
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(ReadPngRows(png, w, h, [&](int32_t, const png_byte* row) {
      for (int32_t x = 0; x < w; ++x)
        pixels.push_back(uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 |
                         row[3 * x + 2]);
    }));
    return pixels;
  };
  auto expected = [&](const TReaderFonts& fonts) { return ShotHtml(html, 400, &fonts).Pixels; };
  TReaderFonts defaults;
  defaults.FontSize = 12;
  defaults.PropFontName = "Arial";
  defaults.MonoFontName = "Courier New";
  const std::vector<uint32_t> plain = drawn("");
  EXPECT_TRUE(plain == expected(defaults));
  TReaderFonts times = defaults;
  times.PropFontName = "Times New Roman";
  times.FontSize = 16;
  EXPECT_FALSE(plain == expected(times));

  {
    TIniFile settings(ini);
    WriteReaderFonts(settings, times);
  }
  EXPECT_TRUE(drawn(ini) == expected(times));
  std::ostringstream out, err;
  EXPECT_EQ(ShotMain({db, "Fonts", "--width", "400", "--out", png, "--settings", ini + ".gone"},
                     out, err),
            1);
  EXPECT_NE(err.str().find("cannot read"), std::string::npos) << err.str();
}

} // namespace
