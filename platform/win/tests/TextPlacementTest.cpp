// Where the characters of a drawn text stand: the bidirectional levels of a text, the visual
// order of runs of given levels, and each character's cell, advance and caret position as
// GetCharacterPlacementW reports them, checked against what TextOutW draws.
#include "platform/win/WinGdi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PlacementCase {
  std::u16string text;
  bool rtl;             // read right to left (TA_RTLREADING)
  std::u16string shown; // the characters from left to right as drawn
  std::string levels;   // the embedding level of each character, as digits
};

const PlacementCase kCases[] = {
    {u"abc", false, u"abc", "000"},
    {u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", false,
     u"\u05DD\u05DC\u05D5\u05E2 \u05DD\u05D5\u05DC\u05E9", "111111111"},
    {u"ab \u05D0\u05D1 cd", false, u"ab \u05D1\u05D0 cd", "00011000"},
    {u"ab \u05D0\u05D1 cd", true, u"cd \u05D1\u05D0 ab", "22111122"},
    // A number inside Hebrew keeps its own order, at the place the sentence gives it.
    {u"\u05D0 12 \u05D1", false, u"\u05D1 12 \u05D0", "112211"},
    // Latin inside a right-to-left paragraph.
    {u"\u05D0 ab \u05D1", true, u"\u05D1 ab \u05D0", "112211"},
};

HFONT MakeFont() {
  return CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
}

// A memory context with a white bitmap and the test font.
struct Surface {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  HFONT font = MakeFont();
  HGDIOBJ oldBitmap, oldFont;
  Surface(int w, int h) {
    HDC screen = GetDC(nullptr);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    oldBitmap = SelectObject(dc, bitmap);
    oldFont = SelectObject(dc, font);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
  }
  ~Surface() {
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  std::vector<COLORREF> Pixels(int w, int h) const {
    std::vector<COLORREF> p;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        p.push_back(GetPixel(dc, x, y));
    return p;
  }
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// The cells follow the bidirectional order, the caret stands at each character's leading
// edge, and drawing every character alone in its cell gives the picture of the whole text.
TEST_P(Placement, CellsAndCaretsAreWhereTheTextIsDrawn) {
  const PlacementCase& c = GetParam();
  const int n = static_cast<int>(c.text.size());
  constexpr int kWidth = 200, kHeight = 24, kX = 10, kY = 2;
  Surface whole(kWidth, kHeight), pieces(kWidth, kHeight);
  for (HDC dc : {whole.dc, pieces.dc})
    SetTextAlign(dc, TA_LEFT | TA_TOP | (c.rtl ? TA_RTLREADING : 0));
  std::vector<UINT> order(static_cast<size_t>(n));
  std::vector<int> dx(static_cast<size_t>(n)), caret(static_cast<size_t>(n));
  GCP_RESULTSW r{
      sizeof(GCP_RESULTSW), nullptr, order.data(), dx.data(), caret.data(), nullptr, nullptr, 0, 0};
  const DWORD size = GetCharacterPlacementW(whole.dc, c.text.c_str(), n, 0, &r, GCP_REORDER);
  ASSERT_NE(size, 0u);
  EXPECT_EQ(r.nGlyphs, static_cast<UINT>(n));
  SIZE extent{};
  GetTextExtentPoint32W(whole.dc, c.text.c_str(), n, &extent);
  EXPECT_EQ(static_cast<LONG>(size & 0xFFFF), extent.cx);

  std::vector<BYTE> levels(static_cast<size_t>(n));
  GetBidiLevels(c.text.c_str(), n, c.rtl, levels.data());
  std::u16string shown(static_cast<size_t>(n), u'?');
  std::vector<int> left(static_cast<size_t>(n) + 1, 0); // left edge of each cell
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(levels[static_cast<size_t>(i)], c.levels[static_cast<size_t>(i)] - '0') << i;
    ASSERT_LT(order[static_cast<size_t>(i)], static_cast<UINT>(n));
    shown[order[static_cast<size_t>(i)]] = c.text[static_cast<size_t>(i)];
    left[order[static_cast<size_t>(i)] + 1] = dx[static_cast<size_t>(i)];
  }
  EXPECT_EQ(shown, c.shown);
  for (int v = 0; v < n; ++v)
    left[static_cast<size_t>(v) + 1] += left[static_cast<size_t>(v)];
  TextOutW(whole.dc, kX, kY, c.text.c_str(), n);
  for (int i = 0; i < n; ++i) {
    const size_t cell = order[static_cast<size_t>(i)];
    const bool rtl = levels[static_cast<size_t>(i)] % 2 != 0;
    EXPECT_EQ(caret[static_cast<size_t>(i)], left[cell] + (rtl ? dx[static_cast<size_t>(i)] : 0))
        << i;
    TextOutW(pieces.dc, kX + left[cell], kY, c.text.c_str() + i, 1);
  }
  EXPECT_EQ(whole.Pixels(kWidth, kHeight), pieces.Pixels(kWidth, kHeight));
}

INSTANTIATE_TEST_SUITE_P(Text, Placement, ::testing::ValuesIn(kCases));

// Without GCP_REORDER the characters keep their logical order; with GCP_MAXEXTENT the fit
// count is the number of characters whose extents stay within the limit.
TEST(Text, PlacementWithoutReorderingAndTheFitCount) {
  Surface s(10, 10);
  const std::u16string text = u"ab\u05D0\u05D1";
  std::vector<UINT> order(4);
  std::vector<int> dx(4);
  GCP_RESULTSW r{
      sizeof(GCP_RESULTSW), nullptr, order.data(), dx.data(), nullptr, nullptr, nullptr, 0, 0};
  GetCharacterPlacementW(s.dc, text.c_str(), 4, 1000, &r, 0);
  EXPECT_EQ(order, (std::vector<UINT>{0, 1, 2, 3}));
  const int limit = dx[0] + dx[1];
  GetCharacterPlacementW(s.dc, text.c_str(), 4, limit, &r, GCP_REORDER | GCP_MAXEXTENT);
  EXPECT_EQ(r.nMaxFit, 2);
  EXPECT_EQ(order, (std::vector<UINT>{0, 1, 3, 2}));
  EXPECT_EQ(GetCharacterPlacementW(s.dc, text.c_str(), 4, 0, nullptr, 0), 0u);
}

// Runs are reordered as the bidirectional algorithm reorders a line's levels.
TEST(Text, RunsOfLevelsAreOrderedForDisplay) {
  struct Case {
    std::vector<BYTE> levels;
    std::vector<int> order;
  } cases[] = {
      {{0, 0, 0}, {0, 1, 2}},
      {{1, 1, 1}, {2, 1, 0}},
      {{0, 1, 1, 0}, {0, 2, 1, 3}},
      {{1, 2, 1}, {2, 1, 0}},
      {{1, 2, 2, 1, 0}, {3, 1, 2, 0, 4}},
      {{2, 2, 1, 0}, {2, 0, 1, 3}},
  };
  for (const Case& c : cases) {
    std::vector<int> order(c.levels.size());
    OrderBidiRuns(static_cast<int>(c.levels.size()), c.levels.data(), order.data());
    EXPECT_EQ(order, c.order);
  }
}

} // namespace
