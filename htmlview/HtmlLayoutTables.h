// Tables of the laid-out document: the table section (ThtmlTable) with its rows
// (TCellList) and cells (TCellObj), the grid normalisation that turns column and row spans
// into dummy cells, the column-width algorithms, the row heights and the placing of cell
// contents (HtmlLayoutTables.cpp); and the two blocks around a table: the table block that
// gives it its width, alignment, background and border and moves it beside floats, and the
// wrapper that holds a caption block and the table block (HtmlLayoutTableBlocks.cpp).
//
// Widths of cells are column widths that include the cell spacing: a column's width is its
// cell's content width plus the horizontal padding and borders plus one cell spacing; the
// table adds one more cell spacing at its right edge and at its bottom. Percentages are held
// in tenths of a percent (per mille): 50% is 500 and 1000 is the whole table.
//
// Everything here runs on the user-interface thread, inside a layout pass of the document.
#pragma once

#include "htmlview/HtmlLayout.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ThtmlTable;

// ===========================================================================
// Cells and rows

// One cell of a table. ColSpan 0 marks a dummy cell that continues a spanning cell to its
// left; RowSpan 0 a dummy under a row span.
class TCellObj : public TObject {
public:
  // A cell of Properties with the cell element's Attributes and the vertical alignment the
  // parser chose (1 top, 2 middle, 4 bottom; 3 baseline counts as bottom).
  TCellObj(TSectionList* document, TProperties* properties, TAttributeList* attributes,
           AlignKind vAlign);
  // A dummy cell: no content of its own.
  TCellObj(TSectionList* document, int32_t colSpan, int32_t rowSpan);
  // The print copy.
  TCellObj(TSectionList* document, const TCellObj& source);
  ~TCellObj() override;

  // Fills in what the table gives a cell at normalisation: a missing padding becomes
  // Padding, a table frame gives borders of at least 1 pixel to a cell without a CSS
  // border, and a cell without a background image takes the row's, placed as the row's.
  void PrepareCell(int32_t padding, const std::string& imageName,
                   const std::array<BackgroundPlacement, 2>& position, bool hasBorder);
  // The content's narrowest and widest width, measured once per layout pass.
  void ContentWidths(TCanvas* canvas, int32_t& min, int32_t& max);
  // Lays the content out in its final place: the row's top at RowY, aligned vertically
  // in the cell's Height; advances Cursor over its positions. The background image is
  // fetched and sized (and dropped when it cannot be had).
  void PlaceContent(TCanvas* canvas, int32_t rowY, int32_t cellSpacing, int32_t& cursor);
  // Paints the cell whose column starts at X in the row at document Y: background colour
  // and tiled background image, content clipped to the cell, and its CSS border or the
  // table's 3D cell frame (HasFrame, in Dark and Light).
  void Draw(TCanvas* canvas, const RECT& clip, TColor dark, TColor light, bool hasFrame,
            int32_t cellSpacing, int32_t y, int32_t x);
  bool IsDummy() const { return !Content; }

  int32_t ColSpan = 1;
  int32_t RowSpan = 1;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t ContentHeight = 0;
  int32_t SpecHeight = 0;
  int32_t SpecHeightPercent = 0;
  int32_t VAlignOffset = 0;
  AlignKind VertAlign = akMiddle;
  int32_t SpecWidth = 0;
  bool SpecWidthPercent = false;
  int32_t FontEm = 0;
  int32_t FontEx = 0;
  std::array<BackgroundPlacement, 2> BgPosition{};
  int32_t PaddingTop = -1;
  int32_t PaddingRight = -1;
  int32_t PaddingBottom = -1;
  int32_t PaddingLeft = -1;
  int32_t BorderTop = 0;
  int32_t BorderRight = 0;
  int32_t BorderBottom = 0;
  int32_t BorderLeft = 0;
  int32_t HorzSpace = 0;
  int32_t VertSpace = 0;
  bool CssBorder = false;
  bool ShowEmpty = false;
  std::unique_ptr<TCellObjCell> Content; // none in a dummy cell
  // The background image was sized at the last placing; its tiles are built at the next
  // painting once its picture has arrived.
  bool NeedImagePrep = false;
  std::unique_ptr<TImageObj> BgImageObj; // the background image, or none
  std::unique_ptr<TBitmap> BgBitmap;     // its tiles over the cell (black where none lies)
  std::unique_ptr<TBitmap> BgMask;       // white where the cell's colour shows through
  std::unique_ptr<TBitmap> WorkBitmap;   // compositing buffer
  TBoxLengths BoxValues{};               // converted box values (colours, paddings, borders)
  bool BackgroundCovers = false;         // the tiles cover the cell: copied without a mask
  bool PageBreakBefore = false;
  bool PageBreakAfter = false;
  bool AvoidBreakInside = false;

private:
  int32_t FMeasuredCycle = -1;
  int32_t FMinCache = 0;
  int32_t FMaxCache = 0;
};

// The part of a table a row belongs to.
enum : uint8_t { rpHeader = 0, rpBody = 1, rpFooter = 2 };

// One row of a table; owns its cells (nil entries occur in print copies).
class TCellList : public TFreeList {
public:
  TCellList(TAttributeList* attributes, TProperties* properties);
  TCellList(TSectionList* document, const TCellList& source);

  TCellObj* Cell(int32_t index) const { return static_cast<TCellObj*>(Get(index)); }
  // Appends Cell (nil allowed): its page breaks join the row's, and the row's height
  // raises the cell's specified height.
  void AddCell(TCellObj* cell);
  // Paints the row at document Y with its cells from X on; while printing it decides
  // whether the page ends before it. Answers the Y below the row.
  int32_t Draw(TCanvas* canvas, TSectionList* document, TColor dark, TColor light, bool hasFrame,
               int32_t cellSpacing, int32_t y, int32_t x, const std::vector<int32_t>& colWidths,
               const RECT& clip);

  int32_t AssignedHeight = 0;
  int32_t SpecHeight = 0;
  int32_t SpecHeightPercent = 0;
  int32_t SpanHeight = 0;
  bool HasBackground = false;
  int32_t BackgroundColor = NoColor;
  std::string BgImageName;
  std::array<BackgroundPlacement, 2> BgPosition{};
  bool PageBreakBefore = false;
  bool PageBreakAfter = false;
  bool AvoidBreakInside = false;
  uint8_t Part = rpBody;
};

// A column description of a COL element, kept until the grid is normalised.
struct TColObj {
  int32_t Width = 0;
  bool AsPercent = false;
  std::string Align;
  AlignKind VAlign = akNone;
};

// The page-split state of a printed table.
class TTablePartRec : public TObject {
public:
  uint8_t PartState = 0;
  int32_t PartStart = 0;
  int32_t PartHeight = 0;
  int32_t FootSpace = 0;
};

// ===========================================================================
// The table

class ThtmlTable : public TSectionBase {
public:
  ThtmlTable(TSectionList* document, TProperties* properties, TAttributeList* attributes);
  ThtmlTable(TSectionList* document, const ThtmlTable& source);
  ~ThtmlTable() override;

  TSectionBase* Clone(TSectionList* document) const override;
  TCellList* Row(int32_t index) const { return RowList[static_cast<size_t>(index)].get(); }
  int32_t RowCount() const { return static_cast<int32_t>(RowList.size()); }
  // Appends Row (owned from now on).
  void AddRow(std::unique_ptr<TCellList> row) { RowList.push_back(std::move(row)); }
  // Appends a column description (the parser's COL elements).
  void AddColumn(int32_t width, bool asPercent, const std::string& align, AlignKind vAlign);
  // Tells the table whether its block floats (nothing depends on it but the block).
  void SetFloating(bool value) { Floating = value; }

  void MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) override;
  int32_t Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef, int32_t width,
                 int32_t availHeight, int32_t blockHeight, IndentManager* indents,
                 int32_t& maxWidth, int32_t& cursor) override;
  // Paints the rows that meet the clip rectangle, from X.
  int32_t Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x, int32_t xRef,
               int32_t yRef) override;
  uint8_t GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                   TObject*& formControl, std::string& title) override;
  bool ObjectAtPoint(int32_t x, int32_t y, TObject*& obj, int32_t& ix, int32_t& iy) override;
  int32_t PositionAtPoint(TCanvas* canvas, int32_t x, int32_t y, int32_t& xr, int32_t& yr,
                          int32_t& caretHeight, bool& inText) override;
  bool PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y) override;
  bool CharAt(int32_t pos, char16_t& ch, TObject*& obj) override;
  int32_t SearchForward(int32_t from, const std::u16string& text, bool matchCase) override;
  int32_t SearchBackward(int32_t from, const std::u16string& text, bool matchCase) override;
  int32_t SourceOfDocPos(int32_t docPos) override;
  int32_t DocPosOfSource(int32_t sourcePos, bool prev) override;
  void CopySelection() override;

  // Turns spans into dummy cells, sizes the column arrays and applies the column
  // descriptions; once per table.
  void NormalizeGrid();

  std::unique_ptr<TTablePartRec> PartRec;
  int32_t HeadHeight = 0;
  int32_t HeadRowCount = 0;
  int32_t TailHeight = 0;
  int32_t TailFirstRow = -1;
  int32_t TailOffset = 0;
  int32_t PageEnd = 0;
  bool HasHeaderFooter = false;
  std::vector<std::unique_ptr<TCellList>> RowList;
  bool GridReady = false;
  int32_t FrameWidth = 0;
  int32_t ColumnCount = 0;
  int32_t LaidOutWidth = 0;
  int32_t SpecWidth = 0;
  bool HasFixedCells = false;
  int32_t LaidOutHeight = 0;
  int32_t CellPadding = 1;
  int32_t CellSpacing = 2;
  int32_t BorderColorLight = clBtnHighlight;
  int32_t BorderColorDark = clBtnShadow;
  int32_t DrawnAtX = 0;
  int32_t DrawnAtY = 0;
  bool HasBackground = false;
  int32_t BackgroundColor = NoColor;
  std::unique_ptr<std::vector<TColObj>> ColSpecs;
  std::vector<int32_t> ColWidths;
  std::vector<int32_t> ColMaxWidths;
  std::vector<int32_t> ColMinWidths;
  std::vector<int32_t> RowHeights;
  std::vector<int32_t> ColPercents;
  bool Floating = false;

  // The position of one real cell in the grid, with its column or row span.
  struct GridSlot {
    int32_t span;
    int32_t row;
    int32_t col;
  };

private:
  // Every real cell with its column span (Columns) or row span, in increasing order of
  // span and, for equal spans, in row and column order. Kept once the grid is ready:
  // spans and cells no longer change then; made again when the rows do not add up to
  // the cells they were counted from.
  const std::vector<GridSlot>& CellsBySpan(bool columns);
  struct SpanOrder {
    int32_t rows = -1;
    int64_t cells = -1;
    std::vector<GridSlot> slots;
  };
  std::array<SpanOrder, 2> FSpanOrders; // by row span, by column span

  void ColumnLimitsFixed(TCanvas* canvas, int32_t& totalMin, int32_t& totalMax);
  void ColumnLimitsPercent(TCanvas* canvas, int32_t& totalMin, int32_t& totalMax,
                           int32_t tableWidth);
  void WidthsBetweenLimits(TCanvas* canvas, int32_t newWidth);
  void DistributeFree(int32_t totalMin, int32_t totalMax, int32_t w);
  void DistributeSpecified(int32_t w);
  void ComputeColumnWidths(TCanvas* canvas, int32_t newWidth);
  void ComputeRowHeights(TCanvas* canvas, int32_t availHeight);
  // The cell under the point and its X, or none.
  TCellObj* CellAt(int32_t x, int32_t y);
  // Draws rows First to Last - 1 at their laid-out places; answers the Y below them.
  int32_t DrawRows(TCanvas* canvas, const RECT& clip, int32_t x, int32_t first, int32_t last);
  // Printing a table with header or footer rows over several pages: one step of the part
  // states, in cooperation with the page loop, which reads the part record.
  void DrawSplit(TCanvas* canvas, const RECT& clip, int32_t x);
  // Sets the part record and hands it to the page loop.
  void SetPartState(uint8_t state, int32_t start, int32_t height);
};

// A 3D frame of Width pixels around the rectangle in the document's frame colours: the
// light side silver when printing or on a white page, else the button highlight; the dark
// side the button shadow; both black when printing in black to a monochrome device.
void DrawDocument3DFrame(TSectionList* document, TCanvas* canvas, int32_t left, int32_t top,
                         int32_t right, int32_t bottom, bool raised, int32_t width);

// ===========================================================================
// Table blocks

// The block around a table: turns the table's attributes (alignment, background, width,
// border, spacing around a float) into block properties, and moves a table that does not
// float beside the floats at its top.
class TTableBlock : public TBlock {
public:
  TTableBlock(TSectionList* document, TAttributeList* attributes, ThtmlTable* table,
              TCellBasic* homeCell, TProperties* properties);
  TTableBlock(TSectionList* document, const TTableBlock& source);

  TSectionBase* Clone(TSectionList* document) const override;
  int32_t Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef, int32_t width,
                 int32_t availHeight, int32_t blockHeight, IndentManager* indents,
                 int32_t& maxWidth, int32_t& cursor) override;
  void MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) override;
  // Measured as MeasureWidths measures: no bound of a block's content applies.
  int32_t MinWidthBound(TCanvas* canvas) override { return TSectionBase::MinWidthBound(canvas); }
  int32_t ResolveWidth(TCanvas* canvas, int32_t availWidth, int32_t availHeight,
                       int32_t autoCount) override;
  // The block drawn where the layout moved it beside floats.
  int32_t Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x, int32_t xRef,
               int32_t yRef) override;
  // The BORDER attribute's raised frame, or the style's border.
  void PaintBorder(TCanvas* canvas, const RECT& borderRect, const RECT& paddingRect) override;
  // While printing: true when the table is not painted on this page but starts the next
  // one (PageCut moved up to it): a table without header or footer rows that starts in the
  // lower third of the page and would fit on a page of its own, or an outermost table
  // whose header, footer and first body row do not fit below its top.
  bool MovesToTheNextPage(const RECT& clip);

  ThtmlTable* Table;
  int32_t AskedWidth = 0;
  bool WidthIsPercent = false;
  int32_t BgColorAttr = NoColor;
  bool HasBgColorAttr = false;
  int32_t HSpace = 0;
  int32_t VSpace = 0;
  bool InCaptionWrapper = false;
  bool HtmlBorder = false;
  uint8_t HAlign = 0;
  int32_t FloatShift = 0;
};

// A table with a caption: holds the caption block and the table block in the order the
// caption's side gives, and sizes both.
class TTableAndCaptionBlock : public TBlock {
public:
  TTableAndCaptionBlock(TSectionList* document, TTableBlock* tableBlock, TAttributeList* attributes,
                        TCellBasic* homeCell, TProperties* properties);
  TTableAndCaptionBlock(TSectionList* document, const TTableAndCaptionBlock& source);

  TSectionBase* Clone(TSectionList* document) const override;
  void MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) override;
  // Measured as MeasureWidths measures: no bound of a block's content applies.
  int32_t MinWidthBound(TCanvas* canvas) override { return TSectionBase::MinWidthBound(canvas); }
  int32_t ResolveWidth(TCanvas* canvas, int32_t availWidth, int32_t availHeight,
                       int32_t autoCount) override;
  int32_t DocPosOfSource(int32_t sourcePos, bool prev) override;
  // Takes Block as the caption: the table block is sized by the wrapper from now on, and
  // the wrapper's vertical margins replace the table block's.
  void SetCaptionBlock(TBlock* block);

  uint8_t TableFirst = 0;
  TTableBlock* TableBlock;
  TBlock* CaptionBlock = nullptr;
  uint8_t HAlign = 0;
};
