// The table routine of the parser: rows and cells with their implied ends, row groups and
// footer rows, captions, column alignments under row spans, text-align and vertical
// alignment of cells, the no-break flag of NOWRAP, the alignment of the table block and the
// nesting limit.
#include "HtmlParserFixture.h"

#include "htmlview/HtmlLayoutTables.h"

namespace {

class ParserTables : public ParserFixture {
protected:
  // The cell at Row and Column of the first table as parsed (before normalisation).
  TCellObj* CellAt(int32_t row, int32_t column) {
    ThtmlTable* table = Table();
    if (!table || row >= table->RowCount() || column >= table->Row(row)->GetCount()) return nullptr;
    return table->Row(row)->Cell(column);
  }

  // The alignment of the first paragraph of a cell.
  uint8_t AlignmentAt(int32_t row, int32_t column) {
    TCellObj* cell = CellAt(row, column);
    if (!cell) return 0;
    std::vector<TSection*> paragraphs;
    Collect(cell->Content.get(), paragraphs);
    return paragraphs.empty() ? 0 : paragraphs[0]->Alignment;
  }

  // The nesting depth of tables inside tables, following first cells.
  static int32_t Depth(const ThtmlTable* table) {
    int32_t depth = 0;
    while (table) {
      ++depth;
      const TCellObj* first =
          table->RowCount() > 0 && table->Row(0)->GetCount() > 0 ? table->Row(0)->Cell(0) : nullptr;
      table = first ? FindTable(first->Content.get()) : nullptr;
    }
    return depth;
  }
};

TEST_F(ParserTables, StructureAndImpliedEnds) {
  struct Case {
    const char* html;
    const char* body;
  };
  const Case cases[] = {
      // No TR and no end tags: one row of two cells.
      {"<table><td>a<td>b", "table{tr{td{'a'} td{'b'}}}"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><th>c</table>d",
       "table{tr{td{'a'} td{'b'}} tr{td{'c'}}} 'd'"},
      // Row groups end rows; a THEAD after rows is a body group.
      {"<table><thead><tr><td>h</thead><tbody><tr><td>b</tbody></table>",
       "table{tr{td{'h'}} tr{td{'b'}}}"},
      // Footer rows written first come out last.
      {"<table><tfoot><tr><td>f</tfoot><tbody><tr><td>b1<tr><td>b2</table>",
       "table{tr{td{'b1'}} tr{td{'b2'}} tr{td{'f'}}}"},
      // Text between cells goes before the table.
      {"<table><tr>x<td>a</td>y<td>b</table>", "'x' 'y' table{tr{td{'a'} td{'b'}}}"},
      // A caption: the wrapper holds the caption block and the table block.
      {"<table><caption>c</caption><tr><td>a</table>", "table{caption{'c'} table{tr{td{'a'}}}}"},
      {"<table><caption align=bottom>c</caption><tr><td>a</table>",
       "table{table{tr{td{'a'}}} caption{'c'}}"},
      // Two captions make one caption block.
      {"<table><caption>c1</caption><caption>c2</caption><td>a</table>",
       "table{caption{'c1' 'c2'} table{tr{td{'a'}}}}"},
      // Cell content: lists, divisions and nested tables end at the cell's end.
      {"<table><td><ul><li>x<td>y</table>", "table{tr{td{ul{li{'x'}}} td{'y'}}}"},
      {"<table><td><table><td>in</table>out</table>", "table{tr{td{table{tr{td{'in'}}} 'out'}}}"},
      {"<table><td><div>a</td><td>b</table>", "table{tr{td{div{'a'}} td{'b'}}}"},
      // An empty table still makes its block.
      {"<table></table>x", "table{} 'x'"},
      // A list item with a table in it.
      {"<ul><li>a<table><td>t</table></ul>", "ul{li{'a' table{tr{td{'t'}}}}}"},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    EXPECT_EQ(Body(), c.body) << c.html;
  }
}

TEST_F(ParserTables, RowsOfGroupsAndHiddenRows) {
  Parse("<style>tr.gone{display:none}</style><table><tfoot><tr><td>f</tfoot>"
        "<thead><tr><td>h</thead><tr class=gone><td>x<td>y<tr><td>b</table>");
  ThtmlTable* table = Table();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->RowCount(), 3);
  // The THEAD after the footer rows still opens the header: no row was in the table yet.
  EXPECT_EQ(table->Row(0)->Part, rpHeader);
  EXPECT_EQ(table->Row(1)->Part, rpBody);
  EXPECT_EQ(table->Row(2)->Part, rpFooter);
  EXPECT_EQ(Body(), "table{tr{td{'h'}} tr{td{'b'}} tr{td{'f'}}}");
}

TEST_F(ParserTables, TextAlignOfCells) {
  struct Case {
    const char* html;
    uint8_t first, second;
  };
  const Case cases[] = {
      {"<table><tr><th>h<td>d</table>", paCenter, paLeft},
      {"<style>th{text-align:left}td{text-align:right}</style><table><tr><th>h<td>d</table>",
       paLeft, paRight},
      // A column's alignment beats the cell's ALIGN; the cell's style beats both.
      {"<table><col align=right><col align=center><tr><td align=left>a<td>b</table>", paRight,
       paCenter},
      {"<table><col align=right><tr><td style=\"text-align:center\" align=left>a<td>b</table>",
       paCenter, paLeft},
      // A COL after the first cell is ignored.
      {"<table><tr><td>a<col align=right><td>b</table>", paLeft, paLeft},
      // A column group's alignment reaches its columns; a COL of its own overrides it.
      {"<table><colgroup align=right><col><col align=center></colgroup><tr><td>a<td>b</table>",
       paRight, paCenter},
      // The row's ALIGN reaches its cells.
      {"<table><tr align=right><td>a<td>b</table>", paRight, paRight},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    EXPECT_EQ(AlignmentAt(0, 0), c.first) << c.html;
    EXPECT_EQ(AlignmentAt(0, 1), c.second) << c.html;
  }
}

TEST_F(ParserTables, ColumnAlignmentFollowsRowSpans) {
  // In the second row the first free column is the one after the spanned cell.
  Parse("<table><col align=left><col align=center><col align=right>"
        "<tr><td rowspan=2>a<td>b<td>c<tr><td>d<td>e</table>");
  EXPECT_EQ(AlignmentAt(0, 0), paLeft);
  EXPECT_EQ(AlignmentAt(0, 1), paCenter);
  EXPECT_EQ(AlignmentAt(0, 2), paRight);
  EXPECT_EQ(AlignmentAt(1, 0), paCenter);
  EXPECT_EQ(AlignmentAt(1, 1), paRight);
}

TEST_F(ParserTables, FooterAndHiddenRowsKeepTheirGridRows) {
  // The footer row read first takes grid row 0, so the body rows' cells find the columns
  // free in rows 1 and 2.
  Parse("<table><col align=left><col align=right><tfoot><tr><td>f1<td>f2</tfoot>"
        "<tr><td>a<td>b<tr><td>c<td>d</table>");
  EXPECT_EQ(AlignmentAt(0, 1), paRight);
  EXPECT_EQ(AlignmentAt(1, 1), paRight);
  Reset();
  Parse("<style>tr.gone{display:none}</style><table><col align=left><col align=right>"
        "<tr class=gone><td>x<td>y<tr><td>p<td>q</table>");
  EXPECT_EQ(AlignmentAt(0, 0), paLeft);
  EXPECT_EQ(AlignmentAt(0, 1), paRight);
}

TEST_F(ParserTables, VerticalAlignmentOfCells) {
  struct Case {
    const char* html;
    AlignKind expected;
  };
  const Case cases[] = {
      {"<table><td>a</table>", akMiddle},
      {"<table><td valign=top>a</table>", akTop},
      {"<table><td valign=baseline>a</table>", akTop},
      {"<table><td valign=bottom>a</table>", akBottom},
      {"<table><tr valign=bottom><td>a</table>", akBottom},
      {"<table><tr valign=bottom><td valign=top>a</table>", akTop},
      // A column's VALIGN replaces the cell's; baseline there means what it means on a cell.
      {"<table><col valign=bottom><td valign=top>a</table>", akBottom},
      {"<table><col valign=baseline><td>a</table>", akTop},
      {"<table><colgroup valign=baseline><col></colgroup><td>a</table>", akTop},
      {"<table><td style=\"vertical-align:bottom\" valign=top>a</table>", akBottom},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    TCellObj* cell = CellAt(0, 0);
    ASSERT_NE(cell, nullptr) << c.html;
    EXPECT_EQ(cell->VertAlign, c.expected) << c.html;
  }
}

TEST_F(ParserTables, NowrapKeepsTextOnOneLineUnlessTheCellHasAPixelWidth) {
  struct Case {
    const char* html;
    bool oneLine;
  };
  const Case cases[] = {
      {"<table width=60><td nowrap>alpha beta gamma delta</table>", true},
      {"<table width=60><td nowrap width=50%>alpha beta gamma delta</table>", true},
      {"<table width=60><td nowrap width=20>alpha beta gamma delta</table>", false},
      {"<table width=60><td>alpha beta gamma delta</table>", false},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    Layout(400);
    TSection* s = ParagraphWith("alpha");
    ASSERT_NE(s, nullptr) << c.html;
    EXPECT_EQ(s->LineList.GetCount() == 1, c.oneLine) << c.html;
    // Text after the table is no longer held together.
    EXPECT_FALSE(NoBreak);
  }
}

TEST_F(ParserTables, AlignmentAndFloatOfTheTableBlock) {
  struct Case {
    const char* html;
    uint8_t hAlign;
    AlignKind floatSide;
  };
  const Case cases[] = {
      {"<table><td>a</table>", 0, akNone},
      {"<center><table><td>a</table></center>", 2, akNone},
      {"<div align=right><table><td>a</table></div>", 3, akNone},
      // The table's own text-align is for its cells.
      {"<table style=\"text-align:center\"><td>a</table>", 0, akNone},
      {"<table align=center><td>a</table>", 2, akNone},
      {"<center><table align=left><td>a</table></center>", 0, akLeft},
      {"<table align=right><td>a</table>", 0, akRight},
      {"<table style=\"float:right\" align=left><td>a</table>", 0, akRight},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    TTableBlock* block = FindTableBlock(doc.get());
    ASSERT_NE(block, nullptr) << c.html;
    EXPECT_EQ(block->HAlign, c.hAlign) << c.html;
    EXPECT_EQ(block->FloatSide, c.floatSide) << c.html;
  }
}

TEST_F(ParserTables, AttributesOfTableRowAndCell) {
  Parse("<table border cellpadding=80 cellspacing=-5 bordercolor=red>"
        "<tr bgcolor=#00ff00 height=40><td colspan=3 rowspan=2 width=30% height=20 "
        "bgcolor=blue href=\"x.html\" title=\"T\">a</table>");
  ThtmlTable* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->FrameWidth, 1);
  EXPECT_EQ(table->CellPadding, 50);
  EXPECT_EQ(table->CellSpacing, 2); // below -1: ignored
  EXPECT_EQ(table->BorderColorLight, 0x0000FF);
  EXPECT_EQ(table->BorderColorDark, 0x0000FF);
  TCellList* row = table->Row(0);
  EXPECT_TRUE(row->HasBackground);
  EXPECT_EQ(row->BackgroundColor, 0x00FF00);
  EXPECT_EQ(row->SpecHeight, 40);
  TCellObj* cell = row->Cell(0);
  EXPECT_EQ(cell->ColSpan, 3);
  EXPECT_EQ(cell->RowSpan, 2);
  EXPECT_EQ(cell->SpecWidth, 300);
  EXPECT_TRUE(cell->SpecWidthPercent);
  EXPECT_EQ(cell->SpecHeight, 40); // raised to the row's height
  EXPECT_EQ(cell->Content->BackgroundColor, 0xFF0000);
  EXPECT_EQ(cell->Content->Url, "x.html");
  EXPECT_EQ(cell->Content->Title, "T");
  Reset();
  Parse("<table border=500 cellspacing=-1 style=\"border-collapse:collapse\"><td>a</table>");
  EXPECT_EQ(Table()->FrameWidth, 100);
  EXPECT_EQ(Table()->CellSpacing, -1);
  Reset();
  Parse("<table style=\"border-collapse:collapse\" cellspacing=10><td>a</table>");
  EXPECT_EQ(Table()->CellSpacing, -1);
}

TEST_F(ParserTables, ColumnDescriptions) {
  Parse("<table><colgroup width=40><col span=2><col width=50%></colgroup><col span=500>"
        "<td>a</table>");
  ThtmlTable* table = Table();
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->ColSpecs);
  // Two from the first COL, one from the second, and at most 100 from the last.
  ASSERT_EQ(table->ColSpecs->size(), 103u);
  EXPECT_EQ((*table->ColSpecs)[0].Width, 40);
  EXPECT_FALSE((*table->ColSpecs)[1].AsPercent);
  EXPECT_EQ((*table->ColSpecs)[2].Width, 500);
  EXPECT_TRUE((*table->ColSpecs)[2].AsPercent);
  EXPECT_EQ((*table->ColSpecs)[3].Width, 0);
}

TEST_F(ParserTables, NestingIsLimitedToTenTables) {
  std::string html;
  for (int i = 0; i < 14; ++i)
    html += "<table><tr><td>";
  html += "deep";
  Parse(html);
  EXPECT_EQ(Depth(Table()), MaxTableDepth);
  EXPECT_NE(ParagraphWith("deep"), nullptr);
  EXPECT_EQ(HtmlParse.tableDepth, 0);
  Layout(600);
}

} // namespace
