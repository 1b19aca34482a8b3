// Drawing: text metrics with Windows' meaning, additive text measurement equal to what is
// drawn, raster-operation truth tables, colour/monochrome conversions, clipping and
// coordinate mapping, DIB sections, and a drawn window compared with a stored picture.
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"
#include "platform/win/tests/support/StoredPicture.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

HFONT MakeFont(const char16_t* face, int height, int weight = FW_NORMAL) {
  return CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// A memory DC with a white 32-bit bitmap of the given size.
struct Canvas {
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  int w, h;
  Canvas(int width, int height) : w(width), h(height) {
    dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    bmp = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bmp);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> p;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        p.push_back(GetPixel(dc, x, y));
    return p;
  }
};

TEST(Gdi, TextMetricsHaveWindowsMeaning) {
  struct Case {
    const char16_t* face;
    int height;
    LONG tmHeight, ascent, descent, internal, external, maxWidth;
  } cases[] = {
      {u"Tahoma", -16, 19, 16, 3, 3, 0, 22},
      {u"Times New Roman", -MulDiv(12, 96, 72), 17, 14, 3, 1, 1, 17},
      {u"MS Sans Serif", -16, 19, 16, 3, 3, 0, 22}, // an alias of Tahoma
  };
  Canvas c(4, 4);
  for (auto& k : cases) {
    HFONT f = MakeFont(k.face, k.height);
    HGDIOBJ old = SelectObject(c.dc, f);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
    SCOPED_TRACE(std::string(reinterpret_cast<const char*>(k.face), 2));
    EXPECT_EQ(tm.tmHeight, k.tmHeight);
    EXPECT_EQ(tm.tmAscent, k.ascent);
    EXPECT_EQ(tm.tmDescent, k.descent);
    EXPECT_EQ(tm.tmInternalLeading, k.internal);
    EXPECT_EQ(tm.tmExternalLeading, k.external);
    EXPECT_EQ(tm.tmMaxCharWidth, k.maxWidth);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_LT(tm.tmAveCharWidth, tm.tmMaxCharWidth);
    EXPECT_EQ(tm.tmBreakChar, u' ');
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    SelectObject(c.dc, old);
    DeleteObject(f);
  }
  // A positive height is the cell height.
  HFONT cell = MakeFont(u"Tahoma", 19);
  SelectObject(c.dc, cell);
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc, &tm);
  EXPECT_EQ(tm.tmHeight, 19);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(cell);
}

// Fonts that differ only in their character set report each its own: text code reads the
// code page of a page's characters from the selected font.
TEST(Gdi, TextMetricsReportTheFontsOwnCharacterSet) {
  Canvas c(4, 4);
  for (BYTE charSet : {BYTE(ANSI_CHARSET), BYTE(204), BYTE(161), BYTE(ANSI_CHARSET)}) {
    HFONT f = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, charSet, 0, 0, 0, 0, u"Arial");
    HGDIOBJ old = SelectObject(c.dc, f);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
    EXPECT_EQ(tm.tmCharSet, charSet);
    SelectObject(c.dc, old);
    DeleteObject(f);
  }
}

int Width(HDC dc, const std::u16string& s) {
  SIZE sz{};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz));
  return sz.cx;
}

TEST(Gdi, TextExtentsAddUpAtEveryCharacterBoundary) {
  Canvas c(4, 4);
  HFONT f = MakeFont(u"Tahoma", -16);
  SelectObject(c.dc, f);
  const std::u16string texts[] = {
      u"Wikipedia AVAToyota fi ffl",                              // kerning pairs and ligatures
      u"\u041F\u0440\u0438\u0432\u0435\u0442 \u03B1\u03B2\u03B3", // Cyrillic, Greek
      u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",       // Hebrew
      u"\u65E5\u672C\u8A9E\u306E\u6587",                          // CJK
      u"e\u0301a\u0308o\u0302",                                   // combining marks
      u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22",              // Thai
      u"ab \u05E9\u05DC\u05D5\u05DD 12 (cd) \u05D0.",             // Hebrew in Latin
  };
  for (auto& t : texts) {
    int whole = Width(c.dc, t);
    EXPECT_GT(whole, 0);
    for (size_t cut = 1; cut < t.size(); cut++)
      EXPECT_EQ(Width(c.dc, t.substr(0, cut)) + Width(c.dc, t.substr(cut)), whole)
          << "cut " << cut << " of text " << std::string(t.begin(), t.end());
    // Per-character extents end at the whole width and fit counts follow them.
    std::vector<int> dx(t.size());
    int fit = -1;
    SIZE sz{};
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, t.c_str(), static_cast<int>(t.size()), 0, nullptr,
                                      dx.data(), &sz));
    int limit = dx[2];
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, t.c_str(), static_cast<int>(t.size()), limit, &fit,
                                      nullptr, nullptr));
    EXPECT_EQ(dx.back(), whole);
    EXPECT_EQ(sz.cx, whole);
    for (size_t i = 1; i < dx.size(); i++)
      EXPECT_GE(dx[i], dx[i - 1]);
    size_t expectFit = 0;
    while (expectFit < dx.size() && dx[expectFit] <= limit)
      expectFit++;
    EXPECT_EQ(fit, static_cast<int>(expectFit));
  }
  // Arabic, whose letters take their forms from their neighbours, adds up at its blanks.
  const std::u16string arabic = u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627"
                                u"\u0644\u0645 2024 \u0643\u062A\u0627\u0628";
  const int arabicWidth = Width(c.dc, arabic);
  for (size_t cut = 1; cut < arabic.size(); cut++)
    if (arabic[cut] == u' ' || arabic[cut - 1] == u' ') {
      EXPECT_EQ(Width(c.dc, arabic.substr(0, cut)) + Width(c.dc, arabic.substr(cut)), arabicWidth)
          << "cut " << cut;
    }
  // Justification spreads the extra over the breaks; the extent includes it.
  int plain = Width(c.dc, u"a b c");
  SetTextJustification(c.dc, 7, 2);
  EXPECT_EQ(Width(c.dc, u"a b c"), plain + 7);
  SetTextJustification(c.dc, 0, 0);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Gdi, ContextFreeCharactersAreMeasuredAloneAndTheRestTogether) {
  // Characters a caller may measure one by one and add up, and those it must not: a soft
  // hyphen shows only at a line end, marks join the character before them, and shaped
  // scripts take their form from their neighbours.
  const std::pair<char16_t, bool> cases[] = {
      {u'\t', true},      {u'A', true},       {u'~', true},       {u'\u00E9', true},
      {u'\u00AD', false}, {u'\u0301', false}, {u'\u03B1', true},  {u'\u0416', true},
      {u'\u0483', false}, {u'\u2014', true},  {u'\u2028', false}, {u'\u05D0', false},
      {u'\u0627', false}, {u'\u0915', false}, {u'\u65E5', false}, {u'\u3042', false},
      {u'\u2060', false}, {u'\u2070', true},  {u'\u20AC', true},  {u'\u20D0', false},
      {u'\u2122', true},  {u'\u2191', true},  {u'\u2212', true},  {u'\u25B2', true},
      {u'\u2605', true},  {u'\u2714', true},  {u'\u2800', false},
  };
  Canvas c(4, 4);
  HFONT f = MakeFont(u"Tahoma", -16);
  SelectObject(c.dc, f);
  for (const auto& [ch, free] : cases) {
    EXPECT_EQ(IsContextFreeChar(ch), free) << std::hex << static_cast<int>(ch);
    if (!free || ch < 0x20) continue;
    const std::u16string alone(1, ch);
    for (const char16_t* around : {u"AV", u"ff", u"\u0416\u03B1"}) {
      EXPECT_EQ(Width(c.dc, around[0] + alone + around[1]),
                Width(c.dc, std::u16string(1, around[0])) + Width(c.dc, alone) +
                    Width(c.dc, std::u16string(1, around[1])))
          << std::hex << static_cast<int>(ch);
      // Behind a Hebrew letter the whole text is shaped at once, as text that is not
      // context free is: the character takes the same room there too.
      const std::u16string shaped = u"\u05D0" + (around[0] + alone) + around[1];
      EXPECT_EQ(Width(c.dc, shaped),
                Width(c.dc, u"\u05D0") + Width(c.dc, std::u16string(1, around[0])) +
                    Width(c.dc, alone) + Width(c.dc, std::u16string(1, around[1])))
          << std::hex << static_cast<int>(ch);
    }
  }
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Gdi, DrawnTextIsWhatWasMeasured) {
  const std::u16string left = u"Hello, Wo", right = u"rld \u00E9t\u00E9 \u0416";
  for (auto [face, weight] : {std::pair{u"Tahoma", FW_NORMAL}, std::pair{u"Tahoma", FW_BOLD},
                              std::pair{u"Times New Roman", FW_NORMAL}}) {
    Canvas whole(240, 30), parts(240, 30), spaced(240, 30);
    HFONT f = MakeFont(face, -16, weight);
    for (HDC dc : {whole.dc, parts.dc, spaced.dc}) {
      SelectObject(dc, f);
      SetBkMode(dc, TRANSPARENT);
    }
    std::u16string all = left + right;
    TextOutW(whole.dc, 5, 5, all.c_str(), static_cast<int>(all.size()));
    TextOutW(parts.dc, 5, 5, left.c_str(), static_cast<int>(left.size()));
    TextOutW(parts.dc, 5 + Width(parts.dc, left), 5, right.c_str(), static_cast<int>(right.size()));
    // ExtTextOut with the measured advances draws the same pixels.
    std::vector<int> ext(all.size());
    GetTextExtentExPointW(spaced.dc, all.c_str(), static_cast<int>(all.size()), 0, nullptr,
                          ext.data(), nullptr);
    std::vector<int> adv(all.size());
    for (size_t i = 0; i < all.size(); i++)
      adv[i] = ext[i] - (i ? ext[i - 1] : 0);
    ExtTextOutW(spaced.dc, 5, 5, 0, nullptr, all.c_str(), static_cast<UINT>(all.size()),
                adv.data());
    auto w = whole.Pixels();
    EXPECT_EQ(w, parts.Pixels());
    EXPECT_EQ(w, spaced.Pixels());
    EXPECT_NE(std::count(w.begin(), w.end(), RGB(255, 255, 255)), static_cast<long>(w.size()));
    for (HDC dc : {whole.dc, parts.dc, spaced.dc})
      SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
}

// Bold text is visibly heavier than regular text in every face the program uses, the
// interface face Tahoma included (its installed bold face draws Latin letters almost as thin
// as the regular one, so a menu's default item would not stand out).
TEST(Gdi, BoldTextCarriesMoreInkThanRegularText) {
  const std::u16string text = u"Default Open Page";
  for (const char16_t* face : {u"Tahoma", u"MS Shell Dlg 2", u"Arial", u"Times New Roman"}) {
    SCOPED_TRACE(std::string(face, face + std::char_traits<char16_t>::length(face)));
    long ink[2] = {0, 0};
    for (int bold = 0; bold < 2; ++bold) {
      Canvas c(240, 30);
      HFONT f = MakeFont(face, -11, bold ? FW_BOLD : FW_NORMAL);
      SelectObject(c.dc, f);
      SetBkMode(c.dc, TRANSPARENT);
      TextOutW(c.dc, 5, 5, text.c_str(), static_cast<int>(text.size()));
      for (COLORREF p : c.Pixels())
        ink[bold] += 255 - GetGValue(p);
      SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
      DeleteObject(f);
    }
    ASSERT_GT(ink[0], 0);
    EXPECT_GT(ink[1] * 100 / ink[0], 125) << "regular " << ink[0] << ", bold " << ink[1];
  }
}

// Reading order: the text's runs come in the visual order the bidirectional algorithm gives
// a paragraph read left to right (no flag) or right to left (ETO_RTLREADING, DT_RTLREADING
// or a context aligned with TA_RTLREADING), each drawn where drawing the visual pieces one
// after the other in left-to-right order puts it; the width stays what was measured.
TEST(Gdi, ReadingOrderPlacesRunsAsTheBidirectionalAlgorithmDoes) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> ltr; // pieces as drawn without the flag, left to right
    std::vector<std::u16string> rtl; // pieces as drawn with the flag, left to right
  } cases[] = {
      {u"ab \u05D0\u05D1\u05D2 cd",
       {u"ab", u" \u05D0\u05D1\u05D2 ", u"cd"},
       {u"cd", u" \u05D0\u05D1\u05D2 ", u"ab"}},
      {u"\u05D0\u05D1 ab.", {u"\u05D0\u05D1 ab."}, {u".", u"ab", u" \u05D0\u05D1"}},
      {u"abc", {u"abc"}, {u"abc"}},
      // The words of a right-to-left sentence inside left-to-right text read from the right.
      {u"X \u05E9 \u05D1\u05D1\u05D1\u05D1\u05D1 Y",
       {u"X ", u"\u05D1\u05D1\u05D1\u05D1\u05D1", u" ", u"\u05E9", u" Y"},
       {u"Y", u" ", u"\u05D1\u05D1\u05D1\u05D1\u05D1", u" ", u"\u05E9", u" ", u"X"}},
      // A number inside a Hebrew sentence stands where the sentence's reading puts it.
      {u"\u05D0\u05D1 123 \u05D2\u05D3",
       {u"\u05D2\u05D3", u" ", u"123", u" ", u"\u05D0\u05D1"},
       {u"\u05D2\u05D3", u" ", u"123", u" ", u"\u05D0\u05D1"}},
      // Arabic words joined, in right-to-left order, the number after them on the left.
      {u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 2024",
       {u"2024", u" ", u"\u0628\u0643\u0645", u" ", u"\u0645\u0631\u062D\u0628\u0627"},
       {u"2024", u" ", u"\u0628\u0643\u0645", u" ", u"\u0645\u0631\u062D\u0628\u0627"}},
  };
  HFONT f = MakeFont(u"Tahoma", -16);
  Canvas shown(240, 30 * 5 * static_cast<int>(std::size(cases)));
  SelectObject(shown.dc, f);
  SetBkMode(shown.dc, TRANSPARENT);
  int row = 0;
  for (auto& k : cases) {
    int n = static_cast<int>(k.text.size());
    Canvas plain(240, 30), rtl(240, 30), text(240, 30), logical(240, 30), visual(240, 30),
        aligned(240, 30);
    for (HDC dc : {plain.dc, rtl.dc, text.dc, logical.dc, visual.dc, aligned.dc}) {
      SelectObject(dc, f);
      SetBkMode(dc, TRANSPARENT);
    }
    ExtTextOutW(plain.dc, 5, 5, 0, nullptr, k.text.c_str(), static_cast<UINT>(n), nullptr);
    ExtTextOutW(rtl.dc, 5, 5, ETO_RTLREADING, nullptr, k.text.c_str(), static_cast<UINT>(n),
                nullptr);
    RECT r{5, 5, 235, 30};
    DrawTextW(text.dc, k.text.c_str(), n, &r,
              DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_RTLREADING);
    SetTextAlign(aligned.dc, TA_LEFT | TA_TOP | TA_RTLREADING);
    TextOutW(aligned.dc, 5, 5, k.text.c_str(), n);
    for (auto [dc, pieces] : {std::pair{logical.dc, &k.ltr}, std::pair{visual.dc, &k.rtl}}) {
      int x = 5;
      for (auto& p : *pieces) {
        TextOutW(dc, x, 5, p.c_str(), static_cast<int>(p.size()));
        x += Width(dc, p);
      }
      EXPECT_EQ(x - 5, Width(dc, k.text));
    }
    auto drawn = rtl.Pixels();
    EXPECT_EQ(plain.Pixels(), logical.Pixels()) << row;
    EXPECT_EQ(drawn, visual.Pixels()) << row;
    EXPECT_EQ(drawn, text.Pixels()) << row;
    EXPECT_EQ(drawn, aligned.Pixels()) << row;
    if (k.ltr != k.rtl) {
      EXPECT_NE(drawn, plain.Pixels()) << row;
    }
    SelectObject(aligned.dc, GetStockObject(SYSTEM_FONT));
    for (HDC dc : {plain.dc, rtl.dc, text.dc, logical.dc, visual.dc}) {
      BitBlt(shown.dc, 0, row * 30, 240, 30, dc, 0, 0, SRCCOPY);
      row++;
      SelectObject(dc, GetStockObject(SYSTEM_FONT));
    }
  }
  SavePictureToLookAt("rtl", shown.dc, shown.w, shown.h);
  SelectObject(shown.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

// A text far longer than the picture (here 700,000 characters, wider than the text engine's
// positions reach in one piece) is drawn as its visible part is: the left end of a
// left-to-right text placed far to the left shows its middle where it stands, and a
// right-to-left word shows its last characters at its left end.
TEST(Gdi, TextFarLongerThanThePictureDrawsWhatShows) {
  HFONT f = MakeFont(u"Tahoma", -16);
  const std::u16string latin = u"Quickly jumping zebras vex";
  const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD\u05E2\u05D5\u05DC\u05DD";
  for (const std::u16string& unit : {latin, hebrew}) {
    std::u16string text;
    while (text.size() < 700000)
      text += unit;
    const bool rtl = unit == hebrew;
    Canvas whole(240, 30), part(240, 30);
    for (HDC dc : {whole.dc, part.dc}) {
      SelectObject(dc, f);
      SetBkMode(dc, TRANSPARENT);
    }
    // The piece that shows: from a whole number of units into the text (Latin) or the text's
    // last units (Hebrew), long enough to pass the right edge.
    const size_t skip = rtl ? 0 : (text.size() / 2 / unit.size()) * unit.size();
    const std::u16string shown =
        rtl ? text.substr(text.size() - 10 * unit.size()) : text.substr(skip, 10 * unit.size());
    const int before = rtl ? 0 : Width(whole.dc, text.substr(0, skip));
    ASSERT_GT(Width(whole.dc, shown), 240);
    // Both cut at the same left edge: the whole text shows its earlier characters before it.
    const RECT edge{5, 0, 240, 30};
    ExtTextOutW(whole.dc, 5 - before, 5, ETO_CLIPPED, &edge, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
    ExtTextOutW(part.dc, 5, 5, ETO_CLIPPED, &edge, shown.c_str(), static_cast<UINT>(shown.size()),
                nullptr);
    auto drawn = whole.Pixels();
    EXPECT_EQ(drawn, part.Pixels()) << (rtl ? "Hebrew" : "Latin");
    EXPECT_NE(std::count(drawn.begin(), drawn.end(), RGB(255, 255, 255)),
              static_cast<long>(drawn.size()));
    for (HDC dc : {whole.dc, part.dc})
      SelectObject(dc, GetStockObject(SYSTEM_FONT));
  }
  DeleteObject(f);
}

TEST(Gdi, TextAlignmentAndOpaqueBackground) {
  Canvas c(200, 40);
  HFONT f = MakeFont(u"Tahoma", -16);
  SelectObject(c.dc, f);
  SetBkColor(c.dc, RGB(255, 0, 0));
  SetBkMode(c.dc, OPAQUE);
  int w = Width(c.dc, u"Text");
  // Right-aligned at x = 150, top at y = 10: the background box ends at 150.
  SetTextAlign(c.dc, TA_RIGHT | TA_TOP);
  TextOutW(c.dc, 150, 10, u"Text", 4);
  EXPECT_EQ(GetPixel(c.dc, 149, 10), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 150, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.dc, 150 - w, 10 + 18), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 149 - w, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.dc, 149, 9), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.dc, 149, 29), RGB(255, 255, 255)); // height 19
  // TA_UPDATECP moves the current position by the width.
  SetTextAlign(c.dc, TA_UPDATECP);
  MoveToEx(c.dc, 3, 0, nullptr);
  TextOutW(c.dc, 0, 0, u"Text", 4);
  POINT cp;
  GetCurrentPositionEx(c.dc, &cp);
  EXPECT_EQ(cp.x, 3 + w);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Gdi, RasterOperationsFollowTheirTruthTables) {
  // With pattern 0xF0, source 0xCC and destination 0xAA in every channel, each ternary
  // operation yields its own truth-table byte.
  Canvas dst(1, 1), src(1, 1);
  HBRUSH pat = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
  SelectObject(dst.dc, pat);
  SetPixel(src.dc, 0, 0, RGB(0xCC, 0xCC, 0xCC));
  for (int code = 0; code < 256; code++) {
    SetPixel(dst.dc, 0, 0, RGB(0xAA, 0xAA, 0xAA));
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, MAKEROP3(static_cast<BYTE>(code))));
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(code, code, code)) << "rop " << code;
  }
  struct Named {
    DWORD rop;
    BYTE expect;
  } named[] = {{SRCCOPY, 0xCC},   {SRCPAINT, 0xEE},   {SRCAND, 0x88},    {SRCINVERT, 0x66},
               {SRCERASE, 0x44},  {NOTSRCCOPY, 0x33}, {MERGECOPY, 0xC0}, {PATCOPY, 0xF0},
               {PATINVERT, 0x5A}, {DSTINVERT, 0x55},  {BLACKNESS, 0x00}, {WHITENESS, 0xFF}};
  for (auto& n : named) {
    SetPixel(dst.dc, 0, 0, RGB(0xAA, 0xAA, 0xAA));
    BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, n.rop);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(n.expect, n.expect, n.expect));
  }
  // PatBlt takes the operations without a source and refuses the others.
  SetPixel(dst.dc, 0, 0, RGB(0xAA, 0xAA, 0xAA));
  EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 1, 1, PATINVERT));
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(0x5A, 0x5A, 0x5A));
  EXPECT_FALSE(PatBlt(dst.dc, 0, 0, 1, 1, SRCCOPY));
  SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pat);
  // Binary raster operations of pens: XOR twice restores.
  SetROP2(dst.dc, R2_XORPEN);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x0F, 0xF0, 0x3C));
  SelectObject(dst.dc, pen);
  SetPixel(dst.dc, 0, 0, RGB(0x11, 0x22, 0x33));
  MoveToEx(dst.dc, 0, 0, nullptr);
  LineTo(dst.dc, 1, 0);
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(0x11 ^ 0x0F, 0x22 ^ 0xF0, 0x33 ^ 0x3C));
  MoveToEx(dst.dc, 0, 0, nullptr);
  LineTo(dst.dc, 1, 0);
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(0x11, 0x22, 0x33));
  SelectObject(dst.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST(Gdi, MonochromeBitmapsConvertWithTheContextColours) {
  // Colour to monochrome: the source's background colour becomes white, all else black.
  Canvas color(3, 1);
  SetPixel(color.dc, 0, 0, RGB(10, 20, 30));
  SetPixel(color.dc, 1, 0, RGB(255, 255, 255));
  SetPixel(color.dc, 2, 0, RGB(10, 20, 31));
  SetBkColor(color.dc, RGB(10, 20, 30));
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP mbmp = CreateBitmap(3, 1, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mono, mbmp);
  BitBlt(mono, 0, 0, 3, 1, color.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono, 2, 0), RGB(0, 0, 0));
  // Monochrome to colour: black takes the text colour, white the background colour.
  Canvas out(3, 1);
  SetTextColor(out.dc, RGB(1, 2, 3));
  SetBkColor(out.dc, RGB(200, 100, 50));
  BitBlt(out.dc, 0, 0, 3, 1, mono, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(out.dc, 0, 0), RGB(200, 100, 50));
  EXPECT_EQ(GetPixel(out.dc, 1, 0), RGB(1, 2, 3));
  // The transparency idiom: mask with SRCAND then image with SRCPAINT keeps the backdrop.
  Canvas scene(3, 1);
  SetPixel(scene.dc, 0, 0, RGB(9, 9, 9));
  SetTextColor(scene.dc, RGB(0, 0, 0));
  SetBkColor(scene.dc, RGB(255, 255, 255));
  BitBlt(scene.dc, 0, 0, 3, 1, mono, 0, 0, SRCAND);
  Canvas image(3, 1);
  SetPixel(image.dc, 0, 0, RGB(0, 0, 0));
  SetPixel(image.dc, 1, 0, RGB(40, 50, 60));
  BitBlt(scene.dc, 0, 0, 3, 1, image.dc, 0, 0, SRCPAINT);
  EXPECT_EQ(GetPixel(scene.dc, 0, 0), RGB(9, 9, 9));
  EXPECT_EQ(GetPixel(scene.dc, 1, 0), RGB(40, 50, 60));
  // TransparentBlt leaves the key colour out.
  Canvas t(3, 1);
  SetPixel(t.dc, 1, 0, RGB(5, 5, 5));
  TransparentBlt(t.dc, 0, 0, 3, 1, image.dc, 0, 0, 3, 1, RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(t.dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(t.dc, 1, 0), RGB(40, 50, 60));
  EXPECT_EQ(GetPixel(t.dc, 2, 0), RGB(255, 255, 255));
  SelectObject(mono, old);
  DeleteObject(mbmp);
  DeleteDC(mono);
}

// A BITMAPINFO with room for a colour table.
struct IndexedInfo {
  BITMAPINFOHEADER h{};
  RGBQUAD colors[256]{};
  IndexedInfo(int w, int height, int bits) {
    h.biSize = sizeof h;
    h.biWidth = w;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
  }
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

TEST(Gdi, IndexedDibSectionsKeepIndicesAndMapDrawingToTheirTable) {
  // A bottom-up 8-bit section with three colours: the caller's indices show as the
  // table's colours, drawing stores the nearest entry, and GetDIBits of the same depth
  // gives the indices and table back.
  IndexedInfo info(3, 2, 8);
  info.h.biClrUsed = 3;
  info.colors[0] = RGBQUAD{0, 0, 0, 0};
  info.colors[1] = RGBQUAD{0, 0, 255, 0}; // red
  info.colors[2] = RGBQUAD{255, 0, 0, 0}; // blue
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, info.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  auto* px = static_cast<BYTE*>(bits);
  px[0] = 1;     // bottom row first: bottom-left red
  px[4 + 2] = 2; // top-right blue (rows are 4 bytes)
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  SetPixel(dc, 1, 0, RGB(230, 20, 10));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(px[4 + 1], 1);
  RGBQUAD table[4];
  EXPECT_EQ(GetDIBColorTable(dc, 0, 4, table), 3u);
  SelectObject(dc, old);
  IndexedInfo back(3, -2, 8);
  BYTE rows[8]{};
  EXPECT_EQ(GetDIBits(dc, dib, 0, 2, rows, back.Info(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 1);
  EXPECT_EQ(rows[2], 2);
  EXPECT_EQ(rows[4], 1);
  EXPECT_EQ(back.colors[2].rgbBlue, 255);
  // Read from a colour bitmap at 8 bits with a palette selected: the palette's entries
  // become the table and each pixel its nearest entry.
  Canvas color(2, 1);
  SetPixel(color.dc, 0, 0, RGB(0, 250, 0));
  struct {
    LOGPALETTE lp;
    PALETTEENTRY more[1];
  } two{};
  two.lp.palVersion = 0x300;
  two.lp.palNumEntries = 2;
  two.lp.palPalEntry[0] = PALETTEENTRY{255, 255, 255, 0};
  two.more[0] = PALETTEENTRY{0, 255, 0, 0};
  HPALETTE pal = CreatePalette(&two.lp);
  HPALETTE oldPal = SelectPalette(dc, pal, FALSE);
  IndexedInfo mapped(2, 1, 8);
  BYTE row[4]{};
  SelectObject(color.dc, color.old); // a bitmap is read while no context holds it
  EXPECT_EQ(GetDIBits(dc, color.bmp, 0, 1, row, mapped.Info(), DIB_RGB_COLORS), 1);
  color.old = SelectObject(color.dc, color.bmp);
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], 0);
  EXPECT_EQ(mapped.colors[1].rgbGreen, 255);
  EXPECT_EQ(mapped.colors[1].rgbRed, 0);
  SelectPalette(dc, oldPal, FALSE);
  DeleteObject(pal);
  DeleteDC(dc);
  DeleteObject(dib);
  // Depths and tables a section cannot have are refused.
  IndexedInfo bad(2, 2, 8);
  bad.h.biClrUsed = 300;
  EXPECT_EQ(CreateDIBSection(nullptr, bad.Info(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  IndexedInfo odd(2, 2, 7);
  EXPECT_EQ(CreateDIBSection(nullptr, odd.Info(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(Gdi, AScreenMadeToReportFewColoursHasASystemPalette) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  PALETTEENTRY entries[256]{};
  // The screen as it is: 32 bits, no palette.
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 0);
  EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, entries), 0u);

  SetScreenColorDepthForTesting(8);
  for (HDC dc : {screen, memory}) {
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
    EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), 20);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, RC_PALETTE);
  }
  EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 0, nullptr), 256u);
  ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, entries), 256u);
  // The static colours of the stock palette, its first ten first and its last ten last.
  PALETTEENTRY stock[20]{};
  ASSERT_EQ(GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, stock),
            20u);
  auto same = [](const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
  };
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(same(entries[i], stock[i])) << i;
    EXPECT_TRUE(same(entries[246 + i], stock[10 + i])) << 246 + i;
  }
  EXPECT_TRUE(same(entries[0], PALETTEENTRY{0, 0, 0, 0}));
  EXPECT_TRUE(same(entries[255], PALETTEENTRY{255, 255, 255, 0}));
  EXPECT_TRUE(same(entries[128], PALETTEENTRY{0, 0, 0, 0}));
  // A part of the palette from an index on.
  ASSERT_EQ(GetSystemPaletteEntries(screen, 250, 256, entries), 6u);
  EXPECT_TRUE(same(entries[5], stock[19]));
  SetScreenColorDepthForTesting(32);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

TEST(Gdi, MaskBltTakesAOneBitSectionAsMask) {
  // Mask bits 1 take the foreground operation (copy), 0 the background one (keep).
  IndexedInfo info(3, -1, 1);
  info.colors[1] = RGBQUAD{255, 255, 255, 0};
  void* bits = nullptr;
  HBITMAP mask = CreateDIBSection(nullptr, info.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(mask, nullptr);
  static_cast<BYTE*>(bits)[0] = 0xA0; // 1 0 1
  Canvas src(3, 1), dst(3, 1);
  RECT all{0, 0, 3, 1};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(src.dc, &all, red);
  DeleteObject(red);
  EXPECT_TRUE(MaskBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
  EXPECT_EQ(dst.Pixels(),
            (std::vector<COLORREF>{RGB(255, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0)}));
  // A colour bitmap is no mask.
  EXPECT_FALSE(
      MaskBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, src.bmp, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
  DeleteObject(mask);
}

TEST(Gdi, StandardIconsDrawWithTheirColoursAndSoftEdges) {
  // Each standard icon on a grey ground: its own colour in the middle, the ground in the
  // corners, and pixels between the two at its edge.
  struct Case {
    LPCWSTR id;
    COLORREF probe; // colour near the centre's side
    int px, py;
  };
  const Case cases[] = {{IDI_HAND, RGB(217, 26, 26), 6, 16},
                        {IDI_QUESTION, RGB(38, 89, 204), 6, 16},
                        {IDI_EXCLAMATION, RGB(255, 217, 26), 9, 25},
                        {IDI_ASTERISK, RGB(38, 115, 217), 6, 16},
                        {IDI_APPLICATION, RGB(255, 255, 255), 10, 20}};
  Canvas all(5 * 40, 40);
  RECT r{0, 0, 200, 40};
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(all.dc, &r, grey);
  for (size_t i = 0; i < std::size(cases); ++i) {
    HICON icon = LoadIconW(nullptr, cases[i].id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon, LoadIconW(nullptr, cases[i].id)); // shared
    int x = static_cast<int>(i) * 40 + 4;
    EXPECT_TRUE(DrawIcon(all.dc, x, 4, icon));
    COLORREF p = GetPixel(all.dc, x + cases[i].px, 4 + cases[i].py);
    EXPECT_LE(std::abs(GetRValue(p) - GetRValue(cases[i].probe)), 8) << i;
    EXPECT_LE(std::abs(GetBValue(p) - GetBValue(cases[i].probe)), 8) << i;
    EXPECT_EQ(GetPixel(all.dc, x, 4), RGB(128, 128, 128)) << i;
    EXPECT_TRUE(DestroyIcon(icon)); // a shared icon stays
    EXPECT_EQ(LoadIconW(nullptr, cases[i].id), icon);
  }
  // The disc's rim blends into the ground.
  COLORREF rim = GetPixel(all.dc, 4 + 16, 4 + 1);
  EXPECT_NE(rim, RGB(128, 128, 128));
  // Stretched and mask-only drawing.
  EXPECT_TRUE(DrawIconEx(all.dc, 0, 0, LoadIconW(nullptr, IDI_HAND), 8, 8, 0, nullptr, DI_MASK));
  EXPECT_EQ(GetPixel(all.dc, 4, 4), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(all.dc, 0, 0), RGB(255, 255, 255));
  EXPECT_FALSE(DrawIcon(all.dc, 0, 0, nullptr));
  SavePictureToLookAt("icons", all.dc, 200, 40);
  DeleteObject(grey);
}

TEST(Gdi, IconsAndCursorsFromBitmapsPlanesAndResources) {
  // A 2 x 1 icon: an opaque red pixel and a transparent one.
  HBITMAP color = CreateBitmap(2, 1, 1, 32, nullptr);
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, color);
  SetPixel(dc, 0, 0, RGB(255, 0, 0));
  SelectObject(dc, mask);
  SetPixel(dc, 1, 0, RGB(255, 255, 255));
  SelectObject(dc, old);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  Canvas c(2, 1);
  RECT all{0, 0, 2, 1};
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(c.dc, &all, green);
  DeleteObject(green);
  DrawIcon(c.dc, 0, 0, icon);
  EXPECT_EQ(c.Pixels(), (std::vector<COLORREF>{RGB(255, 0, 0), RGB(0, 255, 0)}));
  ICONINFO back{};
  ASSERT_TRUE(GetIconInfo(icon, &back));
  SelectObject(dc, back.hbmMask);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteObject(back.hbmMask);
  DeleteObject(back.hbmColor);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  DeleteObject(color);
  DeleteObject(mask);
  DeleteDC(dc);

  // A cursor from planes: transparent, black, white (one 16-bit word per row).
  const BYTE andPlane[2] = {0x80, 0x00}, xorPlane[2] = {0x20, 0x00};
  HCURSOR cur = CreateCursor(nullptr, 1, 0, 3, 1, andPlane, xorPlane);
  ASSERT_NE(cur, nullptr);
  Canvas k(3, 1);
  SetPixel(k.dc, 0, 0, RGB(1, 2, 3));
  DrawIcon(k.dc, 0, 0, cur);
  EXPECT_EQ(k.Pixels(), (std::vector<COLORREF>{RGB(1, 2, 3), RGB(0, 0, 0), RGB(255, 255, 255)}));
  EXPECT_EQ(CreateCursor(nullptr, 0, 0, 0, 1, andPlane, xorPlane), nullptr);

  // The program's own resources by number and by name; a standard cursor keeps its shape.
  HINSTANCE self = nullptr; // the program is one module
  EXPECT_EQ(LoadCursorW(self, MAKEINTRESOURCEW(1003)), nullptr);
  ASSERT_TRUE(RegisterIconResource(MAKEINTRESOURCEW(1003), LoadCursorW(nullptr, IDC_HAND)));
  ASSERT_TRUE(RegisterIconResource(u"UpDownCursor", cur));
  HCURSOR hand = LoadCursorW(self, MAKEINTRESOURCEW(1003));
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(StandardCursorOf(hand), IDC_HAND);
  EXPECT_EQ(LoadCursorA(self, "UPDOWNCURSOR"), cur);
  SetCursor(cur);
  EXPECT_EQ(GetCursor(), cur);
  EXPECT_TRUE(DestroyCursor(cur)); // registered: it stays
  EXPECT_EQ(LoadCursorA(self, "UpDownCursor"), cur);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

TEST(Gdi, NonClientMetricsNameTheMessageFont) {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
  EXPECT_EQ(std::u16string(m.lfMessageFont.lfFaceName), u"Tahoma");
  EXPECT_EQ(m.lfMessageFont.lfHeight, -11);
  EXPECT_EQ(m.lfCaptionFont.lfWeight, FW_BOLD);
  EXPECT_EQ(m.iScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
  // The font makes text the size the dialogs measure.
  HFONT f = CreateFontIndirectW(&m.lfMessageFont);
  Canvas c(10, 10);
  SelectObject(c.dc, f);
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc, &tm);
  EXPECT_GT(tm.tmHeight, 11);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
  // The older record without the padded border, the ANSI form, and a wrong size.
  NONCLIENTMETRICSA a{};
  a.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, a.cbSize, &a, 0));
  EXPECT_STREQ(a.lfMessageFont.lfFaceName, "Tahoma");
  a.cbSize = 10;
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 10, &a, 0));
}

TEST(Gdi, LinesFarLongerThanTheBitmapDrawOnlyTheirVisiblePixels) {
  // Thin lines that start and end far outside a small bitmap, in both directions, solid
  // and dotted (the dots running on from the line's start), and one that misses it.
  struct Case {
    const char* name;
    int style;
    POINT a, b;
    int fixedX, fixedY; // -1 for the running coordinate
  };
  const Case cases[] = {
      {"down", PS_SOLID, {5, -2000000}, {5, 2000000}, 5, -1},
      {"up", PS_SOLID, {7, 2000000}, {7, -2000000}, 7, -1},
      {"right", PS_SOLID, {-3000000, 4}, {3000000, 4}, -1, 4},
      {"left", PS_SOLID, {3000000, 9}, {-3000000, 9}, -1, 9},
      {"ending inside", PS_SOLID, {12, -100000}, {12, 6}, 12, -1},
      {"dotted", PS_DOT, {3, -1000}, {3, 1000}, 3, -1},
      {"missing", PS_SOLID, {40, -100000}, {40, 100000}, 40, -1},
  };
  for (const Case& c : cases) {
    Canvas canvas(20, 16);
    HPEN pen = CreatePen(c.style, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(canvas.dc, pen);
    MoveToEx(canvas.dc, c.a.x, c.a.y, nullptr);
    LineTo(canvas.dc, c.b.x, c.b.y);
    SelectObject(canvas.dc, old);
    DeleteObject(pen);
    for (int y = 0; y < canvas.h; ++y)
      for (int x = 0; x < canvas.w; ++x) {
        bool on = c.fixedX >= 0 ? x == c.fixedX : y == c.fixedY;
        if (on && std::string(c.name) == "ending inside") on = y < 6;
        if (on && c.style == PS_DOT) on = (y - c.a.y) % 6 < 3;
        EXPECT_EQ(GetPixel(canvas.dc, x, y), on ? RGB(0, 0, 0) : RGB(255, 255, 255))
            << c.name << " at " << x << "," << y;
      }
  }
}

TEST(Gdi, PathsStrokeWithGeometricPensAndFill) {
  Canvas c(60, 40);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 255), 0};
  auto pen = [&](DWORD style, DWORD width) {
    return ExtCreatePen(PS_GEOMETRIC | style, width, &lb, 0, nullptr);
  };
  // A dashed line 3 wide with flat caps: dashes of 9, gaps of 3.
  HPEN dashed = pen(PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3);
  ASSERT_NE(dashed, nullptr);
  HGDIOBJ old = SelectObject(c.dc, dashed);
  ASSERT_TRUE(BeginPath(c.dc));
  MoveToEx(c.dc, 2, 5, nullptr);
  LineTo(c.dc, 50, 5);
  EXPECT_EQ(GetPixel(c.dc, 4, 5), RGB(255, 255, 255)); // recorded, not drawn
  EXPECT_FALSE(StrokePath(c.dc));                      // the path is still open
  ASSERT_TRUE(EndPath(c.dc));
  ASSERT_TRUE(StrokePath(c.dc));
  const COLORREF blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
  struct Probe {
    int x, y;
    COLORREF want;
  };
  for (const Probe& p : {Probe{2, 5, blue}, Probe{10, 5, blue}, Probe{12, 5, white},
                         Probe{14, 4, blue}, Probe{1, 5, white}, Probe{5, 2, white}})
    EXPECT_EQ(GetPixel(c.dc, p.x, p.y), p.want) << p.x;
  EXPECT_FALSE(StrokePath(c.dc)); // forgotten after drawing
  // Round caps reach past the ends; flat ones do not.
  HPEN round = pen(PS_SOLID | PS_ENDCAP_ROUND, 5);
  HPEN flat = pen(PS_SOLID | PS_ENDCAP_FLAT, 5);
  for (auto [p, y, want] : {std::tuple{round, 15, blue}, std::tuple{flat, 25, white}}) {
    SelectObject(c.dc, p);
    BeginPath(c.dc);
    MoveToEx(c.dc, 10, y, nullptr);
    LineTo(c.dc, 20, y);
    EndPath(c.dc);
    StrokePath(c.dc);
    EXPECT_EQ(GetPixel(c.dc, 8, y), want);
    EXPECT_EQ(GetPixel(c.dc, 15, y + 1), blue);
  }
  // A closed figure filled with the brush.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(c.dc, red);
  BeginPath(c.dc);
  MoveToEx(c.dc, 30, 12, nullptr);
  LineTo(c.dc, 55, 12);
  LineTo(c.dc, 55, 35);
  EXPECT_TRUE(CloseFigure(c.dc));
  EndPath(c.dc);
  ASSERT_TRUE(FillPath(c.dc));
  EXPECT_EQ(GetPixel(c.dc, 50, 20), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 35, 30), white);
  // Aborted paths draw nothing; a user style needs its lengths.
  BeginPath(c.dc);
  Polyline(c.dc, std::vector<POINT>{{0, 38}, {59, 38}}.data(), 2);
  AbortPath(c.dc);
  EXPECT_FALSE(StrokePath(c.dc));
  EXPECT_EQ(GetPixel(c.dc, 30, 38), white);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, &lb, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr), nullptr);
  SavePictureToLookAt("paths", c.dc, 60, 40);
  SelectObject(c.dc, oldBrush);
  SelectObject(c.dc, old);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(dashed), static_cast<HGDIOBJ>(round),
                    static_cast<HGDIOBJ>(flat), static_cast<HGDIOBJ>(red)})
    DeleteObject(o);
}

TEST(Gdi, StretchingMirroringClippingAndMapping) {
  Canvas src(2, 1);
  SetPixel(src.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(src.dc, 1, 0, RGB(0, 0, 255));
  Canvas dst(8, 2);
  StretchBlt(dst.dc, 0, 0, 8, 2, src.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc, 3, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dst.dc, 4, 0), RGB(0, 0, 255));
  StretchBlt(dst.dc, 7, 0, -8, 2, src.dc, 0, 0, 2, 1, SRCCOPY); // mirrored
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dst.dc, 7, 0), RGB(255, 0, 0));
  // Clipping to a region excludes what lies outside; ExcludeClipRect cuts a hole.
  Canvas c(10, 10);
  HRGN rgn = CreateRectRgn(2, 2, 8, 8);
  SelectClipRgn(c.dc, rgn);
  ExcludeClipRect(c.dc, 4, 4, 6, 6);
  RECT all{0, 0, 10, 10};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(c.dc, &all, black);
  EXPECT_EQ(GetPixel(c.dc, 1, 1), CLR_INVALID); // outside the clip region
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(GetPixel(c.dc, 1, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.dc, 2, 2), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 4, 4), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.dc, 7, 7), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 8, 8), RGB(255, 255, 255));
  DeleteObject(rgn);
  // Window origin and an anisotropic mapping of 1 logical unit to 2 pixels.
  Canvas m(20, 20);
  SetWindowOrgEx(m.dc, 5, 5, nullptr);
  RECT r{5, 5, 6, 6};
  FillRect(m.dc, &r, black);
  EXPECT_EQ(GetPixel(m.dc, 5, 5), RGB(0, 0, 0)); // GetPixel takes logical coordinates
  SetWindowOrgEx(m.dc, 0, 0, nullptr);
  EXPECT_EQ(GetPixel(m.dc, 0, 0), RGB(0, 0, 0));
  SetMapMode(m.dc, MM_ANISOTROPIC);
  SetWindowExtEx(m.dc, 1, 1, nullptr);
  SetViewportExtEx(m.dc, 2, 2, nullptr);
  RECT r2{5, 5, 6, 6};
  FillRect(m.dc, &r2, black);
  POINT p[2] = {{5, 5}, {6, 6}};
  LPtoDP(m.dc, p, 2);
  EXPECT_EQ(p[0].x, 10);
  EXPECT_EQ(p[1].y, 12);
  SetMapMode(m.dc, MM_TEXT);
  EXPECT_EQ(GetPixel(m.dc, 11, 11), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(m.dc, 12, 12), RGB(255, 255, 255));
}

TEST(Gdi, RegionsCombineAndReportTheirShape) {
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15),
       r = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode;
    int kind;
    POINT in, out;
  } cases[] = {{RGN_AND, SIMPLEREGION, {6, 6}, {2, 2}},
               {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
               {RGN_XOR, COMPLEXREGION, {2, 2}, {6, 6}},
               {RGN_DIFF, COMPLEXREGION, {2, 2}, {6, 6}}};
  for (auto& c : cases) {
    EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.kind);
    EXPECT_TRUE(PtInRegion(r, c.in.x, c.in.y));
    EXPECT_FALSE(PtInRegion(r, c.out.x, c.out.y));
  }
  HRGN e = CreateEllipticRgn(0, 0, 20, 10);
  EXPECT_TRUE(PtInRegion(e, 10, 5));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  RECT box;
  EXPECT_EQ(GetRgnBox(e, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 20);
  DWORD size = GetRegionData(a, 0, nullptr);
  std::vector<char> buf(size);
  GetRegionData(a, size, reinterpret_cast<RGNDATA*>(buf.data()));
  HRGN copy = ExtCreateRegion(nullptr, size, reinterpret_cast<RGNDATA*>(buf.data()));
  EXPECT_TRUE(EqualRgn(copy, a));
  for (HRGN h : {a, b, r, e, copy})
    DeleteObject(h);
}

TEST(Gdi, DibSectionsShowDrawingInTheirBits) {
  for (LONG height : {-4L, 4L}) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 3;
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SetPixel(dc, 2, 0, RGB(0x12, 0x34, 0x56)); // the top row
    auto* px = static_cast<uint32_t*>(bits);
    size_t topRow = height < 0 ? 0 : 3;
    EXPECT_EQ(px[topRow * 3 + 2] & 0xFFFFFF, 0x123456u);
    // Writing the bits shows in drawing.
    px[topRow * 3 + 0] = 0x00ABCDEF;
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xAB, 0xCD, 0xEF));
    // GetDIBits in the other orientation.
    std::vector<uint32_t> out(12);
    BITMAPINFO q = bi;
    q.bmiHeader.biHeight = -height;
    SelectObject(dc, old);
    EXPECT_EQ(GetDIBits(dc, dib, 0, 4, out.data(), &q, DIB_RGB_COLORS), 4);
    size_t qTop = -height < 0 ? 0 : 3;
    EXPECT_EQ(out[qTop * 3 + 2], 0x123456u);
    DeleteDC(dc);
    DeleteObject(dib);
  }
}

LRESULT DemoProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    HFONT f = MakeFont(u"Tahoma", -16);
    HGDIOBJ of = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 10, 8, u"Vellumor \u00E9t\u00E9\t", 13); // the tab shows nothing
    HBRUSH b = CreateSolidBrush(RGB(30, 120, 200));
    HGDIOBJ ob = SelectObject(dc, b);
    Rectangle(dc, 10, 40, 70, 80);
    Ellipse(dc, 80, 40, 140, 80);
    POINT tri[3] = {{150, 80}, {180, 40}, {210, 80}};
    Polygon(dc, tri, 3);
    HPEN dash = CreatePen(PS_DOT, 1, RGB(200, 0, 0));
    HGDIOBJ op = SelectObject(dc, dash);
    MoveToEx(dc, 10, 90, nullptr);
    LineTo(dc, 210, 95);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    SelectObject(dc, of);
    DeleteObject(dash);
    DeleteObject(b);
    DeleteObject(f);
    EndPaint(wnd, &ps);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

TEST(Gdi, PaintedWindowMatchesTheStoredPicture) {
  WNDCLASSW c{};
  c.lpfnWndProc = DemoProc;
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  c.lpszClassName = u"GoldenW";
  ASSERT_NE(RegisterClassW(&c), 0);
  HWND top = CreateWindowExW(0, u"GoldenW", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 230, 110,
                             nullptr, nullptr, nullptr, nullptr);
  HWND frame =
      CreateWindowExW(WS_EX_CLIENTEDGE, u"GoldenW", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 140, 5,
                      80, 30, top, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  WinDriver::ProcessMessages();
  EXPECT_TRUE(MatchesStoredPicture(top, std::string(VELLUMOR_SOURCE_DIR) +
                                            "/platform/win/tests/data/window.png"));
  DestroyWindow(top);
}

TEST(Gdi, PrinterPagesGoToAPdfFile) {
  TempFolder dir;
  std::u16string name = dir.Wide() + u"printed.pdf";
  HDC dc = CreatePdfPrinterDC(name.c_str(), 816, 1056, 96);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 816);
  DOCINFOW di{sizeof di, u"Page", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  for (int page = 0; page < 2; page++) {
    ASSERT_GT(StartPage(dc), 0);
    TextOutW(dc, 100, 100, u"Printed", 7);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  FILE* f = fopen((dir.Path() / "printed.pdf").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char head[5] = {};
  EXPECT_EQ(fread(head, 1, 4, f), 4u);
  fclose(f);
  EXPECT_STREQ(head, "%PDF");
}

} // namespace

namespace {

TEST(Gdi, DrawTextWrapsWordsAndShortensLines) {
  Canvas c(200, 100);
  HFONT f = MakeFont(u"Tahoma", -16);
  SelectObject(c.dc, f);
  int lineHeight = 19;
  struct Case {
    const char16_t* text;
    UINT format;
    int width;
    int lines;
  } cases[] = {
      {u"one two three four five six", DT_WORDBREAK, Width(c.dc, u"one two three") + 2, 2},
      {u"one two three four five six", DT_SINGLELINE, 50, 1},
      {u"first\r\nsecond\nthird", 0, 200, 3},
      {u"averyveryverylongwordwithoutblanks", DT_WORDBREAK, 60, 0}, // breaks inside the word
  };
  for (auto& k : cases) {
    RECT r{0, 0, k.width, 0};
    int h = DrawTextW(c.dc, k.text, -1, &r, k.format | DT_CALCRECT);
    if (k.lines) {
      EXPECT_EQ(h, k.lines * lineHeight) << std::string(k.text, k.text + 5);
    } else {
      EXPECT_GT(h, lineHeight);
    }
    EXPECT_EQ(r.bottom, h);
    if (k.format & DT_WORDBREAK) {
      EXPECT_LE(r.right, k.width);
    }
  }
  // Text measured on one line stays on one line when it is wrapped in the width measured;
  // a line break that ends the text starts no further line.
  HFONT small = MakeFont(u"Arial", -11);
  SelectObject(c.dc, small);
  for (const char16_t* text : {u"E = mc^2", u"G_{\\mu\\nu} + \\Lambda g = \\kappa T", u"Formula"}) {
    RECT measured{0, 0, 0, 0};
    const int oneLine = DrawTextW(c.dc, text, -1, &measured, DT_CALCRECT);
    const std::u16string ended = std::u16string(text) + u"\r\n";
    RECT withBreak{0, 0, 0, 0};
    EXPECT_EQ(DrawTextW(c.dc, ended.c_str(), -1, &withBreak, DT_CALCRECT), oneLine);
    RECT wrapped{0, 0, measured.right, 0};
    EXPECT_EQ(DrawTextW(c.dc, text, -1, &wrapped, DT_CALCRECT | DT_WORDBREAK), oneLine)
        << std::string(text, text + 3);
  }
  SelectObject(c.dc, f);
  DeleteObject(small);
  // An ellipsis shortens a line to the rectangle; "&&" is an ampersand, "&x" underlines x.
  RECT r{0, 0, 70, 0};
  DrawTextW(c.dc, u"A rather long caption", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_LE(r.right, 70);
  RECT amp{0, 0, 200, 0};
  DrawTextW(c.dc, u"Fish && Chips", -1, &amp, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(amp.right, Width(c.dc, u"Fish & Chips"));
  RECT pre{0, 0, 200, 0};
  DrawTextW(c.dc, u"&Open", -1, &pre, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(pre.right, Width(c.dc, u"Open"));
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

} // namespace

namespace {

TEST(Gdi, BitmapsTooLargeToMakeAreRefused) {
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(screen, 100000, 100000), nullptr);
  EXPECT_EQ(CreateBitmap(40000, 40000, 1, 32, nullptr), nullptr);
  // Huge destination boxes on a small bitmap work on the visible part only.
  Canvas small(10, 10), src(2, 1);
  SetPixel(src.dc, 0, 0, RGB(1, 2, 3));
  EXPECT_TRUE(StretchBlt(small.dc, -5, -5, 2000000000, 2000000000, src.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(GetPixel(small.dc, 9, 9), RGB(1, 2, 3));
  EXPECT_TRUE(PatBlt(small.dc, -1000000000, -1000000000, 2000000000, 2000000000, BLACKNESS));
  EXPECT_EQ(GetPixel(small.dc, 5, 5), RGB(0, 0, 0));
  // A window far larger than any image still takes messages and drawing calls.
  WNDCLASSW c{};
  c.lpfnWndProc = DefWindowProcW;
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  c.lpszClassName = u"HugeW";
  ASSERT_NE(RegisterClassW(&c), 0);
  HWND huge = CreateWindowExW(0, u"HugeW", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 60000, 60000,
                              nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(huge, nullptr);
  WinDriver::ProcessMessages();
  HDC dc = GetDC(huge);
  RECT r{0, 0, 10, 10};
  EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);
  ReleaseDC(huge, dc);
  ScrollWindow(huge, 0, 10, nullptr, nullptr);
  DestroyWindow(huge);
  ReleaseDC(nullptr, screen);
}

} // namespace
