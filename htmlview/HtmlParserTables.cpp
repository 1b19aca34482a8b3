// The parser's table routine: reads a whole table (caption, column groups and columns, row
// groups, rows and cells, each cell's content through the body loop) into a table inside a
// table block, and, when the table has a caption, a wrapper holding the caption block and
// the table block. A small grid of taken positions follows row and column spans while the
// rows are read, so that the alignments given on columns reach the cells below them.
//
// Missing end tags are implied by the next cell, row, group or the end of the table; text
// between cells belongs to the surroundings and is placed before the table.
#include "htmlview/HtmlLayoutTables.h"
#include "htmlview/HtmlParser.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

THtmlParseState& P = HtmlParse;

// The most identical columns one COL element adds.
constexpr int32_t MaxColSpanOfCol = 100;

// The grid positions of the column descriptions that row and column spans have taken. A
// position taken in one row by a cell that started in that row or above stays taken in
// every row down to the span's last, and rows are only ever asked about from the current
// one down, so one number per column (the last row it is taken in) holds the whole grid.
class TCellManager {
public:
  explicit TCellManager(int32_t columns) : FTakenUntil(static_cast<size_t>(columns), -1) {}

  // The first free column in Row; -1 when every column is taken.
  int32_t FindColNum(int32_t row) const {
    for (size_t c = 0; c < FTakenUntil.size(); ++c)
      if (FTakenUntil[c] < row) return static_cast<int32_t>(c);
    return -1;
  }

  // Takes the positions of Cell from the first free column of Row on, at most its column
  // span of them and stopping at a taken one, for every row it spans. A cell with fewer
  // free columns than its span loses the missing ones.
  void AddCell(int32_t row, TCellObj* cell) {
    const int32_t first = FindColNum(row);
    if (first < 0) return;
    const int32_t last = row + std::max(cell->RowSpan, 1) - 1;
    int32_t taken = 0;
    for (size_t c = static_cast<size_t>(first);
         c < FTakenUntil.size() && taken < cell->ColSpan && FTakenUntil[c] < row; ++c, ++taken)
      FTakenUntil[c] = last;
    if (taken < cell->ColSpan) cell->ColSpan = std::max(1, taken);
  }

private:
  std::vector<int32_t> FTakenUntil;
};

// ALIGN as text-align: left, center, right or justify as written in lower case, "middle" as
// center; empty for anything else.
std::string AlignOf(const TAttributeList& attributes) {
  TAttribute* a = nullptr;
  if (!attributes.Find(symAlignAttr, a)) return "";
  const std::string value = LowerCase(a->text);
  if (value == "middle") return "center";
  if (value == "left" || value == "center" || value == "right" || value == "justify") return value;
  return "";
}

// VALIGN of a cell, a row or a column: top and baseline align to the top, middle to the
// middle, bottom to the bottom; Otherwise for anything else or none.
AlignKind VAlignOf(const TAttributeList& attributes, AlignKind otherwise) {
  TAttribute* a = nullptr;
  if (!attributes.Find(symValignAttr, a)) return otherwise;
  const std::string value = LowerCase(a->text);
  if (value == "top" || value == "baseline") return akTop;
  if (value == "middle") return akMiddle;
  if (value == "bottom") return akBottom;
  return otherwise;
}

// A column description being read from COLGROUP and COL.
struct ColumnDefaults {
  int32_t width = 0;
  bool percent = false;
  std::string align;
  AlignKind vAlign = akNone;
  int32_t span = 1;
};

ColumnDefaults ReadColumn(const TAttributeList& attributes, ColumnDefaults column) {
  TAttribute* a = nullptr;
  column.align = attributes.Find(symAlignAttr, a) ? AlignOf(attributes) : column.align;
  column.vAlign = VAlignOf(attributes, column.vAlign);
  if (attributes.Find(symWidthAttr, a)) {
    if (a->text.find('%') == std::string::npos) {
      column.width = ClampStyleLength(a->value);
      column.percent = false;
    } else if (a->value >= 1 && a->value <= 100) {
      column.width = a->value * 10;
      column.percent = true;
    }
  }
  if (attributes.Find(symSpan, a)) column.span = std::max(1, a->value);
  return column;
}

// The symbols that end a cell's or a caption's content. Row groups are among them, so that
// a cell without its end tag does not swallow the group after it (which would move body
// rows among the footer rows).
const TSymbolSet& TableStop() {
  static const TSymbolSet set = SymbolSet(
      {symTableEnd, symTd, symTdEnd, symTr, symTrEnd, symTh, symThEnd, symCaption, symCaptionEnd,
       symCol, symColgroup, symThead, symTheadEnd, symTbody, symTbodyEnd, symTfoot, symTfootEnd});
  return set;
}

bool IsBlankText() {
  if (HtmlScan.symbol != symText) return false;
  const std::u16string& text = HtmlScan.token.AsWideString();
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

void PopTo(int32_t index) {
  while (TopIndex() > index && TopIndex() > 0)
    PopTopProps();
}

// The state of one table while its symbols are read.
class TableReader {
public:
  void Run() {
    Start();
    try {
      MainLoop();
    } catch (...) {
      Finish();
      throw;
    }
    Finish();
    NextSymbol();
  }

private:
  void Start() {
    CloseLink();
    CloseSection();
    outer = P.cell;
    savedNoBreak = NoBreak;
    savedListLevel = P.listLevel;
    P.cell = nullptr;
    height = TopIndex();
    const std::string enclosingAlign = TopProps()->values[piTextAlign].ToText();
    TAttributeList* attributes = HtmlScan.attributes.get();
    PushTagProps("table");
    table = new ThtmlTable(P.document, TopProps(), attributes);
    tableBlock = std::make_unique<TTableBlock>(P.document, attributes, table, outer, TopProps());
    if (tableBlock->HAlign != 2 && tableBlock->FloatSide != akLeft &&
        tableBlock->FloatSide != akRight)
      tableBlock->HAlign = enclosingAlign == "center" ? 2 : enclosingAlign == "right" ? 3 : 0;
    tableBlock->ContentCell()->AddSection(table, HtmlScan.tagPosition);
    wrapper = std::make_unique<TTableAndCaptionBlock>(P.document, tableBlock.get(), attributes,
                                                      outer, TopProps());
    rowMark = TopIndex();
    NextSymbol();
  }

  void MainLoop() {
    for (;;) {
      const THtmlSymbol s = HtmlScan.symbol;
      if (s == symTableEnd || s == symEof || s == symCaptionEnd) return;
      switch (s) {
      case symTd:
      case symTh:
        Cell(s);
        break;
      case symTdEnd:
      case symThEnd:
        EndCell();
        NextSymbol();
        break;
      case symTr:
        Row();
        break;
      case symTrEnd:
        EndRow();
        NextSymbol();
        break;
      case symCaption:
        Caption();
        break;
      case symColgroup:
      case symCol:
        Columns();
        if (!manager && table->ColSpecs && !table->ColSpecs->empty())
          manager = std::make_unique<TCellManager>(static_cast<int32_t>(table->ColSpecs->size()));
        break;
      case symThead:
      case symTbody:
      case symTfoot:
      case symTheadEnd:
      case symTbodyEnd:
      case symTfootEnd:
        Group(s);
        break;
      case symUnknownTag:
        NextSymbol();
        break;
      default:
        if (IsBlankText())
          NextSymbol();
        else
          Outside();
        break;
      }
    }
  }

  // A row begins: the previous one ends, and the row's element is pushed.
  void BeginRow(TAttributeList* attributes) {
    rowMark = TopIndex();
    if (attributes)
      PushAttributeProps("tr", *attributes);
    else
      PushElementProps("tr", "", "", nullptr, "");
    rowDisplay = TopProps()->GetDisplayKind();
    row = std::make_unique<TCellList>(attributes, TopProps());
  }

  void Row() {
    EndRow();
    TAttributeList* attributes = HtmlScan.attributes.get();
    BeginRow(attributes);
    const std::string align = AlignOf(*attributes);
    if (!align.empty()) TopProps()->SetUnlessOwn(piTextAlign, align);
    rowVAlign = VAlignOf(*attributes, akMiddle);
    NextSymbol();
  }

  void Cell(THtmlSymbol s) {
    columnsOpen = false;
    CloseLink();
    P.listLevel = 0;
    if (row) {
      EndCell();
      PopTo(rowMark + 1);
    } else {
      rowVAlign = akMiddle;
      BeginRow(nullptr);
    }
    TAttributeList* attributes = HtmlScan.attributes.get();
    PushAttributeProps(s == symTh ? "th" : "td", *attributes);
    TProperties* top = TopProps();
    AlignKind vAlign = VAlignOf(*attributes, rowVAlign);
    if (manager) {
      const int32_t column = manager->FindColNum(gridRow);
      if (column >= 0 && table->ColSpecs &&
          column < static_cast<int32_t>(table->ColSpecs->size())) {
        const TColObj& spec = (*table->ColSpecs)[static_cast<size_t>(column)];
        if (!spec.Align.empty()) top->SetUnlessOwn(piTextAlign, spec.Align);
        if (spec.VAlign != akNone) vAlign = spec.VAlign;
      }
    }
    const std::string align = AlignOf(*attributes);
    if (!align.empty()) top->SetUnlessOwn(piTextAlign, align);
    if (top->values[piTextAlign].Is("none"))
      top->SetUnlessOwn(piTextAlign, s == symTh ? "center" : "left");
    cell = std::make_unique<TCellObj>(P.document, top, attributes, vAlign);
    P.cell = cell->Content.get();
    TAttribute* nowrap = nullptr;
    NoBreak = attributes->Find(symNowrapAttr, nowrap) &&
              !(cell->SpecWidth > 0 && !cell->SpecWidthPercent);
    SkipBlanks();
    NextSymbol();
    BodyLoop(TableStop());
  }

  // The open cell, when there is one, joins the current row.
  void EndCell() {
    if (!cell) return;
    if (P.cell == cell->Content.get()) CloseSection();
    P.cell = nullptr;
    cell->Content->DropTrailingDefaultMargin();
    if (!row) {
      cell.reset();
      return;
    }
    TCellObj* done = cell.release();
    row->AddCell(done);
    if (manager) manager->AddCell(gridRow, done);
  }

  // The open row, when there is one, joins the table (or the footer rows, or is dropped
  // when it is not displayed).
  void EndRow() {
    CloseLink();
    if (!row) return;
    EndCell();
    if (rowDisplay == pdNone) {
      row.reset();
    } else {
      row->Part = groupKind;
      if (groupKind == rpFooter)
        footerRows.push_back(std::move(row));
      else
        table->AddRow(std::move(row));
    }
    PopTo(rowMark);
    ++gridRow;
  }

  void Caption() {
    CloseLink();
    NoBreak = false;
    EndCell();
    TAttributeList* attributes = HtmlScan.attributes.get();
    TAttribute* align = nullptr;
    if (attributes->Find(symAlignAttr, align)) captionOnTop = LowerCase(align->text) != "bottom";
    const int32_t mark = TopIndex();
    PushAttributeProps("caption", *attributes);
    if (!captionBlock)
      captionBlock = std::make_unique<TBlock>(P.document, attributes, outer, TopProps());
    P.cell = captionBlock->ContentCell();
    NextSymbol();
    BodyLoop(TableStop());
    CloseSection();
    PopTo(mark);
    P.cell = nullptr;
    if (HtmlScan.symbol == symCaptionEnd) NextSymbol();
  }

  // COLGROUP with its COL elements, or COL elements alone.
  void Columns() {
    ColumnDefaults group;
    if (HtmlScan.symbol == symColgroup) {
      group = ReadColumn(*HtmlScan.attributes, group);
      SkipBlanks();
      NextSymbol();
    }
    while (HtmlScan.symbol == symCol) {
      ColumnDefaults defaults = group;
      defaults.span = 1;
      const ColumnDefaults column = ReadColumn(*HtmlScan.attributes, defaults);
      if (columnsOpen)
        for (int32_t k = 0; k < std::min(column.span, MaxColSpanOfCol); ++k)
          table->AddColumn(column.width, column.percent, column.align, column.vAlign);
      SkipBlanks();
      NextSymbol();
    }
    if (HtmlScan.symbol == symColgroupEnd) NextSymbol();
  }

  void Group(THtmlSymbol s) {
    EndRow();
    PopTo(groupMark);
    groupMark = TopIndex();
    const char* tag = nullptr;
    switch (s) {
    case symThead:
      if (table->RowCount() > 0) {
        groupKind = rpBody;
      } else {
        groupKind = rpHeader;
        tag = "thead";
      }
      break;
    case symTbody:
      groupKind = rpBody;
      tag = "tbody";
      break;
    case symTfoot:
      groupKind = rpFooter;
      tag = "tfoot";
      break;
    default:
      groupKind = rpBody;
      break;
    }
    if (tag) PushAttributeProps(tag, *HtmlScan.attributes);
    NextSymbol();
  }

  // Content between cells goes to the surroundings, before the table.
  void Outside() {
    TCellBasic* current = P.cell;
    P.cell = outer;
    BodyLoop(TableStop());
    CloseSection();
    P.cell = current;
  }

  // The end steps; they also run when an exception ends the parse inside the table.
  void Finish() {
    CloseLink();
    if (P.cell)
      CloseSection();
    else
      DiscardSection();
    EndCell();
    EndRow();
    PopTo(groupMark);
    for (auto& footer : footerRows)
      table->AddRow(std::move(footer));
    footerRows.clear();
    P.cell = outer;
    if (captionBlock) {
      wrapper->TableFirst = captionOnTop ? 1 : 0;
      TBlock* caption = captionBlock.release();
      wrapper->SetCaptionBlock(caption);
      TBlock* tableBlockRaw = tableBlock.release();
      TBlockCell* content = wrapper->ContentCell();
      if (captionOnTop) content->AddSection(caption, HtmlScan.tagPosition);
      content->AddSection(tableBlockRaw, HtmlScan.tagPosition);
      if (!captionOnTop) content->AddSection(caption, HtmlScan.tagPosition);
      tableBlockRaw->HomeCell = content;
      caption->HomeCell = content;
      if (outer) outer->AddSection(wrapper.release(), HtmlScan.tagPosition);
    } else {
      wrapper.reset();
      if (outer) outer->AddSection(tableBlock.release(), HtmlScan.tagPosition);
    }
    PopTo(height);
    NoBreak = savedNoBreak;
    P.listLevel = savedListLevel;
    manager.reset();
  }

  TCellBasic* outer = nullptr;
  bool savedNoBreak = false;
  int32_t savedListLevel = 0;
  int32_t height = 0;          // the stack's top index before the table's entry
  ThtmlTable* table = nullptr; // owned by the table block
  std::unique_ptr<TTableBlock> tableBlock;
  std::unique_ptr<TTableAndCaptionBlock> wrapper;
  std::unique_ptr<TBlock> captionBlock;
  bool captionOnTop = true;
  std::unique_ptr<TCellList> row;
  std::unique_ptr<TCellObj> cell;
  AlignKind rowVAlign = akMiddle;
  DisplayKind rowDisplay = pdBlock;
  int32_t rowMark = 0;
  int32_t groupMark = MaxPropDepth + 1;
  uint8_t groupKind = rpBody;
  std::vector<std::unique_ptr<TCellList>> footerRows;
  bool columnsOpen = true;
  std::unique_ptr<TCellManager> manager;
  // The grid row of the next cells: every row read counts, also footer rows kept for the
  // end and rows that are not displayed, so neither shifts the cells after it.
  int32_t gridRow = 0;
};

} // namespace

void ParseTable() {
  ++P.tableDepth;
  struct Depth {
    ~Depth() { --P.tableDepth; }
  } depth;
  if (P.tableDepth > MaxTableDepth) {
    NextSymbol();
    return;
  }
  TableReader().Run();
}
