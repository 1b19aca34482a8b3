// Painting block boxes: the box is placed where its positioning puts it, its background
// colour fills the visible band of its padding box, its content is clipped when overflow
// is hidden and painted in stacking order, and its border is drawn last when it reaches
// into the band being painted. While a page is
// printed, page-break properties decide whether a block starts on the next page.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutTables.h"

#include "htmlview/HtmlPlatform.h"

#include "platform/framework/Graphics.h"
#include "platform/win/WinGdi.h"

#include <algorithm>
#include <vector>

namespace {

// The largest tiled background built, in pixels: a larger box paints its colour only.
constexpr int64_t MaxBackgroundPixels = int64_t{1} << 25;

// Where the first tile of Size starts in Extent on one axis, kept within [-Size, Extent].
int32_t TileStart(const BackgroundPlacement& p, int32_t extent, int32_t size) {
  int64_t start;
  switch (p.kind) {
  case bpTop:
  case bpLeft:
    start = 0;
    break;
  case bpCenter:
    start = extent / 2 - size / 2;
    break;
  case bpBottom:
  case bpRight:
    start = int64_t{extent} - size;
    break;
  case bpPercent:
    start = (int64_t{extent} - size) * p.value / 100;
    break;
  default:
    start = p.value;
    break;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(start, -size, extent));
}

// The tile positions on one axis: from Start, moved left (up) to 0 or before it, every
// Step pixels up to Extent when the picture repeats; Start alone otherwise.
std::vector<int32_t> TilePositions(int32_t start, int32_t step, int32_t extent, bool repeat) {
  if (!repeat) return {start};
  if (start > 0) start -= (start + step - 1) / step * step;
  std::vector<int32_t> positions;
  for (int64_t p = start; p < extent; p += step)
    positions.push_back(static_cast<int32_t>(p));
  return positions;
}

// Sets the canvas band (X, Y, W, H) to the background rows from Row: the canvas where
// the mask is white, the tiles where it is black.
void ComposeBand(HDC target, int32_t x, int32_t y, int32_t w, int32_t h, HDC scratch, HDC tiles,
                 HDC mask, int32_t row) {
  BitBlt(scratch, 0, 0, w, h, tiles, 0, row, SRCINVERT);
  BitBlt(scratch, 0, 0, w, h, mask, 0, row, SRCAND);
  BitBlt(scratch, 0, 0, w, h, tiles, 0, row, SRCPAINT);
  if (target) BitBlt(target, x, y, w, h, scratch, 0, 0, SRCCOPY);
}

// Takes the clip region away from DC until the object goes; puts it back then.
class ClipSuspension {
public:
  explicit ClipSuspension(HDC dc) : FDC(dc) {
    FSaved = CreateRectRgn(0, 0, 0, 0);
    if (GetClipRgn(dc, FSaved) != 1) {
      DeleteObject(FSaved);
      FSaved = nullptr;
    }
    SelectClipRgn(dc, nullptr);
  }
  ~ClipSuspension() {
    SelectClipRgn(FDC, FSaved);
    if (FSaved) DeleteObject(FSaved);
  }
  ClipSuspension(const ClipSuspension&) = delete;
  ClipSuspension& operator=(const ClipSuspension&) = delete;

private:
  HDC FDC;
  HRGN FSaved;
};

} // namespace

int32_t TBlock::Draw(TCanvas* canvas, const RECT& clip, IndentManager* /*indents*/, int32_t x,
                     int32_t xRef, int32_t yRef) {
  if (Display == pdNone) return 0;
  const int32_t result = LayoutY + FlowHeight;
  TSectionList& doc = *Document;
  if (doc.SkipNextBlock) {
    doc.SkipNextBlock = false;
    return result;
  }
  if (doc.ForPrinter && !IsAbsolute()) {
    const int32_t t = clip.top, b = clip.bottom, o = doc.ScrollY, y = LayoutY;
    const int32_t mt = Box[piMarginTop], h = PaintHeight;
    if (BreakBefore && !doc.FirstOnPage) {
      // The page ends at this block's top margin; the block starts the next page.
      if (t + o < y + mt) {
        doc.PageCut = std::min(doc.PageCut, y + mt);
        doc.SkipNextBlock = true;
        return result;
      }
    } else if (AvoidBreakInside) {
      // A block that would be cut but fits on a fresh page goes to the next one.
      if (t < y - o && y + h > doc.PageCut && h - mt < b - t) {
        doc.PageCut = std::min(doc.PageCut, y + mt);
        return result;
      }
    } else if (!BreakAfter) {
      auto* tableBlock = dynamic_cast<TTableBlock*>(this);
      ThtmlTable* table = tableBlock ? tableBlock->Table : nullptr;
      if (table && !table->HasHeaderFooter) {
        // A table that starts in the lower third of the page, would be cut and fits on a
        // page starts the next one.
        if (t + 2 * (b - t) / 3 < y - o && y + h > doc.PageCut && h < b - t) {
          doc.PageCut = std::min(doc.PageCut, y + mt);
          return result;
        }
      } else if (table && doc.TableDepth == 0) {
        // A table that repeats its header and footer rows needs room for them and its
        // first row on the page, else it starts the next one.
        const size_t first = static_cast<size_t>(std::max(0, table->HeadRowCount));
        const int32_t k = table->HeadHeight + table->TailHeight +
                          (first < table->RowHeights.size() ? table->RowHeights[first] : 0);
        if (t < y - o && y + k > doc.PageCut && k < b - t) {
          if (y + table->CellSpacing / 2 < doc.PageCut) {
            doc.PageBreakSet = true;
            doc.PageCut = y + table->CellSpacing / 2;
          }
          return result;
        }
      }
    } else if (t + o < y + FlowHeight && y + FlowHeight < doc.PageCut) {
      doc.PageCut = y + FlowHeight;
    }
  }
  if (VisibilityCode == viHidden) return result;
  int32_t ox = x, oy = LayoutY;
  if (PositionMode == posRelative) {
    ox = x + LeftOffset;
    oy = LayoutY + TopOffset;
  } else if (IsAbsolute()) {
    ox = xRef + LeftOffset;
    oy = yRef + TopOffset;
  }
  PaintBox(canvas, clip, ox, oy, xRef, yRef);
  return result;
}

void TBlock::PaintBox(TCanvas* canvas, const RECT& clip, int32_t x, int32_t y, int32_t xRef,
                      int32_t yRef) {
  TSectionList& doc = *Document;
  const int32_t o = doc.ScrollY;
  const int32_t ml = Box[piMarginLeft], mt = Box[piMarginTop], mb = Box[piMarginBottom];
  const int32_t bl = Box[piBorderLeftWidth], bt = Box[piBorderTopWidth];
  const int32_t br = Box[piBorderRightWidth], bb = Box[piBorderBottomWidth];
  const int32_t pl = Box[piPaddingLeft], pt = Box[piPaddingTop];
  const int32_t pr = Box[piPaddingRight], pb = Box[piPaddingBottom];
  const int32_t w = ContentWidth;
  const bool floated = FloatSide != akNone;
  const int32_t xb = floated ? x + ContentOffset - ml - pl - bl : x;
  const int32_t contentX = x + ContentOffset;

  int32_t bottom;
  if (PositionMode == posRelative)
    bottom = FlowBottom + TopOffset;
  else if (floated)
    bottom = PaintBottom + mb;
  else
    bottom = FlowBottom;
  const RECT borderBox{xb + ml, y + Clearance + mt - o, xb + ml + bl + pl + w + pr + br,
                       bottom - o - mb};
  const RECT paddingBox{borderBox.left + bl, borderBox.top + bt, borderBox.right - br,
                        borderBox.bottom - bb};

  std::unique_ptr<ClipSuspension> suspended;
  if (PositionMode != posStatic && doc.TableDepth > 0)
    suspended = std::make_unique<ClipSuspension>(canvas->GetHandle());
  BorderRect = borderBox;

  // The background colour and the tiled image fill the visible band of the padding box.
  if (clip.bottom >= borderBox.top && borderBox.bottom >= clip.top) {
    try {
      PaintBackground(canvas, clip, paddingBox);
    } catch (const Exception&) {
      // A background that cannot be painted leaves the content and border to paint.
    }
  }

  HRGN oldRegion = nullptr, newRegion = nullptr;
  if (ClipContent) {
    const RECT contentBox{paddingBox.left + pl, paddingBox.top + pt, paddingBox.right - pr,
                          paddingBox.bottom - pb};
    SetClipRect(canvas, contentBox, doc.ForPrinter, oldRegion, newRegion);
  }
  IndentManager* indents = ContentCell()->Indents;
  TObject* saved = indents ? indents->current : nullptr;
  if (indents) indents->current = this;
  int32_t refX = xRef, refY = yRef;
  if (PositionMode == posRelative) {
    refX = xb + ml + bl + pl;
    refY = y + Clearance + mt + bt + pt;
  } else if (IsAbsolute()) {
    refX = xb + ml + bl;
    refY = y + mt + bt;
  }
  PaintContent(canvas, clip, w, contentX, refX, refY);
  if (indents) indents->current = saved;
  if (ClipContent) {
    SelectClipRgn(canvas->GetHandle(), oldRegion);
    if (oldRegion) DeleteObject(oldRegion);
    if (newRegion) DeleteObject(newRegion);
  }
  if (clip.bottom >= borderBox.top && borderBox.bottom >= clip.top)
    PaintBorder(canvas, borderBox, paddingBox);
}

void TBlock::PaintBackground(TCanvas* canvas, const RECT& clip, const RECT& paddingBox) {
  TSectionList& doc = *Document;
  const int32_t padTop = static_cast<int32_t>(paddingBox.top);
  const int32_t v = std::max<int32_t>(padTop, clip.top - 2);
  const int32_t vh = std::min<int32_t>(paddingBox.bottom - v, clip.bottom - v);
  const int32_t row = std::max<int32_t>(0, clip.top - padTop - 2);
  const int32_t w = paddingBox.right - paddingBox.left;
  // The tiles are built once the picture has arrived; the error picture drops the image.
  if (BackgroundPending && BackgroundImage && BackgroundImage->Picture != PlaceholderBitmap()) {
    if (BackgroundImage->Picture == ErrorBitmap()) {
      BackgroundImage.reset();
    } else {
      try {
        const int32_t inner = FloatSide != akNone ? PaintBottom : InnerBottom;
        BuildBackground(canvas, Box[piPaddingLeft] + ContentWidth + Box[piPaddingRight],
                        inner + Box[piPaddingTop] + Box[piPaddingBottom] - TopY);
      } catch (const Exception&) {
        BackgroundImage.reset();
        BackgroundBitmap.reset();
        BackgroundMask.reset();
      }
    }
    BackgroundPending = false;
  }
  const bool image = !BackgroundPending && BackgroundImage && BackgroundBitmap && doc.ImagesOn &&
                     !BackgroundImage->IsSubstitute() && (BackgroundOpaque || BackgroundMask);
  const int32_t colour = Box[piBackgroundColor];
  const bool paintColour = colour != NoColor && (!doc.ForPrinter || doc.PrintTableBackground);
  PaintBackgroundBand(canvas, doc, paddingBox.left, v, w, vh, row, paintColour ? colour : NoColor,
                      image ? BackgroundBitmap.get() : nullptr, BackgroundMask.get(),
                      BackgroundOpaque, ScratchBitmap);
}

void PaintBackgroundBand(TCanvas* canvas, const TSectionList& doc, int32_t left, int32_t v,
                         int32_t w, int32_t vh, int32_t row, int32_t colour, TBitmap* tiles,
                         TBitmap* mask, bool opaque, std::unique_ptr<TBitmap>& scratch) {
  if (vh <= 0 || w <= 0) return;
  if (tiles && !opaque && !mask) tiles = nullptr;
  HDC dc = canvas->GetHandle();
  if (tiles && (!opaque || doc.PrintCopy)) {
    if (!scratch) scratch = std::make_unique<TBitmap>();
    scratch->SetSize(std::max({2, w, scratch->GetWidth()}),
                     std::max({2, vh, scratch->GetHeight()}));
  }
  if (colour != NoColor) {
    if (tiles && doc.PrintCopy)
      FillRectangle(scratch->GetCanvas(), 0, 0, w, vh, colour | PaletteFlag());
    else
      FillRectangle(canvas, left, v, left + w, v + vh, colour | PaletteFlag());
  }
  if (!tiles) return;
  HDC tileDC = tiles->GetCanvas()->GetHandle();
  if (!doc.PrintCopy) {
    if (opaque) {
      BitBlt(dc, left, v, w, vh, tileDC, 0, row, SRCCOPY);
      return;
    }
    HDC scratchDC = scratch->GetCanvas()->GetHandle();
    BitBlt(scratchDC, 0, 0, w, vh, dc, left, v, SRCCOPY);
    ComposeBand(dc, left, v, w, vh, scratchDC, tileDC, mask->GetCanvas()->GetHandle(), row);
    return;
  }
  // Printing: the band is put together off the page and printed as one picture.
  HDC scratchDC = scratch->GetCanvas()->GetHandle();
  if (opaque) {
    BitBlt(scratchDC, 0, 0, w, vh, tileDC, 0, row, SRCCOPY);
  } else if (colour != NoColor) {
    ComposeBand(nullptr, 0, 0, w, vh, scratchDC, tileDC, mask->GetCanvas()->GetHandle(), row);
  } else {
    PrintMaskedBitmap(canvas, left, v, w, vh, tiles, mask, row, vh);
    return;
  }
  auto band = std::make_unique<TBitmap>();
  band->SetSize(w, vh);
  BitBlt(band->GetCanvas()->GetHandle(), 0, 0, w, vh, scratchDC, 0, 0, SRCCOPY);
  PrintBitmap(canvas, left, v, w, vh, band->GetHandle());
}

void TBlock::BuildBackground(TCanvas* /*canvas*/, int32_t width, int32_t height) {
  BuildTiledBackground(BackgroundImage.get(), BackgroundPosition, width, height, BackgroundBitmap,
                       BackgroundMask, BackgroundOpaque);
}

void BuildTiledBackground(TImageObj* image, const std::array<BackgroundPlacement, 2>& position,
                          int32_t width, int32_t height, std::unique_ptr<TBitmap>& bitmap,
                          std::unique_ptr<TBitmap>& maskBitmap, bool& opaque) {
  TPersistent* source = image ? image->Picture : nullptr;
  TBitmap* picture = dynamic_cast<TBitmap*>(source);
  TBitmap* mask = image ? image->MaskBitmap : nullptr;
  if (auto* gif = dynamic_cast<TGIFImage*>(source)) {
    picture = gif->GetFirstFrameBitmap();
    mask = gif->GetFirstFrameMask();
  }
  if (!source) {
    bitmap.reset();
    maskBitmap.reset();
    return;
  }
  const int32_t pw = ImageWidth(source), ph = ImageHeight(source);
  const bool repeatX = position[0].repeat, repeatY = position[1].repeat;
  opaque = !mask && repeatX && repeatY;
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (!picture || pw <= 0 || ph <= 0 || int64_t{width} * height > MaxBackgroundPixels) {
    bitmap.reset();
    maskBitmap.reset();
    return;
  }
  const int32_t startX = TileStart(position[0], width, pw);
  const int32_t startY = TileStart(position[1], height, ph);
  // A one-pixel stripe that repeats is first widened, so that a gradient strip does not
  // cost one copy per pixel; the tiles then step by the widened size.
  std::unique_ptr<TBitmap> wide, wideMask;
  if (pw == 1 || ph == 1) {
    const int32_t w = pw == 1 && repeatX ? width + 1 : pw;
    const int32_t h = ph == 1 && repeatY ? height + 1 : ph;
    wide = EnlargeSinglePixel(picture, w, h);
    if (mask) wideMask = EnlargeSinglePixel(mask, w, h);
    picture = wide.get();
    mask = wideMask.get();
  }
  const int32_t tw = picture->GetWidth(), th = picture->GetHeight();
  const std::vector<int32_t> xs = TilePositions(startX, tw, width, repeatX);
  const std::vector<int32_t> ys = TilePositions(startY, th, height, repeatY);
  const std::vector<uint32_t> pixels = picture->ReadPixels();
  std::vector<uint32_t> maskPixels;
  if (mask) maskPixels = mask->ReadPixels();
  std::vector<uint32_t> tiles(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  std::vector<uint32_t> through(tiles.size(), 0xFFFFFF);
  // Tiles laid later cover earlier ones where they overlap.
  for (const int32_t top : ys)
    for (const int32_t left : xs)
      for (int32_t y = std::max(top, 0); y < std::min(height, top + th); ++y)
        for (int32_t x = std::max(left, 0); x < std::min(width, left + tw); ++x) {
          const size_t from = static_cast<size_t>(y - top) * static_cast<size_t>(tw) +
                              static_cast<size_t>(x - left);
          if (mask && (maskPixels[from] & 0xFFFFFF) == 0xFFFFFF) continue;
          const size_t to =
              static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
          tiles[to] = pixels[from] & 0xFFFFFF;
          through[to] = 0;
        }
  if (!bitmap) bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixels(width, height, tiles.data());
  if (opaque) {
    maskBitmap.reset();
    return;
  }
  if (!maskBitmap) maskBitmap = std::make_unique<TBitmap>();
  maskBitmap->SetPixels(width, height, through.data());
}

void TBlock::PaintContent(TCanvas* canvas, const RECT& clip, int32_t w, int32_t x, int32_t xRef,
                          int32_t yRef) {
  IndentManager* indents = ContentCell()->Indents;
  if (IsAbsolute() && FOwnIndents && OuterIndents) {
    TObject* current = FOwnIndents->current;
    const int32_t e = OuterIndents->leftEdge;
    const int32_t width = FOwnIndents->width;
    FOwnIndents->Reset(e, e + width);
    FOwnIndents->width = width;
    FOwnIndents->current = current;
    indents = FOwnIndents.get();
  }
  if (indents) indents->clipWidth = w;
  for (int32_t i = 0; i < DrawOrder.GetCount(); ++i)
    static_cast<TSectionBase*>(DrawOrder.Get(i))->Draw(canvas, clip, indents, x, xRef, yRef);
}

void TBlock::PaintBorder(TCanvas* canvas, const RECT& borderRect, const RECT& paddingRect) {
  if (BorderStyle == bssNone) return;
  DrawBorder(canvas, borderRect, paddingRect,
             MakeColours(Box[piBorderLeftColor], Box[piBorderTopColor], Box[piBorderRightColor],
                         Box[piBorderBottomColor]),
             PackStyles(static_cast<uint8_t>(Box[piBorderLeftStyle]),
                        static_cast<uint8_t>(Box[piBorderTopStyle]),
                        static_cast<uint8_t>(Box[piBorderRightStyle]),
                        static_cast<uint8_t>(Box[piBorderBottomStyle])),
             Box[piBackgroundColor] == NoColor ? clNone : Box[piBackgroundColor],
             Document->ForPrinter);
}

int32_t TBodyBlock::Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t /*x*/,
                         int32_t /*xRef*/, int32_t /*yRef*/) {
  if (Display == pdNone) return 0;
  const int32_t e = indents ? indents->leftEdge : 0;
  PaintContent(canvas, clip, ContentWidth,
               e + Box[piMarginLeft] + Box[piBorderLeftWidth] + Box[piPaddingLeft], e, 0);
  return LayoutY + FlowHeight;
}
