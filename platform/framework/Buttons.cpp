// Speed buttons and the hover tracking of drawn buttons.
#include "platform/framework/Buttons.h"

#include <algorithm>
#include <map>

// ---------------------------------------------------------------------------
// Hover tracking

namespace {
// Finds the tracker that belongs to a running timer. A timer callback receives the timer's id but
// no pointer to an object, so MouseMoved enters the tracker here and Leave or the destructor takes
// it out when the timer ends.
std::map<UINT_PTR, THoverTracker*>& Trackers() {
  static std::map<UINT_PTR, THoverTracker*> trackers;
  return trackers;
}

// Whether the mouse is over control's own area of its parent's window.
bool MouseOver(TControl* control) {
  TWinControl* parent = control->GetParent();
  if (!parent || !parent->HandleAllocated() || !control->IsShowing()) return false;
  POINT p;
  GetCursorPos(&p);
  // A different window at that point, such as a windowed sibling lying over the control, means the
  // mouse is not over the control even when its coordinates fall inside.
  if (WindowFromPoint(p) != parent->GetHandle()) return false;
  POINT cp = control->ScreenToClient(p);
  RECT r = control->GetClientRect();
  return PtInRect(&r, cp);
}
} // namespace

// Ends the timer without sending CM_MOUSELEAVE, since the control is itself being destroyed when
// its tracker member goes.
THoverTracker::~THoverTracker() {
  if (FTimer) {
    KillTimer(nullptr, FTimer);
    Trackers().erase(FTimer);
  }
}

void THoverTracker::MouseMoved() {
  // Further moves during the same hover stop here, so one hover has one timer and one
  // CM_MOUSEENTER.
  if (FInside) return;
  FInside = true;
  // With no window given, the system chooses the id and calls the function directly from the
  // message loop.
  FTimer = SetTimer(nullptr, 0, Interval, [](HWND, UINT, UINT_PTR id, DWORD) {
    auto it = Trackers().find(id);
    // A timer message already queued when KillTimer ran can still arrive; its id is no longer in
    // the map and it is ignored.
    if (it != Trackers().end()) it->second->Check();
  });
  Trackers()[FTimer] = this;
  FControl->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(FControl));
}

void THoverTracker::Check() {
  if (!MouseOver(FControl)) Leave();
}

void THoverTracker::Leave() {
  if (!FInside) return;
  // Cleared before CM_MOUSELEAVE goes out, so that a control repainting on the message already
  // sees the mouse as outside.
  FInside = false;
  if (FTimer) {
    KillTimer(nullptr, FTimer);
    Trackers().erase(FTimer);
    FTimer = 0;
  }
  FControl->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(FControl));
}

void FillDownPattern(HDC dc, const RECT& r) {
  constexpr int kSide = 8;
  TBitmap pattern;
  pattern.SetSize(kSide, kSide);
  HDC pd = pattern.GetCanvas()->GetHandle();
  // Neighbouring pixels alternate: (0,0) has the even sum 0 and gets the highlight, (1,0) has the
  // odd sum 1 and gets the face colour. The even side of 8 lets the tiles join without a seam.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      ::SetPixel(pd, x, y, GetSysColor((x + y) % 2 ? COLOR_BTNFACE : COLOR_BTNHIGHLIGHT));
  HBRUSH brush = CreatePatternBrush(pattern.GetHandle());
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// ---------------------------------------------------------------------------
// The link

TSpeedButton* TSpeedButtonActionLink::Button() const {
  return dynamic_cast<TSpeedButton*>(FClient);
}

bool TSpeedButtonActionLink::IsCheckedLinked() const {
  // Compares with the value the action still holds, because the link is told of a change before
  // the action stores it. A button whose Down was set differently by hand therefore stops
  // following.
  return TControlActionLink::IsCheckedLinked() && Button() &&
         Button()->GetDown() == CustomAction()->GetChecked();
}

bool TSpeedButtonActionLink::IsGroupIndexLinked() const {
  return CustomAction() && Button() && Button()->GetGroupIndex() == CustomAction()->GroupIndex;
}

bool TSpeedButtonActionLink::IsImageIndexLinked() const {
  return TControlActionLink::IsImageIndexLinked() && ActionImages(CustomAction());
}

void TSpeedButtonActionLink::SetChecked(bool value) {
  if (IsCheckedLinked()) Button()->SetDown(value);
}

void TSpeedButtonActionLink::SetGroupIndex(int32_t value) {
  if (IsGroupIndexLinked()) Button()->SetGroupIndex(value);
}

void TSpeedButtonActionLink::SetImageIndex(int32_t value) {
  if (!IsImageIndexLinked() || !Button()) return;
  TCustomImageList* images = ActionImages(CustomAction());
  // An index outside the image list leaves the present glyph alone: with 3 images, 0 to 2 are
  // taken, while -1 and 3 change nothing.
  if (value < 0 || value >= images->GetCount()) return;
  TBitmap glyph;
  images->GetBitmap(value, &glyph);
  Button()->SetGlyph(&glyph);
}

// ---------------------------------------------------------------------------
// The button

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 23, 22);
  ControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks | csOpaque;
  FParentFont = true;
  // FButtonGlyph works from FGlyph, so what it prepared from the old picture must be dropped
  // before the button is painted again.
  FGlyph.OnChange = [this](TObject*) {
    FButtonGlyph.Invalidate();
    Invalidate();
  };
}

TSpeedButton::~TSpeedButton() {
  // FButtonGlyph is declared after FGlyph and so destroyed before it; a change reported while
  // FGlyph goes would reach a dead object.
  FGlyph.OnChange = nullptr;
}

void TSpeedButton::SetNumGlyphs(int32_t value) {
  FButtonGlyph.NumGlyphs = std::clamp(value, 1, 4);
  FButtonGlyph.Invalidate();
  Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout value) {
  FLayout = value;
  Invalidate();
}

void TSpeedButton::SetMargin(int32_t value) {
  // Any negative margin becomes -1, the value for centring.
  FMargin = std::max(-1, value);
  Invalidate();
}

void TSpeedButton::SetSpacing(int32_t value) {
  FSpacing = value;
  Invalidate();
}

void TSpeedButton::SetFlat(bool value) {
  FFlat = value;
  Invalidate();
}

void TSpeedButton::SetGroupIndex(int32_t value) {
  if (value == FGroupIndex) return;
  FGroupIndex = value;
  if (FGroupIndex == 0) SetDown(false);
  UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool value) {
  if (value == FAllowAllUp) return;
  FAllowAllUp = value;
  // Also sent when this button is up, because the siblings copy AllowAllUp from the sender, which
  // keeps the setting equal across the group.
  UpdateExclusive();
}

void TSpeedButton::SetDown(bool value) {
  if (FGroupIndex == 0) value = false;
  if (value == FDown) return;
  // Keeps one button of the group down. The group's own switch gets round this by clearing the
  // other button's FDown directly in WndProc.
  if (FDown && !FAllowAllUp) return;
  FDown = value;
  if (FEnabled) FState = value ? TButtonState::bsExclusive : TButtonState::bsUp;
  Invalidate();
  if (value) UpdateExclusive();
}

void TSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !FParent) return;
  for (int32_t i = 0; i < FParent->GetControlCount(); ++i) {
    TControl* c = FParent->GetControl(i);
    if (c != this)
      c->Perform(CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex),
                 reinterpret_cast<LPARAM>(this));
  }
}

void TSpeedButton::WndProc(TMessage& m) {
  switch (m.Msg) {
  case CM_BUTTONPRESSED: {
    auto* sender = reinterpret_cast<TSpeedButton*>(m.LParam);
    // The message goes to all siblings, so those of another group, and controls of other kinds,
    // must leave it to the inherited handling.
    if (static_cast<int32_t>(m.WParam) != FGroupIndex || sender == this) break;
    // Another button of the group went down (or changed the group's AllowAllUp).
    if (sender->GetDown() && FDown) {
      // Set directly and not through SetDown, which would refuse the release without AllowAllUp.
      FDown = false;
      FState = TButtonState::bsUp;
      Invalidate();
    }
    FAllowAllUp = sender->GetAllowAllUp();
    return;
  }
  case CM_MOUSEENTER:
  case CM_MOUSELEAVE:
    if (FFlat && FEnabled) Invalidate();
    break;
  default:
    break;
  }
  TGraphicControl::WndProc(m);
}

void TSpeedButton::EnabledChanged() {
  TGraphicControl::EnabledChanged();
  FState = !FEnabled ? TButtonState::bsDisabled
           : FDown   ? TButtonState::bsExclusive
                     : TButtonState::bsUp;
  if (!FEnabled) FHover.Leave();
  Invalidate();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != TMouseButton::mbLeft || !FEnabled) return;
  if (!FDown) {
    FState = TButtonState::bsDown;
    Invalidate();
  }
  // Set for a button that is already down too, so that MouseUp can release it where AllowAllUp
  // permits.
  FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (FEnabled) FHover.MouseMoved();
  if (!FDragging) return;
  RECT r = GetClientRect();
  TButtonState state = FDown ? TButtonState::bsExclusive : TButtonState::bsUp;
  // While the mouse button is held, the pressed look follows the mouse: dragging out shows the
  // button up, dragging back in shows it pressed again.
  if (!FDown && PtInRect(&r, POINT{x, y})) state = TButtonState::bsDown;
  if (state != FState) {
    FState = state;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!FDragging || button != TMouseButton::mbLeft) return;
  FDragging = false;
  RECT r = GetClientRect();
  const bool inside = PtInRect(&r, POINT{x, y});
  if (FGroupIndex == 0) {
    FState = TButtonState::bsUp;
    Invalidate();
    return;
  }
  // May be refused: clicking the down button of a group without AllowAllUp leaves FDown true, and
  // the next line then puts the drawn state back to exclusive.
  if (inside) SetDown(!FDown);
  FState = FDown ? TButtonState::bsExclusive : TButtonState::bsUp;
  Invalidate();
}

void TSpeedButton::DblClick() {
  if (FDown) TGraphicControl::DblClick();
}

void TSpeedButton::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  RECT r = GetClientRect();
  const bool pressed = FState == TButtonState::bsDown || FState == TButtonState::bsExclusive;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (!FFlat) {
    DrawFrameControl(dc, &r, DFC_BUTTON,
                     DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pressed ? DFCS_PUSHED : 0));
  } else if (pressed || (FEnabled && FHover.GetMouseInControl())) {
    DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    InflateRect(&r, -1, -1);
  }
  // A flat button under the mouse keeps the plain face even when it stays down.
  if (FState == TButtonState::bsExclusive && !(FFlat && FHover.GetMouseInControl())) {
    FillDownPattern(dc, r);
  }
  RECT inner = r;
  InflateRect(&inner, -1, -1);
  // Glyph and caption move one pixel right and down along with the pressed frame.
  if (pressed) OffsetRect(&inner, 1, 1);
  DrawButtonGlyphAndCaption(dc, inner, FButtonGlyph, GetText(), FFont.GetHandle(), FLayout, FMargin,
                            FSpacing, FState);
}

void TSpeedButton::ActionChange(TBasicAction* sender, bool checkDefaults) {
  TGraphicControl::ActionChange(sender, checkDefaults);
  auto* a = dynamic_cast<TCustomAction*>(sender);
  if (!a) return;
  // The group comes before the down state, since SetDown turns true into false while GroupIndex is
  // 0. With checkDefaults, a group or down state the button already has is kept.
  if (!checkDefaults || FGroupIndex == 0) SetGroupIndex(a->GroupIndex);
  if (!checkDefaults || !FDown) SetDown(a->GetChecked());
  // The image goes through the link, which decides whether the button takes it.
  if (FActionLink && (!checkDefaults || FGlyph.Empty()))
    FActionLink->SetImageIndex(a->GetImageIndex());
}

TControlActionLinkClass TSpeedButton::GetActionLinkClass() {
  return NewActionLink<TSpeedButtonActionLink>;
}
