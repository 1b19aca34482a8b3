// Painting block boxes: the box is placed where its positioning puts it, its background
// colour fills the visible band of its padding box, its content is clipped when overflow
// is hidden and painted in stacking order, and its border is drawn last. While a page is
// printed, page-break properties decide whether a block starts on the next page.
#include "htmlview/HtmlLayout.h"

#include "htmlview/HtmlPlatform.h"

#include "platform/framework/Graphics.h"
#include "platform/win/WinGdi.h"

#include <algorithm>

namespace {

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

}  // namespace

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
    } else if (BreakAfter) {
      if (t + o < y + FlowHeight && y + FlowHeight < doc.PageCut) doc.PageCut = y + FlowHeight;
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
  if (PositionMode == posRelative) bottom = FlowBottom + TopOffset;
  else if (floated) bottom = PaintBottom + mb;
  else bottom = FlowBottom;
  const RECT borderBox{xb + ml, y + Clearance + mt - o, xb + ml + bl + pl + w + pr + br,
                       bottom - o - mb};
  const RECT paddingBox{borderBox.left + bl, borderBox.top + bt, borderBox.right - br,
                        borderBox.bottom - bb};

  std::unique_ptr<ClipSuspension> suspended;
  if (PositionMode != posStatic && doc.TableDepth > 0)
    suspended = std::make_unique<ClipSuspension>(canvas->GetHandle());
  BorderRect = borderBox;

  // The background colour fills the visible band of the padding box.
  if (clip.bottom >= borderBox.top && borderBox.bottom >= clip.top) {
    try {
      const int32_t v = std::max<int32_t>(paddingBox.top, clip.top - 2);
      const int32_t vh = std::min<int32_t>(paddingBox.bottom - v, clip.bottom - v);
      const int32_t colour = Box[piBackgroundColor];
      if (colour != NoColor && vh > 0 && (!doc.ForPrinter || doc.PrintTableBackground))
        FillRectangle(canvas, paddingBox.left, v, paddingBox.right, v + vh, colour | PaletteFlag());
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
  IndentManager* indents = ContentCell->Indents;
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
  PaintBorder(canvas, borderBox, paddingBox);
}

void TBlock::PaintContent(TCanvas* canvas, const RECT& clip, int32_t w, int32_t x, int32_t xRef,
                          int32_t yRef) {
  IndentManager* indents = ContentCell->Indents;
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

int32_t TBodyBlock::Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents,
                         int32_t /*x*/, int32_t /*xRef*/, int32_t /*yRef*/) {
  if (Display == pdNone) return 0;
  const int32_t e = indents ? indents->leftEdge : 0;
  PaintContent(canvas, clip, ContentWidth,
               e + Box[piMarginLeft] + Box[piBorderLeftWidth] + Box[piPaddingLeft], e, 0);
  return LayoutY + FlowHeight;
}
