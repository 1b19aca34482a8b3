// Paragraphs: cleaning the buffer, widths, line breaking at a width, line heights,
// alignment and justification, and lines around floats. Widths are given in measured text
// widths and heights in the font's measured line height.
#include "HtmlLayoutFixture.h"

namespace {

using ParagraphLayout = LayoutFixture;

TEST_F(ParagraphLayout, CloseTextCleansTheBuffer) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"  a   b  ", u"a b "},
      {u"a \b b", u"a\bb "},
      {u"ab \b", u"ab "},
      {u"\b", u"\b"},
      {u"ab\u00ADcd", u"abcd "},
      {u"   ", u""},
      {u"a \u00AD b", u"a b "},
      {u"\u00AD a", u" a "},
      {u"a\b  \bb", u"a\b\bb "},
      {u"a  \b  b  c", u"a\bb c "},
      {u"a\u00AD\u00AD  b\u00AD", u"a b "},
  };
  for (const auto& [in, out] : cases) {
    auto* s = new TSection(doc.get(), true, nullptr, Style("p", {}), nullptr);
    Fill(s, in);
    s->CloseText(static_cast<int32_t>(in.size()));
    EXPECT_EQ(s->Text, out);
    EXPECT_EQ(s->PosCount, static_cast<int32_t>(out.size()));
    EXPECT_EQ(s->BreakFlags.size(), out.size() + 1); // the sentinel
    delete s;
  }
  auto* s = new TSection(doc.get(), true, nullptr, Style("p", {}), nullptr);
  Fill(s, u"ab\u00ADcd");
  s->CloseText(5);
  EXPECT_EQ(s->BreakFlags, "ysyyyy");
  // Source positions survive the removal of the soft hyphen.
  EXPECT_EQ(s->SourceOfDocPos(2), 3);
  delete s;
}

TEST_F(ParagraphLayout, EveryKeptCharacterKeepsItsSourcePosition) {
  struct Piece {
    std::u16string text;
    std::vector<int32_t> positions; // one per character
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;    // appended one after the other
    int32_t closeAt;              // the source position of the final space
    std::u16string text;          // the closed text
    std::vector<int32_t> sources; // the source position of each of its characters
  };
  const auto from = [](int32_t first, size_t n) {
    std::vector<int32_t> p(n);
    for (size_t i = 0; i < n; ++i)
      p[i] = first + static_cast<int32_t>(i);
    return p;
  };
  const Case cases[] = {
      {"long text with a gap",
       {{u"abcdefghij klmnopqrst",
         [&] {
           std::vector<int32_t> p = from(0, 10);
           p.push_back(15);
           for (int32_t k : from(16, 10))
             p.push_back(k);
           return p;
         }()}},
       26,
       u"abcdefghij klmnopqrst ",
       [&] {
         std::vector<int32_t> p = from(0, 10);
         p.push_back(15);
         for (int32_t k : from(16, 11))
           p.push_back(k);
         return p;
       }()},
      {"spaces and a soft hyphen over several appends",
       {{u"  ab", from(0, 4)}, {u" ", {10}}, {u" cd\u00ADef", from(11, 6)}},
       17,
       u"ab cdef ",
       {2, 3, 10, 12, 13, 15, 16, 17}},
      {"spaces around a break",
       {{u"ab", from(0, 2)}, {u" ", {2}}, {u"\b", {3}}, {u" ", {4}}, {u"cd", from(5, 2)}},
       7,
       u"ab\bcd ",
       {0, 1, 3, 5, 6, 7}},
      {"a final break, and a final space, from elsewhere in the source",
       {{u"ab", from(0, 2)}, {u"\b", {8}}},
       12,
       u"ab ",
       {0, 1, 12}},
      {"a final space going on from the text", {{u"abc ", from(0, 4)}}, 12, u"abc ", {0, 1, 2, 12}},
      {"a surrogate pair shares its position",
       {{u"x\U0001F600y", {0, 1, 1, 2}}},
       3,
       u"x\U0001F600y ",
       {0, 1, 1, 2, 3}},
      {"long pieces with doubled spaces and jumps",
       {{u"one  two three four", from(100, 19)}, {u"  five six seven eight", from(200, 22)}},
       300,
       u"one two three four five six seven eight ",
       [&] {
         std::vector<int32_t> p = from(100, 4); // "one "
         for (int32_t k : from(105, 14))
           p.push_back(k); // "two three four"
         p.push_back(200); // " "
         for (int32_t k : from(202, 20))
           p.push_back(k); // "five six seven eight"
         p.push_back(300);
         return p;
       }()},
  };
  for (const Case& c : cases) {
    auto* s = new TSection(doc.get(), true, nullptr, Style("p", {}), nullptr);
    for (const Piece& piece : c.pieces) {
      TokenObj token;
      for (size_t i = 0; i < piece.text.size(); ++i)
        token.AddChar(piece.text[i], piece.positions[i]);
      s->AppendToken(token);
    }
    s->CloseText(c.closeAt);
    EXPECT_EQ(s->Text, c.text) << c.name;
    ASSERT_EQ(c.sources.size(), c.text.size()) << c.name;
    for (size_t i = 0; i < c.sources.size(); ++i)
      EXPECT_EQ(s->SourceOfDocPos(s->FirstPos + static_cast<int32_t>(i)), c.sources[i])
          << c.name << " at " << i;
    delete s;
  }
}

TEST_F(ParagraphLayout, EmptyParagraphIsDroppedUnlessItClears) {
  Para(u"   ");
  EXPECT_EQ(doc->GetCount(), 0);
  Para(u"", Style("p", {{"clear", "both"}}));
  EXPECT_EQ(doc->GetCount(), 1);
}

TEST_F(ParagraphLayout, LineBreaking) {
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string fits; // the text whose width (plus one pixel) the line gets
    bool breakWord;
    bool noBreak;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {"words", u"aaa bbb ccc", u"aaa bbb", false, false, {u"aaa bbb ", u"ccc "}},
      {"all on one line", u"aaa bbb", u"aaa bbb ccc", false, false, {u"aaa bbb "}},
      {"no-break space",
       u"aaa\u00A0bbb ccc",
       u"aaa\u00A0b",
       false,
       false,
       {u"aaa\u00A0bbb ", u"ccc "}},
      {"long word overflows", u"abcdefghij klm", u"abc", false, false, {u"abcdefghij ", u"klm "}},
      {"break-word cuts", u"abcdefghij", u"abcde", true, false, {u"abcde", u"fghij "}},
      {"hyphen", u"well-known fact", u"well-kno", false, false, {u"well-", u"known ", u"fact "}},
      {"forced break", u"aa \b bb", u"aa bb cc dd", false, false, {u"aa\b", u"bb "}},
      {"two breaks",
       u"aa\bbb cc dd\bee",
       u"bb cc",
       false,
       false,
       {u"aa\b", u"bb cc ", u"dd\b", u"ee "}},
      {"CJK",
       u"\u4E00\u4E8C\u4E09\u56DB",
       u"\u4E00\u4E8C",
       false,
       false,
       {u"\u4E00\u4E8C", u"\u4E09\u56DB "}},
      {"nobr", u"aa bb cc", u"aa b", false, true, {u"aa bb cc "}},
  };
  for (const Case& c : cases) {
    doc->Clear();
    NoBreak = c.noBreak;
    TSection* s = Para(c.text, Style("p", {{"word-wrap", c.breakWord ? "break-word" : "normal"}}));
    NoBreak = false;
    Layout(W(c.fits) + 1);
    EXPECT_EQ(Lines(s), c.lines) << c.name;
  }
}

// Outside a parse there is no style sheet for the "small" element: small-caps text is only
// upper-cased, in the paragraph's one font.
TEST_F(ParagraphLayout, SmallCapsOutsideAParseOnlyUpperCases) {
  PropStack.Top()->SetByName("font-variant", "small-caps");
  TSection* s = Para(u"ab Cd");
  EXPECT_EQ(s->Text, u"AB CD ");
  EXPECT_EQ(s->FontRuns.GetCount(), 1);
  EXPECT_EQ(PropStack.GetCount(), 1);
}

TEST_F(ParagraphLayout, SoftHyphenEndsALineWithAHyphen) {
  TSection* s = Para(u"fooba\u00ADrbazqux");
  Layout(W(u"fooba-") + 1);
  ASSERT_EQ(Lines(s).size(), 2u);
  EXPECT_EQ(Lines(s)[0], u"fooba");
  EXPECT_TRUE(s->Line(0)->EndsWithHyphen);
  EXPECT_EQ(s->Text.find(u'\u00AD'), std::u16string::npos);
}

TEST_F(ParagraphLayout, LargerFontLaterOnTheFirstLineIsMeasured) {
  TProperties* big = Style("big", {});
  big->values[piFontSize] = 40.0;
  big->cachedFont.reset();
  auto* s = new TSection(doc.get(), true, nullptr, Style("p", {}), nullptr);
  Fill(s, u"ab ");
  s->StartFontRun(big);
  Fill(s, u"WWWW WWWW");
  doc->AddSection(s, 12);
  // Room for every character at the first run's widest, but not for the large text.
  Layout(14 * s->FontRuns.Items(0)->MaxCharWidth);
  ASSERT_LT(14 * s->FontRuns.Items(0)->MaxCharWidth, s->TextRangeWidth(&canvas, 0, 12, true));
  EXPECT_GT(s->LineList.GetCount(), 1);
}

TEST_F(ParagraphLayout, LongWordWidensTheLayout) {
  Para(u"abcdefghijklmnop");
  Layout(W(u"abc"));
  EXPECT_GE(maxWidth, W(u"abcdefghijklmnop"));
}

TEST_F(ParagraphLayout, Alignment) {
  const int32_t width = W(u"aa bb cc") + 1;
  const int32_t first = W(u"aa bb cc");
  const int32_t last = W(u"dd");
  struct Case {
    const char* align;
    int32_t firstIndent, lastIndent;
  };
  const Case cases[] = {{"left", 0, 0},
                        {"center", (width - first) / 2, (width - last) / 2},
                        {"right", width - first, width - last},
                        {"justify", 0, 0}};
  for (const Case& c : cases) {
    doc->Clear();
    TSection* s = Para(u"aa bb cc dd", Style("p", {{"text-align", c.align}}));
    Layout(width);
    ASSERT_EQ(Lines(s).size(), 2u) << c.align;
    EXPECT_EQ(s->Line(0)->LineIndent, c.firstIndent) << c.align;
    EXPECT_EQ(s->Line(1)->LineIndent, c.lastIndent) << c.align;
  }
  // Justified: the extra room is shared by the spaces inside the line; the last line stays.
  TSection* s = doc->GetCount() ? static_cast<TSection*>(doc->Section(0)) : nullptr;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Line(0)->JustifyExtra, width - first);
  EXPECT_EQ(s->Line(0)->JustifySpaces, 2);
  EXPECT_EQ(s->Line(1)->JustifyExtra, 0);
  EXPECT_EQ(s->Line(1)->JustifySpaces, 0);
}

TEST_F(ParagraphLayout, JustifyCountsNoBreakSpaces) {
  TSection* s = Para(u"aa\u00A0bb cc dd ee", Style("p", {{"text-align", "justify"}}));
  Layout(W(u"aa\u00A0bb cc") + 1);
  EXPECT_EQ(s->Line(0)->JustifySpaces, 2);
  // The point of "cc" lies behind both widened spaces.
  int32_t x = 0, y = 0;
  ASSERT_TRUE(doc->PointOfPosition(&canvas, 6, x, y));
  EXPECT_EQ(x, W(u"aa\u00A0bb ") + s->Line(0)->JustifyExtra);
  EXPECT_EQ(y, 0);
}

TEST_F(ParagraphLayout, LineHeights) {
  const int32_t h = LineH();
  TSection* plain = Para(u"aa bb");
  EXPECT_EQ(Layout(W(u"aa") + 1), 2 * h);
  EXPECT_EQ(plain->FlowHeight, 2 * h);
  // A line-height smaller than the font: negative spacing, the odd pixel below.
  doc->Clear();
  const int32_t tight = h - 3;
  TSection* s =
      Para(u"aa bb", Style("p", {{"line-height", (std::to_string(tight) + "px").c_str()}}));
  EXPECT_EQ(Layout(W(u"aa") + 1), 2 * tight);
  EXPECT_EQ(s->Line(0)->SpaceAbove, -1);
  EXPECT_EQ(s->Line(0)->SpaceBelow, -2);
  EXPECT_EQ(s->Line(1)->LineY, tight);
  // A bare number multiplies the font size.
  doc->Clear();
  TProperties* doubled = Style("p", {{"line-height", "2"}});
  const int32_t size = -doubled->MakeFont()->GetHeight();
  Para(u"aa bb", doubled);
  EXPECT_EQ(Layout(W(u"aa") + 1), 4 * size);
}

TEST_F(ParagraphLayout, MeasureWidths) {
  TSection* s = Para(u"aa bbbb c");
  int32_t min = 0, max = 0;
  s->MeasureWidths(&canvas, min, max);
  EXPECT_EQ(min, W(u"bbbb"));
  EXPECT_EQ(max, W(u"aa bbbb c"));
  TSection* indented = Para(u"aa bbbb c", Style("p", {{"text-indent", "10px"}}));
  indented->MeasureWidths(&canvas, min, max);
  EXPECT_EQ(max, W(u"aa bbbb c") + 10);
  TSection* broken = Para(u"aa\bbbbb", nullptr);
  broken->MeasureWidths(&canvas, min, max);
  EXPECT_EQ(max, W(u"bbbb"));
}

// The bound a block compares with its room before it measures every word is never below
// the narrowest width: not where spaces may not break, letters are spaced closer than
// nothing, the text is italic or indented. Where it is below the room, a block takes the
// room as it would with the narrowest width.
TEST_F(ParagraphLayout, NarrowestWidthBoundHoldsTheWidestWord) {
  const std::u16string text = u"aa bbbbbbbb c-dd ee\u00A0ffff ggg";
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"color", "black"},        {"white-space", "nowrap"}, {"letter-spacing", "-3px"},
      {"letter-spacing", "4px"}, {"font-style", "italic"},  {"text-indent", "25px"},
      {"text-indent", "-25px"},  {"text-indent", "10%"},    {"font-size", "30pt"}};
  for (const bool noBreak : {false, true}) // as inside NOBR: no space may break
    for (const auto& [name, value] : cases) {
      doc->Clear();
      NoBreak = noBreak;
      TSection* bounded = Para(text, Style("p", {{name, value}}));
      TSection* measured = Para(text, Style("p", {{name, value}}));
      NoBreak = false;
      const int32_t bound = bounded->MinWidthBound(&canvas);
      int32_t min = 0, max = 0;
      measured->MeasureWidths(&canvas, min, max);
      EXPECT_GE(bound, min) << name << ": " << value << (noBreak ? " (no break)" : "");
      EXPECT_LE(bound, max + 100) << name << ": " << value;
    }
}

TEST_F(ParagraphLayout, WidthsFollowEachFontThroughTheDocumentsPages) {
  // Fonts that differ in one thing each, measured in turn by paragraphs of one document
  // over several pages: each paragraph is as wide as the text layer measures it in its
  // own font, whatever the document measured before.
  const std::u16string text = u"Wave \u2014 \u00C6r\u00F8 \u0416\u0443\u043A \u2030\u2192 tt";
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"font-weight", "normal"}, {"font-weight", "bold"},         {"letter-spacing", "-2px"},
      {"letter-spacing", "3px"}, {"font-size", "20pt"},           {"font-family", "Courier New"},
      {"font-weight", "normal"}, {"text-decoration", "underline"}};
  for (int round = 0; round < 2; ++round)
    for (const auto& [name, value] : cases) {
      doc->Clear();
      TProperties* style = Style("p", {{name, value}});
      TSection* s = Para(text, style);
      auto font = style->MakeFont();
      SelectFontWithSpacing(font.get(), &canvas);
      canvas.RequiredState(csHandleValid | csFontValid);
      SIZE size{0, 0};
      GetTextExtentPoint32W(canvas.GetHandle(), text.data(), static_cast<int>(text.size()), &size);
      ASSERT_EQ(s->Text.substr(0, text.size()), text) << name << ": " << value;
      EXPECT_EQ(s->TextRangeWidth(&canvas, 0, static_cast<int32_t>(text.size()), false), size.cx)
          << name << ": " << value;
      int32_t min = 0, max = 0;
      s->MeasureWidths(&canvas, min, max);
      EXPECT_EQ(max, size.cx) << name << ": " << value;
    }
}

TEST_F(ParagraphLayout, PreformattedNeverWraps) {
  TSection* s = Para(u"aa  bb cc", nullptr, nullptr, true);
  EXPECT_EQ(s->Text, u"aa  bb cc ");
  Layout(W(u"aa"));
  EXPECT_EQ(Lines(s), std::vector<std::u16string>{u"aa  bb cc "});
  EXPECT_EQ(maxWidth, W(u"aa  bb cc"));
  int32_t min, max;
  s->MeasureWidths(&canvas, min, max);
  EXPECT_EQ(min, max);
}

// A centred or right-aligned preformatted line is aligned in the room it has; one wider
// than that room starts at the left edge, so that all of it lies where the view scrolls.
TEST_F(ParagraphLayout, AlignedPreformattedLineStaysInReach) {
  const int32_t width = W(u"aaaa bbbb");
  struct Case {
    const char* align;
    const char16_t* text;
    int32_t indent;
  } cases[] = {
      {"right", u"aa", width - W(u"aa")},
      {"center", u"aa", (width - W(u"aa")) / 2},
      {"right", u"aaaa bbbb cccc", 0},
      {"center", u"aaaa bbbb cccc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.align << " " << W(c.text));
    doc->Clear();
    TSection* s = Para(c.text, Style("pre", {{"text-align", c.align}}), nullptr, true);
    Layout(width);
    ASSERT_EQ(Lines(s).size(), 1u);
    EXPECT_EQ(s->Line(0)->LineIndent, c.indent);
    EXPECT_GE(maxWidth, W(c.text));
  }
}

TEST_F(ParagraphLayout, TextIndentMovesTheFirstLine) {
  TSection* s = Para(u"aa bb", Style("p", {{"text-indent", "20px"}}));
  Layout(400);
  EXPECT_EQ(s->Line(0)->LineIndent, 20);
  doc->Clear();
  TSection* p = Para(u"aa bb", Style("p", {{"text-indent", "10%"}}));
  Layout(400);
  EXPECT_EQ(p->Line(0)->LineIndent, 40);
}

TEST_F(ParagraphLayout, LinesFlowAroundFloats) {
  const int32_t h = LineH();
  // A left float two lines tall and a right float one line tall.
  Block(Style(
      "div",
      {{"float", "left"}, {"width", "50px"}, {"height", (std::to_string(2 * h) + "px").c_str()}}));
  Block(Style(
      "div",
      {{"float", "right"}, {"width", "30px"}, {"height", (std::to_string(h) + "px").c_str()}}));
  std::u16string text;
  for (int i = 0; i < 80; ++i)
    text += u"ab ";
  TSection* s = Para(text);
  Layout(300);
  ASSERT_GT(s->LineList.GetCount(), 3);
  EXPECT_EQ(s->Line(0)->LineIndent, 50);
  EXPECT_EQ(s->Line(0)->AvailWidth, 300 - 50 - 30);
  EXPECT_EQ(s->Line(1)->LineIndent, 50);
  EXPECT_EQ(s->Line(1)->AvailWidth, 300 - 50);
  EXPECT_EQ(s->Line(2)->LineIndent, 0);
  EXPECT_EQ(s->Line(2)->AvailWidth, 300);
  // Beside the floats the lines are shorter.
  EXPECT_LE(W(Lines(s)[0].substr(0, Lines(s)[0].size() - 1)), 220);
}

TEST_F(ParagraphLayout, WordTooWideBesideAFloatMovesBelowIt) {
  const int32_t h = LineH();
  TBlock* f = Block(Style(
      "div",
      {{"float", "left"}, {"width", "80px"}, {"height", (std::to_string(h) + "px").c_str()}}));
  TSection* s = Para(u"abcdefghijklmnopq");
  Layout(W(u"abcdefghijklmnopq") + 40);
  ASSERT_EQ(s->LineList.GetCount(), 2);
  EXPECT_EQ(s->Line(0)->CharCount, 0); // the spacer
  EXPECT_EQ(s->Line(1)->LineY, f->PaintBottom);
  EXPECT_EQ(s->Line(1)->LineIndent, 0);
}

TEST_F(ParagraphLayout, EmptyClearingParagraphReachesBelowTheFloat) {
  TBlock* f = Block(Style("div", {{"float", "left"}, {"width", "50px"}, {"height", "40px"}}));
  Para(u"", Style("p", {{"clear", "left"}}));
  TSection* after = Para(u"x");
  Layout(300);
  EXPECT_EQ(f->PaintBottom, 40);
  EXPECT_EQ(after->TopY, 40);
  EXPECT_EQ(after->Line(0)->LineIndent, 0);
}

TEST_F(ParagraphLayout, LaidOutAgainInAPassItBreaksAsAParagraphLaidOutOnlyThere) {
  // A table cell is laid out to measure its row, then again to place it. Its paragraphs
  // must come out of the second layout as they would from that layout alone: moved where
  // the edges are the same, broken anew around a float or an edge that starts below the
  // paragraph's top.
  const int32_t h = LineH();
  std::u16string text;
  for (int i = 0; i < 30; ++i)
    text += u"ab ";
  TObject owner;
  struct Case {
    const char* name;
    int32_t y;
    bool floatBelow; // a left float from the second line to the fourth
    bool edgeBelow;  // an edge of the current block from the third line on
  };
  const Case cases[] = {
      {"same edges, lower", 500, false, false},
      {"same edges, higher", -40, false, false},
      {"a float below the top", 500, true, false},
      {"an edge from the third line", 500, false, true},
  };
  std::vector<std::u16string> plain;
  for (const Case& c : cases) {
    const auto setUp = [&](IndentManager& indents) {
      indents.Reset(0, 200);
      indents.current = &owner;
      if (c.floatBelow) indents.leftEdges.push_back(IndentRec{60, c.y + h, c.y + 4 * h, nullptr});
      if (c.edgeBelow) indents.rightEdges.push_back(IndentRec{120, c.y + 2 * h, 9999999, &owner});
    };
    TSection* again = Para(text);
    TSection* once = Para(text);
    IndentManager first;
    first.Reset(0, 200);
    first.current = &owner;
    int32_t width = 0, cursor = 0;
    again->Layout(&canvas, 0, 0, 0, 0, 200, 0, 0, &first, width, cursor);
    again->Line(0)->PaintY = 77; // as painting leaves it
    IndentManager second, alone;
    setUp(second);
    setUp(alone);
    int32_t widthAgain = 0, widthOnce = 0;
    cursor = 0;
    const int32_t heightAgain =
        again->Layout(&canvas, 0, c.y, 0, 0, 200, 0, 0, &second, widthAgain, cursor);
    cursor = 0;
    const int32_t heightOnce =
        once->Layout(&canvas, 0, c.y, 0, 0, 200, 0, 0, &alone, widthOnce, cursor);
    EXPECT_EQ(Lines(again), Lines(once)) << c.name;
    EXPECT_EQ(heightAgain, heightOnce) << c.name;
    EXPECT_EQ(widthAgain, widthOnce) << c.name;
    EXPECT_EQ(again->PaintBottom, once->PaintBottom) << c.name;
    ASSERT_EQ(again->LineList.GetCount(), once->LineList.GetCount()) << c.name;
    for (int32_t l = 0; l < once->LineList.GetCount(); ++l) {
      EXPECT_EQ(again->Line(l)->LineY, once->Line(l)->LineY) << c.name << " line " << l;
      EXPECT_EQ(again->Line(l)->LineIndent, once->Line(l)->LineIndent) << c.name << " line " << l;
      EXPECT_EQ(again->Line(l)->AvailWidth, once->Line(l)->AvailWidth) << c.name << " line " << l;
      EXPECT_EQ(again->Line(l)->PaintY, once->Line(l)->PaintY) << c.name << " line " << l;
    }
    // The cases below the first change the lines: they show the second layout looked.
    if (plain.empty()) {
      plain = Lines(once);
    } else if (c.floatBelow || c.edgeBelow) {
      EXPECT_NE(Lines(once), plain) << c.name;
    }
  }
}

} // namespace
