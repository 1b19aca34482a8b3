// Questions asked of painted pages: the document position under a point, the point of a
// position, the link and title under the mouse, text search and the selected text.
#include "HtmlDrawFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HitFixture : public DrawFixture {
protected:
  // The document position under (X, Y) relative to the first line of Paragraph, with
  // InText; -1 when none.
  int32_t PositionAt(TSection* para, int32_t dx, int32_t dy, bool& inText, int32_t& xr) {
    const LineRec* line = para->Line(0);
    int32_t yr = 0, caret = 0;
    inText = true;
    return doc->PositionAtPoint(Measure(), line->PaintX + dx, line->PaintY + dy, xr, yr, caret,
                                inText);
  }
  int32_t Width(TSection* para, int32_t count) {
    return para->TextRangeWidth(Measure(), 0, count, false);
  }
};

TEST_F(HitFixture, PositionUnderAPoint) {
  Render("<p>Hello world</p>", 300, 60);
  TSection* para = ParagraphWith("Hello");
  ASSERT_NE(para, nullptr);
  const int32_t h = Width(para, 1), hello = Width(para, 5), all = Width(para, 12);
  const int32_t space = Width(para, 6) - hello;
  const int32_t e = Width(para, 2) - h;
  struct Case {
    int32_t dx;
    int32_t position; // relative to the paragraph; -1 for none
    bool inText;
    int32_t xr; // relative to the line's left end
  };
  const Case cases[] = {
      {-5, 0, false, 0},                   // left of the line, within 10 pixels
      {-11, -1, true, 0},                  // too far left
      {0, 0, true, 0},                     // the left half of "H"
      {h / 2, 0, true, 0},                 // exactly on the middle stays before it
      {h - 1, 1, true, h},                 // the right half of "H": after it
      {h + e / 2 + 1, 2, true, h + e},     // the right half of "e"
      {hello + space / 2, 5, true, hello}, // the left half of the blank
      {all + 2, 12, false, all},           // behind the line's last character
      {400, -1, true, 0},                  // beyond the available width
  };
  for (const Case& c : cases) {
    bool inText;
    int32_t xr = -999;
    const int32_t pos = PositionAt(para, c.dx, 2, inText, xr);
    EXPECT_EQ(pos, c.position < 0 ? -1 : para->FirstPos + c.position) << c.dx;
    if (c.position < 0) continue;
    EXPECT_EQ(inText, c.inText) << c.dx;
    EXPECT_EQ(xr, para->Line(0)->PaintX + c.xr) << c.dx;
  }
}

TEST_F(HitFixture, PointOfAPositionAndBackAcrossLines) {
  Render("<p style=\"text-align:justify\">Several words that wrap onto a second line and "
         "a third one too</p>",
         180, 120);
  TSection* para = ParagraphWith("Several");
  ASSERT_NE(para, nullptr);
  ASSERT_GE(para->LineList.GetCount(), 2);
  const LineRec* second = para->Line(1);
  const int32_t firstHeight =
      para->Line(0)->SpaceAbove + para->Line(0)->TextHeight + para->Line(0)->SpaceBelow;
  // Every character's point, found again through the position under it (its left half).
  // A line's last character lies at the right edge of a justified line and is left out.
  for (int32_t l = 0; l < para->LineList.GetCount(); ++l) {
    const LineRec* line = para->Line(l);
    for (int32_t i = line->FirstChar; i < line->FirstChar + line->CharCount - 1; ++i) {
      int32_t x = 0, y = 0;
      ASSERT_TRUE(para->PointOfPosition(Measure(), para->FirstPos + i, x, y)) << i;
      int32_t xr = 0, yr = 0, caret = 0;
      bool inText = false;
      const int32_t back = doc->PositionAtPoint(Measure(), x + 1, y + 2, xr, yr, caret, inText);
      EXPECT_EQ(back, para->FirstPos + i) << i;
      EXPECT_EQ(xr, x) << i;
      EXPECT_TRUE(inText) << i;
    }
  }
  int32_t x = 0, y = 0;
  ASSERT_TRUE(para->PointOfPosition(Measure(), para->FirstPos + second->FirstChar, x, y));
  EXPECT_EQ(y, para->TopY + firstHeight);
  EXPECT_EQ(x, second->PaintX);
  // Past the paragraph's end: no point of its own; the document answers 15 pixels right of
  // the last character.
  EXPECT_FALSE(para->PointOfPosition(Measure(), para->FirstPos + para->PosCount, x, y));
  int32_t lastX = 0, lastY = 0;
  ASSERT_TRUE(doc->PointOfPosition(Measure(), doc->CharCount - 1, lastX, lastY));
  ASSERT_TRUE(doc->PointOfPosition(Measure(), doc->CharCount, x, y));
  EXPECT_EQ(x, lastX + 15);
  EXPECT_EQ(y, lastY);
}

TEST_F(HitFixture, LinkAndTitleUnderThePoint) {
  Render("<p title=\"Para\">See <a href=\"/wiki/Earth\" title=\"Planet\">the planet</a> and "
         "<a href=\"/wiki/Moon\">the moon</a></p>",
         400, 60);
  TSection* para = ParagraphWith("See");
  ASSERT_NE(para, nullptr);
  const LineRec* line = para->Line(0);
  const int32_t y = line->PaintY + line->TextHeight / 2;
  const auto at = [&](int32_t chars) { return line->PaintX + Width(para, chars) + 2; };
  struct Case {
    int32_t x;
    uint8_t flags;
    const char* url;
    const char* title;
  };
  const Case cases[] = {
      {at(0), guTitle, "", "Para"},
      {at(4), guUrl | guTitle, "/wiki/Earth", "Planet"},
      {at(13), guUrl | guTitle, "/wiki/Earth", "Planet"},
      {at(19), guUrl | guTitle, "/wiki/Moon", "Para"},
      {line->PaintX - 3, 0, "", ""},
      {line->PaintX + 390, 0, "", ""},
  };
  for (const Case& c : cases) {
    TUrlTarget* target = nullptr;
    TObject* control = nullptr;
    std::string title;
    const uint8_t flags = doc->GetUrlAt(Measure(), c.x, y, target, control, title);
    EXPECT_EQ(flags, c.flags) << c.x;
    EXPECT_EQ(target ? target->url : "", c.url) << c.x;
    if (flags & guTitle) {
      EXPECT_EQ(title, c.title) << c.x;
    }
    EXPECT_EQ(doc->HoverLink != nullptr, (flags & guUrl) != 0) << c.x;
  }
  // Above and below the line's text nothing is found.
  TUrlTarget* target = nullptr;
  TObject* control = nullptr;
  std::string title;
  EXPECT_EQ(doc->GetUrlAt(Measure(), at(4), line->PaintY, target, control, title) & guUrl, 0);
}

TEST_F(HitFixture, SelectedTextLeavesOutClosingBlanksAndBreaksBetweenParagraphs) {
  Render("<div>One two three</div><div>Four<br>five</div>", 300, 100);
  TSection* first = ParagraphWith("One");
  TSection* second = ParagraphWith("Four");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  struct Case {
    int32_t start, end; // document positions
    const char* text;
  };
  const int32_t f = first->FirstPos, s = second->FirstPos;
  const Case cases[] = {
      {f, f + 3, "One"},
      {f + 4, f + first->PosCount, "two three"},
      {f + 8, s + 4, "three\\u000D\\u000AFour"},
      {s, doc->CharCount, "Four\\u000D\\u000Afive"},
      {f + 2, f + 2, ""},
  };
  for (const Case& c : cases) {
    doc->SelStart = c.start;
    doc->SelEnd = c.end;
    char16_t buffer[100];
    const int32_t copied = doc->SelectionText(buffer, 100);
    std::u16string text(buffer);
    EXPECT_EQ(Narrow(text), c.text) << c.start << "-" << c.end;
    EXPECT_EQ(copied, c.start < c.end ? static_cast<int32_t>(text.size()) + 1 : 0);
  }
}

TEST_F(HitFixture, SearchForwardAndBackward) {
  Render("<p>Alpha beta alpha gamma</p>", 400, 60);
  TSection* para = ParagraphWith("Alpha");
  ASSERT_NE(para, nullptr);
  const int32_t f = para->FirstPos;
  struct Case {
    bool forward;
    int32_t from; // relative to the paragraph
    const char* text;
    bool matchCase;
    int32_t found; // relative; -1 for none
  };
  const Case cases[] = {
      {true, 0, "alpha", false, 0},    {true, 1, "alpha", false, 11},
      {true, 0, "Alpha", true, 0},     {true, 1, "Alpha", true, -1},
      {true, 0, "delta", false, -1},   {true, 23, "a", false, -1},
      {false, 23, "alpha", false, 11}, {false, 16, "alpha", false, 11},
      {false, 15, "alpha", false, 0},  {false, 23, "Alpha", true, 0},
      {false, 3, "alpha", false, -1},
  };
  for (const Case& c : cases) {
    std::u16string text;
    for (const char* p = c.text; *p; ++p)
      text += static_cast<char16_t>(*p);
    const int32_t found = c.forward ? doc->SearchForward(f + c.from, text, c.matchCase)
                                    : doc->SearchBackward(f + c.from, text, c.matchCase);
    EXPECT_EQ(found, c.found < 0 ? -1 : f + c.found)
        << (c.forward ? "forward " : "backward ") << c.from << " " << c.text;
  }
  char16_t ch = 0;
  TObject* obj = nullptr;
  ASSERT_TRUE(para->CharAt(f + 6, ch, obj));
  EXPECT_EQ(ch, u'b');
  EXPECT_EQ(obj, para);
  EXPECT_FALSE(para->CharAt(f + para->PosCount, ch, obj));
}

} // namespace
