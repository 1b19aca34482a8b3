// Table drawing: the rows that meet the clip rectangle, each cell's background colour, its
// content clipped to the cell, and its border: the cell's CSS border, or the 3D frame that
// a table with a BORDER attribute draws around every cell that has content. While a page
// is printed, rows decide where the page ends: before a row that asks for a page break,
// and before a short row that the page end would cut. The table block draws the BORDER
// attribute's raised frame around the whole table.
#include "htmlview/HtmlLayoutTables.h"

#include "htmlview/HtmlPlatform.h"

#include "platform/framework/Graphics.h"
#include "platform/win/WinGdi.h"

#include <algorithm>

namespace {

// Rows up to this height move to the next page rather than being cut by it.
constexpr int32_t ShortRowHeight = 100;

// Cell contents this far outside the clip rectangle are not drawn.
constexpr int32_t ContentCullMargin = 200;

// Selects a clip region back and deletes the ones made, on every path.
class ClipRestore {
public:
  ClipRestore(TCanvas* canvas, const RECT& rect, bool printing) : FCanvas(canvas) {
    SetClipRect(canvas, rect, printing, FOld, FNew);
  }
  ~ClipRestore() {
    SelectClipRgn(FCanvas->GetHandle(), FOld);
    if (FOld) DeleteObject(FOld);
    if (FNew) DeleteObject(FNew);
  }
  ClipRestore(const ClipRestore&) = delete;
  ClipRestore& operator=(const ClipRestore&) = delete;

private:
  TCanvas* FCanvas;
  HRGN FOld = nullptr;
  HRGN FNew = nullptr;
};

bool DefaultFrameColours(TColor light, TColor dark) {
  return light == clBtnHighlight && dark == clBtnShadow;
}

// A page decision: the page ends at Y unless it already ends higher.
void CutPage(TSectionList& doc, int32_t y) {
  if (y < doc.PageCut) {
    doc.PageCut = y;
    doc.PageBreakSet = true;
  }
}

}  // namespace

void DrawDocument3DFrame(TSectionList* document, TCanvas* canvas, int32_t left, int32_t top,
                         int32_t right, int32_t bottom, bool raised, int32_t width) {
  const bool printing = document && document->ForPrinter;
  const TColor page = document ? ColorToRGB(document->BackgroundColor) : 0xFFFFFF;
  TColor light = printing || page == 0xFFFFFF ? clSilver : clBtnHighlight;
  TColor dark = clBtnShadow;
  HDC dc = canvas->GetHandle();
  if (printing && document->PrintMonochromeBlack && GetDeviceCaps(dc, BITSPIXEL) == 1 &&
      GetDeviceCaps(dc, PLANES) == 1)
    light = dark = 0;
  Draw3DFrame(canvas, left, top, right, bottom, light, dark, raised, width);
}

// ---------------------------------------------------------------------------
// Cells

void TCellObj::Draw(TCanvas* canvas, const RECT& clip, TColor dark, TColor light, bool hasFrame,
                    int32_t cellSpacing, int32_t y, int32_t x) {
  if (!Content) return;
  TSectionList* doc = Content->Document;
  const int32_t scrollY = doc ? doc->ScrollY : 0;
  const bool printing = doc && doc->ForPrinter;
  RECT outer{x + cellSpacing, y + cellSpacing - scrollY, x + Width, y + Height - scrollY};
  if (cellSpacing < 0) outer.bottom += cellSpacing;
  Content->HitRect = outer;
  if (outer.top >= clip.bottom) return;
  const RECT inner{outer.left + BorderLeft, outer.top + BorderTop, outer.right - BorderRight,
                   outer.bottom - BorderBottom};
  const bool hasContent = Content->GetCount() > 0;

  if (Content->HasBackground && (!printing || doc->PrintTableBackground)) {
    RECT fill = inner;
    if (CssBorder) {
      if (BorderRight > 0) ++fill.right;
      if (BorderBottom > 0) ++fill.bottom;
    } else if (hasFrame) {
      --fill.left;
      --fill.top;
    }
    fill.top = std::max<int32_t>(fill.top, clip.top - 2);
    fill.bottom = std::min<int32_t>(fill.bottom, clip.bottom);
    if (fill.bottom > fill.top && fill.right > fill.left)
      FillRectangle(canvas, fill.left, fill.top, fill.right, fill.bottom,
                    Content->BackgroundColor | PaletteFlag());
  }

  if (hasContent && outer.top - ContentCullMargin < clip.bottom &&
      outer.bottom + ContentCullMargin > clip.top) {
    ClipRestore restore(canvas, outer, printing);
    Content->Draw(canvas, clip, Width - HorzSpace - cellSpacing,
                  x + cellSpacing + PaddingLeft + BorderLeft,
                  y + PaddingTop + BorderTop + VAlignOffset, clip.left, 0);
  }
  Content->PaintY = y;

  if (CssBorder) {
    const TColor top = BoxValues[piBorderTopColor];
    const bool plain = BorderTop == 1 && BorderRight == 1 && BorderBottom == 1 && BorderLeft == 1;
    bool oneSolidColour = plain;
    for (int i = piBorderTopStyle; i <= piBorderLeftStyle && oneSolidColour; ++i)
      oneSolidColour = BoxValues[i] == bssSolid;
    for (int i = piBorderTopColor; i <= piBorderLeftColor && oneSolidColour; ++i)
      oneSolidColour = BoxValues[i] == top;
    if (oneSolidColour) {
      Draw3DFrame(canvas, outer.left, outer.top, outer.right - 1, outer.bottom - 1,
                  top | PaletteFlag(), top | PaletteFlag(), false, 1);
    } else {
      const TColor background =
          Content->HasBackground ? static_cast<TColor>(Content->BackgroundColor) : clNone;
      DrawBorder(canvas, outer, inner,
                 MakeColours(BoxValues[piBorderLeftColor], BoxValues[piBorderTopColor],
                             BoxValues[piBorderRightColor], BoxValues[piBorderBottomColor]),
                 PackStyles(static_cast<uint8_t>(BoxValues[piBorderLeftStyle]),
                            static_cast<uint8_t>(BoxValues[piBorderTopStyle]),
                            static_cast<uint8_t>(BoxValues[piBorderRightStyle]),
                            static_cast<uint8_t>(BoxValues[piBorderBottomStyle])),
                 background, printing);
    }
  } else if (hasFrame && (hasContent || ShowEmpty)) {
    if (DefaultFrameColours(light, dark))
      DrawDocument3DFrame(doc, canvas, outer.left, outer.top, outer.right - 1, outer.bottom - 1,
                          false, 1);
    else
      Draw3DFrame(canvas, outer.left, outer.top, outer.right - 1, outer.bottom - 1, light, dark,
                  false, 1);
  }
}

// ---------------------------------------------------------------------------
// Rows

int32_t TCellList::Draw(TCanvas* canvas, TSectionList* document, TColor dark, TColor light,
                        bool hasFrame, int32_t cellSpacing, int32_t y, int32_t x,
                        const std::vector<int32_t>& colWidths, const RECT& clip) {
  const int32_t scrollY = document->ScrollY;
  const int32_t rowTop = y - scrollY;
  const int32_t bottom = y + AssignedHeight;
  const bool printing = document->ForPrinter;
  if (printing) {
    TSectionList& doc = *document;
    const int32_t pageHeight = clip.bottom - clip.top;
    const bool pageTop = clip.top >= rowTop;
    if (PageBreakBefore && !pageTop) {
      CutPage(doc, y + cellSpacing / 2);
      return bottom;
    }
    if (!PageBreakBefore && AvoidBreakInside) {
      if (!pageTop && doc.PageCut < y + SpanHeight && SpanHeight < pageHeight) {
        CutPage(doc, y);
        return bottom;
      }
      if (doc.PageCut < bottom && AssignedHeight < pageHeight) {
        CutPage(doc, y + cellSpacing / 2);
        return bottom;
      }
    } else if (!PageBreakBefore && PageBreakAfter && clip.top + scrollY < bottom &&
               bottom + cellSpacing / 2 < doc.PageCut) {
      doc.PageBreakSet = true;
      doc.PageCut = bottom + cellSpacing / 2;
    }
    // A short row is not cut: a row at the top of a page is drawn whatever happens, so
    // that every page makes progress.
    if (SpanHeight <= ShortRowHeight && doc.PageCut < y + SpanHeight && !pageTop) {
      CutPage(doc, y);
      return bottom;
    }
  }
  if (rowTop + SpanHeight < clip.top || rowTop >= clip.bottom ||
      (printing && y >= document->PageCut))
    return bottom;
  int32_t cellX = x;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TCellObj* cell = Cell(i);
    if (cell && !cell->IsDummy()) cell->Draw(canvas, clip, dark, light, hasFrame, cellSpacing, y, cellX);
    if (i < static_cast<int32_t>(colWidths.size())) cellX += colWidths[static_cast<size_t>(i)];
  }
  return bottom;
}

// ---------------------------------------------------------------------------
// The table

int32_t ThtmlTable::Draw(TCanvas* canvas, const RECT& clip, IndentManager*, int32_t x, int32_t,
                         int32_t) {
  const int32_t result = LayoutY + FlowHeight;
  if (!Document || Display == pdNone) return result;
  TSectionList& doc = *Document;
  struct Depth {
    TSectionList& document;
    explicit Depth(TSectionList& d) : document(d) { ++document.TableDepth; }
    ~Depth() { --document.TableDepth; }
  } depth(doc);
  const int32_t y = LayoutY;
  const bool visible = y - doc.ScrollY + PaintHeight >= clip.top && y - doc.ScrollY < clip.bottom;
  if (!visible && !doc.ForPrinter) return result;
  DrawnAtX = x;
  DrawnAtY = y;
  int32_t rowY = y;
  for (int32_t r = 0; r < RowCount(); ++r)
    rowY = Row(r)->Draw(canvas, &doc, BorderColorDark, BorderColorLight, FrameWidth > 0,
                        CellSpacing, rowY, x, ColWidths, clip);
  return result;
}

// ---------------------------------------------------------------------------
// Table block

int32_t TTableBlock::Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x,
                          int32_t xRef, int32_t yRef) {
  return TBlock::Draw(canvas, clip, indents, x + FloatShift, xRef, yRef);
}

void TTableBlock::PaintBorder(TCanvas* canvas, const RECT& borderRect, const RECT& paddingRect) {
  if (!HtmlBorder || !Table) {
    TBlock::PaintBorder(canvas, borderRect, paddingRect);
    return;
  }
  const int32_t w = Table->FrameWidth;
  if (DefaultFrameColours(Table->BorderColorLight, Table->BorderColorDark))
    DrawDocument3DFrame(Document, canvas, paddingRect.left - 1, paddingRect.top - 1,
                        paddingRect.right, paddingRect.bottom, true, w);
  else
    Draw3DFrame(canvas, paddingRect.left - 1, paddingRect.top - 1, paddingRect.right,
                paddingRect.bottom, Table->BorderColorLight, Table->BorderColorDark, true, w);
}
