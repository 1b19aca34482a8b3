// Painting the viewer: the paint panel draws every paint into an off-screen bitmap of the
// area to paint (background first, then the document) and copies it to the screen in one
// piece; the document background is a colour with an optional image placed by the body's
// background position, repeat and attachment. Also the focus frame and the repaint of the
// viewer's own window.
#include "htmlview/HtmlControl.h"

#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlPlatform.h"

#include "platform/win/WinUser.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Background placement

namespace {

// The start of one axis of a background image of Size in an area of Area whose origin is
// at Offset, and its end within the clip range [ClipLow, ClipHigh].
void PlaceAxis(const BackgroundPlacement& p, int32_t size, int32_t area, int32_t offset,
               int32_t clipLow, int32_t clipHigh, int32_t& start, int32_t& end) {
  // Offset is subtracted so that start is in the coordinates of the clip. With an area of 500, a
  // size of 100 and an offset of 30, centring gives 250 - 50 - 30 = 170.
  switch (p.kind) {
  case bpTop:
  case bpLeft:
    start = -offset;
    break;
  case bpCenter:
    start = area / 2 - size / 2 - offset;
    break;
  case bpBottom:
  case bpRight:
    start = area - size - offset;
    break;
  case bpPercent:
    // The percentage applies to the free space, so 0 aligns the near edges and 100 the far ones:
    // 25 percent of 500 - 100 is 100. The product is taken in 64 bits to keep it from overflowing.
    start = static_cast<int32_t>(int64_t(area - size) * p.value / 100) - offset;
    break;
  case bpLength:
    start = p.value - offset;
    break;
  }
  // An empty range makes the tile loops draw nothing, and the divisions below never see a zero
  // size.
  if (size <= 0) {
    end = start;
    return;
  }
  // Moves start by whole tiles to clipLow or less than one tile before it, or exactly one before.
  // With size 50 and clipLow 0, -120 becomes -20, and 130 also becomes -20.
  if (p.repeat) {
    if (start < clipLow)
      start += size * ((clipLow - start) / size);
    else if (start > clipLow)
      start -= size * ((start - clipLow) / size) + size;
    end = clipHigh;
  } else {
    // The loops run while the position is below end, so start + 1 gives a single copy and start
    // gives none, for an image outside the clip.
    end = start <= clipHigh && start + size >= clipLow ? start + 1 : start;
  }
}

} // namespace

void ComputeBackgroundTiles(int32_t& x, int32_t& y, int32_t& x2, int32_t& y2, int32_t iw,
                            int32_t ih, int32_t aw, int32_t ah,
                            const std::array<BackgroundPlacement, 2>& position, const RECT& clip,
                            int32_t x0, int32_t y0) {
  // Element 0 of the position is the horizontal axis and element 1 the vertical one.
  PlaceAxis(position[0], iw, aw, x0, clip.left, clip.right, x, x2);
  PlaceAxis(position[1], ih, ah, y0, clip.top, clip.bottom, y, y2);
}

void PaintBackgroundTiles(TCanvas* canvas, const RECT& clip, int32_t x, int32_t y, int32_t x2,
                          int32_t y2, TBitmap* bitmap, TBitmap* mask, TGIFImage* animated,
                          int32_t iw, int32_t ih, TColor colour) {
  HDC dc = canvas->GetHandle();
  HPALETTE oldPalette = nullptr;
  if (ScreenPalette()) {
    oldPalette = SelectPalette(dc, ScreenPalette(), FALSE);
    RealizePalette(dc);
  }
  const TColor oldBrush = canvas->GetBrush()->GetColor();
  canvas->GetBrush()->SetColor(colour);
  // The colour goes down first and shows through wherever the mask or the animation leaves gaps.
  // Callers that want the colour alone pass zero sizes and null images.
  canvas->FillRect(clip);
  // GDI maps monochrome bits through the text and background colours when it copies them to a
  // colour surface; black and white keep a mask's bits unchanged.
  const COLORREF oldBk = SetBkColor(dc, 0xFFFFFF);
  const COLORREF oldText = SetTextColor(dc, 0);
  // The sizes are also the loop steps, so a zero here would keep the loops below from ending.
  if (iw > 0 && ih > 0 && (bitmap || animated)) {
    for (int32_t ty = y; ty < y2; ty += ih)
      for (int32_t tx = x; tx < x2; tx += iw) {
        if (animated)
          animated->Draw(canvas, tx, ty, iw, ih);
        else if (mask)
          StretchDrawMasked(dc, bitmap, mask, tx, ty, iw, ih);
        else
          BitBlt(dc, tx, ty, iw, ih, bitmap->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
      }
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
  canvas->GetBrush()->SetColor(oldBrush);
  if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
}

// ---------------------------------------------------------------------------
// The paint panel

TPaintPanel::TPaintPanel(TComponent* owner, THtmlControl* viewer)
    : TCustomPanel(owner), Viewer(viewer) {}

void TPaintPanel::WndProc(TMessage& message) {
  if (message.Msg == WM_ERASEBKGND) {
    // Reports the background as erased, because Paint covers the whole area from its buffer;
    // erasing first would show as flicker.
    message.Result = 1;
    return;
  }
  // Handled here in full and not passed to TCustomPanel. The message's key flags carry no
  // double-click state, so ssDouble is added.
  if (message.Msg == WM_LBUTTONDBLCLK) {
    if (message.WParam & MK_LBUTTON)
      Viewer->HandleDoubleClick(MouseKeysToShiftState(message.WParam) | ssDouble,
                                GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
    return;
  }
  TCustomPanel::WndProc(message);
}

namespace {

// The off-screen buffer of one paint: a memory context holding a bitmap of the area to
// paint, with its window origin at the area's top left; freed on every way out.
class TPaintBuffer {
public:
  // The bitmap is made from the screen's context, since a new memory context holds a monochrome
  // one and would yield the same. FDc must stay declared before FBitmap and FOld, the order in
  // which they are set up.
  TPaintBuffer(HDC screen, const RECT& area)
      : FDc(CreateCompatibleDC(screen)),
        FBitmap(area.right > area.left && area.bottom > area.top
                    ? CreateCompatibleBitmap(screen, area.right - area.left, area.bottom - area.top)
                    : nullptr) {
    if (FBitmap) FOld = SelectObject(FDc, FBitmap);
    // Lets drawing code keep using panel coordinates: for an area starting at (100, 40), that
    // point lands on the bitmap's first pixel.
    SetWindowOrgEx(FDc, area.left, area.top, nullptr);
  }
  // The canvas lets go of the context first, and the old bitmap is selected back because GDI does
  // not delete a bitmap that is still selected.
  ~TPaintBuffer() {
    Canvas.SetHandle(nullptr);
    if (FOld) SelectObject(FDc, FOld);
    if (FBitmap) DeleteObject(FBitmap);
    if (FDc) DeleteDC(FDc);
  }
  TPaintBuffer(const TPaintBuffer&) = delete;
  TPaintBuffer& operator=(const TPaintBuffer&) = delete;

  bool Made() const { return FDc && FBitmap; }
  HDC Dc() const { return FDc; }
  TCanvas Canvas;

private:
  HDC FDc;
  HBITMAP FBitmap;
  HGDIOBJ FOld = nullptr;
};

} // namespace

void TPaintPanel::Paint() {
  // A set BufferCanvas means a paint is already running, so a nested one returns instead of
  // replacing its buffer.
  if (!Viewer || Viewer->LayoutBusy || BufferCanvas) return;
  Viewer->UpdateFocusFrame();
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(GetFont());
  canvas->GetBrush()->SetColor(GetColor());
  const RECT r = canvas->GetClipRect();
  HDC screen = canvas->GetHandle();
  TPaintBuffer buffer(screen, r);
  if (!buffer.Made()) {
    // Made is false both for an empty area, which needs no painting, and for a failed allocation,
    // which is raised as an error.
    if (IsRectEmpty(&r)) return;
    throw EOutOfResources("Out of Resources");
  }
  buffer.Canvas.SetHandle(buffer.Dc());
  // Declared after the buffer and so destroyed before it: BufferCanvas is null again by the time
  // the canvas it pointed to goes, even on an exception.
  struct TBufferHold {
    TPaintPanel* panel;
    ~TBufferHold() { panel->BufferCanvas = nullptr; }
  } hold{this};
  BufferCanvas = &buffer.Canvas;
  PaintBackground(BufferCanvas, r);
  if (OnPaintDocument) OnPaintDocument(this);
  HPALETTE oldPalette = nullptr;
  if (ScreenPalette()) {
    oldPalette = SelectPalette(screen, ScreenPalette(), FALSE);
    RealizePalette(screen);
  }
  // The source corner is also r.left, r.top, because the buffer's window origin was moved there.
  BitBlt(screen, r.left, r.top, r.right - r.left, r.bottom - r.top, buffer.Dc(), r.left, r.top,
         SRCCOPY);
  if (oldPalette) SelectPalette(screen, oldPalette, FALSE);
}

void TPaintPanel::PaintBackground(TCanvas* canvas, const RECT& clip) {
  TSectionList* doc = Viewer->GetDocument();
  if (doc->ForPrinter) return;
  const TColor background =
      doc->BackgroundColor == NoColor ? Viewer->GetDefBackground() : doc->BackgroundColor;
  const TColor colour = static_cast<TColor>(ColorToRGB(background)) | PaletteFlag();
  TPersistent* image = doc->BgAnimation ? static_cast<TPersistent*>(doc->BgAnimation)
                                        : static_cast<TPersistent*>(doc->BgImage);
  if (!doc->ImagesOn || !image) {
    Viewer->FixedBackground = false;
    PaintBackgroundTiles(canvas, clip, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0, colour);
    return;
  }
  try {
    const int32_t iw = ImageWidth(image), ih = ImageHeight(image);
    // The horizontal entry's flag decides for both axes. A fixed background is placed in the
    // client area with no scroll offset, so it stays put while the document moves.
    Viewer->FixedBackground = doc->BgPosition[0].fixed;
    int32_t x0, y0, aw, ah;
    if (Viewer->FixedBackground) {
      x0 = y0 = 0;
      aw = GetClientWidth();
      ah = GetClientHeight();
    } else {
      x0 = Viewer->GetHScrollPos();
      y0 = doc->ScrollY;
      aw = Viewer->HScrollMax();
      // At least the client height, so a bottom or centred image in a short document is placed by
      // the window: 200 of document in 600 of client uses 600.
      ah = std::max(Viewer->DocHeight, GetClientHeight());
    }
    int32_t x, y, x2, y2;
    ComputeBackgroundTiles(x, y, x2, y2, iw, ih, aw, ah, doc->BgPosition, clip, x0, y0);
    if (iw != 1 && ih != 1) {
      PaintBackgroundTiles(canvas, clip, x, y, x2, y2, doc->BgImage, doc->BgMask, doc->BgAnimation,
                           iw, ih, colour);
      return;
    }
    // A strip one pixel wide or high is stretched first, so that it tiles in few copies.
    std::unique_ptr<TBitmap> strip = EnlargeSinglePixel(doc->BgImage, x2 - x, y2 - y);
    std::unique_ptr<TBitmap> stripMask;
    // Stretched to the same spans as the image, so that the mask still lines up with it.
    if (doc->BgMask) stripMask = EnlargeSinglePixel(doc->BgMask, x2 - x, y2 - y);
    PaintBackgroundTiles(canvas, clip, x, y, x2, y2, strip.get(), stripMask.get(), nullptr,
                         strip->GetWidth(), strip->GetHeight(), colour);
  } catch (const Exception&) {
    // A background that cannot be drawn leaves its colour.
    PaintBackgroundTiles(canvas, clip, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0, colour);
  }
}

// ---------------------------------------------------------------------------
// The viewer's painting

void THtmlControl::PaintDocument(TObject*) {
  // BufferCanvas is set just while Paint runs, so a call from elsewhere has nothing to draw on and
  // returns.
  if (LayoutBusy || !FPaintPanel->BufferCanvas) return;
  const RECT display{0, 1, FPaintPanel->GetWidth(), FPaintPanel->GetHeight()};
  FDocument->Draw(FPaintPanel->BufferCanvas, display, MaxDocWidth, -GetHScrollPos(), 0, 0, 0);
}

void THtmlControl::DocumentBackgroundChanged() {
  // The same choice as in PaintBackground, so the panel's own colour agrees with the one painted
  // under the document.
  const TColor colour =
      FDocument->BackgroundColor == NoColor ? FDefBackground : FDocument->BackgroundColor;
  FPaintPanel->SetColor(static_cast<TColor>(ColorToRGB(colour)) | PaletteFlag());
}

void THtmlControl::UpdateFocusFrame() {
  const bool frame = (Focused() && FBorderStyle == THTMLBorderStyle::htFocused) ||
                     FBorderStyle == THTMLBorderStyle::htSingle;
  const TBorderStyle style = frame ? TBorderStyle::bsSingle : TBorderStyle::bsNone;
  // Paint calls this method each time, and a change of style rebuilds the panel's window, so an
  // unchanged style must end here.
  if (FBorderPanel->GetBorderStyle() == style) return;
  // A new frame makes the panel's window anew, on top: it goes back under the others.
  FBorderPanel->SetBorderStyle(style);
  FBorderPanel->SendToBack();
}

void THtmlControl::Repaint() {
  for (int32_t i = 0; i < FDocument->Panels.GetCount(); ++i)
    if (auto* panel = static_cast<TPanelObj*>(FDocument->Panels.Get(i)); panel->Panel)
      panel->Panel->Hide();
  // The frame is taken off for the repaint; UpdateFocusFrame, called from Paint, puts it back if
  // it is still due.
  if (FBorderPanel->GetBorderStyle() != TBorderStyle::bsNone) {
    FBorderPanel->SetBorderStyle(TBorderStyle::bsNone);
    FBorderPanel->SendToBack();
  }
  TControl::Repaint();
}

void THtmlControl::PaintWindow(HDC) {
  FPaintPanel->Repaint();
  FBorderPanel->Repaint();
  FVScrollBar->Repaint();
  FHScrollBar->Repaint();
}

HPALETTE THtmlControl::GetPalette() {
  HPALETTE palette = ScreenPalette() ? ScreenPalette() : TWinControl::GetPalette();
  Invalidate();
  return palette;
}
