// Printing the viewer's document to PDF: pages cut at line boundaries as the layout
// dictates, every page's text readable from the file, headers and footers on the canvas
// and as HTML, scaled and wide documents, a header that moves the top margin, a line
// taller than the page, and the printer wrapper's and the recorder's steps.
#include "htmlview/tests/HtmlControlFixture.h"

#include "htmlview/HtmlLayoutTables.h"
#include "htmlview/HtmlPrint.h"
#include "htmlview/tests/GifDecoderTestFiles.h"

#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/tests/PdfFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

namespace {

// A line of the document: its document Y and painted height.
struct Line {
  int32_t top, height;
};

// Every paragraph line of a cell, blocks entered, in document order.
void CollectLines(const TCellBasic& cell, std::vector<Line>& out) {
  for (int32_t i = 0; i < cell.GetCount(); ++i) {
    TSectionBase* s = static_cast<TSectionBase*>(cell.Get(i));
    if (auto* p = dynamic_cast<TSection*>(s)) {
      for (int32_t k = 0; k < p->LineList.GetCount(); ++k)
        if (p->Line(k)->CharCount > 0)
          out.push_back({p->Line(k)->LineY, p->Line(k)->PaintedHeight});
    } else if (auto* b = dynamic_cast<TBlock*>(s)) {
      CollectLines(*b->ContentCell(), out);
    }
  }
}

// The pages the layout gives at a content band of Height: for each page the indexes of
// the lines printed on it. A page ends above the first line that does not fit whole, and
// the next page starts with that line.
std::vector<std::vector<int>> ExpectedPages(const std::vector<Line>& lines, int32_t height,
                                            int32_t docHeight, int32_t marginHeight) {
  std::vector<std::vector<int>> pages;
  int32_t t = 0;
  for (;;) {
    int32_t cut = t + height;
    std::vector<int> on;
    for (size_t i = 0; i < lines.size(); ++i) {
      const int32_t bottom = lines[i].top + lines[i].height;
      if (bottom <= cut && bottom - 1 > t)
        on.push_back(static_cast<int>(i));
      else if (bottom > cut && lines[i].height < height)
        cut = std::min(cut, lines[i].top);
    }
    pages.push_back(on);
    if (cut >= docHeight - marginHeight || cut <= t) break;
    t = cut;
  }
  return pages;
}

// The numbers of the lines "Line NNN" in a text, in order.
std::vector<int> LineNumbers(const std::string& text) {
  std::vector<int> numbers;
  static const std::regex line("Line (\\d+) of the long page");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator();
       ++it)
    numbers.push_back(std::stoi((*it)[1]));
  return numbers;
}

class HtmlPrint : public HtmlControlFixture {
protected:
  void SetUp() override {
    HtmlControlFixture::SetUp();
    Make(600, 400);
    pdf = (dir.Path() / "page.pdf").string();
    Printer()->FileName = pdf;
  }
  void TearDown() override {
    Printer()->FileName.clear();
    HtmlControlFixture::TearDown();
  }

  // A page of N short lines, each "Line NNN of the long page".
  static std::string LongPage(int n) {
    std::string html = "<html><head><title>Long page</title></head><body><p>";
    for (int i = 1; i <= n; ++i) {
      char number[12]; // room for any int
      std::snprintf(number, sizeof number, "%03d", i);
      html += std::string("Line ") + number + " of the long page<br>";
    }
    return html + "</p></body></html>";
  }

  int32_t Print(bool measureOnly = false) {
    TPrintRecorder recorder;
    const int32_t pages = viewer->PrintPages(&recorder, measureOnly);
    recordedPages = recorder.GetPageCount();
    return pages;
  }

  // The content band's height in logical units on A4 at 300 dpi: 2 cm margins.
  static int32_t BandHeight(double top = 2.0, double bottom = 2.0, double scale = 1.0) {
    const int32_t g = static_cast<int32_t>(std::nearbyint(96 / scale));
    const int32_t ch =
        3508 - static_cast<int32_t>(top / 2.54 * 300) - static_cast<int32_t>(bottom / 2.54 * 300);
    return ch * g / 300;
  }

  TempFolder dir;
  std::string pdf;
  int32_t recordedPages = 0;
};

TEST_F(HtmlPrint, LongPageIsCutBetweenLinesWithHeadersAndFooters) {
  const int n = 150;
  Load(LongPage(n));
  std::vector<Line> lines;
  CollectLines(*viewer->GetDocument(), lines);
  ASSERT_EQ(lines.size(), static_cast<size_t>(n));
  const auto expected = ExpectedPages(lines, BandHeight(), viewer->DocHeight, viewer->MarginHeight);
  ASSERT_GE(expected.size(), 3u);

  std::vector<std::pair<int32_t, int32_t>> bands; // (W, H) handed to the header, the footer
  viewer->OnPrintHeader = [&](TObject*, TCanvas* canvas, int32_t page, int32_t w, int32_t h,
                              bool&) {
    bands.emplace_back(w, h);
    canvas->TextOut(80, h / 3, "Header of page " + std::to_string(page));
  };
  viewer->OnPrintFooter = [&](TObject*, TCanvas* canvas, int32_t page, int32_t w, int32_t h,
                              bool&) {
    bands.emplace_back(w, h);
    canvas->TextOut(80, 10, "Footer of page " + std::to_string(page));
  };
  std::vector<int32_t> notices;
  viewer->PrintPageNotify = [&](TObject*, int32_t page, bool&) { notices.push_back(page); };
  const int32_t pages = Print();

  EXPECT_EQ(pages, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(recordedPages, pages);
  EXPECT_EQ(pdffile::PageCount(pdf), pages);
  EXPECT_EQ(viewer->PrintPageNumber, pages);
  // The notice before anything, after the set-up and after every page.
  std::vector<int32_t> wantNotices{0, 1};
  for (int32_t p = 1; p <= pages; ++p)
    wantNotices.push_back(p);
  EXPECT_EQ(notices, wantNotices);
  // A4 less nothing unprintable: W is the page width in logical units, H the band.
  ASSERT_EQ(bands.size(), 2u * pages);
  EXPECT_EQ(bands[0], std::make_pair(2480 * 96 / 300, 236 * 96 / 300));
  EXPECT_EQ(bands[1], std::make_pair(2480 * 96 / 300, 3508 * 96 / 300 - 75 - BandHeight()));

  std::vector<int> all;
  for (int32_t p = 1; p <= pages; ++p) {
    const std::string text = pdffile::Text(pdf, p);
    const std::vector<int> numbers = LineNumbers(text);
    std::vector<int> want;
    for (int i : expected[static_cast<size_t>(p - 1)])
      want.push_back(i + 1);
    EXPECT_EQ(numbers, want) << "page " << p;
    all.insert(all.end(), numbers.begin(), numbers.end());
    // The header stands above the page's first line, the footer below its last.
    const size_t header = text.find("Header of page " + std::to_string(p));
    const size_t footer = text.find("Footer of page " + std::to_string(p));
    ASSERT_NE(header, std::string::npos) << text;
    ASSERT_NE(footer, std::string::npos) << text;
    EXPECT_LT(header, text.find("Line "));
    EXPECT_GT(footer, text.rfind("of the long page"));
  }
  // Every line printed once, in order: none was cut between two pages.
  ASSERT_EQ(all.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(all[static_cast<size_t>(i)], i + 1);
  // The text is text: no picture of the page in the file.
  EXPECT_TRUE(pdffile::Images(pdf).empty());

  // Nothing of the document lies below the content band of a page: between the band's
  // bottom (device row 3272, at 100 dpi 1091) and the footer's text, 10 logical units
  // lower, the paper is white.
  for (int32_t p = 1; p <= pages; ++p) {
    cairo_surface_t* page =
        pdffile::Render(pdf, p, 100, (dir.Path() / ("p" + std::to_string(p) + ".png")).string());
    ASSERT_NE(page, nullptr);
    int spill = 0;
    for (int y = 1091; y < 1091 + 10; ++y)
      for (int x = 0; x < cairo_image_surface_get_width(page); ++x)
        spill += pdffile::Pixel(page, x, y) != 0xFFFFFF;
    EXPECT_EQ(spill, 0) << "page " << p;
    cairo_surface_destroy(page);
  }
}

// The sample's pages as the page road made them, recorded beside the wiki engine's tests
// (wiki/tests/data/sample-golden.txt: records "TITLE\tSTAGE\tLENGTH\n" followed by the
// bytes and a line break): one long page of every distinct article body under its title.
std::string SampleArticlesHtml() {
  const std::string data =
      pdffile::ReadAll(std::string(VELLUMOR_SOURCE_DIR) + "/wiki/tests/data/sample-golden.txt");
  std::string html = "<html><head><title>The sample</title></head><body>";
  std::set<std::string> seen;
  for (size_t pos = 0; pos < data.size();) {
    const size_t eol = data.find('\n', pos);
    if (eol == std::string::npos) break;
    const std::string head = data.substr(pos, eol - pos);
    const size_t tab = head.rfind('\t');
    const size_t length = std::stoul(head.substr(tab + 1));
    const std::string body = data.substr(eol + 1, length);
    const std::string key = head.substr(0, tab);
    if (key.size() > 5 && key.compare(key.size() - 5, 5, "\tpage") == 0 && seen.insert(body).second)
      html += "<h1>" + key.substr(0, key.size() - 5) + "</h1>" + body;
    pos = eol + 1 + length + 1;
  }
  return html + "</body></html>";
}

// Letters and digits of a UTF-8 text, ASCII in lower case, no-break spaces left out: what
// survives of a line in any extraction.
std::string Letters(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0)
      ++i;
    else if (std::isalnum(c) || c >= 0x80)
      out += static_cast<char>(std::tolower(c));
  }
  return out;
}

// The text of every paragraph line of a cell (blocks entered, tables not), as UTF-8, in
// pieces between the line's images and controls (which print as pictures or alternative
// text). Lines with characters beyond the test fonts (CJK) are left out.
void CollectLineTexts(const TCellBasic& cell, std::vector<std::string>& out) {
  for (int32_t i = 0; i < cell.GetCount(); ++i) {
    TSectionBase* s = static_cast<TSectionBase*>(cell.Get(i));
    if (auto* p = dynamic_cast<TSection*>(s)) {
      for (int32_t k = 0; k < p->LineList.GetCount(); ++k) {
        const LineRec* line = p->Line(k);
        const std::u16string text = p->Text.substr(static_cast<size_t>(line->FirstChar),
                                                   static_cast<size_t>(line->CharCount));
        if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x3000; })) continue;
        size_t from = 0;
        for (size_t at = 0; at <= text.size(); ++at)
          if (at == text.size() || text[at] == FmCtlChar || text[at] == ImgPanChar) {
            if (at > from) out.push_back(UTF8Encode(text.substr(from, at - from)));
            from = at + 1;
          }
      }
    } else if (auto* b = dynamic_cast<TBlock*>(s)) {
      CollectLineTexts(*b->ContentCell(), out);
    }
  }
}

TEST_F(HtmlPrint, SampleArticlesThroughThePageRoadPrintWholeLines) {
  viewer->DefFontName = "Times New Roman";
  Load(SampleArticlesHtml());
  // The copy the print lays out: a column of 642 logical units.
  TSectionList copy(*viewer->GetDocument());
  int32_t width = 0, cursor = 0;
  const int32_t height =
      copy.Layout(viewer->GetPaintPanel()->GetCanvas(), 0, 642, BandHeight(), 0, width, cursor);
  ASSERT_LE(width, 642);
  ASSERT_GT(height, 5 * BandHeight());
  std::vector<std::string> lines;
  CollectLineTexts(copy, lines);
  ASSERT_GT(lines.size(), 150u);
  viewer->OnPrintFooter = [&](TObject*, TCanvas* canvas, int32_t page, int32_t, int32_t, bool&) {
    canvas->TextOut(80, 8, "The sample - page " + std::to_string(page));
  };
  const int32_t pages = Print();
  EXPECT_GE(pages, 6);
  EXPECT_EQ(pdffile::PageCount(pdf), pages);
  std::vector<std::string> texts;
  for (int32_t p = 1; p <= pages; ++p) {
    texts.push_back(Letters(pdffile::Text(pdf, p, true)));
    EXPECT_NE(texts.back().find(Letters("The sample - page " + std::to_string(p))),
              std::string::npos)
        << p;
  }
  // Every line of the articles' paragraphs long enough to be told apart (20 letters) and
  // not repeated elsewhere comes out of exactly one page, whole.
  std::map<std::string, int> seen;
  for (const std::string& line : lines)
    ++seen[Letters(line)];
  int checked = 0;
  for (const auto& [want, count] : seen) {
    if (want.size() < 20 || count > 1) continue;
    int found = 0;
    for (const std::string& text : texts)
      found += text.find(want) != std::string::npos;
    EXPECT_EQ(found, 1) << want;
    ++checked;
  }
  EXPECT_GT(checked, 50);
  cairo_surface_t* page = pdffile::Render(pdf, 1, 100, (dir.Path() / "sample.png").string());
  ASSERT_NE(page, nullptr);
  cairo_surface_destroy(page);
}

TEST_F(HtmlPrint, HtmlFootersKnowTheLastPageAndHeadersSitOnTheContent) {
  Load(LongPage(120));
  std::vector<bool> lastFlags;
  viewer->OnPrintHTMLHeader = [&](TObject*, THtmlControl* hf, int32_t page, bool, int32_t& xl,
                                  int32_t& xr, bool&) {
    EXPECT_LT(xl, xr);
    hf->LoadHtmlString("<p>HTML header " + std::to_string(page) + "</p>", "");
  };
  viewer->OnPrintHTMLFooter = [&](TObject*, THtmlControl* hf, int32_t page, bool last, int32_t&,
                                  int32_t&, bool&) {
    lastFlags.push_back(last);
    hf->LoadHtmlString(std::string("<p>HTML footer ") + std::to_string(page) +
                           (last ? " (last)" : "") + "</p>",
                       "");
  };
  const int32_t pages = Print();
  ASSERT_GE(pages, 2);
  ASSERT_EQ(lastFlags.size(), static_cast<size_t>(pages));
  for (int32_t p = 1; p <= pages; ++p) {
    EXPECT_EQ(lastFlags[static_cast<size_t>(p - 1)], p == pages);
    const std::string text = pdffile::Text(pdf, p);
    const std::string footer = "HTML footer " + std::to_string(p) + (p == pages ? " (last)" : "");
    EXPECT_NE(text.find("HTML header " + std::to_string(p)), std::string::npos) << text;
    EXPECT_NE(text.find(footer), std::string::npos) << text;
  }
  // The header's bottom sits on the content band's top: rendered, its ink ends above
  // the first line and inside the top margin.
  cairo_surface_t* page = pdffile::Render(pdf, 1, 100, (dir.Path() / "hf.png").string());
  ASSERT_NE(page, nullptr);
  int lowestHeaderInk = -1;
  for (int y = 0; y < 236 / 3; ++y)
    for (int x = 0; x < 827; ++x)
      if (pdffile::Pixel(page, x, y) != 0xFFFFFF) lowestHeaderInk = y;
  EXPECT_GT(lowestHeaderInk, 236 / 3 / 2);
  cairo_surface_destroy(page);
}

TEST_F(HtmlPrint, ScaleWideContentMovedMarginAndTallLine) {
  struct Case {
    const char* name;
    std::string html;
    double scale;
    int32_t minPages, maxPages;
  } cases[] = {
      // 60 lines take a page and a half; twice as large, three pages.
      {"plain", LongPage(60), 1.0, 2, 2},
      {"scaled", LongPage(60), 2.0, 3, 3},
      // Wider than the column of 642 logical units: the band of height prints in as many
      // page columns as the widest content needs (0: counted from the laid-out width).
      {"wide", "<html><body><pre>" + std::string(200, 'W') + "</pre></body></html>", 1.0, 0, 0},
      // A line taller than the band prints on its own page; the next page goes on after it.
      {"tall", "<html><body><p style=\"font-size:1500px\">.</p><p>after</p></body></html>", 1.0, 2,
       2},
  };
  for (const Case& c : cases) {
    viewer->SetPrintScale(c.scale);
    Load(c.html);
    const int32_t columns = (viewer->DocWidth + 641) / 642;
    const int32_t pages = Print();
    EXPECT_GE(pages, c.minPages ? c.minPages : columns) << c.name;
    EXPECT_LE(pages, c.maxPages ? c.maxPages : columns) << c.name;
    EXPECT_EQ(pdffile::PageCount(pdf), pages) << c.name;
    if (!c.minPages) {
      EXPECT_GE(columns, 2);
    }
  }
  viewer->SetPrintScale(1.0);
}

TEST_F(HtmlPrint, HeaderMovingTheTopMarginMovesLaterPages) {
  Load(LongPage(150));
  std::vector<Line> lines;
  CollectLines(*viewer->GetDocument(), lines);
  const int32_t plain = Print();
  // From the first page on, the top margin is 6 cm: the later pages hold fewer lines.
  viewer->OnPrintHeader = [&](TObject*, TCanvas*, int32_t page, int32_t, int32_t, bool&) {
    if (page == 1) viewer->PrintMarginTop = 6.0;
  };
  const int32_t moved = Print();
  EXPECT_DOUBLE_EQ(viewer->PrintMarginTop, 2.0);
  EXPECT_GT(moved, plain);
  const std::vector<int> first = LineNumbers(pdffile::Text(pdf, 1));
  const std::vector<int> second = LineNumbers(pdffile::Text(pdf, 2));
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front(), first.back() + 1);
  const auto narrower = ExpectedPages(lines, BandHeight(6.0), viewer->DocHeight, 0);
  EXPECT_EQ(second.size(), narrower[1].size());
}

TEST_F(HtmlPrint, SplitTableHeaderPartAndPrintedBackground) {
  Load(LongPage(150));
  std::vector<Line> lines;
  CollectLines(*viewer->GetDocument(), lines);
  // A table's part record asking for its header rows (here lines 10 and 11) at the top of
  // the next page: the page shows that band, and as the page did not advance, the print
  // ends there.
  TTablePartRec part;
  part.PartState = 1;
  part.PartStart = lines[9].top;
  part.PartHeight = lines[11].top - lines[9].top;
  int notices = 0;
  viewer->PrintPageNotify = [&](TObject*, int32_t page, bool&) {
    if (page == 1 && ++notices == 2) viewer->CurrentTablePart = &part;
  };
  EXPECT_EQ(Print(), 2);
  EXPECT_EQ(LineNumbers(pdffile::Text(pdf, 2)), (std::vector<int>{10, 11}));
  EXPECT_EQ(viewer->CurrentTablePart, nullptr);

  // The document's background colour printed over the content column, and again below
  // the last line; the margins stay white.
  viewer->PrintPageNotify = nullptr;
  viewer->SethtOptions(viewer->GethtOptions() | htPrintBackground);
  Load("<html><body bgcolor=\"#FFFF00\"><p>Line 001 of the long page</p></body></html>");
  EXPECT_EQ(Print(), 1);
  cairo_surface_t* page = pdffile::Render(pdf, 1, 100, (dir.Path() / "background.png").string());
  ASSERT_NE(page, nullptr);
  struct Case {
    int x, y;
    uint32_t colour;
  } cases[] = {{600, 100, 0xFFFF00}, {600, 1000, 0xFFFF00}, {600, 40, 0xFFFFFF},
               {40, 500, 0xFFFFFF},  {800, 500, 0xFFFFFF},  {600, 1120, 0xFFFFFF}};
  for (const Case& c : cases)
    EXPECT_EQ(pdffile::Pixel(page, c.x, c.y), c.colour) << c.x << "," << c.y;
  cairo_surface_destroy(page);
  EXPECT_EQ(LineNumbers(pdffile::Text(pdf, 1)), std::vector<int>{1});
}

// The pictures of a table's and a cell's BACKGROUND and of a list's bullets reach the
// printed page: the bullets always, the backgrounds when the viewer prints table
// backgrounds.
TEST_F(HtmlPrint, TableCellAndBulletImagesArePrinted) {
  const auto solid = [&](const std::string& name, uint32_t colour) {
    std::vector<uint32_t> pixels(64, colour);
    TBitmap bitmap;
    bitmap.SetPixels(8, 8, pixels.data());
    const std::string path = (dir.Path() / name).string();
    bitmap.SaveToFile(path);
    return path;
  };
  const uint32_t table = 0x00C000, cell = 0x0000E0, bullet = 0xE00000;
  const std::string html =
      "<html><body bgcolor=\"#ffffff\"><table background=\"" + solid("table.bmp", table) +
      "\" cellspacing=12 cellpadding=12><tr><td background=\"" + solid("cell.bmp", cell) +
      "\">Cell text</td><td>Plain</td></tr></table><ul style=\"list-style-image:url(" +
      solid("bullet.bmp", bullet) + ")\"><li>Item</ul></body></html>";
  for (bool backgrounds : {false, true}) {
    SCOPED_TRACE(backgrounds);
    const THtmlControlOptions others =
        viewer->GethtOptions() & ~(htPrintBackground | htPrintTableBackground);
    viewer->SethtOptions(
        static_cast<THtmlControlOptions>(backgrounds ? others | htPrintTableBackground : others));
    Load(html);
    ASSERT_EQ(Print(), 1);
    cairo_surface_t* page = pdffile::Render(
        pdf, 1, 100, (dir.Path() / (backgrounds ? "images-bg.png" : "images.png")).string());
    ASSERT_NE(page, nullptr);
    std::map<uint32_t, int> counts;
    for (int y = 0; y < cairo_image_surface_get_height(page); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(page); ++x)
        ++counts[pdffile::Pixel(page, x, y)];
    cairo_surface_destroy(page);
    EXPECT_GT(counts[bullet], 4);
    EXPECT_EQ(counts[table] > 20, backgrounds);
    EXPECT_EQ(counts[cell] > 20, backgrounds);
  }
}

TEST_F(HtmlPrint, AnAnimatedGifIsPrintedAsItsFrameWithItsTransparency) {
  // Two frames of 12 x 12: a red square with a transparent 4 x 4 middle, then green.
  giftest::Frame ring;
  ring.width = ring.height = 12;
  ring.hasControl = true;
  ring.transparent = 3;
  ring.delay = 50;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      ring.pixels.push_back(x >= 4 && x < 8 && y >= 4 && y < 8 ? 3 : 0);
  giftest::Frame green = ring;
  green.pixels.assign(144, 1);
  green.transparent = -1;
  const std::string gif = giftest::Header(12, 12, {0xFF0000, 0x00C000, 0x0000FF, 0xFFFFFF}) +
                          giftest::Netscape(0) + giftest::ImageBlock(ring) +
                          giftest::ImageBlock(green) + ";";
  const std::string file = TempFile("moving.gif", gif);
  Load("<html><body bgcolor=\"#ffffff\"><p>Before<br><img src=\"" + file +
       "\" width=96 height=96><br>After</p></body></html>");
  ASSERT_EQ(Print(), 1);
  const std::string png = (dir.Path() / "gif-page.png").string();
  cairo_surface_t* page = pdffile::Render(pdf, 1, 100, png);
  ASSERT_NE(page, nullptr);
  SavePictureToLookAt("viewer_printed_gif_page", [&](const std::string& to) {
    std::filesystem::copy_file(png, to, std::filesystem::copy_options::overwrite_existing);
  });
  const int pw = cairo_image_surface_get_width(page), ph = cairo_image_surface_get_height(page);
  RECT red{pw, ph, -1, -1};
  int reds = 0, greens = 0;
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      const uint32_t p = pdffile::Pixel(page, x, y);
      greens += p == 0x00C000;
      if (p != 0xFF0000) continue;
      ++reds;
      red.left = std::min<LONG>(red.left, x);
      red.top = std::min<LONG>(red.top, y);
      red.right = std::max<LONG>(red.right, x + 1);
      red.bottom = std::max<LONG>(red.bottom, y + 1);
    }
  // 96 pixels of the screen are an inch on paper: 100 pixels at 100 dpi, give or take the
  // rounding of the page's scale.
  EXPECT_NEAR(red.right - red.left, 100, 3);
  EXPECT_NEAR(red.bottom - red.top, 100, 3);
  // The first frame is printed, its transparent middle showing the white page.
  EXPECT_NEAR(reds, 100 * 100 * 8 / 9, 400);
  EXPECT_EQ(greens, 0);
  const int cx = (red.left + red.right) / 2, cy = (red.top + red.bottom) / 2;
  EXPECT_EQ(pdffile::Pixel(page, cx, cy), 0xFFFFFFu);
  EXPECT_EQ(pdffile::Pixel(page, red.left + 5, cy), 0xFF0000u);
  cairo_surface_destroy(page);
}

TEST_F(HtmlPrint, ChineseAndJapaneseTextIsPrintedInGlyphs) {
  // Characters no font has would come out as drawn boxes, which a PDF reader cannot read
  // back as text; glyphs of a CJK font read back as the characters printed.
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87\xE7\xBD\x91\xE9\xA1\xB5"; // 中文网页
  const std::string japanese =
      "\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA\xE3\x82\xAB\xE3\x82"
      "\xBF\xE3\x82\xAB\xE3\x83\x8A\xE6\xBC\xA2\xE5\xAD\x97"; // ひらがなカタカナ漢字
  Load("<html><head><meta charset=utf-8></head><body><h2>" + chinese +
       "</h2><p>Japanese: " + japanese + "</p></body></html>");
  ASSERT_EQ(Print(), 1);
  const std::string text = pdffile::Text(pdf, 1);
  EXPECT_NE(text.find(chinese), std::string::npos) << text;
  EXPECT_NE(text.find("Japanese: " + japanese), std::string::npos) << text;
}

TEST_F(HtmlPrint, TableSplitOverPagesRepeatsItsHeaderAndFooter) {
  std::string html = "<html><body><table border=1><thead><tr><td>Head of the table</td></tr>"
                     "</thead><tfoot><tr><td>Foot of the table</td></tr></tfoot><tbody>";
  for (int i = 1; i <= 150; ++i) {
    char number[12]; // room for any int
    std::snprintf(number, sizeof number, "%03d", i);
    html += std::string("<tr><td>Line ") + number + " of the long page</td></tr>";
  }
  Load(html + "</tbody></table></body></html>");
  const int32_t pages = Print();
  ASSERT_GE(pages, 3);
  EXPECT_EQ(pdffile::PageCount(pdf), pages);
  std::vector<int> all;
  for (int32_t p = 1; p <= pages; ++p) {
    const std::string text = pdffile::Text(pdf, p);
    const std::vector<int> numbers = LineNumbers(text);
    EXPECT_FALSE(numbers.empty()) << "page " << p;
    all.insert(all.end(), numbers.begin(), numbers.end());
    // The header above the page's rows, the footer below them.
    const size_t head = text.find("Head of the table"), foot = text.find("Foot of the table");
    ASSERT_NE(head, std::string::npos) << "page " << p << text;
    ASSERT_NE(foot, std::string::npos) << "page " << p << text;
    EXPECT_LT(head, text.find("Line "));
    EXPECT_GT(foot, text.rfind("of the long page"));
  }
  // Every row once, in order.
  ASSERT_EQ(all.size(), 150u);
  for (int i = 0; i < 150; ++i)
    EXPECT_EQ(all[static_cast<size_t>(i)], i + 1);
  EXPECT_EQ(viewer->CurrentTablePart, nullptr);
  cairo_surface_t* page = pdffile::Render(pdf, 2, 100, (dir.Path() / "table.png").string());
  ASSERT_NE(page, nullptr);
  cairo_surface_destroy(page);
}

TEST_F(HtmlPrint, StopEmptyAndMeasureOnly) {
  // An empty document prints nothing, nor does a viewer that is processing.
  viewer->ResetDocument();
  std::vector<int32_t> notices;
  viewer->PrintPageNotify = [&](TObject*, int32_t page, bool&) { notices.push_back(page); };
  EXPECT_EQ(Print(), 0);
  EXPECT_EQ(notices, std::vector<int32_t>{0});
  EXPECT_FALSE(std::filesystem::exists(pdf));
  Load(LongPage(10));
  viewer->Processing = true;
  EXPECT_EQ(Print(), 0);
  viewer->Processing = false;
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // A handler's stop ends the print after the current page.
  Load(LongPage(150));
  viewer->PrintPageNotify = [&](TObject*, int32_t page, bool& stop) { stop = page == 2; };
  EXPECT_EQ(Print(), 2);
  EXPECT_EQ(pdffile::PageCount(pdf), 2);
  // Measuring only: the same pages, no text on them.
  viewer->PrintPageNotify = nullptr;
  const int32_t all = Print();
  EXPECT_EQ(Print(true), all);
  EXPECT_TRUE(LineNumbers(pdffile::Text(pdf)).empty());
}

TEST(HtmlPrinter, StepsOfTheWrapperAndTheRecorder) {
  TempFolder dir;
  Printer()->FileName = (dir.Path() / "steps.pdf").string();
  THtmlPrinter printer;
  EXPECT_THROW(printer.EndDoc(), EPrinter);
  EXPECT_THROW(printer.Abort(), EPrinter);
  // The canvas measures through an information context and refuses to draw.
  TPrinterCanvas* canvas = printer.GetCanvas();
  EXPECT_GT(canvas->TextWidth("measure"), 0);
  EXPECT_EQ(printer.GetHandleState(), 1);
  EXPECT_THROW(canvas->Rectangle(0, 0, 10, 10), EPrinter);
  {
    // A recording whose pages were never used writes no file.
    TPrintRecorder recorder(&printer);
    recorder.BeginDoc();
    EXPECT_EQ(printer.GetHandleState(), 2);
    EXPECT_THROW(printer.BeginDoc(), EPrinter);
    EXPECT_EQ(GetDeviceCaps(recorder.GetHandle(), LOGPIXELSY), 300);
    EXPECT_EQ(recorder.GetPageWidth(), 2480);
    recorder.Finish();
    EXPECT_EQ(recorder.GetPageCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(Printer()->FileName));
  }
  {
    // Two pages used, a third begun and never used: the file has two.
    TPrintRecorder recorder(&printer);
    recorder.Title = "Steps";
    recorder.BeginDoc();
    recorder.TakeCanvas()->TextOut(100, 100, "first recorded page");
    recorder.NewPage();
    recorder.TakeCanvas()->TextOut(100, 100, "second recorded page");
    recorder.NewPage();
    EXPECT_EQ(recorder.GetPageCount(), 3);
    EXPECT_FALSE(recorder.GetPage(2)->Used);
    recorder.Finish();
    EXPECT_EQ(recorder.GetPageCount(), 2);
    EXPECT_TRUE(recorder.GetPage(1)->Used);
    EXPECT_EQ(pdffile::PageCount(Printer()->FileName), 2);
    EXPECT_NE(pdffile::Text(Printer()->FileName, 2).find("second recorded page"),
              std::string::npos);
  }
  // Abort leaves no file.
  Printer()->FileName = (dir.Path() / "aborted.pdf").string();
  printer.BeginDoc();
  printer.GetCanvas()->TextOut(10, 10, "x");
  printer.Abort();
  EXPECT_FALSE(printer.GetPrinting());
  EXPECT_FALSE(std::filesystem::exists(Printer()->FileName));
  // The program's instance is replaced and handed back.
  THtmlPrinter* mine = new THtmlPrinter;
  THtmlPrinter* old = SetVwPrinter(mine);
  EXPECT_EQ(HtmlPrinterInstance(), mine);
  delete SetVwPrinter(old);
  Printer()->FileName.clear();
}

} // namespace
