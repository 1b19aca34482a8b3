// List items and rule blocks: the labels of numbered items, the marker style from the list
// kind, the nesting level, TYPE and the style sheet, item numbers with START and VALUE, an
// item outside a list, the first baseline recorded for the marker, and the width and
// alignment of rule blocks.
#include "HtmlLayoutFixture.h"
#include "HtmlParserFixture.h"

#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutLists.h"

namespace {

// Checks list items and rule blocks on three levels. Labels are tested as a plain function of
// style and number, without a document. Items are read from parsed pages, gathered by one
// recursive walk over the document's blocks, and laid out only where margins or baselines are
// checked. Rules are tested twice: parsed from HTML, and built directly with a style and an
// alignment code. Cases that share a document empty it first, so pointers from one case must not
// be used in the next.
TEST(ListItemLabel, NumbersLettersAndRomanNumerals) {
  struct Case {
    ListStyleKind style;
    int32_t number;
    const char16_t* label;
  };
  // Numbers outside a style's range have fixed results too. Roman labels stop at XX, so 21 reads
  // like 20, and letters stop at z, so 27 reads like 26. Zero is "0." in roman but "@." in
  // upper-case letters, the character just before A. Marker styles without text give an empty
  // label.
  const Case cases[] = {
      {lbDecimal, 1, u"1."},
      {lbDecimal, 42, u"42."},
      {lbDecimal, 0, u"0."},
      {lbUpperRoman, 1, u"I."},
      {lbUpperRoman, 4, u"IV."},
      {lbUpperRoman, 20, u"XX."},
      {lbUpperRoman, 21, u"XX."},
      {lbLowerRoman, 9, u"ix."},
      {lbLowerRoman, 18, u"xviii."},
      {lbLowerRoman, 0, u"0."},
      {lbLowerAlpha, 1, u"a."},
      {lbLowerAlpha, 26, u"z."},
      {lbLowerAlpha, 27, u"z."},
      {lbUpperAlpha, 3, u"C."},
      {lbUpperAlpha, 0, u"@."},
      {lbLowerAlpha, -100, u"-100."},
      {lbDisc, 1, u""},
      {lbCircle, 1, u""},
      {lbSquare, 1, u""},
      {lbNone, 1, u""},
      {lbBlank, 1, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ListItemLabel(c.style, c.number), c.label) << int(c.style) << " " << c.number;
}

class ListItems : public ParserFixture {
protected:
  // Every list item of the document in order.
  std::vector<TBlockLI*> Items() {
    std::vector<TBlockLI*> out;
    CollectItems(doc.get(), out);
    return out;
  }
  // Walks depth first and adds an item before its content, so a nested item follows the one that
  // holds it. Sections that are not blocks are skipped without looking inside. The pointers
  // collected still belong to the document.
  static void CollectItems(const TCellBasic* cell, std::vector<TBlockLI*>& out) {
    for (int32_t i = 0; i < cell->GetCount(); ++i) {
      auto* block = dynamic_cast<TBlock*>(cell->Section(i));
      if (!block) continue;
      if (auto* item = dynamic_cast<TBlockLI*>(block)) out.push_back(item);
      // Runs for every block, item or not; without it the items of nested lists would be missed.
      CollectItems(block->ContentCell(), out);
    }
  }
};

TEST_F(ListItems, KindStyleAndNumber) {
  struct Item {
    uint8_t kind;
    ListStyleKind style;
    int32_t number;
  };
  struct Case {
    const char* html;
    std::vector<Item> items;
  };
  // VALUE changes the count for the items after it as well: 7 is followed by 8 and 9. TYPE is
  // case-sensitive, and an unknown one falls back to decimal. Each nested list counts from 1
  // again, while DT and DD share one count.
  const Case cases[] = {
      {"<ol><li>a<li>b</ol>", {{lkOrdered, lbDecimal, 1}, {lkOrdered, lbDecimal, 2}}},
      {"<ol start=3><li>a<li>b</ol>", {{lkOrdered, lbDecimal, 3}, {lkOrdered, lbDecimal, 4}}},
      {"<ol><li value=7>a<li>b<li>c</ol>",
       {{lkOrdered, lbDecimal, 7}, {lkOrdered, lbDecimal, 8}, {lkOrdered, lbDecimal, 9}}},
      {"<ol type=I><li>a</ol>", {{lkOrdered, lbUpperRoman, 1}}},
      {"<ol type=i><li>a</ol>", {{lkOrdered, lbLowerRoman, 1}}},
      {"<ol type=A><li>a</ol>", {{lkOrdered, lbUpperAlpha, 1}}},
      {"<ol type=a><li>a</ol>", {{lkOrdered, lbLowerAlpha, 1}}},
      {"<ol type=x><li>a</ol>", {{lkOrdered, lbDecimal, 1}}},
      // Nested unordered lists: disc, circle, square, then disc again.
      {"<ul><li>1<ul><li>2<ul><li>3<ul><li>4</ul></ul></ul></ul>",
       {{lkUnordered, lbDisc, 1},
        {lkUnordered, lbCircle, 1},
        {lkUnordered, lbSquare, 1},
        {lkUnordered, lbDisc, 1}}},
      {"<ul type=none><li>a</ul>", {{lkUnordered, lbNone, 1}}},
      {"<ul plain><li>a</ul>", {{lkUnordered, lbNone, 1}}},
      {"<menu><li>a</menu><dir><li>b</dir>", {{lkUnordered, lbDisc, 1}, {lkUnordered, lbDisc, 1}}},
      // Definition lists draw no markers; their default style says so too.
      {"<dl><dt>t<dd>d</dl>", {{lkDefinition, lbNone, 1}, {lkDefinition, lbNone, 2}}},
      // The style sheet's list-style-type wins.
      {"<style>li{list-style-type:lower-roman}</style><ul><li>a</ul>",
       {{lkUnordered, lbLowerRoman, 1}}},
      {"<ol><li style=\"list-style-type:square\">a</ol>", {{lkOrdered, lbSquare, 1}}},
      // An item outside a list.
      {"<li>a", {{lkNone, lbDisc, 1}}},
  };
  for (const Case& c : cases) {
    // The style rule for li in one case must not reach the later ones; the last case expects a
    // disc again.
    Reset();
    Parse(c.html);
    // No layout has run here: kind, style and number must already be set by parsing.
    const std::vector<TBlockLI*> items = Items();
    // Must stop the test on a mismatch, since the loop below indexes both vectors by the same i.
    ASSERT_EQ(items.size(), c.items.size()) << c.html;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->ListKind, c.items[i].kind) << c.html << " item " << i;
      EXPECT_EQ(items[i]->ListStyle, c.items[i].style) << c.html << " item " << i;
      EXPECT_EQ(items[i]->ItemNumber, c.items[i].number) << c.html << " item " << i;
    }
  }
}

TEST_F(ListItems, AnItemOutsideAListGetsALeftMargin) {
  Parse("<body marginwidth=0><li>a");
  Layout(400);
  std::vector<TBlockLI*> items = Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->Box[piMarginLeft], 16);
  Reset();
  Parse("<body marginwidth=0><li style=\"margin-left:5px\">a");
  Layout(400);
  // Fetched again because the earlier pointers belong to the page before the reset.
  items = Items();
  EXPECT_EQ(items[0]->Box[piMarginLeft], 5);
}

TEST_F(ListItems, TheFirstBaselineIsRecordedForTheMarker) {
  Parse("<ol><li>first line<li><p>in a paragraph</p><li><table><td>cell</table></ol>");
  Layout(400);
  const std::vector<TBlockLI*> items = Items();
  ASSERT_EQ(items.size(), 3u);
  const TSection* first = ParagraphWith("first");
  const LineRec* line = first->Line(0);
  // The baseline is the line's top plus the space above and the text height, less the descent. A
  // paragraph at 10 with no space above, text height 16 and descent 4 would give 22.
  EXPECT_EQ(items[0]->FirstLineY,
            first->LayoutY + line->TextHeight + line->SpaceAbove - line->MaxDescent);
  const TSection* second = ParagraphWith("paragraph");
  EXPECT_GT(items[1]->FirstLineY, second->LayoutY);
  EXPECT_LT(items[1]->FirstLineY, second->LayoutY + second->FlowHeight);
  // A table as the first content: the marker goes beside the table's bottom.
  const ThtmlTable* table = FindTable(items[2]->ContentCell());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(items[2]->FirstLineY, table->FlowBottom);
  // The document's slot must be null again after layout, also when the last item starts with a
  // table.
  EXPECT_EQ(doc->FirstBaselineSlot, nullptr);
}

TEST_F(ListItems, AnItemIsABlockBoxWhenItsDisplayIsSet) {
  Parse("<ul><li>plain<li style=\"display:block\">block<li style=\"display:inline\">inline"
        "</ul><div>division</div>");
  const std::vector<TBlockLI*> items = Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FALSE(items[0]->IsBlockBox());
  EXPECT_TRUE(items[1]->IsBlockBox());
  // Even inline counts: it is setting display that makes the item a block box, not the value
  // block.
  EXPECT_TRUE(items[2]->IsBlockBox());
  // Any other block is one.
  TBlock* division = nullptr;
  // Looks only at the body's direct children and stops at the first block that is not an item.
  for (int32_t i = 0; i < BodyBlock()->ContentCell()->GetCount() && !division; ++i) {
    auto* block = dynamic_cast<TBlock*>(BodyBlock()->ContentCell()->Section(i));
    if (block && !dynamic_cast<TBlockLI*>(block)) division = block;
  }
  ASSERT_NE(division, nullptr);
  EXPECT_TRUE(division->IsBlockBox());
}

TEST_F(ListItems, RulesOfParsedPages) {
  struct Case {
    const char* html;
    int32_t width, marginLeft, thickness;
  };
  // The room is 600 wide. Without ALIGN the rule is centred, so a width of 200 leaves (600 - 200)
  // / 2 = 200 on the left; aligned right, a width of 300 leaves 300. Thickness is 2 unless SIZE or
  // the style's height sets it.
  const Case cases[] = {
      {"<hr width=50% align=right>", 300, 300, 2},
      {"<hr width=200 align=left size=5>", 200, 0, 5},
      {"<hr width=200>", 200, 200, 2},
      {"<hr style=\"height:6px\">", 600, 0, 6},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(std::string("<body marginwidth=0>") + c.html);
    Layout(600);
    auto* block = dynamic_cast<THRBlock*>(BodyBlock()->ContentCell()->Section(0));
    ASSERT_NE(block, nullptr) << c.html;
    ASSERT_NE(block->Rule, nullptr) << c.html;
    EXPECT_EQ(block->ContentWidth, c.width) << c.html;
    EXPECT_EQ(block->Box[piMarginLeft], c.marginLeft) << c.html;
    EXPECT_EQ(block->Rule->RuleHeight, c.thickness) << c.html;
    EXPECT_EQ(block->Rule->RuleWidth, c.width) << c.html;
  }
}

using RuleBlocks = LayoutFixture;

TEST_F(RuleBlocks, WidthAndAlignment) {
  struct Case {
    // Refers to its elements without owning them; they live as long as the cases array, so a Case
    // must not be kept beyond it.
    std::initializer_list<std::pair<const char*, const char*>> style;
    // 1 is left, 2 centre and 3 right.
    uint8_t align;
    int32_t width, marginLeft;
  };
  // Right alignment replaces a given left margin: 600 - 200 = 400, not 410. A width of 900 is cut
  // to the room of 600. With a margin of 595 only 5 remain, yet the rule is 15 wide and keeps its
  // margin, ending at 610.
  const Case cases[] = {
      {{{"width", "50%"}}, 3, 300, 300},
      {{{"width", "50%"}}, 2, 300, 150},
      {{{"width", "50%"}}, 1, 300, 0},
      {{}, 2, 600, 0},
      {{{"width", "200px"}, {"margin-left", "10px"}}, 3, 200, 400},
      {{{"width", "900px"}}, 2, 600, 0},
      {{{"margin-left", "595px"}}, 1, 15, 595},
  };
  for (const Case& c : cases) {
    doc->Clear();
    auto* rule = new THRBlock(doc.get(), nullptr, doc.get(), Style("hr", c.style), c.align);
    // The document takes the rule over, so the test never deletes it.
    doc->AddSection(rule, 0);
    Layout(600);
    EXPECT_EQ(rule->ContentWidth, c.width) << int(c.align);
    EXPECT_EQ(rule->Box[piMarginLeft], c.marginLeft) << int(c.align);
  }
}

} // namespace
