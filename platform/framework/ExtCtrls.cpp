// Panels, timers, images and bit buttons.
#include "platform/framework/ExtCtrls.h"

#include "platform/framework/ImgList.h"

#include "platform/win/WinCtrls.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <map>

// ---------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  ControlStyle |= csAcceptsControls | csSetCaption | csOpaque;
  ControlStyle &= static_cast<TControlStyle>(~csCaptureMouse);
  FWidth = 185;
  FHeight = 41;
  FParentColor = true;
  FColor = clBtnFace;
  // FColor is assigned directly here, so the brush has to be given the same colour by hand.
  FBrush.SetColor(FColor);
}

void TCustomPanel::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  if (FBorderStyle == TBorderStyle::bsSingle) p.Style |= WS_BORDER;
  // Both bits are cleared and then set again from FullRepaint, so the base class's choice does not
  // matter. With them Windows repaints the whole panel on a resize, without them just the newly
  // exposed part.
  p.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  if (FullRepaint) p.WindowClass.style |= CS_HREDRAW | CS_VREDRAW;
}

// Sums the pixels lost on each side: the border plus one bevel width per bevel that is not bvNone.
// With both bevels set, a bevel width of 2 and a border of 3 it gives 3 + 2 + 2 = 7. It must agree
// with the steps in Paint, or child controls would be laid over the bevels.
int TCustomPanel::Inset() const {
  int n = FBorderWidth;
  if (FBevelOuter != TBevelCut::bvNone) n += FBevelWidth;
  if (FBevelInner != TBevelCut::bvNone) n += FBevelWidth;
  return n;
}

// Paint asks the base class for its rectangle instead, since it has to draw in the very margin
// that is cut off here.
RECT TCustomPanel::GetClientRect() {
  RECT r = TCustomControl::GetClientRect();
  InflateRect(&r, -Inset(), -Inset());
  return r;
}

namespace {

// Draws a bevel of width w inside r and shrinks r by it.
void Bevel(HDC dc, RECT& r, TBevelCut cut, int w) {
  if (cut == TBevelCut::bvNone) return;
  // bvSpace draws nothing but still takes its width below, leaving an empty margin.
  if (cut != TBevelCut::bvSpace) {
    COLORREF tl = GetSysColor(cut == TBevelCut::bvRaised ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    COLORREF br = GetSysColor(cut == TBevelCut::bvRaised ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    // One-pixel frames, each a pixel further in. The bottom and right strips are filled last, so
    // the corners they share with the top and left strips take their colour.
    for (int i = 0; i < w; ++i) {
      HBRUSH a = CreateSolidBrush(tl), b = CreateSolidBrush(br);
      RECT t{r.left + i, r.top + i, r.right - i, r.top + i + 1};
      RECT l{r.left + i, r.top + i, r.left + i + 1, r.bottom - i};
      RECT bo{r.left + i, r.bottom - i - 1, r.right - i, r.bottom - i};
      RECT ri{r.right - i - 1, r.top + i, r.right - i, r.bottom - i};
      FillRect(dc, &t, a);
      FillRect(dc, &l, a);
      FillRect(dc, &bo, b);
      FillRect(dc, &ri, b);
      DeleteObject(a);
      DeleteObject(b);
    }
  }
  InflateRect(&r, -w, -w);
}

} // namespace

// Works from the outside in: each step leaves r smaller for the next, so outer bevel, border and
// inner bevel must keep this order. What remains of r is filled and holds the caption. The base
// Paint runs last, with or without a caption.
void TCustomPanel::Paint() {
  TCanvas* c = GetCanvas();
  HDC dc = c->GetHandle();
  RECT r = TCustomControl::GetClientRect();
  Bevel(dc, r, FBevelOuter, FBevelWidth);
  InflateRect(&r, -FBorderWidth, -FBorderWidth);
  Bevel(dc, r, FBevelInner, FBevelWidth);
  c->GetBrush()->SetColor(FColor);
  c->FillRect(r);
  std::string text = GetText();
  if (text.empty()) {
    TCustomControl::Paint();
    return;
  }
  c->GetBrush()->SetStyle(TBrushStyle::bsClear);
  c->SetFont(&FFont);
  UINT align = FAlignment == TAlignment::taCenter         ? DT_CENTER
               : FAlignment == TAlignment::taRightJustify ? DT_RIGHT
                                                          : DT_LEFT;
  DrawTextA(c->GetHandle(), text.c_str(), static_cast<int>(text.size()), &r,
            DrawTextBiDiModeFlags(align | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS));
  TCustomControl::Paint();
}

// A bevel changes the client rectangle, so the child controls are realigned as well as the panel
// repainted. The next three setters do the same for that reason.
void TCustomPanel::SetBevelOuter(TBevelCut value) {
  FBevelOuter = value;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelInner(TBevelCut value) {
  FBevelInner = value;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelWidth(int32_t value) {
  // At least 1; a bevel is removed by setting its cut to bvNone, not by a zero width.
  FBevelWidth = std::max(1, value);
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderWidth(int32_t value) {
  FBorderWidth = std::max(0, value);
  Realign();
  Invalidate();
}
// WS_BORDER is given to the window in CreateParams, so a new value needs a new window. The early
// return spares that when nothing changes.
void TCustomPanel::SetBorderStyle(TBorderStyle value) {
  if (value == FBorderStyle) return;
  FBorderStyle = value;
  RecreateWnd();
}
void TCustomPanel::SetAlignment(TAlignment value) {
  FAlignment = value;
  Invalidate();
}

// ---------------------------------------------------------------------------
// TTimer

namespace {

// Thread timers carry no object: the timer is found by its id.
std::map<UINT_PTR, TTimer*>& Timers() {
  static std::map<UINT_PTR, TTimer*> timers;
  return timers;
}

// Windows calls this while the message loop dispatches WM_TIMER. KillTimer does not take messages
// already posted out of the queue, so an id may arrive after UpdateTimer has erased it; such a
// late tick finds no entry and is dropped.
void TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Timers().find(id);
  if (it == Timers().end()) return;
  try {
    it->second->Timer();
  } catch (...) {
    Application->HandleException(it->second);
  }
}

} // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

// With FEnabled false, UpdateTimer just takes the timer down and removes the pointer to this
// object from the map.
TTimer::~TTimer() {
  FEnabled = false;
  UpdateTimer();
}

// Brings the system timer in line with the fields. The old one goes first, then a new one starts
// if the timer is enabled, the interval is not 0 and there is a handler. A restart begins a full
// interval again.
void TTimer::UpdateTimer() {
  if (FId) {
    KillTimer(nullptr, FId);
    Timers().erase(FId);
    FId = 0;
  }
  if (FEnabled && FInterval > 0 && FOnTimer) {
    // Without a window the id passed in is ignored and Windows picks one, so the map entry can be
    // made only after the call.
    FId = SetTimer(nullptr, 0, FInterval, TimerProc);
    if (!FId) throw EOutOfResources("Not enough timers available");
    Timers()[FId] = this;
  }
}

void TTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  UpdateTimer();
}

// Setting the same interval again leaves the running countdown alone; a new value restarts it.
void TTimer::SetInterval(uint32_t value) {
  if (value == FInterval) return;
  FInterval = value;
  UpdateTimer();
}

// Handlers are not compared, so each assignment restarts a running timer; an empty handler stops
// it.
void TTimer::SetOnTimer(TNotifyEvent value) {
  FOnTimer = std::move(value);
  UpdateTimer();
}

void TTimer::Timer() {
  if (FOnTimer) FOnTimer(this);
}

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  ControlStyle |= csOpaque;
  FWidth = 105;
  FHeight = 105;
  // Changes made directly to the picture reach the control through this handler.
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
}

void TImage::PictureChanged() {
  // A picture without a size leaves the control's bounds as they are instead of collapsing it to
  // nothing.
  if (FAutoSize && FPicture->GetWidth() > 0 && FPicture->GetHeight() > 0)
    SetBounds(FLeft, FTop, FPicture->GetWidth(), FPicture->GetHeight());
  if (TGraphic* g = FPicture->GetGraphic()) g->SetTransparent(Transparent);
  Invalidate();
}

TCanvas* TImage::GetCanvas() {
  if (!FPicture->GetGraphic()) {
    TBitmap* b = FPicture->GetBitmap();
    b->SetSize(FWidth, FHeight);
  }
  auto* b = dynamic_cast<TBitmap*>(FPicture->GetGraphic());
  if (!b) throw EInvalidOperation("Can only modify an image if it contains a bitmap");
  // Drawing on the bitmap does not pass through this control, so its canvas is hooked to ask for a
  // repaint. The hook is set on each call because the picture may hold another bitmap by then.
  b->GetCanvas()->OnChange = [this](TObject*) { Invalidate(); };
  return b->GetCanvas();
}

RECT TImage::DestRect() {
  int w = FPicture->GetWidth(), h = FPicture->GetHeight();
  int cw = FWidth, ch = FHeight;
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional && w > 0 && h > 0) {
      double s = std::min(static_cast<double>(cw) / w, static_cast<double>(ch) / h);
      w = static_cast<int>(w * s);
      h = static_cast<int>(h * s);
    } else {
      // Plain stretching ignores the picture's shape. A proportional picture with a zero side also
      // ends up here, which keeps the divisions above from a zero divisor.
      w = cw;
      h = ch;
    }
  }
  RECT r{0, 0, w, h};
  if (FCenter) OffsetRect(&r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  // The base class's canvas is the one to paint the control on; TImage::GetCanvas would return the
  // canvas of the picture's own bitmap.
  if (TGraphic* g = FPicture->GetGraphic(); g && !g->Empty())
    TGraphicControl::GetCanvas()->StretchDraw(DestRect(), g);
}

void TImage::SetStretch(bool value) {
  FStretch = value;
  Invalidate();
}
void TImage::SetCenter(bool value) {
  FCenter = value;
  Invalidate();
}
void TImage::SetProportional(bool value) {
  FProportional = value;
  Invalidate();
}
void TImage::SetAutoSize(bool value) {
  FAutoSize = value;
  PictureChanged();
}

// ---------------------------------------------------------------------------
// TBitBtn

namespace {

struct KindInfo {
  const char* caption;
  TModalResult result;
};

KindInfo InfoOf(TBitBtnKind kind) {
  switch (kind) {
  case TBitBtnKind::bkOK:
    return {"OK", mrOk};
  case TBitBtnKind::bkCancel:
    return {"Cancel", mrCancel};
  case TBitBtnKind::bkHelp:
    return {"&Help", mrNone};
  case TBitBtnKind::bkYes:
    return {"&Yes", mrYes};
  case TBitBtnKind::bkNo:
    return {"&No", mrNo};
  case TBitBtnKind::bkClose:
    return {"&Close", mrNone};
  case TBitBtnKind::bkAbort:
    return {"Abort", mrAbort};
  case TBitBtnKind::bkRetry:
    return {"&Retry", mrRetry};
  case TBitBtnKind::bkIgnore:
    return {"&Ignore", mrIgnore};
  case TBitBtnKind::bkAll:
    return {"&All", mrAll};
  default:
    return {"", mrNone};
  }
}

} // namespace

// The image list belongs to this object; the glyph bitmap is just pointed to and is left alone.
TButtonGlyph::~TButtonGlyph() {
  if (FList) ImageList_Destroy(FList);
}

// The indexes are places in the list, so both are reset together. The next CreateButtonGlyph
// builds a new list, which may have another image size.
void TButtonGlyph::Invalidate() {
  if (FList) ImageList_Destroy(FList);
  FList = nullptr;
  for (auto& i : FIndexes)
    i = -1;
}

// Returns the cached index, or cuts the state's image out of the glyph and adds it to the list. An
// empty glyph gives -1. A failed add also leaves -1 in the cache, so the next call tries again.
int32_t TButtonGlyph::CreateButtonGlyph(TButtonState state) {
  int s = static_cast<int>(state);
  if (FIndexes[s] >= 0 || FGlyph->Empty()) return FIndexes[s];
  int n = std::clamp(NumGlyphs, 1, 4);
  // The images lie side by side: a glyph 64 pixels wide with 4 images gives 16 each. One narrower
  // than its image count gives 0 and ends below.
  int w = FGlyph->GetWidth() / n, h = FGlyph->GetHeight();
  if (w <= 0) return -1;
  if (!FList) FList = ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 4, 4);
  // The image of the state, or the first one (a missing disabled image is embossed).
  int source = s < n ? s : 0;
  // A working copy, so the pixel changes below leave the glyph itself alone.
  TBitmap part;
  part.SetSize(w, h);
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, FGlyph->GetHandle());
  BitBlt(part.GetCanvas()->GetHandle(), 0, 0, w, h, src, source * w, 0, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
  TColor key = FGlyph->GetTransparentColor();
  if (state == TButtonState::bsDisabled && n < 2) {
    COLORREF transparent = ColorToRGB(key);
    HDC pd = part.GetCanvas()->GetHandle();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        COLORREF p = GetPixel(pd, x, y);
        if (p == transparent) continue;
        // Weighted brightness from 0 to 255: pure yellow gives (255 * 30 + 255 * 59) / 100 = 226,
        // above 192, and becomes transparent; pure red gives 76 and turns into the shadow colour.
        int lum = (GetRValue(p) * 30 + GetGValue(p) * 59 + GetBValue(p) * 11) / 100;
        ::SetPixel(pd, x, y, lum > 192 ? transparent : GetSysColor(COLOR_BTNSHADOW));
      }
  }
  FIndexes[s] = ImageList_AddMasked(FList, part.GetHandle(), ColorToRGB(key));
  return FIndexes[s];
}

TCustomImageList* ActionImages(TCustomAction* action) {
  return action && action->GetActionList() ? action->GetActionList()->GetImages() : nullptr;
}

// Also asks for an image list, which SetImageIndex relies on to use the list without a null test
// of its own.
bool TBitBtnActionLink::IsImageIndexLinked() const {
  return TButtonActionLink::IsImageIndexLinked() && ActionImages(CustomAction());
}

void TBitBtnActionLink::SetImageIndex(int32_t value) {
  if (!IsImageIndexLinked()) return;
  TCustomImageList* images = ActionImages(CustomAction());
  // An index outside the list, such as -1, leaves the current glyph in place.
  if (value < 0 || value >= images->GetCount()) return;
  TBitmap glyph;
  images->GetBitmap(value, &glyph);
  static_cast<TBitBtn*>(FClient)->SetGlyph(&glyph);
}

TControlActionLinkClass TBitBtn::GetActionLinkClass() {
  return NewActionLink<TBitBtnActionLink>;
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {
  // The cached images are dropped as well, or the button would be redrawn with pieces of the old
  // glyph.
  FGlyph.OnChange = [this](TObject*) {
    FButtonGlyph.Invalidate();
    Invalidate();
  };
}

void TBitBtn::CreateParams(TCreateParams& p) {
  TButton::CreateParams(p);
  // The button type is a number in the low bits, not a set of flags, so the old type is masked out
  // first. Owner drawing is what brings CN_DRAWITEM to WndProc.
  p.Style = (p.Style & ~BS_TYPEMASK) | BS_OWNERDRAW;
}

void TBitBtn::SetGlyph(TBitmap* value) {
  FGlyph.Assign(value);
}
void TBitBtn::SetNumGlyphs(int32_t value) {
  // The count is a divisor in DrawButtonGlyphAndCaption, so it must not be 0. It also decides how
  // the glyph is cut, hence the cached images go too.
  FNumGlyphs = std::clamp(value, 1, 4);
  FButtonGlyph.NumGlyphs = FNumGlyphs;
  FButtonGlyph.Invalidate();
  Invalidate();
}
void TBitBtn::SetLayout(TButtonLayout value) {
  FLayout = value;
  Invalidate();
}
void TBitBtn::SetMargin(int32_t value) {
  // Any negative value becomes -1, the mark for centring.
  FMargin = std::max(-1, value);
  Invalidate();
}
void TBitBtn::SetSpacing(int32_t value) {
  FSpacing = value;
  Invalidate();
}

void TBitBtn::SetKind(TBitBtnKind value) {
  FKind = value;
  if (value == TBitBtnKind::bkCustom) return;
  KindInfo info = InfoOf(value);
  SetCaption(info.caption);
  ModalResult = info.result;
  if (value == TBitBtnKind::bkOK || value == TBitBtnKind::bkYes) SetDefault(true);
  if (value == TBitBtnKind::bkCancel || value == TBitBtnKind::bkNo) SetCancel(true);
}

// Measures glyph and text, places them along the layout's axis and centres each on the other axis.
// With the glyph on the left, 16 pixels of glyph, 4 of spacing and 40 of text make 60; in 100
// pixels with margin -1, start is 20, so the glyph lies 20 and the text 40 pixels from the left
// edge.
void DrawButtonGlyphAndCaption(HDC dc, const RECT& inner, TButtonGlyph& glyph,
                               const std::string& text, HFONT font, TButtonLayout layout,
                               int32_t margin, int32_t givenSpacing, TButtonState state) {
  // The glyph image for the state (missing images fall back to the first).
  int gw = glyph.GetGlyph()->Empty() ? 0 : glyph.GetGlyph()->GetWidth() / glyph.NumGlyphs;
  int gh = glyph.GetGlyph()->Empty() ? 0 : glyph.GetGlyph()->GetHeight();
  // A down image is the up one when the glyph has fewer than three.
  TButtonState shown =
      state == TButtonState::bsDown && glyph.NumGlyphs < 3 ? TButtonState::bsUp : state;
  HGDIOBJ oldFont = SelectObject(dc, font);
  // DT_CALCRECT measures without drawing. As the rectangle starts at 0, 0, its right and bottom
  // are the text's width and height; both stay 0 for an empty caption.
  RECT tr{0, 0, 0, 0};
  if (!text.empty())
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_CALCRECT | DT_SINGLELINE);
  int tw = tr.right, th = tr.bottom;
  bool horiz = layout == TButtonLayout::blGlyphLeft || layout == TButtonLayout::blGlyphRight;
  // Spacing counts only between two things; with a glyph or a caption alone it would push it off
  // centre.
  int spacing = (gw > 0 && tw > 0) ? givenSpacing : 0;
  int total = horiz ? gw + spacing + tw : gh + spacing + th;
  int avail = horiz ? inner.right - inner.left : inner.bottom - inner.top;
  int start = margin < 0 ? (avail - total) / 2 : margin;
  POINT gp{}, tp{};
  int cx = (inner.left + inner.right) / 2, cy = (inner.top + inner.bottom) / 2;
  switch (layout) {
  case TButtonLayout::blGlyphLeft:
    gp = {inner.left + start, cy - gh / 2};
    tp = {gp.x + gw + spacing, cy - th / 2};
    break;
  case TButtonLayout::blGlyphRight:
    gp = {inner.right - start - gw, cy - gh / 2};
    tp = {gp.x - spacing - tw, cy - th / 2};
    break;
  case TButtonLayout::blGlyphTop:
    gp = {cx - gw / 2, inner.top + start};
    tp = {cx - tw / 2, gp.y + gh + spacing};
    break;
  case TButtonLayout::blGlyphBottom:
    gp = {cx - gw / 2, inner.bottom - start - gh};
    tp = {cx - tw / 2, gp.y - spacing - th};
    break;
  }
  if (gw > 0 && gh > 0) {
    // Must come before GetGlyphList, as this call may create the list.
    int index = glyph.CreateButtonGlyph(shown);
    ImageList_DrawEx(glyph.GetGlyphList(), index, dc, gp.x, gp.y, 0, 0, GetSysColor(COLOR_BTNFACE),
                     CLR_NONE, ILD_NORMAL);
  }
  if (tw > 0) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc,
                 GetSysColor(state == TButtonState::bsDisabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    RECT t{tp.x, tp.y, tp.x + tw, tp.y + th};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE);
  }
  SelectObject(dc, oldFont);
}

void TBitBtn::DrawButton(HDC dc, const RECT& rect, TButtonState state, bool focused) {
  RECT r = rect;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (GetDefault() || focused) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (state == TButtonState::bsDown)
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  else
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
  RECT inner = r;
  InflateRect(&inner, -2, -2);
  // The content alone shifts when pressed; the focus rectangle is taken from r and stays put.
  if (state == TButtonState::bsDown) OffsetRect(&inner, 1, 1);

  DrawButtonGlyphAndCaption(dc, inner, FButtonGlyph, GetText(), FFont.GetHandle(), FLayout, FMargin,
                            FSpacing, state);
  if (focused) {
    RECT f = r;
    InflateRect(&f, -3, -3);
    // DrawFocusRect inverts pixels, so a second call in the same place would erase it; the fill at
    // the start gives each drawing a fresh ground.
    DrawFocusRect(dc, &f);
  }
}

void TBitBtn::WndProc(TMessage& m) {
  switch (m.Msg) {
  case CN_DRAWITEM: {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    // Disabled is tested before pressed, so a disabled button is not drawn down.
    TButtonState state = !FEnabled                        ? TButtonState::bsDisabled
                         : (di->itemState & ODS_SELECTED) ? TButtonState::bsDown
                                                          : TButtonState::bsUp;
    DrawButton(di->hDC, di->rcItem, state, (di->itemState & ODS_FOCUS) != 0);
    // The button is fully drawn, so the message is marked as handled and does not go on to
    // TButton.
    m.Result = 1;
    return;
  }
  case CM_MOUSEENTER:
    FMouseInControl = true;
    break;
  case CM_MOUSELEAVE:
    FMouseInControl = false;
    break;
  default:
    break;
  }
  TButton::WndProc(m);
}
