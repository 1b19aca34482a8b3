// Block boxes: margin collapsing, widths and horizontal margins, floats and clearance,
// positioning, overflow, stacking order and the colour of side borders.
#include "HtmlLayoutFixture.h"

namespace {

using BlockLayout = LayoutFixture;

// The result is a temporary string. Callers that pass its c_str() to Style rely on the string
// living until the end of that full expression, so the pointer must not be kept in a variable.
std::string Px(int32_t n) {
  return std::to_string(n) + "px";
}

// Two positive margins give the larger one (20 and 30 give 30), two negative ones the lower one
// (-10 and -30 give -30), and mixed signs give the sum (-10 and 30 give 20). The last case swaps
// the sizes of the first, to show that the order does not matter.
TEST_F(BlockLayout, SiblingMarginsCollapse) {
  struct Case {
    int32_t bottom, top, gap;
  };
  const Case cases[] = {{20, 30, 30}, {-10, 30, 20}, {-10, -30, -30}, {30, 20, 30}};
  for (const Case& c : cases) {
    doc->Clear();
    TBlock* a = Block(Style("div", {{"height", "50px"}, {"margin-bottom", Px(c.bottom).c_str()}}));
    TBlock* b = Block(Style("div", {{"height", "50px"}, {"margin-top", Px(c.top).c_str()}}));
    Layout(400);
    // The whole gap is moved into the second block's top margin and the first block's bottom
    // margin becomes 0. Code that adds both margins up therefore counts the gap once.
    EXPECT_EQ(a->Box[piMarginBottom], 0) << c.bottom << " " << c.top;
    EXPECT_EQ(b->Box[piMarginTop], c.gap);
    EXPECT_EQ(b->TopY - a->FlowBottom, c.gap);
  }
}

// Two ways for a first block to lose its top margin: a margin left at its default becomes 0, and
// an explicit one of 8px collapses with the body's own 8px.
TEST_F(BlockLayout, FirstBlockInTheBody) {
  TProperties* bodyStyle = Style("body", {{"margin-top", "8px"}});
  auto* body = new TBodyBlock(doc.get(), nullptr, doc.get(), bodyStyle);
  doc->AddSection(body, 0);
  TProperties* defaulted = Style("p", {});
  // AutoMark goes straight into the values because the style is built without a margin-top; it
  // marks the margin as a default instead of a length.
  defaulted->values[piMarginTop] = AutoMark;
  TBlock* first = Block(defaulted, body->ContentCell());
  // Layout has not been called yet, so the 0 is already in the box once the block has been
  // created.
  EXPECT_EQ(first->Box[piMarginTop], 0);
  doc->Clear();
  auto* body2 = new TBodyBlock(doc.get(), nullptr, doc.get(), bodyStyle);
  doc->AddSection(body2, 0);
  TBlock* eight = Block(Style("div", {{"margin-top", "8px"}}), body2->ContentCell());
  EXPECT_EQ(eight->Box[piMarginTop], 0);
  Layout(400);
  // The collapsed pair takes 8 pixels, the body's margin alone, and not 16.
  EXPECT_EQ(eight->TopY, 8);
}

// Room left over beside a fixed width goes into the margins. With 600 available and 200 wide,
// text-align center gives 400 / 2 = 200 on both sides and right gives 400 on the left. A
// margin-left of 5px stops that: it stays 5 and the remaining 395 pixels go into neither margin.
TEST_F(BlockLayout, WidthsAndHorizontalMargins) {
  struct Case {
    const char* name;
    // An initializer_list does not own its pairs. They live as long as the array below because it
    // is brace-initialized in place; a Case copied out of it would point at dead pairs after the
    // array is gone.
    std::initializer_list<std::pair<const char*, const char*>> style;
    int32_t avail, width, left, right;
  };
  const Case cases[] = {
      {"centred by text-align", {{"width", "200px"}, {"text-align", "center"}}, 600, 200, 200, 200},
      {"right by text-align", {{"width", "200px"}, {"text-align", "right"}}, 600, 200, 400, 0},
      {"own margin stays",
       {{"width", "200px"}, {"text-align", "right"}, {"margin-left", "5px"}},
       600,
       200,
       5,
       0},
      {"auto margins",
       {{"width", "100px"}, {"margin-left", "auto"}, {"margin-right", "auto"}},
       601,
       100,
       250,
       250},
      {"percentage", {{"width", "50%"}}, 600, 300, 0, 0},
      {"auto width fills", {{"padding-left", "10px"}, {"margin-right", "20px"}}, 600, 570, 0, 20},
      {"auto left margin", {{"width", "100px"}, {"margin-left", "auto"}}, 600, 100, 500, 0},
  };
  // In the case of two auto margins, 601 - 100 leaves 501 pixels, which halve to 250 with the odd
  // pixel dropped. An auto width takes what padding and margin leave: 600 - 10 - 20 = 570.
  for (const Case& c : cases) {
    doc->Clear();
    TBlock* b = Block(Style("div", c.style));
    Layout(c.avail);
    EXPECT_EQ(b->ContentWidth, c.width) << c.name;
    EXPECT_EQ(b->Box[piMarginLeft], c.left) << c.name;
    EXPECT_EQ(b->Box[piMarginRight], c.right) << c.name;
  }
}

// A word longer than the room sticks out of its block alone: the block keeps the room, and
// the other lines of the block and of the blocks around it wrap there. A table keeps its
// minimum width and sticks out the same way.
TEST_F(BlockLayout, AutoWidthTakesTheRoomAndOnlyTooLongWordsStickOut) {
  const std::u16string words = u"abc def ghi jkl mno pqr stu";
  // The room is measured from the first three words, so the seven words need more than two lines
  // whatever font the fixture has.
  const int32_t room = W(u"abc def ghi");
  TBlock* list = Block(Style("ol", {}));
  TBlock* first = Block(Style("li", {}), list->ContentCell());
  TSection* before = Para(words, nullptr, first->ContentCell());
  TBlock* second = Block(Style("li", {}), list->ContentCell());
  TSection* url = Para(u"see http://example.org/a/long/unbroken/address then " + words, nullptr,
                       second->ContentCell());
  Layout(room);
  for (TBlock* b : {list, first, second})
    EXPECT_EQ(b->ContentWidth, room);
  // every line but the address's own fits in the room
  for (TSection* s : {before, url})
    for (int32_t i = 0; i < s->LineList.GetCount(); ++i) {
      const LineRec* line = s->Line(i);
      const std::u16string text(s->Text.substr(static_cast<size_t>(line->FirstChar),
                                               static_cast<size_t>(line->CharCount)));
      // The address's line is recognised by its text and must be wider than the room. If it were
      // not, the check would say nothing about words that stick out.
      if (text.find(u"http") != std::u16string::npos) {
        EXPECT_GT(W(text), room);
        continue;
      }
      // A line's characters include the blank it was broken at, which may hang over the edge, so
      // trailing blanks are cut before measuring. For a line of blanks alone, npos + 1 wraps to 0
      // and the measured text is empty.
      EXPECT_LE(W(text.substr(0, text.find_last_not_of(u' ') + 1)), room) << i;
    }
  EXPECT_GT(before->LineList.GetCount(), 2);
  // The blocks stay as wide as the room, but the width reported for the document still has to
  // cover the address, or a scroll range taken from it would end too early.
  EXPECT_GE(maxWidth, W(u"http://example.org/a/long/unbroken/address"));
}

// Three floats of 100 pixels fill the width of 300 exactly, so the fourth finds no place beside
// them.
TEST_F(BlockLayout, LeftFloatsSideBySideThenBelow) {
  std::vector<TBlock*> floats;
  const char* heights[] = {"40px", "60px", "30px", "20px"};
  for (const char* h : heights)
    floats.push_back(Block(Style("div", {{"float", "left"}, {"width", "100px"}, {"height", h}})));
  const int32_t height = Layout(300);
  EXPECT_EQ(floats[0]->ContentLeft, 0);
  EXPECT_EQ(floats[1]->ContentLeft, 100);
  EXPECT_EQ(floats[2]->ContentLeft, 200);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(floats[static_cast<size_t>(i)]->TopY, 0);
  EXPECT_EQ(floats[3]->ContentLeft, 0);
  // The fourth float goes one pixel below the bottom of the tallest one, 60 + 1 = 61, although the
  // first column is already free from 40 on.
  EXPECT_EQ(floats[3]->TopY, 61);
  // Floats take no flow height, but the document reaches down to the lowest of them.
  for (TBlock* f : floats)
    EXPECT_EQ(f->FlowHeight, 0);
  // 61 + 20: the fourth float's top plus its height.
  EXPECT_EQ(height, 81);
}

// A float of 500 pixels can never fit into 300, so moving it down would not help. It stays at 200,
// right below the plain block, and starts at the left edge.
TEST_F(BlockLayout, TooWideFloatStaysWhereItIs) {
  Block(Style("div", {{"float", "left"}, {"width", "100px"}, {"height", "20px"}}));
  Block(Style("div", {{"height", "200px"}}));
  TBlock* wide = Block(Style("div", {{"float", "left"}, {"width", "500px"}, {"height", "20px"}}));
  Layout(300);
  EXPECT_EQ(wide->TopY, 200);
  EXPECT_EQ(wide->ContentLeft, 0);
}

// Right floats are placed leftwards in source order: 400 - 100 = 300, then 300 - 50 = 250, then
// the nested one at 250 - 30 = 220. The inner block's left margin of 20 does not shift that
// result.
TEST_F(BlockLayout, RightFloatsStackFromTheRightEdge) {
  TBlock* a = Block(Style("div", {{"float", "right"}, {"width", "100px"}, {"height", "40px"}}));
  TBlock* b = Block(Style("div", {{"float", "right"}, {"width", "50px"}, {"height", "40px"}}));
  TBlock* inner = Block(Style("div", {{"margin-left", "20px"}}));
  TBlock* nested = Block(Style("div", {{"float", "right"}, {"width", "30px"}, {"height", "10px"}}),
                         inner->ContentCell());
  Layout(400);
  EXPECT_EQ(a->ContentLeft, 300);
  EXPECT_EQ(b->ContentLeft, 250);
  // Inside a block that starts 20 pixels in, a right float still meets the floats outside.
  EXPECT_EQ(nested->ContentLeft, 220);
}

// The inner block ends at 400 - 20 = 380, so its float starts at 380 - 30 = 350. The text line
// beside it gets the 350 pixels from the block's left edge to the float.
TEST_F(BlockLayout, TextBesideARightFloatInsideAnIndentedBlock) {
  TBlock* inner = Block(Style("div", {{"margin-right", "20px"}}));
  TBlock* f = Block(Style("div", {{"float", "right"}, {"width", "30px"}, {"height", "40px"}}),
                    inner->ContentCell());
  TSection* s = Para(u"text beside", nullptr, inner->ContentCell());
  Layout(400);
  EXPECT_EQ(f->ContentLeft, 350);
  EXPECT_EQ(s->Line(0)->AvailWidth, 350);
}

// The float takes no flow height, so the next block starts at 0 and ends at 10. The cleared block
// needs 50 - 10 = 40 pixels of clearance to start at the float's bottom, 50, without the extra
// pixel that a wrapped float gets.
TEST_F(BlockLayout, ClearanceBringsABlockBelowTheFloat) {
  TBlock* f = Block(Style("div", {{"float", "left"}, {"width", "100px"}, {"height", "50px"}}));
  TBlock* next = Block(Style("div", {{"height", "10px"}}));
  TBlock* cleared = Block(Style("div", {{"clear", "left"}, {"height", "10px"}}));
  Layout(400);
  EXPECT_EQ(f->FlowHeight, 0);
  EXPECT_EQ(next->TopY, 0);
  EXPECT_EQ(cleared->TopY, 50);
  EXPECT_EQ(cleared->Clearance, 40);
}

// The left position is worked out from the right edge: 500 - 10 - 100 = 390. Being out of the
// flow, the block adds no height.
TEST_F(BlockLayout, AbsoluteBlockFromTheRight) {
  TBlock* b =
      Block(Style("div", {{"position", "absolute"}, {"right", "10px"}, {"width", "100px"}}));
  Layout(500);
  EXPECT_EQ(b->LeftOffset, 390);
  EXPECT_EQ(b->ContentLeft, 390);
  EXPECT_EQ(b->FlowHeight, 0);
}

// A set height cuts taller text, here at 50 pixels, but never to less than one line: the block of
// 3px grows to the line height. Hidden overflow with a width and no height does not turn clipping
// on.
TEST_F(BlockLayout, OverflowHidden) {
  const int32_t h = LineH();
  TBlock* clipped =
      Block(Style("div", {{"overflow", "hidden"}, {"width", "100px"}, {"height", "50px"}}));
  std::u16string text;
  for (int i = 0; i < 40; ++i)
    text += u"ab ";
  Para(text, nullptr, clipped->ContentCell());
  TBlock* small =
      Block(Style("div", {{"overflow", "hidden"}, {"width", "100px"}, {"height", "3px"}}));
  Para(u"x", nullptr, small->ContentCell());
  TBlock* narrow = Block(Style("div", {{"overflow", "hidden"}, {"width", "20px"}}));
  Layout(400);
  EXPECT_EQ(clipped->InnerBottom - clipped->TopY, 50);
  EXPECT_EQ(small->InnerBottom - small->TopY, h);
  EXPECT_FALSE(narrow->ClipContent);
  EXPECT_TRUE(clipped->ClipContent);
}

TEST_F(BlockLayout, DrawOrderFollowsTheStackLevel) {
  TBlock* outer = Block(Style("div", {}));
  const char* levels[] = {"-1", "0", "2", "0", "-3"};
  std::vector<TBlock*> inner;
  for (const char* z : levels)
    inner.push_back(
        Block(Style("div", {{"position", "relative"}, {"z-index", z}}), outer->ContentCell()));
  Layout(400);
  // Indexes into the blocks in source order, sorted by level: -3, -1, 0, 0, 2. The two blocks of
  // level 0 keep their source order, so the sort has to be stable.
  const size_t expected[] = {4, 0, 1, 3, 2};
  // Stops the test on a wrong count, before the loop reads entries that may not exist.
  ASSERT_EQ(outer->DrawOrder.GetCount(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(outer->DrawOrder.Get(i), inner[expected[i]]) << i;
}

TEST_F(BlockLayout, SideBorderWithoutColourTakesTheTextColour) {
  TBlock* b = Block(Style(
      "div", {{"color", "#102030"}, {"border-style", "solid"}, {"border-left-color", "#0000ff"}}));
  Layout(400);
  int32_t text;
  // The expected numbers come from ParseColor, so the comparison does not depend on how a colour
  // is packed into the integer.
  ParseColor("#102030", true, text);
  int32_t blue;
  ParseColor("#0000ff", true, blue);
  EXPECT_EQ(b->Box[piBorderTopColor], text);
  EXPECT_EQ(b->Box[piBorderRightColor], text);
  EXPECT_EQ(b->Box[piBorderBottomColor], text);
  EXPECT_EQ(b->Box[piBorderLeftColor], blue);
}

// Blocks of one style share its values; each still gets the box its own em size, text
// colour and room give, whichever of them was resolved first.
TEST_F(BlockLayout, BlocksOfOneStyleResolveTheirOwnBoxes) {
  TProperties* style = Style("div", {{"margin-left", "2em"},
                                     {"width", "50%"},
                                     {"border-style", "solid"},
                                     {"border-top-width", "3px"}});
  TBlock* wide = Block(Style("div", {{"width", "300px"}}));
  TBlock* narrow = Block(Style("div", {{"width", "200px"}}));
  TBlock* first = Block(style, wide->ContentCell());
  TBlock* sameAsFirst = Block(style, wide->ContentCell());
  TBlock* inNarrow = Block(style, narrow->ContentCell());
  TBlock* largerFont = Block(style, wide->ContentCell());
  TBlock* otherColour = Block(style, wide->ContentCell());
  // The four blocks are given the first one's values, so a result remembered along with them could
  // leak from one block into another. That is the mistake this test is there to catch.
  for (TBlock* b : {sameAsFirst, inNarrow, largerFont, otherColour})
    b->StyleValues = first->StyleValues;
  // Font size and colour are changed before the layout, since the boxes are resolved from them
  // there. Doubling the em size makes a margin of 2em equal to four of the first block's em.
  largerFont->EmPixels = 2 * first->EmPixels;
  otherColour->TextColor = 0x123456;
  Layout(400);
  const int32_t em = first->EmPixels;
  // With an em of 0 the margins of the small and the larger font would both be 0 and the
  // comparison would prove nothing.
  ASSERT_GT(em, 0);
  // The width of 50% follows the parent, 150 in 300 and 100 in 200, and ignores the font size; the
  // margin in em follows the font and ignores the parent.
  struct Case {
    const char* name;
    TBlock* block;
    int32_t marginLeft, width, borderColour;
  } cases[] = {
      {"first", first, 2 * em, 150, first->TextColor},
      {"same as the first", sameAsFirst, 2 * em, 150, first->TextColor},
      {"in a narrower block", inNarrow, 2 * em, 100, first->TextColor},
      {"larger font", largerFont, 4 * em, 150, first->TextColor},
      {"other text colour", otherColour, 2 * em, 150, 0x123456},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.block->Box[piMarginLeft], c.marginLeft) << c.name;
    EXPECT_EQ(c.block->ContentWidth, c.width) << c.name;
    EXPECT_EQ(c.block->Box[piBorderTopWidth], 3) << c.name;
    EXPECT_EQ(c.block->Box[piBorderTopColor], c.borderColour) << c.name;
  }
}

// A block's box comes from what it was computed from last whatever the order of the
// widths it is laid out in: one whose values are percentages keeps two results apart,
// one without any gives the same box at every width.
TEST_F(BlockLayout, BoxesFollowTheWidthTheyAreLaidOutIn) {
  TBlock* relative = Block(Style("div", {{"width", "50%"}, {"margin-left", "10%"}}));
  TBlock* fixed = Block(Style("div", {{"width", "120px"}, {"margin-left", "7px"}}));
  // The same two blocks are laid out again and again without clearing. The widths return to
  // earlier values, repeat one directly and use three different ones, so a result kept for one
  // width would show up if it were used for another. At 300 the relative block must be 150 wide
  // with a margin of 30.
  for (int32_t width : {400, 200, 400, 300, 200, 200, 400}) {
    Layout(width);
    EXPECT_EQ(relative->ContentWidth, width / 2) << width;
    EXPECT_EQ(relative->Box[piMarginLeft], width / 10) << width;
    EXPECT_EQ(fixed->ContentWidth, 120) << width;
    EXPECT_EQ(fixed->Box[piMarginLeft], 7) << width;
  }
}

// The hidden block's text takes neither height nor document positions: the following paragraph
// starts at Y 0 and at position 0.
TEST_F(BlockLayout, DisplayNoneTakesNoSpace) {
  TBlock* hidden = Block(Style("div", {{"display", "none"}, {"height", "50px"}}));
  Para(u"x", nullptr, hidden->ContentCell());
  TSection* after = Para(u"y");
  Layout(400);
  EXPECT_EQ(hidden->FlowHeight, 0);
  EXPECT_EQ(after->TopY, 0);
  EXPECT_EQ(after->FirstPos, 0);
}

// Measuring needs no layout first. The minimum is the longest word and the maximum the unbroken
// text, both with the 5 + 7 = 12 pixels of padding and margin added. A fixed width replaces both,
// even for an empty block.
TEST_F(BlockLayout, MeasureWidths) {
  TBlock* b = Block(Style("div", {{"padding-left", "5px"}, {"margin-right", "7px"}}));
  Para(u"aa bbbb", nullptr, b->ContentCell());
  int32_t min, max;
  b->MeasureWidths(&canvas, min, max);
  EXPECT_EQ(min, W(u"bbbb") + 12);
  EXPECT_EQ(max, W(u"aa bbbb") + 12);
  TBlock* fixed = Block(Style("div", {{"width", "300px"}}));
  fixed->MeasureWidths(&canvas, min, max);
  EXPECT_EQ(min, 300);
  EXPECT_EQ(max, 300);
}

TEST_F(BlockLayout, DropTrailingDefaultMargin) {
  EXPECT_FALSE(doc->DropTrailingDefaultMargin()); // no block at all
  TProperties* defaulted = Style("p", {});
  // AutoMark makes the margin a default one, which comes out as 14 pixels in the box. Such a
  // margin may be dropped, while the explicit 5px at the end of this test may not.
  defaulted->values[piMarginBottom] = AutoMark;
  TBlock* a = Block(defaulted);
  Block(Style("div", {{"position", "absolute"}})); // passed over
  EXPECT_EQ(a->Box[piMarginBottom], 14);
  EXPECT_TRUE(doc->DropTrailingDefaultMargin());
  EXPECT_EQ(a->Box[piMarginBottom], 0);
  // Text after the block: its margin is not trailing and stays.
  TBlock* b = Block(defaulted);
  Para(u"text");
  EXPECT_FALSE(doc->DropTrailingDefaultMargin());
  EXPECT_EQ(b->Box[piMarginBottom], 14);
  Block(Style("div", {{"margin-bottom", "5px"}}));
  EXPECT_FALSE(doc->DropTrailingDefaultMargin());
}

TEST_F(BlockLayout, TitleOfTheBlockUnderThePoint) {
  TBlock* b = Block(Style("div", {{"height", "40px"}}));
  b->Title = "Hint";
  // The rectangle is set by hand and decides the hit. The layout makes the block 400 wide, yet a
  // point at X 150 still misses it.
  b->BorderRect = RECT{0, 0, 100, 40};
  Layout(400);
  TUrlTarget* url = nullptr;
  TObject* control = nullptr;
  std::string title;
  // The answer is 0 although the title is filled in, so callers have to look at the title as well
  // as at the returned flags.
  EXPECT_EQ(doc->GetUrlAt(&canvas, 10, 10, url, control, title), 0);
  EXPECT_EQ(title, "Hint");
  // The title is passed by reference, and the hint from the first call would otherwise still be in
  // it.
  title.clear();
  doc->GetUrlAt(&canvas, 150, 10, url, control, title);
  EXPECT_EQ(title, "");
}

// The lengths are cut to MaxStyleLength in either direction; 9999999999 would not even fit into 32
// bits. The cut margin and height cancel out, which brings the following paragraph back to 0.
TEST_F(BlockLayout, HugeLengthsAreCut) {
  TBlock* b = Block(Style("div", {{"margin-top", "-9999999999px"},
                                  {"height", "9999999999px"},
                                  {"padding-left", "99999999in"}}));
  TSection* after = Para(u"after");
  Layout(400);
  EXPECT_EQ(b->Box[piMarginTop], -MaxStyleLength);
  EXPECT_EQ(b->Box[piHeight], MaxStyleLength);
  EXPECT_EQ(b->Box[piPaddingLeft], MaxStyleLength);
  EXPECT_EQ(after->TopY, 0);
}

TEST_F(BlockLayout, DeepNestingLaysOut) {
  TCellBasic* cell = doc.get();
  TProperties* style = Style("div", {{"margin-left", "1px"}});
  TBlock* deepest = nullptr;
  // One pixel of margin per level makes the left edge count the levels: at the deepest block kept
  // it equals MaxBlockNesting.
  for (int i = 0; i < MaxBlockNesting; ++i) {
    deepest = Block(style, cell);
    cell = deepest->ContentCell();
  }
  TSection* s = Para(u"deep", nullptr, cell);
  // Far deeper nesting keeps its content, laid out in the deepest container kept.
  for (int i = 0; i < 5000; ++i)
    cell = Block(style, cell)->ContentCell();
  TSection* deeper = Para(u"deeper", nullptr, cell);
  Layout(1000);
  EXPECT_EQ(deepest->ContentLeft, MaxBlockNesting);
  // The text nested 5000 levels deeper is the last section of the deepest kept block's own cell.
  // Its positions and its line follow directly on those of the text before it.
  EXPECT_EQ(deepest->ContentCell()->IndexOf(deeper), deepest->ContentCell()->GetCount() - 1);
  EXPECT_EQ(deeper->FirstPos, s->FirstPos + s->PosCount);
  EXPECT_EQ(deeper->TopY, s->TopY + LineH());
}

} // namespace
