// Table drawing: the rows that meet the clip rectangle, each cell's background colour and
// tiled background image, its content clipped to the cell, and its border: the cell's CSS
// border, or the 3D frame that a table with a BORDER attribute draws around every cell
// that has content. While a page is printed, rows decide where the page ends: before a
// row that asks for a page break, and before a short row that the page end would cut; and
// a whole table moves to the next page when it starts low on a page it does not fit on.
// The table block draws the BORDER attribute's raised frame around the whole table.
#include "htmlview/HtmlLayoutTables.h"

#include "htmlview/HtmlLayoutImages.h"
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

} // namespace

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
  // With collapsed borders (a spacing of -1) the box reaches one pixel left of and above its
  // column and row, so that its left and top border lie on its neighbours' right and
  // bottom border and on the table's frame.
  const RECT outer{x + cellSpacing, y + cellSpacing - scrollY, x + Width, y + Height - scrollY};
  Content->HitRect = outer;
  if (outer.top >= clip.bottom) return;
  const RECT inner{outer.left + BorderLeft, outer.top + BorderTop, outer.right - BorderRight,
                   outer.bottom - BorderBottom};
  const bool hasContent = Content->GetCount() > 0;

  // The tiles of the background image are built once its picture has arrived.
  if (NeedImagePrep && BgImageObj && BgImageObj->Picture != PlaceholderBitmap()) {
    if (BgImageObj->Picture == ErrorBitmap()) {
      BgImageObj.reset();
    } else {
      try {
        BuildTiledBackground(BgImageObj.get(), BgPosition, Width - cellSpacing,
                             Height - cellSpacing, BgBitmap, BgMask, BackgroundCovers);
      } catch (const Exception&) {
        BgImageObj.reset();
        BgBitmap.reset();
        BgMask.reset();
      }
    }
    NeedImagePrep = false;
  }
  const bool image = !NeedImagePrep && BgImageObj && BgBitmap && doc && doc->ImagesOn &&
                     !BgImageObj->IsSubstitute() && (BackgroundCovers || BgMask);
  const bool colour = Content->HasBackground && (!printing || doc->PrintTableBackground);
  // A print copy puts colour and tiles together off the page.
  const bool colourWithTiles = colour && image && doc->PrintCopy;

  if (colour && !colourWithTiles) {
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
  if (image) {
    // The tiles start at the inner box's top left; only its visible band is painted.
    const int32_t top = std::max<int32_t>(inner.top, clip.top - 2);
    const int32_t height = std::min<int32_t>(inner.bottom, clip.bottom) - top;
    try {
      PaintBackgroundBand(canvas, *doc, inner.left, top, inner.right - inner.left, height,
                          top - inner.top, colourWithTiles ? Content->BackgroundColor : NoColor,
                          BgBitmap.get(), BgMask.get(), BackgroundCovers, WorkBitmap);
    } catch (const Exception&) {
      // A background that cannot be painted leaves the content and the border to paint.
    }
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
    if (cell && !cell->IsDummy())
      cell->Draw(canvas, clip, dark, light, hasFrame, cellSpacing, y, cellX);
    if (i < static_cast<int32_t>(colWidths.size())) cellX += colWidths[static_cast<size_t>(i)];
  }
  return bottom;
}

// ---------------------------------------------------------------------------
// The table

int32_t ThtmlTable::DrawRows(TCanvas* canvas, const RECT& clip, int32_t x, int32_t first,
                             int32_t last) {
  int32_t rowY = LayoutY;
  for (int32_t r = 0; r < first && r < RowCount(); ++r)
    rowY += Row(r)->AssignedHeight;
  for (int32_t r = first; r < last && r < RowCount(); ++r)
    rowY = Row(r)->Draw(canvas, Document, BorderColorDark, BorderColorLight, FrameWidth > 0,
                        CellSpacing, rowY, x, ColWidths, clip);
  return rowY;
}

void ThtmlTable::SetPartState(uint8_t state, int32_t start, int32_t height) {
  PartRec->PartState = state;
  PartRec->PartStart = start;
  PartRec->PartHeight = height;
  if (Document->CurrentTablePartRef) *Document->CurrentTablePartRef = PartRec.get();
}

void ThtmlTable::DrawSplit(TCanvas* canvas, const RECT& clip, int32_t x) {
  TSectionList& doc = *Document;
  const auto* block = dynamic_cast<const TBlock*>(ParentBlock);
  const int32_t t = block ? block->Box[piBorderTopWidth] : 0;
  const int32_t b = block ? block->Box[piBorderBottomWidth] : 0;
  const int32_t y = LayoutY;
  const int32_t gap = std::max(CellSpacing, 1);
  // After the body rows of a page: the footer below them, else the header on the next.
  const auto chooseNext = [&] {
    PageEnd = doc.PageCut;
    if (TailHeight > 0)
      SetPartState(5, y + TailOffset, std::max(2 * CellSpacing, CellSpacing + 1) + TailHeight + b);
    else if (HeadHeight > 0)
      SetPartState(1, DrawnAtY - t, t + HeadHeight);
  };
  const bool restFits = doc.PageCut - y >= b + LaidOutHeight;
  switch (PartRec->PartState) {
  case 0: {
    doc.SplitTable = this;
    DrawnAtX = x;
    DrawnAtY = y;
    if (restFits) {
      DrawRows(canvas, clip, x, 0, RowCount());
      doc.SplitTable = nullptr;
      return;
    }
    int32_t firstBody = 0;
    for (int32_t r = 0; r < RowCount(); ++r)
      if (Row(r)->Part == rpBody) {
        firstBody = Row(r)->AssignedHeight;
        break;
      }
    const int32_t k = HeadHeight + firstBody + TailHeight;
    if (clip.top < y - doc.ScrollY && y + k > doc.PageCut && k < clip.bottom - clip.top) {
      CutPage(doc, y + CellSpacing / 2);
      return;
    }
    doc.PageCut -= TailHeight + CellSpacing + b + 5;
    DrawRows(canvas, clip, x, 0, RowCount());
    chooseNext();
    return;
  }
  case 1:
    DrawRows(canvas, clip, x, 0, HeadRowCount);
    PartRec->FootSpace = gap + TailHeight + b;
    SetPartState(2, PageEnd - 1, PartRec->PartHeight);
    return;
  case 2:
  case 3:
    if (restFits) {
      DrawRows(canvas, clip, x, 0, RowCount());
      SetPartState(0, PartRec->PartStart, PartRec->PartHeight);
      doc.SplitTable = nullptr;
      return;
    }
    // Room for the footer: the page loop draws the continuation twice, the second time
    // in state 3 and with the page end set anew, so that pass keeps the footer's room
    // (FootSpace) free as well.
    doc.PageCut -= PartRec->PartState == 2 ? TailHeight + b - gap : PartRec->FootSpace;
    DrawRows(canvas, clip, x, 0, RowCount());
    chooseNext();
    return;
  case 5:
    DrawRows(canvas, clip, x, TailFirstRow >= 0 ? TailFirstRow : RowCount(), RowCount());
    if (HeadHeight > 0) {
      SetPartState(1, DrawnAtY - t, t + HeadHeight);
    } else {
      PartRec->FootSpace = gap + TailHeight;
      SetPartState(4, PageEnd - 1, PartRec->PartHeight);
    }
    return;
  default:
    return;
  }
}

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
  if (doc.ForPrinter && doc.TableDepth == 1 && HasHeaderFooter && y < doc.PageCut &&
      (!doc.SplitTable || doc.SplitTable == this)) {
    DrawSplit(canvas, clip, x);
    return result;
  }
  DrawnAtX = x;
  DrawnAtY = y;
  DrawRows(canvas, clip, x, 0, RowCount());
  return result;
}

// ---------------------------------------------------------------------------
// Table block

bool TTableBlock::MovesToTheNextPage(const RECT& clip) {
  TSectionList& doc = *Document;
  if (!doc.ForPrinter || IsAbsolute() || doc.SkipNextBlock || !Table || Display == pdNone)
    return false;
  if ((BreakBefore && !doc.FirstOnPage) || AvoidBreakInside || BreakAfter) return false;
  const int32_t t = clip.top, b = clip.bottom, o = doc.ScrollY, y = LayoutY;
  if (!Table->HasHeaderFooter) {
    // A table that starts in the lower third of the page and would fit on a page of its own.
    const int32_t h = PaintHeight;
    if (t + (2 * (b - t)) / 3 < y - o && y + h > doc.PageCut && h < b - t) {
      doc.PageCut = std::min(doc.PageCut, y + Box[piMarginTop]);
      return true;
    }
    return false;
  }
  if (doc.TableDepth != 0) return false;
  // A table with a header or footer needs room for them and its first body row.
  int32_t firstBody = 0;
  for (int32_t r = 0; r < Table->RowCount(); ++r)
    if (Table->Row(r)->Part == rpBody) {
      firstBody = Table->Row(r)->AssignedHeight;
      break;
    }
  const int32_t k = Table->HeadHeight + Table->TailHeight + firstBody;
  if (t < y - o && y + k > doc.PageCut && k < b - t) {
    if (y + Table->CellSpacing / 2 < doc.PageCut) {
      doc.PageBreakSet = true;
      doc.PageCut = y + Table->CellSpacing / 2;
    }
    return true;
  }
  return false;
}

int32_t TTableBlock::Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x,
                          int32_t xRef, int32_t yRef) {
  if (MovesToTheNextPage(clip)) return LayoutY + FlowHeight;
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
