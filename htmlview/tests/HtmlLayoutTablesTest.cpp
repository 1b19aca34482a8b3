// Table layout on parsed pages: the grid with row and column spans, column widths from
// fixed and percentage widths, row heights and vertical alignment, cell padding and
// spacing, the table block's width, alignment and border, floats beside and around
// tables, captions and nested tables.
#include "HtmlParserFixture.h"

#include "htmlview/HtmlLayoutLists.h"
#include "htmlview/HtmlLayoutTables.h"

#include <numeric>

namespace {

class TableLayout : public ParserFixture {
protected:
  // Parses a page without body margins and lays it out at Width.
  void Page(const std::string& html, int32_t width = 800) {
    Reset();
    Parse("<body marginwidth=0 marginheight=0>" + html);
    Layout(width);
  }

  static int32_t Sum(const std::vector<int32_t>& v) {
    return std::accumulate(v.begin(), v.end(), 0);
  }

  TCellObj* CellAt(int32_t row, int32_t column) { return Table()->Row(row)->Cell(column); }

  // The first paragraph in the content of the cell at Row and Column.
  TSection* ParagraphIn(int32_t row, int32_t column) {
    std::vector<TSection*> paragraphs;
    Collect(CellAt(row, column)->Content.get(), paragraphs);
    return paragraphs.empty() ? nullptr : paragraphs[0];
  }

  // The width of Text in the default font.
  int32_t TextWidth(const std::string& text) {
    Page("<table cellspacing=0 cellpadding=0><td nowrap>" + text + "</table>");
    return Table()->ColWidths[0];
  }
};

TEST_F(TableLayout, GridOfSpans) {
  struct Case {
    const char* html;
    const char* grid;
    int32_t columns;
  };
  const Case cases[] = {
      // A column span wider than the table: empty trailing columns are removed again.
      {"<table><tr><td colspan=3>a<tr><td>b<td>c</table>", "tr{td{'a'} -} tr{td{'b'} td{'c'}}", 2},
      {"<table><tr><td colspan=2>a<td>x<tr><td>b<td>c<td>d</table>",
       "tr{td{'a'} - td{'x'}} tr{td{'b'} td{'c'} td{'d'}}", 3},
      // A row span beyond the last row is cut; the rows below get dummies.
      {"<table><tr><td rowspan=5>a<td>b<tr><td>c</table>", "tr{td{'a'} td{'b'}} tr{- td{'c'}}", 2},
      {"<table><tr><td>a<td rowspan=3>b<tr><td>c<tr><td>d</table>",
       "tr{td{'a'} td{'b'}} tr{td{'c'} -} tr{td{'d'} -}", 2},
      // A short row under a span is padded before its dummy.
      {"<table><tr><td>a<td>b<td rowspan=2>c<tr></table>", "tr{td{'a'} td{'b'} td{'c'}} tr{- - -}",
       3},
      // Both spans at once.
      {"<table><tr><td colspan=2 rowspan=2>a<td>b<tr><td>c<tr><td>d<td>e<td>f</table>",
       "tr{td{'a'} - td{'b'}} tr{- - td{'c'}} tr{td{'d'} td{'e'} td{'f'}}", 3},
  };
  for (const Case& c : cases) {
    Page(c.html);
    ThtmlTable* table = Table();
    ASSERT_NE(table, nullptr) << c.html;
    EXPECT_EQ(DumpRows(table), c.grid) << c.html;
    EXPECT_EQ(table->ColumnCount, c.columns) << c.html;
    EXPECT_EQ(static_cast<int32_t>(table->ColWidths.size()), c.columns) << c.html;
  }
  Page("<table><tr><td rowspan=5>a<td>b<tr><td>c</table>");
  EXPECT_EQ(CellAt(0, 0)->RowSpan, 2);
  Page("<table><tr><td colspan=3>a<tr><td>b<td>c</table>");
  EXPECT_EQ(CellAt(0, 0)->ColSpan, 2);
}

TEST_F(TableLayout, SpansCannotMakeTheGridQuadratic) {
  // Every row spans all rows below it: the grid would hold a dummy for each pair of rows.
  std::string html = "<table>";
  for (int i = 0; i < 600; ++i)
    html += "<tr><td rowspan=1000>x";
  html += "</table><table><tr>";
  for (int i = 0; i < 200; ++i)
    html += "<td colspan=1000>y";
  Page(html + "</table>");
  TBlockCell* body = BodyBlock()->ContentCell();
  ASSERT_EQ(body->GetCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const ThtmlTable* table = dynamic_cast<TTableBlock*>(body->Section(i))->Table;
    int64_t cells = 0, dummies = 0;
    for (int32_t r = 0; r < table->RowCount(); ++r)
      for (int32_t c = 0; c < table->Row(r)->GetCount(); ++c)
        (table->Row(r)->Cell(c)->IsDummy() ? dummies : cells) += 1;
    EXPECT_LE(dummies, 100 * cells + 10000);
    EXPECT_GT(dummies, 0);
  }
  // Spans within the bounds are kept whole.
  Page("<table><tr><td rowspan=3>a<td>b<tr><td>c<tr><td>d</table>");
  EXPECT_EQ(CellAt(0, 0)->RowSpan, 3);
}

TEST_F(TableLayout, CellWidthInPixelsSetsTheColumnLimits) {
  Page("<table><td width=300>a</table>");
  ThtmlTable* table = Table();
  // The width plus the cell's padding (1 on each side) and one cell spacing (2).
  EXPECT_EQ(table->ColMinWidths[0], 304);
  EXPECT_EQ(table->ColMaxWidths[0], 304);
  EXPECT_EQ(table->ColWidths[0], 304);
  EXPECT_EQ(table->LaidOutWidth, 306);
  EXPECT_TRUE(table->HasFixedCells);
}

TEST_F(TableLayout, PercentageColumnsShareTheTableWidth) {
  struct Case {
    const char* html;
    int32_t first, second;
  };
  const Case cases[] = {
      {"<table width=500 cellspacing=0><td width=30%>a<td width=70%>b</table>", 150, 350},
      // The spacing is taken first: 498 pixels in the ratio 3 to 7.
      {"<table width=500><td width=30%>a<td width=70%>b</table>", 149, 349},
      // A column without a percentage takes what the others leave.
      {"<table width=500 cellspacing=0><td width=20%>a<td>b</table>", 100, 400},
  };
  for (const Case& c : cases) {
    Page(c.html);
    ThtmlTable* table = Table();
    EXPECT_EQ(table->ColWidths[0], c.first) << c.html;
    EXPECT_EQ(table->ColWidths[1], c.second) << c.html;
    EXPECT_EQ(table->LaidOutWidth, 500) << c.html;
  }
}

TEST_F(TableLayout, FreeColumnsTakeTheirWidestWidthWhenThereIsRoom) {
  const std::string html =
      "<table><td>short<td>a much longer cell with several words in it</table>";
  Page(html, 1000);
  ThtmlTable* table = Table();
  EXPECT_EQ(table->ColWidths, table->ColMaxWidths);
  const int32_t natural = table->LaidOutWidth;
  // Narrower than that, the columns lie between their limits and fill the room exactly.
  Page(html, natural - 60);
  table = Table();
  EXPECT_EQ(table->LaidOutWidth, natural - 60);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_GE(table->ColWidths[i], table->ColMinWidths[i]);
    EXPECT_LE(table->ColWidths[i], table->ColMaxWidths[i]);
  }
  // Narrower than the minimum: the minimum widths, wider than the room.
  Page(html, 20);
  table = Table();
  EXPECT_EQ(table->ColWidths, table->ColMinWidths);
  EXPECT_GT(table->LaidOutWidth, 20);
}

TEST_F(TableLayout, PaddingSpacingAndRowHeights) {
  const int32_t w = TextWidth("x");
  Page("<table cellpadding=5 cellspacing=3><td>x</table>");
  ThtmlTable* table = Table();
  TSection* x = ParagraphIn(0, 0);
  ASSERT_NE(x, nullptr);
  const int32_t lineH = x->FlowHeight;
  EXPECT_EQ(table->LaidOutWidth, 3 + (w + 10 + 3));
  EXPECT_EQ(table->RowHeights[0], lineH + 10 + 3);
  EXPECT_EQ(table->FlowHeight, lineH + 10 + 3 + 3);
  EXPECT_EQ(x->LayoutY, table->TopY + 3 + 5);
  // The cell's width covers its column; its height the row's.
  EXPECT_EQ(CellAt(0, 0)->Width, w + 10 + 3);
  EXPECT_EQ(CellAt(0, 0)->Height, lineH + 10 + 3);
}

TEST_F(TableLayout, SpecifiedHeightsAndVerticalAlignment) {
  Page("<table cellspacing=0 cellpadding=0><tr><td height=100 valign=bottom>a"
       "<td valign=top>b<td>c<td valign=baseline>d</table>");
  ThtmlTable* table = Table();
  const int32_t lineH = ParagraphIn(0, 0)->FlowHeight;
  EXPECT_EQ(table->RowHeights[0], 100);
  EXPECT_EQ(CellAt(0, 0)->VAlignOffset, 100 - lineH);
  EXPECT_EQ(CellAt(0, 1)->VAlignOffset, 0);
  EXPECT_EQ(CellAt(0, 2)->VAlignOffset, (100 - lineH) / 2);
  EXPECT_EQ(CellAt(0, 3)->VAlignOffset, 0);
  EXPECT_EQ(ParagraphIn(0, 0)->LayoutY, table->TopY + 100 - lineH);
  // A row height in percent reaches every cell of the row.
  Page("<table><tr height=50%><td>a<td height=70%>b</table>");
  EXPECT_EQ(CellAt(0, 0)->SpecHeightPercent, 50);
  EXPECT_EQ(CellAt(0, 1)->SpecHeightPercent, 70);
  // A table with a height gives it to its rows.
  Page("<table height=200 cellspacing=0><tr><td>a<tr><td height=120>b</table>");
  table = Table();
  EXPECT_EQ(Sum(table->RowHeights), 200);
  EXPECT_EQ(table->RowHeights[1], 120);
}

TEST_F(TableLayout, RowSpansShareTheirHeight) {
  Page("<table cellspacing=0 cellpadding=0><tr><td rowspan=2 height=300>a<td>b<tr><td>c</table>");
  ThtmlTable* table = Table();
  const int32_t lineH = ParagraphIn(0, 1)->FlowHeight;
  ASSERT_EQ(table->RowHeights.size(), 2u);
  EXPECT_EQ(Sum(table->RowHeights), 300);
  EXPECT_EQ(table->RowHeights[0], lineH + (300 - 2 * lineH) / 2);
  EXPECT_EQ(CellAt(0, 0)->Height, 300);
  EXPECT_EQ(table->Row(0)->SpanHeight, 300);
}

TEST_F(TableLayout, HeaderAndFooterRows) {
  struct Case {
    const char* html;
    bool headerFooter;
    int32_t headRows;
  };
  const Case cases[] = {
      {"<table><thead><tr><td>h</thead><tfoot><tr><td>f</tfoot><tbody><tr><td>b</table>", true, 1},
      {"<table><thead><tr><td>h<tr><td>h2</thead><tbody><tr><td>b</table>", true, 2},
      {"<table><tfoot><tr><td>f</tfoot><tbody><tr><td>b</table>", true, 0},
      {"<table><thead><tr><td>h</thead></table>", false, 1},
      {"<table><tr><td>b</table>", false, 0},
  };
  for (const Case& c : cases) {
    Page(c.html);
    ThtmlTable* table = Table();
    EXPECT_EQ(table->HasHeaderFooter, c.headerFooter) << c.html;
    EXPECT_EQ(table->HeadRowCount, c.headRows) << c.html;
  }
  Page("<table><tfoot><tr><td>f</tfoot><tbody><tr><td>b1<tr><td>b2</table>");
  ThtmlTable* table = Table();
  EXPECT_EQ(table->TailFirstRow, 2);
  EXPECT_EQ(table->TailOffset, table->RowHeights[0] + table->RowHeights[1]);
  EXPECT_EQ(table->TailHeight, table->RowHeights[2]);
}

TEST_F(TableLayout, TableBlockWidthAndAlignment) {
  struct Case {
    const char* html;
    int32_t width, marginLeft;
  };
  const Case cases[] = {
      {"<table width=50%><td>a</table>", 400, 0},
      {"<table width=50% align=center><td>a</table>", 400, 200},
      {"<center><table width=200><td>a</table></center>", 200, 300},
      {"<div align=right><table width=200><td>a</table></div>", 200, 600},
      {"<table style=\"width:300px\"><td>a</table>", 300, 0},
      {"<table style=\"width:25%\"><td>a</table>", 200, 0},
  };
  for (const Case& c : cases) {
    Page(c.html);
    TTableBlock* block = FindTableBlock(doc.get());
    ASSERT_NE(block, nullptr) << c.html;
    EXPECT_EQ(block->ContentWidth, c.width) << c.html;
    EXPECT_EQ(block->Box[piMarginLeft], c.marginLeft) << c.html;
    EXPECT_EQ(block->Table->LaidOutWidth, c.width) << c.html;
  }
  // A width narrower than the content gives way to it.
  const int32_t word = TextWidth("unbreakable");
  Page("<table width=10 cellspacing=0 cellpadding=0><td>unbreakable</table>");
  EXPECT_EQ(FindTableBlock(doc.get())->ContentWidth, word);
}

TEST_F(TableLayout, BorderAttributeDrawsAnOutsetFrame) {
  Page("<table border=2><td>a</table>");
  TTableBlock* block = FindTableBlock(doc.get());
  EXPECT_TRUE(block->HtmlBorder);
  for (int i = piBorderTopWidth; i <= piBorderLeftWidth; ++i)
    EXPECT_EQ(block->Box[i], 2);
  EXPECT_EQ(block->Box[piBorderTopStyle], bssOutset);
  // Cells of a framed table get a border of at least one pixel.
  EXPECT_EQ(CellAt(0, 0)->BorderLeft, 1);
  Page("<table border=2 style=\"border-style:solid;border-width:1px\"><td>a</table>");
  block = FindTableBlock(doc.get());
  EXPECT_FALSE(block->HtmlBorder);
  EXPECT_EQ(block->Box[piBorderTopWidth], 1);
}

TEST_F(TableLayout, TableBesideALeftFloat) {
  Page("<div style=\"float:left;width:100px;height:50px\"></div><table width=100%><td>a</table>");
  TTableBlock* block = FindTableBlock(doc.get());
  EXPECT_EQ(block->FloatShift, 100);
  EXPECT_EQ(block->ContentLeft, 100);
  EXPECT_EQ(block->ContentWidth, 700);
}

TEST_F(TableLayout, InfoboxFloatsRightBesideTheText) {
  std::string words;
  for (int i = 0; i < 80; ++i)
    words += "word ";
  Page("<table class=infobox align=right width=200><tr><th>Name<tr><td>Value</table><p>" + words +
           "</p>",
       600);
  TTableBlock* block = FindTableBlock(doc.get());
  EXPECT_EQ(block->FloatSide, akRight);
  EXPECT_EQ(block->ContentLeft, 400);
  EXPECT_EQ(block->Table->DrawnAtX, 400);
  TSection* text = ParagraphWith("word");
  ASSERT_NE(text, nullptr);
  // The text starts beside the table and, below it, takes the whole width.
  EXPECT_LT(text->LayoutY, block->PaintBottom);
  const int32_t tableBottom = block->PaintBottom;
  bool narrowBeside = true, wideBelow = false;
  for (int32_t i = 0; i < text->LineList.GetCount(); ++i) {
    const LineRec* line = text->Line(i);
    if (line->LineY < tableBottom)
      narrowBeside = narrowBeside && line->AvailWidth <= 400;
    else
      wideBelow = wideBelow || line->AvailWidth > 400;
  }
  EXPECT_TRUE(narrowBeside);
  EXPECT_TRUE(wideBelow);
}

TEST_F(TableLayout, CaptionAboveOrBelowTheTable) {
  Page("<table align=center><caption>Caption</caption><td>x</table>");
  auto* wrapper = dynamic_cast<TTableAndCaptionBlock*>(BodyBlock()->ContentCell()->Section(0));
  ASSERT_NE(wrapper, nullptr);
  ASSERT_NE(wrapper->CaptionBlock, nullptr);
  EXPECT_EQ(wrapper->TableFirst, 1);
  EXPECT_LT(wrapper->CaptionBlock->TopY, wrapper->TableBlock->TopY);
  // A caption's longest word makes the wrapper wider than the table; the wrapper is
  // centred, and the table centred in it.
  const int32_t captionWidth = TextWidth("Acaptionwiderthanthetable");
  Page("<table align=center><caption>Acaptionwiderthanthetable</caption><td>x</table>");
  wrapper = dynamic_cast<TTableAndCaptionBlock*>(BodyBlock()->ContentCell()->Section(0));
  EXPECT_EQ(wrapper->ContentWidth, captionWidth);
  EXPECT_EQ(wrapper->Box[piMarginLeft], (800 - captionWidth) / 2);
  TTableBlock* tableBlock = wrapper->TableBlock;
  EXPECT_EQ(tableBlock->Box[piMarginLeft], (captionWidth - tableBlock->ContentWidth) / 2);
  Page("<table><caption align=bottom>c</caption><td>x</table>");
  wrapper = dynamic_cast<TTableAndCaptionBlock*>(BodyBlock()->ContentCell()->Section(0));
  EXPECT_EQ(wrapper->TableFirst, 0);
  EXPECT_GT(wrapper->CaptionBlock->TopY, wrapper->TableBlock->TopY);
}

TEST_F(TableLayout, NestedTablesArePlacedInTheirCells) {
  Page("<p>before</p><table cellspacing=4 cellpadding=0><td>"
       "<table cellspacing=4 cellpadding=0><td>inner</table></table>after");
  ThtmlTable* outer = Table();
  ASSERT_NE(outer, nullptr);
  TSection* inner = ParagraphWith("inner");
  ASSERT_NE(inner, nullptr);
  // Each table adds its spacing above its cell.
  EXPECT_EQ(inner->LayoutY, outer->TopY + 8);
  // Positions run through the cells in document order.
  TSection* before = ParagraphWith("before");
  TSection* after = ParagraphWith("after");
  EXPECT_EQ(inner->FirstPos, before->FirstPos + before->PosCount);
  EXPECT_EQ(after->FirstPos, inner->FirstPos + inner->PosCount);
  EXPECT_EQ(outer->PosCount, inner->PosCount);
  // The inner table is as wide as its content, the outer as wide as the inner.
  const int32_t innerWidth = inner->MaxWidthCache + 4 + 4;
  EXPECT_GE(outer->LaidOutWidth, innerWidth + 8);
}

TEST_F(TableLayout, TablesNestedToTheLimitLayOutInLinearWork) {
  std::string html;
  for (int i = 0; i < MaxTableDepth; ++i)
    html += "<table><tr><td>a<td>";
  html += "deep";
  Page(html);
  TSection* deep = ParagraphWith("deep");
  ASSERT_NE(deep, nullptr);
  EXPECT_GT(deep->LayoutY, 0);
  EXPECT_EQ(doc->TableDepth, 0);
  EXPECT_FALSE(doc->TableFinalPass);
}

} // namespace

namespace {

TEST_F(TableLayout, PrintCopiesKeepTablesListsAndCaptions) {
  Page("<table border=1 width=60% align=center><caption>c</caption><tr><td colspan=2>a"
       "<tr><td>b<td><table><td>inner</table></table><ol type=I><li>x<li>y</ol>");
  const ThtmlTable* original = Table();
  const std::vector<int32_t> widths = original->ColWidths;
  // The table block is 60% of the page wide, its frame included.
  EXPECT_EQ(FindTableBlock(doc.get())->ContentWidth, 480 - 2);
  TSectionList copy(*doc);
  int32_t maxWidth = 0, cursor = 0;
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  copy.Layout(bitmap.GetCanvas(), 0, 800, 600, 0, maxWidth, cursor);
  const auto* body = dynamic_cast<TBlock*>(copy.Section(0));
  ASSERT_NE(body, nullptr);
  const auto* wrapper = dynamic_cast<TTableAndCaptionBlock*>(body->ContentCell()->Section(0));
  ASSERT_NE(wrapper, nullptr);
  ASSERT_NE(wrapper->TableBlock, nullptr);
  ASSERT_NE(wrapper->CaptionBlock, nullptr);
  const ThtmlTable* table = wrapper->TableBlock->Table;
  ASSERT_NE(table, nullptr);
  EXPECT_NE(table, original);
  EXPECT_EQ(DumpRows(table), DumpRows(original));
  EXPECT_EQ(table->ColWidths, widths);
  EXPECT_EQ(wrapper->TableBlock->ContentWidth, 480 - 2);
  const auto* list = dynamic_cast<TBlock*>(body->ContentCell()->Section(1));
  ASSERT_NE(list, nullptr);
  const auto* item = dynamic_cast<TBlockLI*>(list->ContentCell()->Section(1));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ListStyle, lbUpperRoman);
  EXPECT_EQ(item->ItemNumber, 2);
  EXPECT_GT(item->FirstLineY, 0);
}

} // namespace
