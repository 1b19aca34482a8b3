// Table layout: cells and rows made from their elements' attributes and styles, the grid
// normalisation that turns spans into dummy cells, the two column-width algorithms (one
// for tables with cells of fixed pixel widths, one with percentages), the distribution of
// the available width over the columns, the row heights with row spans and specified
// heights, and the final pass in which the outermost table places every cell's content.
//
// Cells are visited in groups of equal span, narrowest first, so that a spanning cell only
// spreads over columns (or rows) that narrower cells have already sized; the groups are
// sorted once per computation, which keeps the cost proportional to the number of cells.
#include "htmlview/HtmlLayoutTables.h"

#include "htmlview/HtmlLayoutImages.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinUser.h"

#include <algorithm>
#include <cmath>

namespace {

// The widest column span a cell keeps: wider spans would make the grid grow with the
// number written in the attribute rather than with the page.
constexpr int32_t MaxColSpan = 1000;

// The dummy cells a table may make for its spans, per cell and in all: spans beyond that
// are cut, so that the grid grows with the page rather than with the numbers in it (rows
// that all span every row below them would make the grid quadratic).
constexpr int64_t DummiesPerCell = 100;
// The budget is this sum plus DummiesPerCell for each cell present before the spans are expanded:
// a table of 20 cells may make 10000 + 20 * 100 = 12000 dummies.
constexpr int64_t DummiesPerTable = 10000;

bool HasPercent(const std::string& text) {
  return text.find('%') != std::string::npos;
}

// Only a value still held as a string can show its percent sign, so this must be asked of the
// unconverted box values, never of the resolved integers.
bool HasPercent(const StyleValue& value) {
  return value.IsString() && HasPercent(value.AsString());
}

// The caller must test ok before it uses the result: a text that does not parse gives NoColor, and
// the element then keeps the background it had.
int32_t ColourAttribute(const TAttribute* a, bool& ok) {
  int32_t colour = 0;
  ok = ParseColor(a->text, false, colour);
  return ok ? (colour | PaletteFlag()) : NoColor;
}

// The background colour a style gives, or NoColor.
int32_t StyleBackground(const TProperties* properties) {
  const StyleValue& v = properties->values[piBackgroundColor];
  // NoColor is tested before the palette flag is added, because the callers recognise a missing
  // background by comparing the result with NoColor itself.
  if (!v.IsInteger() || v.AsInteger() == NoColor) return NoColor;
  return v.AsInteger() | PaletteFlag();
}

int32_t Sum(const std::vector<int32_t>& values) {
  // Adds in 64 bits and clamps at the end, so that many wide columns cannot wrap round to a
  // negative total.
  int64_t sum = 0;
  for (int32_t v : values)
    sum += v;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

} // namespace

// ---------------------------------------------------------------------------
// Cells by span

const std::vector<ThtmlTable::GridSlot>& ThtmlTable::CellsBySpan(bool columns) {
  // Two orders are kept, one by ColSpan for the column limits and one by RowSpan for the row
  // heights. The returned reference points into this cache, so it holds only until the order is
  // built again.
  SpanOrder& order = FSpanOrders[columns ? 1 : 0];
  int64_t cells = 0;
  for (int32_t r = 0; r < RowCount(); ++r)
    cells += Row(r)->GetCount();
  // The cached order serves as long as the grid is normalised and neither the number of rows nor
  // the number of cells has changed. The order holds row and column indices, which adding a cell
  // or row would shift.
  if (GridReady && order.rows == RowCount() && order.cells == cells) return order.slots;
  std::vector<GridSlot>& slots = order.slots;
  slots.clear();
  for (int32_t r = 0; r < RowCount(); ++r) {
    const TCellList* row = Row(r);
    for (int32_t c = 0; c < row->GetCount(); ++c) {
      const TCellObj* cell = row->Cell(c);
      if (!cell || cell->IsDummy()) continue;
      const int32_t span = columns ? cell->ColSpan : cell->RowSpan;
      if (span >= 1) slots.push_back({span, r, c});
    }
  }
  // The sort must be stable: within one span the slots stay in row order, and ComputeRowHeights
  // relies on that to take a row's cells of one span as a single unbroken run.
  std::stable_sort(slots.begin(), slots.end(),
                   [](const GridSlot& a, const GridSlot& b) { return a.span < b.span; });
  // An order built before the grid is normalised gets -1, which matches no row count, so the next
  // call builds it anew. Spans may still change until then without the cell count changing.
  order.rows = GridReady ? RowCount() : -1;
  order.cells = cells;
  return slots;
}

// ---------------------------------------------------------------------------
// Cells

TCellObj::TCellObj(TSectionList* document, TProperties* properties, TAttributeList* attributes,
                   AlignKind vAlign)
    : VertAlign(vAlign == akTop || vAlign == akBottom ? vAlign
                : vAlign == akBaseline                ? akBottom
                                                      : akMiddle),
      Content(std::make_unique<TCellObjCell>(document)) {
  // The attributes are read before the style, so that a width, height, alignment or background
  // given by the style replaces the one from the attribute, while a property the style leaves out
  // keeps the attribute's value.
  if (attributes) {
    for (int32_t i = 0; i < attributes->GetCount(); ++i) {
      const TAttribute* a = attributes->Items(i);
      bool ok = false;
      switch (a->symbol) {
      case symHrefAttr:
        Content->Url = a->text;
        break;
      case symTargetAttr:
        Content->Target = a->text;
        break;
      case symBgcolorAttr: {
        const int32_t colour = ColourAttribute(a, ok);
        if (ok) {
          Content->HasBackground = true;
          Content->BackgroundColor = colour;
        }
        break;
      }
      case symBackgroundAttr:
        if (!a->text.empty()) BgImageObj = std::make_unique<TImageObj>(document, a->text);
        break;
      case symColspanAttr:
        // Values of 1 or less keep the default span; COLSPAN=5000 is cut to 1000.
        if (a->value > 1) ColSpan = std::min(a->value, MaxColSpan);
        break;
      case symRowspanAttr:
        // No upper limit is needed here, since NormalizeGrid cuts the span to the rows that are
        // left below the cell.
        if (a->value > 1) RowSpan = a->value;
        break;
      case symWidthAttr:
        if (HasPercent(a->text)) {
          if (a->value >= 1 && a->value <= 100) {
            // Percentage widths are held in tenths of a percent, so 25% becomes 250 and the full
            // width is 1000. ColPercents uses the same unit.
            SpecWidth = a->value * 10;
            SpecWidthPercent = true;
          }
        } else if (a->value > 0) {
          SpecWidth = ClampStyleLength(a->value);
        }
        break;
      case symHeightAttr:
        // Heights, unlike widths, keep whole percents from 0 to 100; ComputeRowHeights divides by
        // 100 accordingly.
        if (HasPercent(a->text))
          SpecHeightPercent = std::clamp(a->value, 0, 100);
        else
          SpecHeight = std::clamp(a->value, 0, MaxStyleLength);
        break;
      default:
        break;
      }
    }
    Content->Title = attributes->GetTitle();
  }
  BgPosition[0].repeat = BgPosition[1].repeat = true; // unless the style places it
  if (!properties) return;
  AlignKind align;
  // Only these three alignments are taken from the style; another value leaves the alignment
  // chosen from vAlign above.
  if (properties->GetVerticalAlign(align) &&
      (align == akTop || align == akMiddle || align == akBottom))
    VertAlign = align;
  // The font must exist before emSize and exSize are read, because the lengths, paddings and
  // background position below are resolved with them.
  if (!properties->cachedFont) properties->MakeFont();
  FontEm = properties->emSize;
  FontEx = properties->exSize;
  TBoxValues BoxSource; // the unconverted values, needed only here
  properties->CopyBoxValues(BoxSource);
  int32_t autoCount = 0;
  // With a base of 100 a percentage resolves to its own number: 30% gives 30, which is then stored
  // as 300 tenths. Whether it was a percentage can only be seen in BoxSource.
  ResolveBoxLengths(BoxSource, 100, 100, FontEm, FontEx, autoCount, BoxValues);
  const int32_t width = BoxValues[piWidth];
  // An automatic, zero or negative width leaves SpecWidth and SpecWidthPercent as the WIDTH
  // attribute set them.
  if (width > 0 && width != AutoLength) {
    SpecWidthPercent = HasPercent(BoxSource[piWidth]);
    SpecWidth = SpecWidthPercent ? std::min(1000, width * 10) : ClampStyleLength(width);
  }
  const int32_t height = BoxValues[piHeight];
  if (height > 0) {
    if (HasPercent(BoxSource[piHeight]))
      SpecHeightPercent = std::min(100, height);
    else
      SpecHeight = ClampStyleLength(height);
  }
  const int32_t background = StyleBackground(properties);
  if (background != NoColor) {
    Content->HasBackground = true;
    Content->BackgroundColor = background;
  }
  std::string image;
  if (properties->GetBackgroundImageName(image) && !image.empty())
    BgImageObj = std::make_unique<TImageObj>(document, image);
  properties->GetBackgroundPlacement(FontEm, FontEx, BgPosition);
  CssBorder = properties->HasBorderStyle();
  TBoxLengths paddings{};
  // Only the upper end is limited here. A negative padding has to survive, since PrepareCell reads
  // it as "not given" and puts the table's cell padding in its place.
  ResolvePaddings(BoxSource, FontEm, FontEx, paddings);
  PaddingTop = std::min(paddings[piPaddingTop], MaxStyleLength);
  PaddingRight = std::min(paddings[piPaddingRight], MaxStyleLength);
  PaddingBottom = std::min(paddings[piPaddingBottom], MaxStyleLength);
  PaddingLeft = std::min(paddings[piPaddingLeft], MaxStyleLength);
  if (CssBorder) {
    // A side without a colour of its own is drawn in the cell's text colour.
    for (int i = piBorderTopColor; i <= piBorderLeftColor; ++i)
      if (!BoxSource[i].IsAssigned() || BoxSource[i].IsInteger(NotSet))
        BoxValues[i] = properties->values[piColor].AsInteger();
    // The style's border widths count only when the style has a border. Otherwise the sides are
    // left for PrepareCell, which gives them the one pixel of the BORDER attribute's frame.
    BorderTop = std::clamp(BoxValues[piBorderTopWidth], 0, MaxStyleLength);
    BorderRight = std::clamp(BoxValues[piBorderRightWidth], 0, MaxStyleLength);
    BorderBottom = std::clamp(BoxValues[piBorderBottomWidth], 0, MaxStyleLength);
    BorderLeft = std::clamp(BoxValues[piBorderLeftWidth], 0, MaxStyleLength);
  }
  // These wishes act on whole rows: AddCell merges them into the row, and the row's drawing code
  // decides the page end from them.
  properties->GetPageBreaks(PageBreakBefore, PageBreakAfter, AvoidBreakInside);
  ShowEmpty = properties->ShowsEmptyCells();
}

// Makes a dummy, which holds a grid position without content of its own. It has no Content, so
// loops that reach into Content must skip dummies first. Its ColSpan of 0 gives it no width and
// lets NormalizeGrid recognise trailing columns that can go.
TCellObj::TCellObj(TSectionList*, int32_t colSpan, int32_t rowSpan)
    : ColSpan(colSpan), RowSpan(rowSpan) {}

// Copies the cell with its results from the last layout, such as Width, Height and VAlignOffset.
// The cached content widths and the background's finished tiles are not taken over, so the copy
// measures and builds its own for its own document.
TCellObj::TCellObj(TSectionList* document, const TCellObj& source)
    : ColSpan(source.ColSpan), RowSpan(source.RowSpan), Width(source.Width), Height(source.Height),
      ContentHeight(source.ContentHeight), SpecHeight(source.SpecHeight),
      SpecHeightPercent(source.SpecHeightPercent), VAlignOffset(source.VAlignOffset),
      VertAlign(source.VertAlign), SpecWidth(source.SpecWidth),
      SpecWidthPercent(source.SpecWidthPercent), FontEm(source.FontEm), FontEx(source.FontEx),
      BgPosition(source.BgPosition), PaddingTop(source.PaddingTop),
      PaddingRight(source.PaddingRight), PaddingBottom(source.PaddingBottom),
      PaddingLeft(source.PaddingLeft), BorderTop(source.BorderTop), BorderRight(source.BorderRight),
      BorderBottom(source.BorderBottom), BorderLeft(source.BorderLeft), HorzSpace(source.HorzSpace),
      VertSpace(source.VertSpace), CssBorder(source.CssBorder), ShowEmpty(source.ShowEmpty),
      BoxValues(source.BoxValues), PageBreakBefore(source.PageBreakBefore),
      PageBreakAfter(source.PageBreakAfter), AvoidBreakInside(source.AvoidBreakInside) {
  // A dummy has no Content, and its copy stays a dummy.
  if (!source.Content) return;
  Content = std::make_unique<TCellObjCell>(document, *source.Content);
  Content->Title = source.Content->Title;
  Content->Url = source.Content->Url;
  Content->Target = source.Content->Target;
  Content->HasBackground = source.Content->HasBackground;
  Content->BackgroundColor = source.Content->BackgroundColor;
  // The copy shares the picture, and only when backgrounds are printed.
  if (source.BgImageObj && document && document->PrintTableBackground)
    BgImageObj = std::make_unique<TImageObj>(document, *source.BgImageObj);
}

TCellObj::~TCellObj() = default;

// Fills in what the cell lacks from its table and row. It has to run before any measuring, since
// HorzSpace and VertSpace enter into every width and height, and NormalizeGrid calls it once for
// each real cell.
void TCellObj::PrepareCell(int32_t padding, const std::string& imageName,
                           const std::array<BackgroundPlacement, 2>& position, bool hasBorder) {
  for (int32_t* side : {&PaddingTop, &PaddingRight, &PaddingBottom, &PaddingLeft})
    if (*side < 0) *side = padding;
  if (hasBorder && !CssBorder)
    for (int32_t* side : {&BorderTop, &BorderRight, &BorderBottom, &BorderLeft})
      *side = std::max(*side, 1);
  // Summed only now that padding and border are final: a padding of 2 with the one-pixel frame
  // gives 2 + 1 + 2 + 1 = 6 for each direction.
  HorzSpace = PaddingLeft + BorderLeft + PaddingRight + BorderRight;
  VertSpace = PaddingTop + BorderTop + PaddingBottom + BorderBottom;
  // The row's image is used only by a cell without one of its own, and its placement comes with
  // it, so that the cell's placement is never mixed with the row's picture.
  if (!imageName.empty() && !BgImageObj && Content) {
    BgImageObj = std::make_unique<TImageObj>(Content->Document, imageName);
    BgPosition = position;
  }
}

// Gives the widths of the content alone; the callers add HorzSpace and the cell spacing. The
// result is kept for the document's current LayoutCycle, because a table is measured more than
// once per layout and nested tables would multiply that work at each level.
void TCellObj::ContentWidths(TCanvas* canvas, int32_t& min, int32_t& max) {
  TSectionList* document = Content ? Content->Document : nullptr;
  // Without a document there is no cycle to compare with, so nothing is cached and the content is
  // measured on each call.
  if (document && FMeasuredCycle == document->LayoutCycle) {
    min = FMinCache;
    max = FMaxCache;
    return;
  }
  min = max = 0;
  if (Content) Content->MeasureWidths(canvas, min, max);
  if (document) {
    FMeasuredCycle = document->LayoutCycle;
    FMinCache = min;
    FMaxCache = max;
  }
}

// Lays the content out at its final place. Width, Height and ContentHeight must already be set,
// the first and last by ComputeRowHeights and Height by the table's Layout. The cursor moves on
// through the cells in the order of these calls, which gives the document positions their order.
void TCellObj::PlaceContent(TCanvas* canvas, int32_t rowY, int32_t cellSpacing, int32_t& cursor) {
  if (!Content) return;
  Content->PaintY = rowY;
  if (Content->GetCount() > 0) {
    // The height left over once content, padding, border and spacing are taken off. With Height
    // 100, content 40, spacing 2 and VertSpace 6, extra is 52, so the content moves down by 26
    // when centred and by 52 at the bottom.
    const int32_t extra = Height - ContentHeight - cellSpacing - VertSpace;
    VAlignOffset = VertAlign == akTop ? 0 : VertAlign == akMiddle ? extra / 2 : extra;
    const int32_t available = Height - VertSpace - cellSpacing;
    int32_t maxWidth = 0;
    Content->Layout(canvas, rowY + cellSpacing + PaddingTop + BorderTop + VAlignOffset,
                    Width - cellSpacing - HorzSpace, available, available, maxWidth, cursor);
  }
  // The background image, also of an empty cell: fetched and sized now, tiled over the
  // cell's new size at the next painting.
  TSectionList* document = Content->Document;
  if (BgImageObj && document && document->ImagesOn) {
    BgImageObj->LoadAndSize(document, canvas, nullptr, 100, 0);
    // A picture that failed is dropped at once, so that painting finds no image and the cell shows
    // just its colour.
    if (BgImageObj->Picture == ErrorBitmap())
      BgImageObj.reset();
    else
      NeedImagePrep = true;
  }
}

// ---------------------------------------------------------------------------
// Rows

TCellList::TCellList(TAttributeList* attributes, TProperties* properties) {
  // A row paints no background of its own: its colour and image are only kept here until
  // NormalizeGrid hands them to the cells that have none. As with cells, the style is read after
  // the attributes and replaces them.
  if (attributes) {
    for (int32_t i = 0; i < attributes->GetCount(); ++i) {
      const TAttribute* a = attributes->Items(i);
      bool ok = false;
      if (a->symbol == symBgcolorAttr) {
        const int32_t colour = ColourAttribute(a, ok);
        if (ok) {
          HasBackground = true;
          BackgroundColor = colour;
        }
      } else if (a->symbol == symBackgroundAttr) {
        BgImageName = a->text;
      } else if (a->symbol == symHeightAttr) {
        if (HasPercent(a->text))
          SpecHeightPercent = std::clamp(a->value, 0, 100);
        else
          SpecHeight = std::clamp(a->value, 0, MaxStyleLength);
      }
    }
  }
  if (!properties) return;
  const int32_t background = StyleBackground(properties);
  if (background != NoColor) {
    HasBackground = true;
    BackgroundColor = background;
  }
  std::string image;
  // An empty name from the style leaves the image of the BACKGROUND attribute in place.
  if (properties->GetBackgroundImageName(image) && !image.empty()) BgImageName = image;
  properties->GetBackgroundPlacement(properties->emSize, properties->exSize, BgPosition);
  properties->GetPageBreaks(PageBreakBefore, PageBreakAfter, AvoidBreakInside);
}

TCellList::TCellList(TSectionList* document, const TCellList& source)
    : AssignedHeight(source.AssignedHeight), SpecHeight(source.SpecHeight),
      SpecHeightPercent(source.SpecHeightPercent), SpanHeight(source.SpanHeight),
      HasBackground(source.HasBackground), BackgroundColor(source.BackgroundColor),
      BgImageName(source.BgImageName), BgPosition(source.BgPosition),
      PageBreakBefore(source.PageBreakBefore), PageBreakAfter(source.PageBreakAfter),
      AvoidBreakInside(source.AvoidBreakInside), Part(source.Part) {
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const TCellObj* cell = source.Cell(i);
    // Uses Add instead of AddCell, because the page break wishes and heights were merged when the
    // source row was filled and are copied as they are. A null entry stays null, which keeps the
    // column positions.
    Add(cell ? new TCellObj(document, *cell) : nullptr);
  }
}

// Page break wishes travel up, so that one cell's wish binds the row, while the row's height
// travels down, because ComputeRowHeights looks only at the cells' heights. A pixel height on the
// row takes precedence over a percentage. A null cell takes a position and changes nothing else.
void TCellList::AddCell(TCellObj* cell) {
  Add(cell);
  if (!cell) return;
  PageBreakBefore = PageBreakBefore || cell->PageBreakBefore;
  PageBreakAfter = PageBreakAfter || cell->PageBreakAfter;
  AvoidBreakInside = AvoidBreakInside || cell->AvoidBreakInside;
  if (SpecHeight > 0)
    cell->SpecHeight = std::max(cell->SpecHeight, SpecHeight);
  else if (SpecHeightPercent > 0)
    cell->SpecHeightPercent = std::max(cell->SpecHeightPercent, SpecHeightPercent);
}

// ---------------------------------------------------------------------------
// The table: creation and copies

ThtmlTable::ThtmlTable(TSectionList* document, TProperties* properties, TAttributeList* attributes)
    : TSectionBase(document, properties ? properties->GetDisplayKind() : pdBlock),
      PartRec(std::make_unique<TTablePartRec>()) {
  if (attributes) {
    for (int32_t i = 0; i < attributes->GetCount(); ++i) {
      const TAttribute* a = attributes->Items(i);
      bool ok = false;
      switch (a->symbol) {
      case symBorderAttr:
        // BORDER without a value means a frame of one pixel, whereas BORDER=0 gives no frame. A
        // FrameWidth above 0 also gives the cells their borders.
        FrameWidth = Trim(a->text).empty() ? 1 : std::clamp(a->value, 0, 100);
        break;
      case symCellpaddingAttr:
        if (a->value >= 0) CellPadding = std::min(a->value, 50);
        break;
      case symCellspacingAttr:
        // -1 is allowed because it is the spacing of collapsed borders, where neighbouring cells
        // overlap by one pixel.
        if (a->value >= -1) CellSpacing = std::min(a->value, 40);
        break;
      case symBordercolorAttr: {
        const int32_t colour = ColourAttribute(a, ok);
        // Sets both shades. Attributes are applied in the order of the list, so a light or dark
        // colour that comes later replaces just its own shade.
        if (ok) BorderColorLight = BorderColorDark = colour;
        break;
      }
      case symBordercolorlightAttr: {
        const int32_t colour = ColourAttribute(a, ok);
        if (ok) BorderColorLight = colour;
        break;
      }
      case symBordercolordarkAttr: {
        const int32_t colour = ColourAttribute(a, ok);
        if (ok) BorderColorDark = colour;
        break;
      }
      default:
        break;
      }
    }
  }
  // Comes after the attributes, so that collapsed borders win over a CELLSPACING value.
  if (properties && properties->CollapsesBorders()) CellSpacing = -1;
}

// GridReady is copied with the rows because these already contain their dummies; normalising them
// a second time would insert another set. The copy gets a PartRec of its own, so that splitting it
// over pages leaves the source's state alone.
ThtmlTable::ThtmlTable(TSectionList* document, const ThtmlTable& source)
    : TSectionBase(document, source), PartRec(std::make_unique<TTablePartRec>()),
      GridReady(source.GridReady), FrameWidth(source.FrameWidth), ColumnCount(source.ColumnCount),
      LaidOutWidth(source.LaidOutWidth), SpecWidth(source.SpecWidth),
      HasFixedCells(source.HasFixedCells), LaidOutHeight(source.LaidOutHeight),
      CellPadding(source.CellPadding), CellSpacing(source.CellSpacing),
      BorderColorLight(source.BorderColorLight), BorderColorDark(source.BorderColorDark),
      ColWidths(source.ColWidths), ColMaxWidths(source.ColMaxWidths),
      ColMinWidths(source.ColMinWidths), RowHeights(source.RowHeights),
      ColPercents(source.ColPercents), Floating(source.Floating) {
  for (int32_t r = 0; r < source.RowCount(); ++r)
    AddRow(std::make_unique<TCellList>(document, *source.Row(r)));
  if (source.ColSpecs) ColSpecs = std::make_unique<std::vector<TColObj>>(*source.ColSpecs);
  if (document && document->PrintTableBackground) {
    HasBackground = source.HasBackground;
    BackgroundColor = source.BackgroundColor;
  }
}

ThtmlTable::~ThtmlTable() = default;

TSectionBase* ThtmlTable::Clone(TSectionList* document) const {
  return new ThtmlTable(document, *this);
}

// Must be called before the first NormalizeGrid, which uses the descriptions once and frees them.
// The width is copied unchanged into the cells, so a percentage has to be given in tenths of a
// percent like SpecWidth.
void ThtmlTable::AddColumn(int32_t width, bool asPercent, const std::string& align,
                           AlignKind vAlign) {
  if (!ColSpecs) ColSpecs = std::make_unique<std::vector<TColObj>>();
  ColSpecs->push_back({width, asPercent, align, vAlign});
}

// ---------------------------------------------------------------------------
// Grid normalisation

void ThtmlTable::NormalizeGrid() {
  // Runs once per table: a second pass would add dummies for spans that already have them.
  // Afterwards a position in a row is also a column number, which the measuring, drawing and hit
  // testing code depends on.
  if (GridReady) return;
  const int32_t rows = RowCount();
  HasFixedCells = false;
  ColumnCount = 0;
  int64_t budget = DummiesPerTable;
  for (int32_t r = 0; r < rows; ++r)
    budget += DummiesPerCell * Row(r)->GetCount();
  // 1. Colours, cell preparation and column spans.
  for (int32_t r = 0; r < rows; ++r) {
    TCellList* row = Row(r);
    // Goes from right to left, so that dummies inserted behind a cell do not shift the cells still
    // to be visited.
    for (int32_t i = row->GetCount() - 1; i >= 0; --i) {
      TCellObj* cell = row->Cell(i);
      if (!cell || cell->IsDummy()) continue;
      // The row's colour is handed down before the table's, which gives the order of precedence
      // cell, row, table.
      if (row->HasBackground && !cell->Content->HasBackground) {
        cell->Content->HasBackground = true;
        cell->Content->BackgroundColor = row->BackgroundColor;
      }
      cell->PrepareCell(CellPadding, row->BgImageName, row->BgPosition, FrameWidth > 0);
      // One cell with a pixel width is enough to choose the fixed-width algorithm for a table
      // without a width of its own.
      if (cell->SpecWidth > 0 && !cell->SpecWidthPercent) HasFixedCells = true;
      if (HasBackground && !cell->Content->HasBackground) {
        cell->Content->HasBackground = true;
        cell->Content->BackgroundColor = BackgroundColor;
      }
      // Cuts the span at the last row: ROWSPAN=5 in the third of four rows becomes 2. This comes
      // before the dummies below are made, as they take over the cut value.
      cell->RowSpan = std::min(cell->RowSpan, rows - r);
      // A span of n costs n - 1 dummies, hence budget + 1: with 3 left, a span of 10 becomes 4.
      // When nothing is left the span is still 1, so the cell itself stays.
      cell->ColSpan =
          static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(cell->ColSpan, budget + 1)));
      budget -= cell->ColSpan - 1;
      // The dummies carry the cell's RowSpan, so that the next step extends them downwards too. A
      // cell of 3 columns and 2 rows then covers three positions in the row below, one from each
      // of its columns.
      for (int32_t k = 1; k < cell->ColSpan; ++k)
        row->Insert(i + 1, new TCellObj(Document, 0, cell->RowSpan >= 2 ? cell->RowSpan : 1));
    }
    ColumnCount = std::max(ColumnCount, row->GetCount());
  }
  // 2. Row spans: the covered positions of the following rows get dummies. Columns are
  // visited as long as some row reaches them, so that cells pushed right by a span are
  // seen too.
  for (int32_t c = 0; c < ColumnCount; ++c) {
    for (int32_t r = 0; r < rows; ++r) {
      TCellList* row = Row(r);
      if (c >= row->GetCount()) continue;
      TCellObj* cell = row->Cell(c);
      // Dummies from the first step pass this test as well when their cell spans rows; the ones
      // made below have a RowSpan of 0 or 1 and stop here.
      if (!cell || cell->RowSpan <= 1) continue;
      cell->RowSpan = std::min(cell->RowSpan, rows - r);
      for (int32_t k = 1; k < cell->RowSpan; ++k) {
        TCellList* below = Row(r + k);
        // Counts the fillers needed to reach the column plus the dummy itself: for column 3 and a
        // row of one cell that is 2 + 1 = 3.
        budget -= std::max(0, c - below->GetCount()) + 1;
        if (budget < 0) {
          // With the budget used up, the span ends at the rows that already have their dummies, so
          // the grid stays consistent.
          cell->RowSpan = k;
          break;
        }
        // A row that ends before this column is filled up first; otherwise the dummy would land
        // too far left, under a different column.
        while (below->GetCount() < c)
          below->Add(new TCellObj(Document, 0, 1));
        // Inserting moves the row's own cells one column to the right, which is how HTML places
        // cells beside a row span. They move to columns this loop has yet to reach, so their own
        // spans are handled at the new position.
        below->Insert(c, new TCellObj(Document, 0, 0));
        ColumnCount = std::max(ColumnCount, below->GetCount());
      }
    }
  }
  // 3. Trailing columns that hold only continuations of spanning cells.
  while (ColumnCount > 1) {
    const int32_t last = ColumnCount - 1;
    bool allDummies = true;
    for (int32_t r = 0; r < rows && allDummies; ++r) {
      const TCellList* row = Row(r);
      // Rows that do not reach the last column have no say and lose nothing.
      if (row->GetCount() <= last) continue;
      const TCellObj* cell = row->Cell(last);
      allDummies = cell && cell->ColSpan == 0;
    }
    if (!allDummies) break;
    for (int32_t r = 0; r < rows; ++r) {
      TCellList* row = Row(r);
      if (row->GetCount() <= last) continue;
      row->Delete(last);
      for (int32_t i = last - 1; i >= 0; --i) {
        TCellObj* cell = row->Cell(i);
        if (cell && cell->ColSpan > 1) {
          --cell->ColSpan;
          break;
        }
      }
    }
    --ColumnCount;
  }
  // 4. The longest row.
  ColumnCount = 0;
  for (int32_t r = 0; r < rows; ++r)
    ColumnCount = std::max(ColumnCount, Row(r)->GetCount());
  // 5. Column descriptions.
  if (ColSpecs && !ColSpecs->empty()) {
    // Decided anew, since the descriptions may replace the widths on which the first step based
    // it.
    HasFixedCells = false;
    const auto specs = static_cast<int32_t>(ColSpecs->size());
    for (int32_t r = 0; r < rows; ++r) {
      TCellList* row = Row(r);
      for (int32_t i = 0; i < row->GetCount(); ++i) {
        TCellObj* cell = row->Cell(i);
        if (!cell || cell->IsDummy()) continue;
        // Descriptions are matched by grid column, which is why this has to wait until the dummies
        // are in place. A width of 0 leaves the cell's own width.
        if (i < specs && (*ColSpecs)[static_cast<size_t>(i)].Width > 0) {
          cell->SpecWidth = (*ColSpecs)[static_cast<size_t>(i)].Width;
          cell->SpecWidthPercent = (*ColSpecs)[static_cast<size_t>(i)].AsPercent;
        }
        // Here a cell counts when it is not a percentage, even without any width. Such a table is
        // therefore sized by percentages only if all its cells have them or the table has a width
        // itself.
        if (!cell->SpecWidthPercent) HasFixedCells = true;
      }
    }
  }
  // The widths now live in the cells, so the descriptions are no longer needed.
  ColSpecs.reset();
  // 6. The column arrays.
  const auto n = static_cast<size_t>(ColumnCount);
  // The arrays get their size here, and the sizing code below indexes them by column without
  // growing them.
  ColWidths.assign(n, 0);
  ColMaxWidths.assign(n, 0);
  ColMinWidths.assign(n, 0);
  ColPercents.assign(n, 0);
  GridReady = true;
}

// ---------------------------------------------------------------------------
// Column limits

void ThtmlTable::ColumnLimitsFixed(TCanvas* canvas, int32_t& totalMin, int32_t& totalMax) {
  // Finds the smallest and the natural width of each column. The limits start from 0 on each call,
  // because later cells only ever raise them.
  std::fill(ColMinWidths.begin(), ColMinWidths.end(), 0);
  std::fill(ColMaxWidths.begin(), ColMaxWidths.end(), 0);
  RowHeights.clear();
  for (const GridSlot& slot : CellsBySpan(true)) {
    TCellObj* cell = Row(slot.row)->Cell(slot.col);
    if (slot.col >= ColumnCount) continue;
    int32_t min = 0, max = 0;
    cell->ContentWidths(canvas, min, max);
    // A column's width includes its cell's padding and border and one cell spacing. The one
    // further spacing that closes the table's edge is added by the callers to the total.
    const int32_t e = cell->HorzSpace + CellSpacing;
    min += e;
    max += e;
    const bool fixed = cell->SpecWidth > 0 && !cell->SpecWidthPercent;
    const auto first = static_cast<size_t>(slot.col);
    if (slot.span == 1) {
      // A fixed cell gets equal limits, unless its content needs more: with a width of 100, e of 8
      // and content of at least 30, both become 108.
      if (fixed) min = max = std::max(min, cell->SpecWidth + e);
      ColMinWidths[first] = std::max(ColMinWidths[first], min);
      ColMaxWidths[first] = std::max(ColMaxWidths[first], max);
      continue;
    }
    const auto last = static_cast<size_t>(std::min(slot.col + slot.span, ColumnCount));
    if (fixed) {
      min = std::max(min, cell->SpecWidth);
      max = min;
    }
    // Columns too narrow for the spanning cell grow in proportion to what they have: limits of 30
    // and 10 with 60 wanted become 45 and 15. If none has a width yet, the first column takes it
    // all, as there is no proportion to follow.
    for (std::vector<int32_t>* limits : {&ColMinWidths, &ColMaxWidths}) {
      const int32_t wanted = limits == &ColMinWidths ? min : max;
      int32_t sum = 0;
      for (size_t j = first; j < last; ++j)
        sum += (*limits)[j];
      if (sum >= wanted) continue;
      if (sum <= 0) {
        (*limits)[first] = wanted;
      } else {
        const int32_t excess = wanted - sum;
        for (size_t j = first; j < last; ++j)
          (*limits)[j] += MulDiv((*limits)[j], excess, sum);
      }
    }
  }
  // Both limits were raised separately, so this restores the rule that the maximum is never below
  // the minimum; the distribution code uses their difference as slack and as a divisor.
  for (size_t i = 0; i < ColMaxWidths.size(); ++i)
    ColMaxWidths[i] = std::max(ColMaxWidths[i], ColMinWidths[i]);
  totalMin = Sum(ColMinWidths);
  totalMax = Sum(ColMaxWidths);
}

// Does the same as ColumnLimitsFixed but also collects a percentage for each column in
// ColPercents. The table width turns pixel widths into percentages; when it is 0, while measuring
// a table without a width, pixel widths are left out.
void ThtmlTable::ColumnLimitsPercent(TCanvas* canvas, int32_t& totalMin, int32_t& totalMax,
                                     int32_t tableWidth) {
  std::fill(ColMinWidths.begin(), ColMinWidths.end(), 0);
  std::fill(ColMaxWidths.begin(), ColMaxWidths.end(), 0);
  std::fill(ColPercents.begin(), ColPercents.end(), 0);
  RowHeights.clear();
  for (const GridSlot& slot : CellsBySpan(true)) {
    TCellObj* cell = Row(slot.row)->Cell(slot.col);
    if (slot.col >= ColumnCount) continue;
    // The cell's share in tenths of a percent: a cell of 150 pixels in a table of 600 gets 250.
    int32_t p = 0;
    if (cell->SpecWidthPercent)
      p = cell->SpecWidth;
    else if (cell->SpecWidth > 0 && tableWidth > 0)
      p = std::min(1000, MulDiv(cell->SpecWidth, 1000, tableWidth));
    int32_t min = 0, max = 0;
    cell->ContentWidths(canvas, min, max);
    const int32_t e = cell->HorzSpace + CellSpacing;
    min += e;
    max += e;
    const auto first = static_cast<size_t>(slot.col);
    if (slot.span == 1) {
      ColMaxWidths[first] = std::max(ColMaxWidths[first], max);
      ColMinWidths[first] = std::max(ColMinWidths[first], min);
      ColPercents[first] = std::max(ColPercents[first], p);
      continue;
    }
    const auto last = static_cast<size_t>(std::min(slot.col + slot.span, ColumnCount));
    // k counts the spanned columns that have no percentage yet, and sumP adds up the percentages
    // of the others.
    int32_t sumMin = 0, sumMax = 0, k = 0, sumP = 0;
    for (size_t j = first; j < last; ++j) {
      sumMin += ColMinWidths[j];
      sumMax += ColMaxWidths[j];
      if (ColPercents[j] == 0)
        ++k;
      else
        sumP += ColPercents[j];
    }
    // A cell across the whole table may use the full table width, so it widens the columns only
    // when it needs more than that. Without this a long heading would stretch the columns beneath
    // it.
    if (slot.col == 0 && static_cast<int32_t>(last) == ColumnCount && slot.span >= ColumnCount) {
      sumMin = std::max(sumMin, tableWidth);
      sumMax = std::max(sumMax, tableWidth);
    }
    const int32_t exMin = min - sumMin, exMax = max - sumMax;
    if (p > 0 || sumP > 0) {
      // What the spanning cell has beyond its columns' percentages is shared among those without
      // one: 600 for the cell, 200 already given and two open columns make 200 each.
      const int32_t each = k > 0 ? std::max(0, (p - sumP) / k) : 0;
      // All spanned columns have percentages but add up to less than the cell's, so they are
      // scaled up: 200 and 200 under a cell of 600 become 300 each. A difference of a single tenth
      // is ignored as rounding.
      if (k == 0 && sumP + 1 < p) {
        for (size_t j = first; j < last; ++j)
          ColPercents[j] = MulDiv(ColPercents[j], p, sumP);
      } else if (each > 0) {
        for (size_t j = first; j < last; ++j)
          if (ColPercents[j] == 0) ColPercents[j] = each;
      }
      // Cannot be 0, because this branch requires p or sumP to be positive.
      const int32_t d = std::max(sumP, p);
      if (exMin > 0) {
        // Without open columns the missing minimum is shared by percentage; otherwise by natural
        // width, so that the columns with more content get more of it.
        const bool byPercent = k <= 0 || sumMax <= 0;
        for (size_t j = first; j < last; ++j)
          ColMinWidths[j] +=
              byPercent ? MulDiv(exMin, ColPercents[j], d) : MulDiv(exMin, ColMaxWidths[j], sumMax);
      }
      if (exMax > 0)
        for (size_t j = first; j < last; ++j)
          ColMaxWidths[j] += MulDiv(exMax, ColPercents[j], d);
    } else {
      for (std::vector<int32_t>* limits : {&ColMinWidths, &ColMaxWidths}) {
        const bool isMin = limits == &ColMinWidths;
        const int32_t wanted = isMin ? min : max;
        const int32_t sum = isMin ? sumMin : sumMax;
        if ((isMin ? exMin : exMax) <= 0) continue;
        // Tracks what was given out, so that the first column can take the rounding rest: 100 over
        // three empty columns gives 33 each and then 34 for the first.
        int32_t given = 0;
        for (size_t j = first; j < last; ++j) {
          (*limits)[j] = sum == 0 ? wanted / slot.span : MulDiv(wanted, (*limits)[j], sum);
          given += (*limits)[j];
        }
        (*limits)[first] += wanted - given;
      }
    }
  }
  for (size_t i = 0; i < ColMaxWidths.size(); ++i)
    ColMaxWidths[i] = std::max(ColMaxWidths[i], ColMinWidths[i]);
  totalMin = Sum(ColMinWidths);
  totalMax = Sum(ColMaxWidths);
}

// Chooses between the algorithms as ComputeColumnWidths does, but with SpecWidth in place of the
// available width, which is not known yet. Neither result falls below SpecWidth, so the
// surroundings reserve the room the table will take.
void ThtmlTable::MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) {
  NormalizeGrid();
  if (!HasFixedCells || SpecWidth > 0)
    ColumnLimitsPercent(canvas, min, max, SpecWidth);
  else
    ColumnLimitsFixed(canvas, min, max);
  min = std::max(min + CellSpacing, SpecWidth);
  max = std::max(max + CellSpacing, SpecWidth);
}

// ---------------------------------------------------------------------------
// Column widths

void ThtmlTable::WidthsBetweenLimits(TCanvas* canvas, int32_t newWidth) {
  // newWidth is the room for the columns alone, without the closing cell spacing. Below the
  // minimum the columns keep their minimum widths and the table becomes wider than its room.
  int32_t totalMin = 0, totalMax = 0;
  ColumnLimitsFixed(canvas, totalMin, totalMax);
  if (newWidth < totalMin) {
    ColWidths = ColMinWidths;
    return;
  }
  // A table without a width of its own does not stretch: with room to spare the columns stop at
  // their natural widths.
  if (newWidth >= totalMax) {
    ColWidths = ColMaxWidths;
    return;
  }
  // Each column gets a part of the extra in proportion to its slack. With totals of 200 and 400
  // and a new width of 300, a column between 50 and 150 gets 50 + 100 * 100 / 200 = 100.
  const int32_t extra = newWidth - totalMin;
  for (size_t i = 0; i < ColWidths.size(); ++i) {
    const int32_t min = ColMinWidths[i];
    if (totalMax - totalMin <= 0)
      ColWidths[i] = min + (totalMin > 0 ? MulDiv(min, extra, totalMin) : 0);
    else
      ColWidths[i] = min + MulDiv(ColMaxWidths[i] - min, extra, totalMax - totalMin);
  }
  // The rounded shares may miss newWidth by a few pixels, which are evened out one per column. A
  // pixel is taken only from columns that have slack.
  int32_t sum = Sum(ColWidths);
  for (size_t i = 0; i < ColWidths.size() && sum != newWidth; ++i) {
    if (sum < newWidth) {
      ++ColWidths[i];
      ++sum;
    } else if (ColMinWidths[i] < ColMaxWidths[i]) {
      --ColWidths[i];
      --sum;
    }
  }
}

// Called only when w exceeds the total minimum. It first looks for a width at which the
// percentages suit the content, then lowers percentages that do not fit, and finally interpolates
// between the limits. It overwrites ColPercents and the limits, which ColumnLimitsPercent rebuilds
// at the next call.
void ThtmlTable::DistributeFree(int32_t totalMin, int32_t totalMax, int32_t w) {
  const size_t n = ColWidths.size();
  int32_t sumP = Sum(ColPercents);
  // Percentages that add up to more than 1000 cannot all be met, so without a table width they are
  // passed over and only the limits decide.
  if ((sumP > 0 && sumP <= 1000) || SpecWidth > 0) {
    // a is the table width at which each percentage column holds its natural width: 120 pixels at
    // 20% need 600. np is the natural width of the columns without a percentage.
    int32_t a = 0, np = 0;
    for (size_t i = 0; i < n; ++i) {
      if (ColPercents[i] > 0)
        a = std::max(a, MulDiv(ColMaxWidths[i], 1000, ColPercents[i]));
      else
        np += ColMaxWidths[i];
    }
    // The width at which the share left over holds the other columns: np of 300 beside percentages
    // of 400 needs 300 * 1000 / 600 = 500. At a sum of 1000 no share is left and the division
    // would be by zero, so a large fixed need stands in.
    const int32_t b = sumP > 999 ? (np > 0 ? 30000 : 0) : MulDiv(np, 1000, 1000 - sumP);
    int32_t need = std::max(a, b);
    // The table takes only the width it needs, not the whole of w: with a need of 600 and a w of
    // 800, a column of 20% gets 120 pixels.
    if (w >= need) {
      if (SpecWidth > 0) need = w;
      const int32_t rest = MulDiv(need, 1000 - sumP, 1000);
      for (size_t i = 0; i < n; ++i)
        ColWidths[i] = ColPercents[i] > 0 ? MulDiv(need, ColPercents[i], 1000)
                       : np > 0           ? MulDiv(rest, ColMaxWidths[i], np)
                                          : 0;
      return;
    }
    // Remembers the room of the round before. Each round that scales must end up with less room
    // than the last, so the loop cannot repeat itself for ever.
    int32_t previous = INT32_MAX;
    for (;;) {
      int32_t fixed = 0, pct = 0;
      bool anyPercent = false;
      for (size_t i = 0; i < n; ++i) {
        // A percentage too small for the column's minimum is given up: at a w of 500, 10% is 50
        // pixels, so a column needing 80 counts as fixed from here on.
        if (ColPercents[i] > 0 && MulDiv(w, ColPercents[i], 1000) < ColMinWidths[i])
          ColPercents[i] = 0;
        if (ColPercents[i] > 0) {
          pct += MulDiv(w, ColPercents[i], 1000);
          anyPercent = true;
        } else {
          fixed += ColMinWidths[i];
        }
      }
      if (!anyPercent) break;
      if (pct <= 0) {
        std::fill(ColPercents.begin(), ColPercents.end(), 0);
        break;
      }
      // The percentages are scaled down to the room beside the fixed columns. That can push
      // another column below its minimum, so the check starts again from the top.
      if (w < fixed + pct) {
        int32_t room = w - fixed;
        if (room >= previous) room = previous - 1;
        previous = room;
        for (size_t i = 0; i < n; ++i)
          if (ColPercents[i] > 0) ColPercents[i] = MulDiv(ColPercents[i], room, pct);
        continue;
      }
      // Equal limits leave these columns no slack, so the interpolation below gives the remaining
      // width to the others. The totals have to be taken again to match.
      for (size_t i = 0; i < n; ++i)
        if (ColPercents[i] > 0) ColMinWidths[i] = ColMaxWidths[i] = MulDiv(w, ColPercents[i], 1000);
      totalMin = Sum(ColMinWidths);
      totalMax = Sum(ColMaxWidths);
      break;
    }
  }
  if (n == 0) return;
  // No column has slack to interpolate with, so the extra is split evenly: 10 pixels over three
  // columns add 3 each, and the first gets the odd one as well.
  if (totalMax == totalMin) {
    const int32_t extra = w - totalMin;
    const int32_t each = extra / static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i)
      ColWidths[i] = ColMinWidths[i] + each;
    ColWidths[0] += extra - each * static_cast<int32_t>(n);
    return;
  }
  // The column with the most slack takes the rounding difference at the end, where it shows least.
  size_t widest = 0;
  for (size_t i = 0; i < n; ++i) {
    ColWidths[i] = ColMinWidths[i] +
                   MulDiv(ColMaxWidths[i] - ColMinWidths[i], w - totalMin, totalMax - totalMin);
    if (ColMaxWidths[i] - ColMinWidths[i] > ColMaxWidths[widest] - ColMinWidths[widest]) widest = i;
  }
  ColWidths[widest] += w - Sum(ColWidths);
}

// For a table with a width of its own, which the columns should fill. Percentage columns start at
// their share and the others at their minimum; then the difference from w is given out or taken
// back. The caller has made sure that the total minimum is below w.
void ThtmlTable::DistributeSpecified(int32_t w) {
  const size_t n = ColWidths.size();
  std::vector<bool> fixed(n, false);
  int32_t room = 0, pctSum = 0, plainCount = 0;
  for (size_t i = 0; i < n; ++i) {
    if (ColPercents[i] == 0) {
      ColWidths[i] = ColMinWidths[i];
      room += std::max(0, ColMaxWidths[i] - ColMinWidths[i]);
      ++plainCount;
      continue;
    }
    // A share not above the minimum pins the column at that minimum. It is marked fixed so that it
    // takes no part in the corrections below.
    const int32_t share = MulDiv(w, ColPercents[i], 1000);
    if (share > ColMinWidths[i]) {
      ColWidths[i] = share;
      pctSum += ColPercents[i];
    } else {
      ColWidths[i] = ColMinWidths[i];
      fixed[i] = true;
    }
  }
  // Negative while width is still to be given out, positive when the columns are too wide
  // together.
  int32_t diff = Sum(ColWidths) - w;
  const auto unfixedPercent = [&](size_t i) { return ColPercents[i] > 0 && !fixed[i]; };
  if (diff < 0) {
    // Only percentage columns exist, so the leftover follows the percentages of those not pinned.
    if (plainCount == 0) {
      if (pctSum > 0)
        for (size_t i = 0; i < n; ++i)
          if (unfixedPercent(i)) ColWidths[i] += MulDiv(-diff, ColPercents[i], pctSum);
    } else if (room > 0 && room >= -diff / 4) {
      // The leftover follows the slack only if the slack is at least a quarter of it: with 200
      // left and 50 of slack, a column with 30 of slack gets 120. With less slack than that, the
      // proportions would be distorted, and an even split is used.
      for (size_t i = 0; i < n; ++i)
        if (ColPercents[i] == 0)
          ColWidths[i] += MulDiv(-diff, std::max(0, ColMaxWidths[i] - ColMinWidths[i]), room);
    } else {
      for (size_t i = 0; i < n; ++i)
        if (ColPercents[i] == 0) ColWidths[i] += -diff / plainCount;
    }
  } else if (diff > 0) {
    // A column that would lose more than it has above its minimum gives what it has and is pinned.
    // The others then carry more of the rest, which may pin further ones, so the check is repeated
    // up to four times.
    for (int pass = 0; pass < 4 && pctSum > 0; ++pass) {
      bool changed = false;
      for (size_t i = 0; i < n && pctSum > 0; ++i) {
        if (!unfixedPercent(i)) continue;
        if (ColWidths[i] - MulDiv(diff, ColPercents[i], pctSum) >= ColMinWidths[i]) continue;
        diff -= ColWidths[i] - ColMinWidths[i];
        ColWidths[i] = ColMinWidths[i];
        fixed[i] = true;
        pctSum -= ColPercents[i];
        changed = true;
      }
      if (!changed) break;
    }
    // The columns that remain can bear their part without falling below the minimum found above;
    // each loses in proportion to its percentage.
    if (pctSum > 0 && diff > 0) {
      int32_t taken = 0;
      for (size_t i = 0; i < n; ++i) {
        if (!unfixedPercent(i)) continue;
        const int32_t loss = MulDiv(diff, ColPercents[i], pctSum);
        ColWidths[i] -= loss;
        taken += loss;
      }
      diff -= taken;
    }
  }
  // Rounding and whatever could not be given or taken above.
  int32_t sum = Sum(ColWidths);
  if (sum > w) {
    for (size_t i = 0; i < n; ++i) {
      if (fixed[i]) continue;
      ColWidths[i] -= sum - w;
      break;
    }
  } else if (sum < w && n > 0) {
    int32_t shortfall = w - sum;
    size_t last = n;
    // The last column without a percentage absorbs the shortfall, which leaves the percentage
    // columns at their computed shares.
    for (size_t i = n; i-- > 0;)
      if (ColPercents[i] == 0) {
        last = i;
        break;
      }
    if (last < n) {
      ColWidths[last] += shortfall;
    } else {
      const auto count = static_cast<int32_t>(n);
      // With percentages in all columns the shortfall is shared out: 10 pixels over three columns
      // add 3 each, and the one left over goes to the first.
      while (shortfall > count) {
        const int32_t each = shortfall / count;
        for (size_t i = 0; i < n; ++i)
          ColWidths[i] += each;
        shortfall -= each * count;
      }
      for (size_t i = 0; i < n && shortfall > 0; ++i, --shortfall)
        ++ColWidths[i];
    }
  }
}

// Expects the width without the closing cell spacing, which is added again to LaidOutWidth. The
// result can be wider than asked, since columns do not go below their minimum here when the
// minimum total exceeds newWidth.
void ThtmlTable::ComputeColumnWidths(TCanvas* canvas, int32_t newWidth) {
  if (HasFixedCells && SpecWidth <= 0) {
    WidthsBetweenLimits(canvas, newWidth);
  } else {
    int32_t totalMin = 0, totalMax = 0;
    ColumnLimitsPercent(canvas, totalMin, totalMax, newWidth);
    if (totalMin >= newWidth)
      ColWidths = ColMinWidths;
    else if (SpecWidth <= 0)
      DistributeFree(totalMin, totalMax, newWidth);
    else
      DistributeSpecified(newWidth);
  }
  LaidOutWidth = CellSpacing + Sum(ColWidths);
}

// ---------------------------------------------------------------------------
// Row heights

void ThtmlTable::ComputeRowHeights(TCanvas* canvas, int32_t availHeight) {
  // Finds each row's minimum and wanted height from its cells, then fits the rows to the available
  // height. ColWidths must be final, because the height of a cell's content depends on its width.
  const int32_t rows = RowCount();
  const auto n = static_cast<size_t>(rows);
  const int32_t h = availHeight - CellSpacing;
  const int32_t cellH = std::max(0, h - rows * CellSpacing);
  // Every cell's width is the sum of the columns it covers.
  for (int32_t r = 0; r < rows; ++r) {
    // Dummies are included: their ColSpan of 0 gives them a width of 0.
    TCellList* row = Row(r);
    for (int32_t c = 0; c < row->GetCount(); ++c) {
      TCellObj* cell = row->Cell(c);
      if (!cell) continue;
      int32_t width = 0;
      for (int32_t j = c; j < std::min(c + cell->ColSpan, ColumnCount); ++j)
        width += ColWidths[static_cast<size_t>(j)];
      cell->Width = width;
    }
  }
  // Starting at the spacing keeps room for it even in a row that no cell of span 1 sizes.
  std::vector<int32_t> mins(n, CellSpacing), wants(n, CellSpacing);
  std::vector<bool> specified(n, false);
  // Cells are laid out here only to be measured: nested tables leave their contents
  // where they are until the outermost table places its rows.
  const bool finalPass = Document && Document->TableFinalPass;
  if (Document) Document->TableFinalPass = false;
  // Puts the flag back on each way out, including the early returns below and an exception from a
  // cell's layout.
  struct Restore {
    TSectionList* document;
    bool value;
    ~Restore() {
      if (document) document->TableFinalPass = value;
    }
  } restore{Document, finalPass};
  const std::vector<GridSlot>& slots = CellsBySpan(false);
  size_t s = 0;
  while (s < slots.size()) {
    const int32_t span = slots[s].span;
    // The cells of this span, row by row.
    while (s < slots.size() && slots[s].span == span) {
      const int32_t r = slots[s].row;
      int32_t desired = 0, spec = 0;
      bool rowSpecified = false;
      for (; s < slots.size() && slots[s].span == span && slots[s].row == r; ++s) {
        if (r + span > rows) continue;
        TCellObj* cell = Row(r)->Cell(slots[s].col);
        // The height the cell's content may treat as available: its own pixel height, its
        // percentage of cellH, such as 50% of 300 for 150, or the whole height when the table has
        // just one row.
        int32_t target = 0;
        if (cell->SpecHeight > 0)
          target = cell->SpecHeight;
        else if (cell->SpecHeightPercent > 0)
          target = MulDiv(cell->SpecHeightPercent, cellH, 100);
        else if (rows == 1)
          target = cellH;
        const int32_t available = std::max(0, target - cell->VertSpace);
        int32_t maxWidth = 0, cursor = 0;
        // Kept in the cell because PlaceContent needs it later for the vertical alignment.
        cell->ContentHeight =
            cell->Content->Layout(canvas, 0, cell->Width - cell->HorzSpace - CellSpacing, available,
                                  available, maxWidth, cursor);
        desired = std::max(desired, cell->ContentHeight + cell->VertSpace);
        if (cell->SpecHeight > 0)
          desired = std::max(desired, std::max(cell->ContentHeight, cell->SpecHeight));
        // A percentage raises only the wanted height, while a pixel height raised the minimum
        // above. Rows with percentages can therefore give way when the table has too little
        // height.
        if (cell->SpecHeightPercent > 0) spec = std::max(spec, target);
        rowSpecified = rowSpecified || cell->SpecHeight > 0 || cell->SpecHeightPercent > 0;
      }
      if (r + span > rows) continue;
      spec = std::max(spec, desired);
      desired += CellSpacing;
      spec += CellSpacing;
      const auto first = static_cast<size_t>(r);
      if (rowSpecified) specified[first] = true;
      // Plain assignment is enough, as a row has one run of cells with span 1 and this group comes
      // before the wider spans.
      if (span == 1) {
        mins[first] = desired;
        wants[first] = spec;
        continue;
      }
      if (desired <= CellSpacing) continue;
      const size_t last = first + static_cast<size_t>(span) - 1;
      // The missing height is split evenly over the spanned rows and the last one takes the
      // remainder: 11 pixels over three rows add 3, 3 and 5.
      for (std::vector<int32_t>* heights : {&mins, &wants}) {
        const int32_t wanted = heights == &mins ? desired : spec;
        int32_t sum = 0;
        for (size_t j = first; j <= last; ++j)
          sum += (*heights)[j];
        if (wanted <= sum) continue;
        const int32_t excess = wanted - sum;
        for (size_t j = first; j <= last; ++j)
          (*heights)[j] += excess / span;
        (*heights)[last] += excess % span;
      }
    }
  }
  RowHeights.assign(n, 0);
  if (n == 0) return;
  const int32_t sumMin = Sum(mins), sumWant = Sum(wants);
  int32_t free = 0;
  for (size_t i = 0; i < n; ++i)
    if (!specified[i]) ++free;
  // The content needs the whole height or more, so the rows stay at their minimum. This also
  // covers a table without an available height, where h is not positive.
  if (sumMin >= h) {
    RowHeights = mins;
  } else if (sumWant >= h) {
    // Rows move from minimum towards wanted height by the same fraction: minimums of 20 and 20,
    // wants of 60 and 40 and an h of 70 give 40 and 30. The last row takes what is left, so that
    // rounding cannot change the total.
    int32_t given = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
      RowHeights[i] =
          mins[i] + static_cast<int32_t>(std::nearbyint(static_cast<double>(wants[i] - mins[i]) *
                                                        (h - sumMin) / (sumWant - sumMin)));
      given += RowHeights[i];
    }
    RowHeights[n - 1] = h - given;
  } else if (free == 0) {
    if (sumWant <= 0) {
      RowHeights = wants;
      return;
    }
    // All rows have a specified height, so they are stretched in proportion: 50 and 100 in a
    // height of 300 become 100 and 200.
    int32_t given = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
      RowHeights[i] =
          static_cast<int32_t>(std::nearbyint(static_cast<double>(wants[i]) * h / sumWant));
      given += RowHeights[i];
    }
    RowHeights[n - 1] = h - given;
  } else {
    // Rows with a specified height keep it, and the extra height goes evenly to the others, with
    // the remainder to the last of them.
    RowHeights = wants;
    const int32_t extra = h - sumWant;
    size_t lastFree = 0;
    for (size_t i = 0; i < n; ++i) {
      if (specified[i]) continue;
      RowHeights[i] += extra / free;
      lastFree = i;
    }
    RowHeights[lastFree] += extra % free;
  }
}

// ---------------------------------------------------------------------------
// Layout

int32_t ThtmlTable::Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                           int32_t availHeight, int32_t, IndentManager* indents, int32_t& maxWidth,
                           int32_t& cursor) {
  // Counts how deeply tables are nested while this one is laid out. A depth of 1 marks the
  // outermost table, which is the one that starts the placing pass.
  struct Depth {
    TSectionList* document;
    explicit Depth(TSectionList* d) : document(d) {
      if (document) ++document->TableDepth;
    }
    ~Depth() {
      if (document) --document->TableDepth;
    }
  } depth(Document);
  LayoutY = TopY = PaintTop = y;
  FirstPos = cursor;
  DrawnAtX = x;
  DrawnAtY = y;
  // The slot is taken only if nothing has filled it yet. This is decided before the cells are laid
  // out, since their content may write into the slot, and the table's bottom then replaces that at
  // the end.
  int32_t* baselineSlot = Document ? Document->FirstBaselineSlot : nullptr;
  if (baselineSlot && *baselineSlot != 0) baselineSlot = nullptr;
  NormalizeGrid();
  // Without a width of its own the table gets the space between the indents at y; the columns get
  // that room less the closing spacing.
  int32_t room = SpecWidth;
  if (room <= 0 && indents) room = indents->RightSide(y) - indents->LeftIndent(y);
  ComputeColumnWidths(canvas, room - CellSpacing);
  ComputeRowHeights(canvas, availHeight);
  HeadHeight = HeadRowCount = TailHeight = 0;
  TailFirstRow = -1;
  TailOffset = 0;
  bool hasBody = false;
  const bool outermost = Document && Document->TableDepth == 1;
  const bool place = outermost || (Document && Document->TableFinalPass);
  const int32_t rows = RowCount();
  int32_t rowY = y;
  for (int32_t r = 0; r < rows; ++r) {
    TCellList* row = Row(r);
    row->AssignedHeight = RowHeights[static_cast<size_t>(r)];
    // The counts and heights of header and footer rows are gathered for printing, where they are
    // drawn again on the pages a split table continues on.
    if (row->Part == rpHeader) {
      ++HeadRowCount;
      HeadHeight += row->AssignedHeight;
    } else if (row->Part == rpFooter) {
      if (TailFirstRow < 0) {
        TailFirstRow = r;
        // Relative to the table's top, so it stays valid when the table is drawn.
        TailOffset = rowY - y;
      }
      TailHeight += row->AssignedHeight;
    } else {
      hasBody = true;
    }
    // The height of the row's tallest cell including the rows it spans. Drawing tests this instead
    // of AssignedHeight, or a spanning cell would vanish once its first row had left the clip
    // rectangle.
    row->SpanHeight = 0;
    for (int32_t c = 0; c < row->GetCount(); ++c) {
      TCellObj* cell = row->Cell(c);
      if (!cell || cell->IsDummy()) continue;
      int32_t height = 0;
      // Heights include one spacing per row: a cell over rows of 20 and 30 gets 50.
      for (int32_t k = r; k < std::min(r + cell->RowSpan, rows); ++k)
        height += RowHeights[static_cast<size_t>(k)];
      cell->Height = height;
      row->SpanHeight = std::max(row->SpanHeight, height);
    }
    // A nested table places its cells only during the final pass of the outermost one. While it is
    // merely measured, it computes its sizes and leaves content and cursor alone.
    if (place) {
      if (outermost) Document->TableFinalPass = true;
      for (int32_t c = 0; c < row->GetCount(); ++c) {
        TCellObj* cell = row->Cell(c);
        if (cell && !cell->IsDummy()) cell->PlaceContent(canvas, rowY, CellSpacing, cursor);
      }
      if (outermost) Document->TableFinalPass = false;
    }
    rowY += row->AssignedHeight;
  }
  // Without body rows there is nothing to continue on another page, so the table is then drawn as
  // an ordinary one.
  HasHeaderFooter = (HeadHeight > 0 || TailHeight > 0) && hasBody;
  FlowHeight = Sum(RowHeights) + CellSpacing;
  LaidOutHeight = FlowHeight;
  // Stays 0 after a pass that only measured, because the cursor has not moved; the placing pass
  // sets the real range.
  PosCount = cursor - FirstPos;
  maxWidth = LaidOutWidth;
  PaintHeight = FlowHeight;
  FlowBottom = PaintBottom = y + FlowHeight;
  if (baselineSlot) *baselineSlot = y + FlowHeight;
  return FlowHeight;
}

// ---------------------------------------------------------------------------
// Queries

TCellObj* ThtmlTable::CellAt(int32_t x, int32_t y) {
  // Works from the place where the table was last laid out or drawn, so x and y must be in the
  // same document coordinates.
  if (y < TopY || y >= FlowBottom || x < DrawnAtX || x >= DrawnAtX + LaidOutWidth) return nullptr;
  for (int32_t r = 0; r < RowCount(); ++r) {
    TCellList* row = Row(r);
    int32_t cellX = DrawnAtX;
    for (int32_t c = 0; c < row->GetCount() && c < ColumnCount; ++c) {
      TCellObj* cell = row->Cell(c);
      // PaintY and Height belong to the cell, so a row-spanning cell is also found below its first
      // row, where its own dummies are skipped.
      if (cell && !cell->IsDummy() && x >= cellX && x < cellX + cell->Width &&
          y >= cell->Content->PaintY && y < cell->Content->PaintY + cell->Height)
        return cell;
      // Dummies and null entries advance the column position too; otherwise the cells behind a
      // span would be looked for too far left.
      cellX += ColWidths[static_cast<size_t>(c)];
    }
  }
  return nullptr;
}

// A result of 0 means that no cell lies under the point, for example in the table's outer spacing.
uint8_t ThtmlTable::GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                             TObject*& formControl, std::string& title) {
  TCellObj* cell = CellAt(x, y);
  return cell ? cell->Content->GetUrlAt(canvas, x, y, urlTarget, formControl, title) : 0;
}

bool ThtmlTable::ObjectAtPoint(int32_t x, int32_t y, TObject*& obj, int32_t& ix, int32_t& iy) {
  TCellObj* cell = CellAt(x, y);
  return cell && cell->Content->ObjectAtPoint(x, y, obj, ix, iy);
}

// Gives -1 when the point hits no cell; xr, yr and the other results are then left untouched.
int32_t ThtmlTable::PositionAtPoint(TCanvas* canvas, int32_t x, int32_t y, int32_t& xr, int32_t& yr,
                                    int32_t& caretHeight, bool& inText) {
  TCellObj* cell = CellAt(x, y);
  return cell ? cell->Content->PositionAtPoint(canvas, x, y, xr, yr, caretHeight, inText) : -1;
}

namespace {

// Asks Query of every cell's content in row order (from the last when Backwards) until one
// answers with something other than Nothing.
template <typename Result, typename Query>
Result AskCells(ThtmlTable& table, bool backwards, Result nothing, Query query) {
  const int32_t rows = table.RowCount();
  for (int32_t k = 0; k < rows; ++k) {
    TCellList* row = table.Row(backwards ? rows - 1 - k : k);
    // Going backwards reverses the cells within a row as well as the rows, so the order is exactly
    // the reverse of the forward one.
    const int32_t cells = row->GetCount();
    for (int32_t j = 0; j < cells; ++j) {
      TCellObj* cell = row->Cell(backwards ? cells - 1 - j : j);
      // Dummies have no Content to ask.
      if (!cell || cell->IsDummy()) continue;
      const Result answer = query(*cell->Content);
      if (answer != nothing) return answer;
    }
  }
  return nothing;
}

} // namespace

// The position range set by Layout rules out most calls before any cell is asked: with FirstPos
// 100 and PosCount 20, only positions 100 to 119 go on.
bool ThtmlTable::PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y) {
  if (cursor < FirstPos || cursor >= FirstPos + PosCount) return false;
  return AskCells(*this, false, false, [&](TCellObjCell& content) {
    return content.PointOfPosition(canvas, cursor, x, y);
  });
}

bool ThtmlTable::CharAt(int32_t pos, char16_t& ch, TObject*& obj) {
  if (pos < FirstPos || pos >= FirstPos + PosCount) return false;
  return AskCells(*this, false, false,
                  [&](TCellObjCell& content) { return content.CharAt(pos, ch, obj); });
}

// The start is not checked against the table's range, because it may lie before the table and
// still have a match inside. -1 means that no cell has one.
int32_t ThtmlTable::SearchForward(int32_t from, const std::u16string& text, bool matchCase) {
  return AskCells(*this, false, -1, [&](TCellObjCell& content) {
    return content.SearchForward(from, text, matchCase);
  });
}

// Starts from the last cell, so that the first answer is the match nearest to the end of the
// table.
int32_t ThtmlTable::SearchBackward(int32_t from, const std::u16string& text, bool matchCase) {
  return AskCells(*this, true, -1, [&](TCellObjCell& content) {
    return content.SearchBackward(from, text, matchCase);
  });
}

int32_t ThtmlTable::SourceOfDocPos(int32_t docPos) {
  return AskCells(*this, false, -1,
                  [&](TCellObjCell& content) { return content.SourceOfDocPos(docPos); });
}

// prev sets the order of the cells as well as the direction within each, so both look for the
// nearest position on the same side.
int32_t ThtmlTable::DocPosOfSource(int32_t sourcePos, bool prev) {
  return AskCells(*this, prev, -1,
                  [&](TCellObjCell& content) { return content.DocPosOfSource(sourcePos, prev); });
}

void ThtmlTable::CopySelection() {
  // The answer is always the "nothing" value, which makes AskCells go on through the remaining
  // cells instead of stopping at the first.
  AskCells(*this, false, false, [](TCellObjCell& content) {
    content.CopySelection();
    return false;
  });
}
