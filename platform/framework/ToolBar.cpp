// Tool bars and tool buttons: placing the buttons in rows, drawing them in the classic
// look, and the mouse (pressing, checking, grouping, dropping menus down).
#include "platform/framework/ToolBar.h"

#include <algorithm>

namespace {

// Pixels around a button's image, and between its image and caption.
constexpr int kImagePad = 3;
// Added once to a caption's width and once to its height, so it is the sum of both sides.
constexpr int kCaptionPad = 8;

// The width and height text takes in font.
SIZE MeasureText(HFONT font, const std::string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, 0, 0};
  // Empty text is measured as "Wg" so that the height is still that of a line, while the returned
  // width is 0. GetButtonSize relies on this to get the line height of the bar's font.
  const std::string measured = text.empty() ? std::string("Wg") : text;
  DrawTextA(dc, measured.c_str(), static_cast<int>(measured.size()), &r,
            DT_CALCRECT | DT_SINGLELINE);
  // The old font goes back before the DC is released, so the caller's font is no longer selected
  // in it.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return SIZE{text.empty() ? 0 : r.right, r.bottom};
}

// Draws the caption centred in r, embossed when disabled.
void DrawCaption(HDC dc, HFONT font, const std::string& text, RECT r, bool enabled) {
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const UINT flags = DT_CENTER | DT_SINGLELINE | DT_TOP;
  // The highlight copy, one pixel right and down, is drawn first so that the shadow-coloured text
  // lies on top of it.
  if (!enabled) {
    RECT lit = r;
    OffsetRect(&lit, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &lit, flags);
  }
  SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_BTNSHADOW));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
  SelectObject(dc, old);
}

// The small downward triangle of a drop-down arrow, centred in r.
void DrawArrow(HDC dc, const RECT& r, bool enabled) {
  constexpr int kHalf = 3;
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  HBRUSH brush = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_BTNSHADOW);
  for (int i = 0; i < kHalf; ++i) {
    // Each row is one pixel high and two narrower than the one above. Around (10, 10) the rows run
    // from 7 to 13, 8 to 12 and 9 to 11.
    RECT line{cx - kHalf + i, cy - 1 + i, cx + kHalf - i, cy + i};
    FillRect(dc, &line, brush);
  }
}

} // namespace

// ---------------------------------------------------------------------------
// The link

TToolButton* TToolButtonActionLink::Button() const {
  // Gives null when the client is not a tool button; the link tests check for that before they use
  // it.
  return dynamic_cast<TToolButton*>(FClient);
}

bool TToolButtonActionLink::IsCheckedLinked() const {
  return TControlActionLink::IsCheckedLinked() && Button() &&
         Button()->GetDown() == CustomAction()->GetChecked();
}

bool TToolButtonActionLink::IsImageIndexLinked() const {
  return TControlActionLink::IsImageIndexLinked() && Button() &&
         Button()->GetImageIndex() == CustomAction()->GetImageIndex();
}

void TToolButtonActionLink::SetChecked(bool value) {
  // The test compares the button with the action's value at this moment. If the action had already
  // taken the new value, the two would differ and the button would not follow.
  if (IsCheckedLinked()) Button()->SetDown(value);
}

void TToolButtonActionLink::SetImageIndex(int32_t value) {
  if (IsImageIndexLinked()) Button()->SetImageIndex(value);
}

// ---------------------------------------------------------------------------
// Tool button

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
  ControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks;
  SetBounds(0, 0, 23, 22);
}

TToolButton::~TToolButton() {
  // The bar holds a plain pointer to the button, so it has to drop it before the button is gone.
  if (FToolBar) FToolBar->RemoveButton(this);
}

void TToolButton::SetParent(TWinControl* parent) {
  // The old bar lets go before the parent changes. RemoveButton clears FToolBar, so the test below
  // finds no bar and a new one takes the button in.
  if (FToolBar && parent != FToolBar) FToolBar->RemoveButton(this);
  TGraphicControl::SetParent(parent);
  // The comparison with FToolBar keeps a button from entering the same bar's list twice.
  if (auto* bar = dynamic_cast<TToolBar*>(parent); bar && bar != FToolBar) bar->InsertButton(this);
}

void TToolButton::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TGraphicControl::SetBounds(left, top, width, height);
  // The bar decides where its buttons go; a button moved by hand is put back in its row.
  if (FToolBar && !FPositioning) FToolBar->ArrangeButtons();
}

void TToolButton::Changed() {
  if (FToolBar) FToolBar->ArrangeButtons();
  Invalidate();
}

void TToolButton::SetStyle(TToolButtonStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  // Only a check button can be down, so the state is dropped with the style.
  if (FStyle != TToolButtonStyle::tbsCheck) FDown = false;
  Changed();
}

void TToolButton::SetImageIndex(int32_t value) {
  if (value == FImageIndex) return;
  FImageIndex = value;
  Invalidate();
}

void TToolButton::SetDown(bool value) {
  // For other styles a request to go down becomes false, which also covers an action's Checked
  // copied by ActionChange.
  if (FStyle != TToolButtonStyle::tbsCheck) value = false;
  if (value == FDown) return;
  FDown = value;
  // The rest of the group is released through the field itself, so each of them is changed and
  // redrawn without going through its own group again.
  if (value && FGrouped)
    for (TToolButton* b : GroupOf())
      if (b != this && b->FDown) {
        b->FDown = false;
        b->Invalidate();
      }
  Invalidate();
}

void TToolButton::SetGrouped(bool value) {
  FGrouped = value;
}

void TToolButton::SetDropdownMenu(TPopupMenu* value) {
  // The notification is moved from the old menu to the new one; it lets Notification clear the
  // pointer when the menu is freed.
  if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
  FDropdownMenu = value;
  if (value) value->FreeNotification(this);
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FDropdownMenu) FDropdownMenu = nullptr;
}

void TToolButton::SetWrap(bool value) {
  if (value == FWrap) return;
  FWrap = value;
  Changed();
}

void TToolButton::SetAutoSize(bool value) {
  if (value == FAutoSize) return;
  FAutoSize = value;
  Changed();
}

void TToolButton::TextChanged() {
  Changed();
}

int32_t TToolButton::GetIndex() const {
  if (!FToolBar) return -1;
  auto& b = FToolBar->FButtons;
  return static_cast<int32_t>(std::find(b.begin(), b.end(), this) - b.begin());
}

std::vector<TToolButton*> TToolButton::GroupOf() {
  std::vector<TToolButton*> group;
  // Without a bar or without Grouped the button is a group of its own.
  if (!FToolBar || !FGrouped) return {this};
  auto& b = FToolBar->FButtons;
  auto grouped = [](TToolButton* t) {
    return t->FGrouped && t->FStyle == TToolButtonStyle::tbsCheck;
  };
  auto me = std::find(b.begin(), b.end(), this);
  auto first = me;
  // The search goes outward from this button on both sides and stops at the first one that is not
  // a grouped check button. In A, B, separator, C, the group of B is A and B.
  while (first != b.begin() && grouped(*(first - 1)))
    --first;
  auto last = me;
  while (last + 1 != b.end() && grouped(*(last + 1)))
    ++last;
  group.assign(first, last + 1);
  return group;
}

RECT TToolButton::ArrowRect() {
  RECT r = GetClientRect();
  // For other styles the arrow is an empty strip at the right edge, so its left side marks the end
  // of the main part in each case. A drop-down button 36 wide has its arrow from 23 to 36.
  if (FStyle != TToolButtonStyle::tbsDropDown) return RECT{r.right, r.top, r.right, r.bottom};
  return RECT{r.right - DropDownArrowWidth, r.top, r.right, r.bottom};
}

bool TToolButton::CheckMenuDropdown() {
  // Without a menu nothing happens, and OnDropDown is not fired either.
  if (!FDropdownMenu || !FParent) return false;
  if (OnDropDown) OnDropDown(this);
  FArrowPressed = true;
  // Repaint instead of Invalidate, to show the arrow pressed before the menu comes up.
  Repaint();
  POINT below = ClientToScreen(POINT{0, FHeight});
  FDropdownMenu->PopupComponent = this;
  FDropdownMenu->Popup(below.x, below.y);
  FArrowPressed = false;
  Invalidate();
  return true;
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != TMouseButton::mbLeft || !FEnabled || IsSeparator()) return;
  RECT arrow = ArrowRect();
  if (FStyle == TToolButtonStyle::tbsDropDown && PtInRect(&arrow, POINT{x, y})) {
    // The arrow opens the menu at once; the release belongs to the menu.
    FClicked = false;
    CheckMenuDropdown();
    return;
  }
  // Set only for a press outside the arrow; MouseMove and MouseUp go by FPressed and so leave an
  // arrow press alone.
  FPressed = FPressedInside = true;
  Invalidate();
}

void TToolButton::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (FEnabled && !IsSeparator()) FHover.MouseMoved();
  if (!FPressed) return;
  RECT r = GetClientRect();
  const bool inside = PtInRect(&r, POINT{x, y});
  // Redraws only when the mouse crosses the edge, not on each move. The press itself lasts, so
  // coming back shows the button sunken again.
  if (inside != FPressedInside) {
    FPressedInside = inside;
    Invalidate();
  }
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (button != TMouseButton::mbLeft || !FPressed) return;
  // Only the pressed look ends here; toggling a check button is the work of Click.
  FPressed = FPressedInside = false;
  Invalidate();
}

void TToolButton::Click() {
  if (IsSeparator()) return;
  // A grouped button that is down stays down when clicked, unless FAllowAllUp is set; other check
  // buttons toggle. This comes before the inherited Click, so that it already finds the new state.
  if (FStyle == TToolButtonStyle::tbsCheck && !(FDown && FGrouped && !FAllowAllUp)) SetDown(!FDown);
  TGraphicControl::Click();
}

void TToolButton::WndProc(TMessage& m) {
  if ((m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) && !IsSeparator()) Invalidate();
  TGraphicControl::WndProc(m);
}

void TToolButton::EnabledChanged() {
  TGraphicControl::EnabledChanged();
  // MouseMove stops tracking the mouse while the button is disabled, so the hover state is ended
  // here.
  if (!FEnabled) FHover.Leave();
  Invalidate();
}

void TToolButton::Paint() {
  HDC dc = GetCanvas()->GetHandle();
  RECT r = GetClientRect();
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (IsSeparator()) {
    if (FStyle == TToolButtonStyle::tbsDivider) {
      RECT line{r.right / 2 - 1, r.top, r.right / 2 + 1, r.bottom};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
    }
    return;
  }
  const bool flat = FToolBar && FToolBar->GetFlat();
  const bool hot = FEnabled && FHover.GetMouseInControl();
  const bool pressed = FPressed && FPressedInside;
  const bool sunken = pressed || FDown;
  RECT main = r;
  main.right = ArrowRect().left;
  // The pattern marks a button that stays down; while it is being pressed, the plain face shows.
  if (FDown && !pressed) {
    RECT inside = main;
    InflateRect(&inside, -1, -1);
    FillDownPattern(dc, inside);
  }
  auto frame = [&](RECT part, bool down) {
    if (flat) {
      if (down)
        DrawEdge(dc, &part, BDR_SUNKENOUTER, BF_RECT);
      else if (hot)
        DrawEdge(dc, &part, BDR_RAISEDINNER, BF_RECT);
    } else {
      DrawEdge(dc, &part, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
  };
  frame(main, sunken);
  if (FStyle == TToolButtonStyle::tbsDropDown) {
    RECT arrow = ArrowRect();
    // The arrow has a frame of its own, so an open menu sinks the arrow and not the main part.
    frame(arrow, FArrowPressed);
    if (FArrowPressed) OffsetRect(&arrow, 1, 1);
    DrawArrow(dc, arrow, FEnabled);
  }

  // A sunken button's image and caption move one pixel right and down with it.
  const int shift = sunken ? 1 : 0;
  TCustomImageList* images = FToolBar ? FToolBar->GetImages() : nullptr;
  // Hot images and disabled images never compete, since hot requires an enabled button. Without a
  // special list the normal images stay in use.
  if (FToolBar && hot && FToolBar->GetHotImages()) images = FToolBar->GetHotImages();
  bool drawEnabled = FEnabled;
  if (FToolBar && !FEnabled && FToolBar->GetDisabledImages()) {
    images = FToolBar->GetDisabledImages();
    // Images from the disabled list already have their look, so they are drawn as they are instead
    // of greyed.
    drawEnabled = true;
  }
  const bool captions = FToolBar && FToolBar->GetShowCaptions();
  const SIZE text = captions ? MeasureText(FFont.GetHandle(), GetText()) : SIZE{0, 0};
  const int mainWidth = main.right - main.left, height = r.bottom - r.top;
  int imageHeight = 0;
  // An index of -1 or past the end of the list draws nothing. imageHeight then stays 0, which
  // centres the caption vertically below.
  if (images && FImageIndex >= 0 && FImageIndex < images->GetCount()) {
    imageHeight = images->GetHeight();
    const int ix = (mainWidth - images->GetWidth()) / 2 + shift;
    const int iy = (captions ? kImagePad : (height - imageHeight) / 2) + shift;
    images->Draw(GetCanvas(), ix, iy, FImageIndex, drawEnabled);
  }
  if (captions && text.cx > 0) {
    // Under an image 16 high the caption starts at 3 + 16 + 1 = 20.
    const int top = (imageHeight ? kImagePad + imageHeight + 1 : (height - text.cy) / 2) + shift;
    DrawCaption(dc, FFont.GetHandle(), GetText(),
                RECT{shift, top, mainWidth + shift, top + text.cy}, FEnabled);
  }
}

void TToolButton::ActionChange(TBasicAction* sender, bool checkDefaults) {
  TGraphicControl::ActionChange(sender, checkDefaults);
  auto* a = dynamic_cast<TCustomAction*>(sender);
  if (!a) return;
  // With checkDefaults, a value the button has already set for itself is kept: the action's is
  // taken only while the button is up, or has no image index.
  if (!checkDefaults || !FDown) SetDown(a->GetChecked());
  if (!checkDefaults || FImageIndex == -1) SetImageIndex(a->GetImageIndex());
}

TControlActionLinkClass TToolButton::GetActionLinkClass() {
  return NewActionLink<TToolButtonActionLink>;
}

// ---------------------------------------------------------------------------
// Tool bar

TToolBar::TToolBar(TComponent* owner) : TCustomControl(owner) {
  ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks | csOpaque;
  FColor = clBtnFace;
  FParentShowHint = false;
  FShowHint = true;
  SetBounds(0, 0, 150, 29);
  SetAlign(TAlign::alTop);
}

TToolBar::~TToolBar() {
  // Buttons may be destroyed after this, and their destructor would call RemoveButton on a bar
  // that is gone.
  for (TToolButton* b : FButtons)
    b->FToolBar = nullptr;
}

void TToolBar::InsertButton(TToolButton* button) {
  button->FToolBar = this;
  FButtons.push_back(button);
  ArrangeButtons();
}

void TToolBar::RemoveButton(TToolButton* button) {
  button->FToolBar = nullptr;
  // The button may be in the middle of its destruction, so it leaves the list before
  // ArrangeButtons goes through it.
  FButtons.erase(std::remove(FButtons.begin(), FButtons.end(), button), FButtons.end());
  ArrangeButtons();
}

// Takes the field by reference, so the three image properties share the same steps: give up the
// old list's notification, store, ask for the new one's.
void TToolBar::SetImageList(TCustomImageList*& field, TCustomImageList* value) {
  if (field) field->RemoveFreeNotification(this);
  field = value;
  if (value) value->FreeNotification(this);
  ArrangeButtons();
  Invalidate();
}

void TToolBar::SetImages(TCustomImageList* value) {
  SetImageList(FImages, value);
}
void TToolBar::SetHotImages(TCustomImageList* value) {
  SetImageList(FHotImages, value);
}
void TToolBar::SetDisabledImages(TCustomImageList* value) {
  SetImageList(FDisabledImages, value);
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // All three fields are compared, because one list may serve in more than one of them.
  for (TCustomImageList** list : {&FImages, &FHotImages, &FDisabledImages})
    if (component == *list) *list = nullptr;
}

void TToolBar::SetButtonWidth(int32_t value) {
  FButtonWidth = value;
  ArrangeButtons();
}
void TToolBar::SetButtonHeight(int32_t value) {
  FButtonHeight = value;
  ArrangeButtons();
}
void TToolBar::SetShowCaptions(bool value) {
  FShowCaptions = value;
  ArrangeButtons();
  Invalidate();
}
void TToolBar::SetFlat(bool value) {
  FFlat = value;
  Invalidate();
}
void TToolBar::SetWrapable(bool value) {
  FWrapable = value;
  ArrangeButtons();
}
void TToolBar::SetAutoSize(bool value) {
  FAutoSize = value;
  ArrangeButtons();
}
void TToolBar::SetIndent(int32_t value) {
  FIndent = value;
  ArrangeButtons();
}

SIZE TToolBar::GetButtonSize() {
  const int iw = FImages ? FImages->GetWidth() : 0, ih = FImages ? FImages->GetHeight() : 0;
  // The set size is a minimum that images can raise. With images of 16 by 16 the sums are 16 + 6 +
  // 1 = 23 and 16 + 6 = 22, just the default button size.
  SIZE size{std::max(FButtonWidth, iw + 2 * kImagePad + 1),
            std::max(FButtonHeight, ih + 2 * kImagePad)};
  if (!FShowCaptions) return size;
  int widest = 0, textHeight = MeasureText(FFont.GetHandle(), "").cy;
  // Auto-sized buttons are left out because ArrangeButtons measures them one by one; otherwise one
  // long caption would widen the rest. Each caption is measured in its button's own font.
  for (TToolButton* b : FButtons)
    if (!b->IsSeparator() && !b->FAutoSize)
      widest = std::max<int>(widest, MeasureText(b->FFont.GetHandle(), b->GetText()).cx);
  size.cx = std::max<int>(size.cx, std::max(iw, widest) + kCaptionPad);
  // An image 16 high over text 13 high needs 16 + 3 + 1 + 13 + 8 = 41. Without images only the
  // text and its padding count.
  size.cy = std::max<int>(size.cy, (ih ? ih + kImagePad + 1 : 0) + textHeight + kCaptionPad);
  return size;
}

void TToolBar::ArrangeButtons() {
  // Placing the buttons can lead back here, as AlignControls and Resize also call this method; the
  // nested call returns at once.
  if (FArranging) return;
  FArranging = true;
  const SIZE button = GetButtonSize();
  const int width = GetClientWidth();
  int x = FIndent, y = 0, rows = FButtons.empty() ? 0 : 1;
  bool rowEmpty = true;
  for (TToolButton* b : FButtons) {
    int w = button.cx;
    if (b->IsSeparator())
      w = TToolButton::SeparatorWidth;
    else if (b->FAutoSize && FShowCaptions)
      w = std::max<int>(FImages ? FImages->GetWidth() + 2 * kImagePad + 1 : 0,
                        MeasureText(b->FFont.GetHandle(), b->GetText()).cx + kCaptionPad);
    if (b->FStyle == TToolButtonStyle::tbsDropDown) w += TToolButton::DropDownArrowWidth;
    // A hidden button takes no room, and its Wrap does not break the row.
    if (!b->GetVisible()) continue;
    // With a client width of 150 and buttons 23 wide, six end at 138 and the seventh would reach
    // 161, so it starts a new row. The rowEmpty test lets a button wider than the bar stay in a
    // row it begins, instead of leaving an empty row above it.
    if (FWrapable && !rowEmpty && x + w > width) {
      x = FIndent;
      y += button.cy;
      ++rows;
      rowEmpty = true;
      // A separator where a row breaks takes no room.
      if (b->IsSeparator()) w = 0;
    }
    b->FPositioning = true;
    b->SetBounds(x, y, w, button.cy);
    b->FPositioning = false;
    x += w;
    rowEmpty = false;
    if (b->FWrap) {
      x = FIndent;
      y += button.cy;
      ++rows;
      rowEmpty = true;
    }
  }
  // A Wrap on the last visible button has opened a row that nothing filled, so it is not counted.
  if (rowEmpty && rows > 1) --rows;
  // A bar without visible buttons still counts one row, which keeps AutoSize from shrinking it to
  // nothing.
  FRowCount = std::max(rows, 1);
  // Cleared before the bar is sized, so that a Resize caused by SetBounds can arrange the buttons
  // again. The height comparison below ends this once the height fits.
  FArranging = false;
  if (FAutoSize) {
    // The difference between height and client height is the bar's frame, which comes on top of
    // the rows.
    const int height = FRowCount * button.cy + (GetHeight() - GetClientHeight());
    if (height != GetHeight()) SetBounds(FLeft, FTop, FWidth, height);
  }
  Invalidate();
}

void TToolBar::AlignControls() {
  TCustomControl::AlignControls();
  ArrangeButtons();
}

void TToolBar::Resize() {
  TCustomControl::Resize();
  ArrangeButtons();
}

void TToolBar::FontChanged() {
  TCustomControl::FontChanged();
  ArrangeButtons();
}

void TToolBar::WndProc(TMessage& m) {
  if (m.Msg == CM_DIALOGCHAR && FShowCaptions)
    for (TToolButton* b : FButtons)
      if (b->GetVisible() && b->GetEnabled() && !b->IsSeparator() &&
          IsAccel(m.WParam, b->GetText())) {
        // The first visible, enabled button whose caption matches gets the key. A drop-down button
        // opens its menu, if it has one, instead of being clicked.
        if (b->FStyle == TToolButtonStyle::tbsDropDown && b->FDropdownMenu)
          b->CheckMenuDropdown();
        else
          b->Click();
        m.Result = 1;
        // Leaves without touching the list again, since a click handler may have added or removed
        // buttons. The base class does not see a key that was used.
        return;
      }
  TCustomControl::WndProc(m);
}

void TToolBar::Paint() {
  RECT r = GetClientRect();
  FillRect(GetCanvas()->GetHandle(), &r, GetSysColorBrush(COLOR_BTNFACE));
  if (OnPaint) OnPaint(this);
}
