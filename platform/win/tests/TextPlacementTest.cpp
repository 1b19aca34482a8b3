// Where the characters of a drawn text stand: the bidirectional levels of a text, the visual
// order of runs of given levels, and each character's cell, advance and caret position as
// GetCharacterPlacementW reports them, checked against what TextOutW draws; pieces of a word
// shaped beside their neighbours, words of two scripts in one font, a mark drawn alone; the
// accelerator's underline under its glyph.
#include "platform/win/WinGdi.h"
#include "platform/win/WinUser.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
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

HFONT MakeFont(LPCWSTR face = u"Tahoma", int height = -16) {
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// A memory context with a white bitmap and the test font.
struct Surface {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  HFONT font;
  HGDIOBJ oldBitmap, oldFont;
  Surface(int w, int h, HFONT f = MakeFont()) : font(f) {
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

int Width(HDC dc, const std::u16string& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The pixels a text drew on, which glyphs drawn one call or two apart share (where two
// glyphs' edges meet, their shades add up differently).
std::vector<bool> Ink(const std::vector<COLORREF>& pixels) {
  std::vector<bool> ink;
  for (const COLORREF c : pixels)
    ink.push_back(c != RGB(255, 255, 255));
  return ink;
}

// Arabic and Hebrew words cut at every place inside them, as a link, a bold letter or a
// coloured span cuts them: each piece measured and drawn alone, beside the units the other
// piece holds, takes the width it has in the whole word and draws the glyphs the whole word
// draws there, joined across the cut. A cut between a letter and its vowel mark draws the
// mark on its letter, with the letter; a cut inside lam-alef draws the ligature once, with
// the lam. Without its neighbours the pieces draw the word broken apart wherever the cut
// parts two joined letters, a ligature or a letter and its mark.
TEST(Text, PiecesShapedBesideTheirNeighboursMeasureAndDrawAsTheWholeWord) {
  const std::u16string words[] = {
      u"\u0643\u062A\u0627\u0628",             // kitab
      u"\u0645\u0643\u062A\u0628\u0629",       // maktaba
      u"\u0628\u0645\u0635\u0631",             // bi-misr
      u"\u0643\u064E\u062A\u064E\u0628\u064E", // kataba, with its vowel marks
      u"\u0644\u0627",                         // la: the lam-alef ligature
      u"\u0627\u0644\u0623\u0631\u062F\u0646", // al-urdun: lam-alef with hamza
      u"\u05E9\u05B8\u05DC\u05D5\u05DD",       // shalom with qamats
      u"\u05D1\u05BC\u05D9\u05EA\u05D5\u05B9", // bet with dagesh, holam
  };
  constexpr int kWidth = 160, kHeight = 40, kX = 20, kY = 2;
  for (const std::u16string& word : words) {
    SCOPED_TRACE(static_cast<int>(&word - words));
    Surface whole(kWidth, kHeight, MakeFont(u"DejaVu Sans", -28));
    const int total = Width(whole.dc, word);
    TextOutW(whole.dc, kX, kY, word.c_str(), static_cast<int>(word.size()));
    const std::vector<bool> expected = Ink(whole.Pixels(kWidth, kHeight));
    int broken = 0; // cuts that draw otherwise without the neighbours
    for (size_t cut = 1; cut < word.size(); ++cut) {
      const std::u16string first = word.substr(0, cut), rest = word.substr(cut);
      for (const bool beside : {true, false}) {
        Surface pieces(kWidth, kHeight, MakeFont(u"DejaVu Sans", -28));
        // The first piece reads from the right end; the rest stands left of it.
        if (beside)
          SetTextContext(pieces.dc, nullptr, 0, rest.c_str(), static_cast<int>(rest.size()));
        const int firstWidth = Width(pieces.dc, first);
        TextOutW(pieces.dc, kX + total - firstWidth, kY, first.c_str(),
                 static_cast<int>(first.size()));
        if (beside)
          SetTextContext(pieces.dc, first.c_str(), static_cast<int>(first.size()), nullptr, 0);
        const int restWidth = Width(pieces.dc, rest);
        TextOutW(pieces.dc, kX + total - firstWidth - restWidth, kY, rest.c_str(),
                 static_cast<int>(rest.size()));
        const bool same = Ink(pieces.Pixels(kWidth, kHeight)) == expected;
        if (!beside) {
          broken += same ? 0 : 1;
          continue;
        }
        EXPECT_EQ(firstWidth + restWidth, total) << "cut " << cut;
        EXPECT_TRUE(same) << "cut " << cut;
        // Forgotten: the next text is shaped alone.
        SetTextContext(pieces.dc, nullptr, 0, nullptr, 0);
        EXPECT_EQ(Width(pieces.dc, first), Width(whole.dc, first));
      }
    }
    EXPECT_GT(broken, 0);
  }
}

// Words of two right-to-left scripts in one font (DejaVu Sans has Hebrew and Arabic), read
// right to left: each word is shaped in its own script, with the blanks, digits and
// punctuation around it taking the script of the words beside them, so that the text drawn
// and measured whole is its parts drawn and measured alone side by side: an Arabic word
// after a Hebrew one is joined, not drawn letter by letter as Hebrew would be.
TEST(Text, WordsOfTwoScriptsInOneFontAreEachShapedInTheirOwn) {
  const std::vector<std::u16string> texts[] = {
      {u"\u05D7\u05D7\u05D7\u05D7 ", u"\u0628\u0628\u0628"},
      // Nazareth (in Arabic: al-Nasira) is ...
      {u"\u05E0\u05E6\u05E8\u05EA (\u05D1\u05E2\u05E8\u05D1\u05D9\u05EA: ",
       u"\u0627\u0644\u0646\u0627\u0635\u0631\u0629", u") \u05D4\u05D9\u05D0"},
      {u"\u0643\u062A\u0627\u0628 ", u"\u05E1\u05E4\u05E8 ", u"\u0645\u0643\u062A\u0628\u0629"},
      {u"\u05E9\u05B8\u05DC\u05D5\u05DD ", u"\u0645\u064E\u0631\u0652\u062D\u064E\u0628\u0627"},
  };
  constexpr int kWidth = 420, kHeight = 40, kX = 10, kY = 2;
  for (const std::vector<std::u16string>& parts : texts) {
    SCOPED_TRACE(static_cast<int>(&parts - texts));
    std::u16string text;
    for (const std::u16string& part : parts)
      text += part;
    Surface whole(kWidth, kHeight, MakeFont(u"DejaVu Sans", -24));
    SetTextAlign(whole.dc, TA_RTLREADING);
    const int total = Width(whole.dc, text);
    TextOutW(whole.dc, kX, kY, text.c_str(), static_cast<int>(text.size()));
    Surface apart(kWidth, kHeight, MakeFont(u"DejaVu Sans", -24));
    SetTextAlign(apart.dc, TA_RTLREADING);
    int right = kX + total, sum = 0;
    for (const std::u16string& part : parts) {
      const int w = Width(apart.dc, part);
      right -= w;
      sum += w;
      TextOutW(apart.dc, right, kY, part.c_str(), static_cast<int>(part.size()));
    }
    EXPECT_EQ(total, sum);
    EXPECT_TRUE(Ink(whole.Pixels(kWidth, kHeight)) == Ink(apart.Pixels(kWidth, kHeight)));
  }
}

// A vowel mark with no letter before it takes no room and is drawn where it stands.
TEST(Text, AMarkAloneIsDrawn) {
  for (const std::u16string mark : {u"\u064E", u"\u05B8", u"\u0301"}) {
    Surface s(40, 40, MakeFont(u"DejaVu Sans", -28));
    EXPECT_EQ(Width(s.dc, mark), 0);
    TextOutW(s.dc, 20, 2, mark.c_str(), 1);
    const std::vector<bool> ink = Ink(s.Pixels(40, 40));
    EXPECT_GT(std::count(ink.begin(), ink.end(), true), 10) << static_cast<int>(mark[0]);
  }
}

// The accelerator's underline stands under its glyph wherever the caption's visual order
// puts it: under the rightmost glyph of a Hebrew menu title whose first letter is the
// accelerator, under the Latin word at the left end of a caption read right to left.
struct AcceleratorCase {
  std::u16string caption;
  UINT format;
  std::u16string leftOfIt; // the characters drawn left of the accelerator
  std::u16string key;      // the accelerator character
};

const AcceleratorCase kAccelerators[] = {
    {u"&\u05E2\u05E8\u05D9\u05DB\u05D4", 0, u"\u05E8\u05D9\u05DB\u05D4", u"\u05E2"},
    {u"ab&c", 0, u"ab", u"c"},
    {u"\u05E2\u05E8\u05D9\u05DB\u05D4 &File", DT_RTLREADING, u"", u"F"},
    {u"x &\u05E2\u05D1 y", 0, u"x \u05D1", u"\u05E2"},
    {u"\u05D0\u05D1 &\u05D2\u05D3", 0, u"\u05D3", u"\u05D2"},
};

TEST(Text, TheAcceleratorsUnderlineStandsUnderItsGlyph) {
  constexpr int kWidth = 160, kHeight = 24, kX = 10;
  Surface board(kWidth, kHeight * static_cast<int>(std::size(kAccelerators)));
  int top = 0;
  for (const AcceleratorCase& c : kAccelerators) {
    Surface plain(kWidth, kHeight), marked(kWidth, kHeight);
    for (HDC dc : {plain.dc, marked.dc, board.dc}) {
      RECT r{kX, dc == board.dc ? top : 0, kWidth, (dc == board.dc ? top : 0) + kHeight};
      DrawTextW(dc, c.caption.c_str(), -1, &r,
                DT_SINGLELINE | c.format | (dc == plain.dc ? DT_HIDEPREFIX : 0));
    }
    top += kHeight;
    // The underline: the pixels the prefix adds.
    const std::vector<COLORREF> a = plain.Pixels(kWidth, kHeight),
                                b = marked.Pixels(kWidth, kHeight);
    int left = kWidth, right = -1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (a[static_cast<size_t>(y * kWidth + x)] != b[static_cast<size_t>(y * kWidth + x)]) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    const int from = kX + Width(plain.dc, c.leftOfIt);
    EXPECT_EQ(left, from) << c.format;
    EXPECT_EQ(right + 1, from + Width(plain.dc, c.key)) << c.format;
  }
  std::vector<uint32_t> picture;
  for (const COLORREF c : board.Pixels(kWidth, top))
    picture.push_back(static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c));
  EXPECT_TRUE(MatchesStoredPicture(picture, kWidth, top,
                                   std::string(VELLUMOR_SOURCE_DIR) +
                                       "/platform/win/tests/data/accelerator-underline.png"));
}

} // namespace
