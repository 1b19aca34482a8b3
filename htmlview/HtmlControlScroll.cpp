// The viewer's geometry: the width the document is laid out at, which scroll bars show and
// where, scrolling by position and by the bars, resizing, layout-independent document
// positions and scrolling to anchors.
#include "htmlview/HtmlControl.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinUser.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// The vertical bar

T32ScrollBar::T32ScrollBar(TComponent* owner, THtmlControl* viewer)
    : TScrollBar(owner), FViewer(viewer) {}

// Answers at once when nothing differs, so the window is not sent the same values again. The
// fields are stored even while there is no window; CreateWnd sends them later.
void T32ScrollBar::SetParams(int32_t position, int32_t page, int32_t min, int32_t max) {
  if (position == Position && page == Page && min == Min && max == Max) return;
  Position = position;
  Page = page;
  Min = min;
  Max = max;
  SendScrollInfo();
}

void T32ScrollBar::SendScrollInfo() {
  if (!HandleAllocated()) return;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, Min, Max, static_cast<UINT>(std::max(Page, 0)),
                  Position,           Position};
  // With this flag Windows greys the bar when everything fits in the page; without it, Windows
  // would hide the bar.
  if (FViewer->GethtOptions() & htShowVScroll) info.fMask |= SIF_DISABLENOSCROLL;
  SendMessageA(GetHandle(), SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&info));
}

// Sends the values stored before the window existed, since a newly made window knows none of them.
void T32ScrollBar::CreateWnd() {
  TScrollBar::CreateWnd();
  SendScrollInfo();
}

// OnChange fires after the new position is stored, and only when it differs from the old one.
void T32ScrollBar::MoveTo(int32_t position) {
  const bool changed = position != Position;
  SetParams(position, Page, Min, Max);
  if (changed && OnChange) OnChange(this);
}

void T32ScrollBar::SetRangeMax(int32_t max) {
  SetParams(Position, Page, Min, max);
}

// CN_VSCROLL is the parent's WM_VSCROLL handed back to the control. It is dealt with completely
// here and does not reach the inherited handling.
void T32ScrollBar::WndProc(TMessage& message) {
  if (message.Msg == CN_VSCROLL) {
    HandleVScroll(message);
    return;
  }
  TScrollBar::WndProc(message);
}

// Works out the wanted position without limiting it: VScrollTo does that, so a line up at the top
// may ask for a negative Y. Codes not listed, such as the release of the thumb, ask for the old
// position again.
void T32ScrollBar::HandleVScroll(TMessage& message) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  SendMessageA(GetHandle(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
  const int32_t old = Position;
  int32_t y = old;
  switch (LOWORD(message.WParam)) {
  case SB_THUMBTRACK:
    // The tracking position comes from the control because the message itself carries only 16
    // bits, too few for a tall document.
    y = info.nTrackPos;
    break;
  case SB_LINEUP:
    y = old - SmallChange;
    break;
  case SB_LINEDOWN:
    y = old + SmallChange;
    break;
  case SB_PAGEUP:
    y = old - LargeChange;
    break;
  case SB_PAGEDOWN:
    y = old + LargeChange;
    break;
  case SB_TOP:
    y = 0;
    break;
  case SB_BOTTOM:
    y = FViewer->DocHeight - FViewer->GetPaintPanel()->GetHeight();
    break;
  default:
    break;
  }
  FViewer->VScrollTo(y, old, true);
}

// ---------------------------------------------------------------------------
// Layout width and the bars

int32_t THtmlControl::HScrollMax() const {
  return FHScrollBar->GetMax();
}

// Each call replaces both DocHeight and DocWidth, so after several trials the last call decides
// what ArrangeScrollBars sees. A negative width counts as 0.
void THtmlControl::FormatAt(int32_t width) {
  DocWidth = 0;
  int32_t maxWidth = 0, cursor = 0;
  DocHeight = FDocument->Layout(FPaintPanel->GetCanvas(), 0, std::max(width, 0),
                                GetClientHeight() - BorderTotal(), 0, maxWidth, cursor);
  DocWidth = maxWidth;
}

void THtmlControl::LayoutDocument() {
  HandleNeeded();
  LayoutBusy = true;
  try {
    const int32_t b = BorderTotal();
    const int32_t w = GetWidth() - b, h = GetHeight() - b, sbw = ScrollBarWidth;
    const bool both = FScrollBars == TScrollStyle::ssBoth;
    if (FScrollBars == TScrollStyle::ssNone || FScrollBars == TScrollStyle::ssHorizontal) {
      FormatAt(w);
    } else if (!(FOptions & htShowVScroll) && SourceText.size() < 10000) {
      FormatAt(w);
      // A short document is tried without a bar first. With w 600, h 400 and a 16 pixel bar, a
      // result 390 high and 590 wide passes the second test (390 >= 384, 590 > 584) and is laid
      // out again at 584. If that gives 395 by 584, no bar is needed after all and the full width
      // is restored.
      if (DocHeight > h || (both && DocHeight >= h - sbw && DocWidth > w - sbw)) {
        FormatAt(w - sbw);
        if (!(DocHeight > h || (both && DocHeight >= h - sbw && DocWidth > w))) FormatAt(w);
      }
    } else {
      // A bar that always shows, or a source of 10000 or more, gets the bar's room at once, which
      // saves up to two further layout passes.
      FormatAt(w - sbw);
    }
    ArrangeScrollBars();
  } catch (...) {
    LayoutBusy = false;
    throw;
  }
  LayoutBusy = false;
}

// Places the panel and bars from the current DocHeight and DocWidth without laying anything out,
// so HandleSize can call it while Processing is set.
void THtmlControl::ArrangeScrollBars() {
  DocWidth = std::min(DocWidth, MaxDocWidth);
  int32_t b;
  if (FBorderStyle == THTMLBorderStyle::htNone) {
    FPaintPanel->SetBounds(0, 0, FPaintPanel->GetWidth(), FPaintPanel->GetHeight());
    FBorderPanel->SetVisible(false);
    b = 0;
  } else {
    FPaintPanel->SetBounds(1, 1, FPaintPanel->GetWidth(), FPaintPanel->GetHeight());
    FBorderPanel->SetVisible(false);
    FBorderPanel->SetVisible(true);
    b = 1;
  }
  const int32_t bb = 2 * b;
  const int32_t w = GetWidth() - bb, h = GetHeight() - bb, sbw = ScrollBarWidth;
  const int32_t dh = DocHeight, dw = DocWidth;
  const bool showV = (FOptions & htShowVScroll) != 0;
  const bool vertical =
      FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth;
  bool needV = false, hBar = false, vBar = false;
  if ((!showV && h >= dh && w >= dw) || FScrollBars == TScrollStyle::ssNone) {
    // no bar
  } else if (FScrollBars == TScrollStyle::ssHorizontal) {
    hBar = w < dw;
  } else {
    const bool both = FScrollBars == TScrollStyle::ssBoth;
    // Each bar takes room from the other. With w 600, h 400 and a 16 pixel bar, a document 390
    // high and 610 wide needs the horizontal bar; that leaves 384 rows, so the vertical one is
    // needed too.
    needV = dh >= h || (both && dh >= h - sbw && dw > w - sbw);
    hBar = both && (w < dw || ((needV || showV) && w - sbw < dw));
    vBar = needV || showV;
  }
  // This width still includes the border on both sides, which is why the panel takes bb off it
  // below.
  const int32_t wv = vBar || (showV && vertical) ? GetWidth() - sbw : GetWidth();
  const int32_t panelHeight = hBar ? GetHeight() - bb - sbw : GetHeight() - bb;
  FPaintPanel->SetBounds(b, b, std::max(wv - bb, 0), std::max(panelHeight, 0));
  const int32_t ph = FPaintPanel->GetHeight();

  // The maximum is never less than the visible width, so a narrow document has 0 as its only
  // position. A panel of 584 and a document of 900 allow positions up to 316.
  const int32_t hm = std::max(dw, wv - bb);
  FHScrollBar->SetVisible(hBar);
  FHScrollBar->LargeChange = std::max(1, wv - 20);
  FHScrollBar->SetBounds(b, GetHeight() - sbw - b, wv - b, sbw);
  FHScrollBar->SetParams(std::min(FHScrollBar->GetPosition(), std::max(0, hm)), 0, std::max(0, hm));
  // The page is the visible width, kept by the bar itself so that every later position
  // change shows it too: the thumb shows the visible share and reaches the right end at
  // the largest position, the maximum less the panel's width (the page counts the
  // position's own pixel, as the vertical bar's does).
  FHScrollBar->SetPageSize(FPaintPanel->GetWidth() + 1);

  FVScrollBar->SetBounds(GetWidth() - sbw - b, b, sbw, ph);
  // Paging moves by one SmallChange less than the panel's height, so that strip stays in view.
  FVScrollBar->LargeChange = FPaintPanel->GetHeight() - FVScrollBar->SmallChange;
  if (showV) {
    FVScrollBar->SetVisible(vertical);
    FVScrollBar->SetEnabled(needV);
  } else {
    FVScrollBar->SetVisible(vBar);
  }
  // Windows lets the position reach the maximum less the page plus 1. With dh 1000 and ph 300 the
  // page is 301 and the last position 700, the same limit ScrollToY uses.
  FVScrollBar->SetParams(FVScrollBar->Position, ph + 1, 0, dh);
}

// ---------------------------------------------------------------------------
// Scrolling

int32_t THtmlControl::GetVScrollPos() {
  return FVScrollBar->Position;
}

// The lower limit is applied last, so a document shorter than the panel gives 0. It repaints even
// when the position stays the same, which HandleSize needs after the panel changed size.
void THtmlControl::ScrollToY(int32_t y) {
  const int32_t vp = std::max(std::min(y, DocHeight - FPaintPanel->GetHeight()), 0);
  FVScrollBar->MoveTo(vp);
  FDocument->SetScrollY(vp);
  Invalidate();
  FPaintPanel->Invalidate();
  RecheckHotSpot();
}

// Limits the value before comparing, so a request past the end does not repaint when the view is
// already there.
void THtmlControl::SetVScrollPos(int32_t value) {
  const int32_t y = std::max(std::min(value, DocHeight - FPaintPanel->GetHeight()), 0);
  if (y != FVScrollBar->Position) ScrollToY(y);
}

int32_t THtmlControl::GetHScrollPos() {
  return FHScrollBar->GetPosition();
}

void THtmlControl::SetHScrollPos(int32_t value) {
  const int32_t x = std::max(std::min(value, HScrollMax() - FPaintPanel->GetWidth()), 0);
  FHScrollBar->SetPosition(x);
  FPaintPanel->Invalidate();
}

// Corrects the bar's proposed position through the reference. Invalidate only queues the repaint.
void THtmlControl::HScrollChanging(TObject*, TScrollCode, int32_t& scrollPos) {
  scrollPos = std::max(std::min(scrollPos, HScrollMax() - FPaintPanel->GetWidth()), 0);
  FPaintPanel->Invalidate();
}

// Old must be the position the panel shows now, because the pixels already painted are moved by
// the difference. The document gets its new ScrollY before anything is painted.
void THtmlControl::VScrollTo(int32_t y, int32_t old, bool pixelStep) {
  y = std::max(std::min(y, DocHeight - FPaintPanel->GetHeight()), 0);
  FVScrollBar->MoveTo(y);
  FDocument->SetScrollY(y);
  // A fixed background must not travel with the text, so the whole panel is painted instead.
  if (FixedBackground || !pixelStep) {
    FPaintPanel->Invalidate();
  } else {
    // Going from 100 to 130 moves the picture by -30, and Update paints the uncovered strip at
    // once. Y is already limited here, so the shift matches the real movement.
    ScrollWindow(FPaintPanel->GetHandle(), 0, old - y, nullptr, nullptr);
    FPaintPanel->Update();
  }
  RecheckHotSpot();
}

// ---------------------------------------------------------------------------
// Resizing

void THtmlControl::HandleSize() {
  if (Constructing) return;
  // Relayout does nothing while Processing is set, so only the bars are fitted to the new size
  // then.
  if (Processing)
    ArrangeScrollBars();
  else
    Relayout();
  if (DocHeight < FPaintPanel->GetHeight())
    SetDocPosition(0);
  else
    ScrollToY(FVScrollBar->Position);
  FHScrollBar->SetPosition(
      std::max(std::min(FHScrollBar->GetPosition(), HScrollMax() - FPaintPanel->GetWidth()), 0));
}

void THtmlControl::Relayout() {
  if (Processing) return;
  SetProcessing(true);
  try {
    // Taken before the layout, as section and offset, because the pixel positions change with the
    // width. It is put back only after LayoutDocument has set the new TopY values.
    const int64_t position = GetDocPosition();
    FDocument->ProgressBase = 0;
    ProgressStart();
    LayoutDocument();
    SetDocPosition(position);
  } catch (...) {
    ProgressEnd();
    SetProcessing(false);
    throw;
  }
  ProgressEnd();
  SetProcessing(false);
}

// ---------------------------------------------------------------------------
// Document positions and anchors

namespace {

// The largest section number and offset of the compact form of a position.
constexpr int64_t CompactSections = 32767;
constexpr int64_t CompactOffset = 0xFFFF;
// The largest compact value is 32767 * 65536 + 65535 = 2147483647, below this unit, so the size of
// a value alone tells its form.
constexpr int64_t WideUnit = int64_t(1) << 32;

} // namespace

// Section numbers count from 1, which keeps every section form above the plain Y values up to
// 65535. Index 2 with TopY 500 and the view at 530 gives 3 * 65536 + 30 = 196638.
int64_t THtmlControl::GetDocPosition() {
  const int32_t vp = FVScrollBar->Position;
  int32_t topY = 0, index = -1;
  if (!FDocument->FindSectionAtY(vp, topY, index)) return vp;
  const int64_t number = int64_t(index) + 1;
  const int64_t offset = int64_t(vp) - topY;
  if (number <= CompactSections && offset <= CompactOffset) return number * 65536 + offset;
  return number * WideUnit + offset;
}

// Undoes GetDocPosition with the section's present TopY: 196638 is index 2, offset 30, so a
// section now at 700 scrolls to 730. A negative value or an index past the last section leaves the
// view alone.
void THtmlControl::SetDocPosition(int64_t value) {
  if (value < 0) return;
  int64_t target;
  if (value <= CompactOffset) {
    target = value;
  } else {
    const bool wide = value >= WideUnit;
    const int64_t index = (wide ? value / WideUnit : value / 65536) - 1;
    if (index >= FDocument->Positions.GetCount()) return;
    const int64_t offset = wide ? value % WideUnit : value & CompactOffset;
    auto* section =
        static_cast<TSectionBase*>(FDocument->Positions.Get(static_cast<int32_t>(index)));
    target = offset + section->TopY;
  }
  // Cut to the 32-bit range before the cast; ScrollToY then limits it to the document.
  ScrollToY(static_cast<int32_t>(std::min<int64_t>(target, INT32_MAX)));
}

bool THtmlControl::ScrollToAnchor(const std::string& name) {
  if (name.empty()) return false;
  const std::string bare = name[0] == '#' ? name.substr(1) : name;
  // The lookup uses the upper-case name, while MarkVisited below gets the name as written, with
  // one "#" in front.
  const int32_t index = FDocument->IDNames->IndexOf(UpperCase(bare));
  if (index < 0) return false;
  if (auto* target = dynamic_cast<TIDObject*>(FDocument->IDNames->GetObject(index)))
    ScrollToY(target->YOfObject());
  SetHScrollPos(0);
  MarkVisited(CurrentFileName + "#" + bare);
  return true;
}
