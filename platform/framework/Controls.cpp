// Controls and windowed controls: bounds and alignment, messages, window creation and
// the binding of windows to controls, painting of graphic children, mouse and key
// events, focus, tab order and dialog keys.
#include "platform/framework/Controls.h"

#include "platform/framework/ActnList.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/win/WinCtrls.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <vector>

// Esc while a drag runs ends it without a drop (ControlsDrag.cpp); true when it did.
bool CancelDragOnEscape(WPARAM key);
// Esc while a dock site's splitter is dragged puts it back (DockTree.cpp); true when it did.
bool CancelSplitterOnEscape(WPARAM key);

namespace {

// InitWndProc stores the control's pointer in the window under this property name. FindControl and
// the reflection of notifications read it back, and MainWndProc removes it on WM_NCDESTROY.
constexpr LPCSTR kControlProp = "VellumorControl";

// The control whose window CreateWindowHandle is creating: the initial window procedure
// binds the new window to it.
thread_local TWinControl* gCreationControl = nullptr;

// The wheel is left out because its message carries screen coordinates, while the others carry
// client coordinates. WndProc treats it on its own.
bool IsMouseMessage(UINT msg) {
  return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL;
}

} // namespace

namespace {
// The map owns its handles: SetCursorHandle destroys the one it replaces. Shared system cursors
// must therefore stay out of it.
std::map<TCursor, HCURSOR>& ScreenCursors() {
  static std::map<TCursor, HCURSOR> cursors;
  return cursors;
}
} // namespace

void SetCursorHandle(TCursor cursor, HCURSOR handle) {
  auto& all = ScreenCursors();
  auto it = all.find(cursor);
  if (it != all.end()) {
    // Setting the same handle again must stop here, or the cursor would be destroyed and then
    // stored.
    if (it->second == handle) return;
    DestroyCursor(it->second);
    all.erase(it);
  }
  // A null handle just removes the entry, after which CursorHandle falls back to its built-in
  // choice for the value.
  if (handle) all[cursor] = handle;
  if (Screen && Screen->GetCursor() == cursor && cursor != crDefault)
    ::SetCursor(CursorHandle(cursor));
}

namespace {

// The drag cursor: an arrow carrying a sheet. X is black, . white, blanks transparent.
const char* const kDragCursor[] = {
    "X",
    "XX",
    "X.X",
    "X..X",
    "X...X",
    "X....X",
    "X.....X",
    "X......X",
    "X.......X",
    "X........X",
    "X.....XXXXX",
    "X..X..X",
    "X.X X..X",
    "XX  X..X",
    "X    X..X",
    "     X..X",
    "      XX",
    "",
    "      XXXXXXXXX",
    "      X.......X",
    "      X.......X",
    "      X.......X",
    "      X.......X",
    "      X.......X",
    "      XXXXXXXXX",
};

HCURSOR MakeDragCursor() {
  constexpr int size = 32, rowBytes = size / 8;
  // With the AND bit set and the XOR bit clear a pixel leaves the screen as it is, so the planes
  // start fully transparent and the picture is cut into them.
  std::vector<BYTE> andPlane(size * rowBytes, 0xFF), xorPlane(andPlane.size(), 0);
  for (size_t y = 0; y < std::size(kDragCursor); ++y)
    for (int x = 0; kDragCursor[y][x]; ++x) {
      const char c = kDragCursor[y][x];
      if (c == ' ') continue;
      // One byte holds eight pixels, leftmost in the high bit. The X at row 10, column 10 goes to
      // byte 10 * 4 + 1 = 41 with bit 0x80 >> 2 = 0x20.
      const size_t at = y * rowBytes + static_cast<size_t>(x / 8);
      const auto bit = static_cast<BYTE>(0x80 >> (x % 8));
      // Clearing the AND bit makes the pixel opaque: black while the XOR bit stays 0, white once
      // the next line sets it.
      andPlane[at] &= static_cast<BYTE>(~bit);
      if (c == '.') xorPlane[at] |= bit;
    }
  // The hot spot 0, 0 is the tip of the arrow.
  return CreateCursor(nullptr, 0, 0, size, size, andPlane.data(), xorPlane.data());
}

} // namespace

// A handle registered through SetCursorHandle wins over the built-in cursor of the same value. A
// value with neither gives nullptr.
HCURSOR CursorHandle(TCursor cursor) {
  auto& all = ScreenCursors();
  auto it = all.find(cursor);
  if (it != all.end()) return it->second;
  if (cursor == crDrag) {
    // Made on first use and kept as the screen's cursor for the value.
    HCURSOR drag = MakeDragCursor();
    all[crDrag] = drag;
    return drag;
  }
  LPCWSTR id = nullptr;
  switch (cursor) {
  case crArrow:
    id = IDC_ARROW;
    break;
  case crCross:
    id = IDC_CROSS;
    break;
  case crIBeam:
    id = IDC_IBEAM;
    break;
  case crSizeNESW:
    id = IDC_SIZENESW;
    break;
  case crSizeNS:
    id = IDC_SIZENS;
    break;
  case crSizeNWSE:
    id = IDC_SIZENWSE;
    break;
  case crSizeWE:
    id = IDC_SIZEWE;
    break;
  case crUpArrow:
    id = IDC_UPARROW;
    break;
  case crHourGlass:
    id = IDC_WAIT;
    break;
  case crNo:
  case crNoDrop:
    id = IDC_NO;
    break;
  case crAppStart:
    id = IDC_APPSTARTING;
    break;
  case crHelp:
    id = IDC_HELP;
    break;
  case crHandPoint:
    id = IDC_HAND;
    break;
  case crSizeAll:
    id = IDC_SIZEALL;
    break;
  default:
    return nullptr;
  }
  // System cursors are shared and must not be destroyed, so they are loaded on request and not put
  // in the map.
  return LoadCursorW(nullptr, id);
}

TShiftState KeyboardStateToShiftState() {
  TShiftState s = 0;
  // GetKeyState returns a negative number while the key is down. It reports the state as of the
  // message being handled, so the flags match that message and not a later key press.
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState MouseKeysToShiftState(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  // The key flags of a mouse message have no bit for Alt, so it is asked for separately.
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
  FFloatingDockSiteClass = NewWinControl<TCustomDockForm>;
  // Messages enter through this function object and not through WndProc directly, so assigning
  // another one intercepts what Perform and the window send.
  WindowProc = [this](TMessage& m) { WndProc(m); };
  // A change to the font counts as the control's own choice and ends its following of the parent.
  // Code that copies the parent's font in must set FParentFont back to true afterwards, as
  // SetParentFont, InsertControl and TWinControl::FontChanged do.
  FFont.OnChange = [this](TObject*) {
    FParentFont = false;
    FontChanged();
  };
}

TControl::~TControl() {
  // A hint waiting to show for this control goes with it.
  if (Application && Application->GetHintControl() == this) Application->CancelHint();
  delete FActionLink;
  FActionLink = nullptr;
  if (FHostDockSite) FHostDockSite->ForgetDockClient(this);
  // A windowed control has already left its parent in ~TWinControl, so this serves the controls
  // without a window.
  if (FParent) FParent->RemoveControl(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // SetPopupMenu asked for this notice. Without it the pointer would outlive the menu.
  if (operation == TOperation::opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  // The old parent lets go first. RemoveControl clears FParent and, for a windowed control,
  // destroys its window, which is a child of the old parent's window.
  if (FParent) FParent->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  // Called before and after the fields change, so that both the area left behind and the new one
  // are repainted.
  InvalidateControl();
  bool resized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  // A move made by the program or the user becomes the new reference for anchoring. A move made by
  // the parent does not, because FAnchorMove is set then.
  UpdateAnchorRules();
  InvalidateControl();
  RequestAlign();
  if (resized) Resize();
}

RECT TControl::GetClientRect() {
  return RECT{0, 0, FWidth, FHeight};
}

void TControl::SetClientWidth(int32_t value) {
  // The difference between width and client width is the frame, which is kept. With a width of 200
  // and a client width of 184, asking for 300 sets 300 + 16 = 316.
  SetWidth(FWidth - GetClientWidth() + value);
}
void TControl::SetClientHeight(int32_t value) {
  SetHeight(FHeight - GetClientHeight() + value);
}

POINT TControl::GetClientOrigin() {
  if (!FParent) return POINT{FLeft, FTop};
  // Adds up offsets from parent to parent until one with a window answers with its real screen
  // position.
  POINT p = FParent->GetClientOrigin();
  return POINT{p.x + FLeft, p.y + FTop};
}

POINT TControl::ClientToScreen(POINT p) {
  POINT o = GetClientOrigin();
  return POINT{p.x + o.x, p.y + o.y};
}
POINT TControl::ScreenToClient(POINT p) {
  POINT o = GetClientOrigin();
  return POINT{p.x - o.x, p.y - o.y};
}

void TControl::SetAlign(TAlign value) {
  if (value == FAlign) return;
  const TAlign old = FAlign;
  FAlign = value;
  // Anchors that were just those of the old alignment follow the new one, while anchors chosen
  // otherwise stay. Going from alNone to alTop turns DefaultAnchors into left, top and right.
  if (FAnchors == AnchorAlign(old)) SetAnchors(AnchorAlign(value));
  RequestAlign();
}

TAnchors AnchorAlign(TAlign align) {
  using enum TAnchorKind;
  switch (align) {
  case TAlign::alTop:
    return {akLeft, akTop, akRight};
  case TAlign::alBottom:
    return {akLeft, akRight, akBottom};
  case TAlign::alLeft:
    return {akLeft, akTop, akBottom};
  case TAlign::alRight:
    return {akRight, akTop, akBottom};
  case TAlign::alClient:
    return {akLeft, akTop, akRight, akBottom};
  // For alNone and any other alignment the default anchors count as its own, so an unaligned
  // control with them needs no anchoring work.
  default:
    return DefaultAnchors;
  }
}

void TControl::SetAnchors(TAnchors value) {
  if (value == FAnchors) return;
  FAnchors = value;
  UpdateAnchorRules();
}

void TControl::Loaded() {
  TComponent::Loaded();
  // UpdateAnchorRules ignores the steps taken while properties are being read, when size, parent
  // and anchors arrive one by one. The reference is taken here from the finished values.
  UpdateAnchorRules();
}

void TControl::UpdateAnchorRules() {
  // Anchors that are those of the alignment keep nothing the alignment does not.
  if (FAnchorMove || IsReading() || !FParent || FAnchors == AnchorAlign(FAlign)) return;
  // The pair recorded here, the parent's size and the control's bounds at the same moment, is what
  // AnchoredBounds computes from. FAnchorMove keeps it fixed while the parent does the moving.
  const RECT client = FParent->GetClientRect();
  FOriginalParentSize = POINT{client.right, client.bottom};
  FAnchorOrigin = GetBoundsRect();
}

namespace {

// One direction of anchoring: the start and length of a control that started at start
// with length in a parent area that ended at parent0 and now ends at parent, anchored to
// the near edge, the far edge, both or neither.
void AnchorSpan(bool nearEdge, bool farEdge, int32_t parent0, int32_t parent, int32_t& start,
                int32_t& length) {
  // For a parent going from 400 to 500 and a control at 50 with length 100: both edges give length
  // 200, the far edge alone gives start 150. With neither, the middle 100 scales to 125 and the
  // start becomes 75. The near edge alone changes nothing.
  if (nearEdge && farEdge)
    length += parent - parent0;
  else if (farEdge)
    start += parent - parent0;
  else if (!nearEdge)
    start = MulDiv(start + length / 2, parent, parent0) - length / 2;
}

} // namespace

RECT TControl::AnchoredBounds(POINT parentSize) const {
  // No reference was taken, or the parent had no size then. The bounds stay as they are, and
  // MulDiv is kept from dividing by zero.
  if (FOriginalParentSize.x <= 0 || FOriginalParentSize.y <= 0) return GetBoundsRect();
  using enum TAnchorKind;
  // Starts from the recorded bounds and not the current ones, so rounding does not build up over
  // many resizes and the control returns to its place when the parent does.
  int32_t left = FAnchorOrigin.left, width = FAnchorOrigin.right - FAnchorOrigin.left;
  int32_t top = FAnchorOrigin.top, height = FAnchorOrigin.bottom - FAnchorOrigin.top;
  AnchorSpan(FAnchors.Contains(akLeft), FAnchors.Contains(akRight), FOriginalParentSize.x,
             parentSize.x, left, width);
  AnchorSpan(FAnchors.Contains(akTop), FAnchors.Contains(akBottom), FOriginalParentSize.y,
             parentSize.y, top, height);
  return RECT{left, top, left + std::max(0, width), top + std::max(0, height)};
}

void TControl::SetBoundsByParent(const RECT& r) {
  struct TRestore {
    bool& Flag;
    bool Was;
    ~TRestore() { Flag = Was; }
  } restore{FAnchorMove, FAnchorMove};
  // Marks the move as the parent's, so that UpdateAnchorRules keeps its reference. The guard's
  // destructor puts the old value back even if a resize handler throws.
  FAnchorMove = true;
  SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TControl::RequestAlign() {
  if (FParent && FAlign != TAlign::alNone) FParent->AlignControls();
}

void TControl::SetVisible(bool value) {
  if (value == FVisible) return;
  VisibleChanging();
  FVisible = value;
  // InvalidateControl is used here because Invalidate skips a hidden control, and the area of one
  // just hidden has to be repainted by the parent.
  InvalidateControl();
  Perform(CM_VISIBLECHANGED, value, 0);
  RequestAlign();
}

bool TControl::IsShowing() const {
  return FVisible && FParent && FParent->IsShowing();
}

void TControl::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  EnabledChanged();
}

void TControl::EnabledChanged() {
  Invalidate();
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

std::string TControl::GetText() {
  return FText;
}

void TControl::SetText(const std::string& value) {
  if (value == FText) return;
  FText = value;
  Invalidate();
  TextChanged();
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetShowHint(bool value) {
  FShowHint = value;
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool value) {
  FParentShowHint = value;
  if (value && FParent) FShowHint = FParent->GetShowHint();
}

void TControl::SetParentFont(bool value) {
  FParentFont = value;
  if (value && FParent) {
    FFont.Assign(FParent->GetFont());
    // Assign fires the font's OnChange, which clears the flag, so it is set again.
    FParentFont = true;
  }
}

void TControl::SetBiDiMode(TBiDiMode value) {
  // Setting a mode counts as the control's own choice. The CM_PARENTBIDIMODECHANGED handler also
  // comes through here and restores the flag afterwards.
  FParentBiDiMode = false;
  if (value == FBiDiMode) return;
  FBiDiMode = value;
  Perform(CM_BIDIMODECHANGED, 0, 0);
}

void TControl::SetParentBiDiMode(bool value) {
  if (value == FParentBiDiMode) return;
  FParentBiDiMode = value;
  if (value) Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
}

TBiDiMode TControl::InheritedBiDiMode() const {
  return FParent ? FParent->FBiDiMode : FBiDiMode;
}

UINT TControl::DrawTextBiDiModeFlags(UINT flags) const {
  if (UseRightToLeftAlignment()) {
    // Mirrors the alignment: right becomes left, centred stays, and text with neither flag, which
    // means left, becomes right.
    if (flags & DT_RIGHT)
      flags &= ~DT_RIGHT;
    else if (!(flags & DT_CENTER))
      flags |= DT_RIGHT;
  }
  return flags | DrawTextBiDiModeFlagsReadingOnly();
}

namespace {

bool IsRightToLeftLanguage(const std::string& locale) {
  static const char* const kLanguages[] = {"ar", "arc", "ckb", "dv", "fa", "he", "iw",
                                           "ps", "sd",  "syr", "ug", "ur", "yi"};
  // Cuts the locale down to its language: "ar_EG.UTF-8" gives "ar", which is listed, while "en_US"
  // gives "en", which is not. Without a separator the whole string is compared.
  const std::string language = locale.substr(0, locale.find_first_of("_.@"));
  return std::any_of(std::begin(kLanguages), std::end(kLanguages),
                     [&](const char* l) { return language == l; });
}

} // namespace

void ChangeBiDiModeAlignment(TAlignment& alignment) {
  if (alignment == TAlignment::taLeftJustify)
    alignment = TAlignment::taRightJustify;
  else if (alignment == TAlignment::taRightJustify)
    alignment = TAlignment::taLeftJustify;
}

bool SysLocaleMiddleEast() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable that is set and not empty decides, even when its language reads left to
    // right. The later ones are then not looked at.
    if (value && *value) return IsRightToLeftLanguage(value);
  }
  return false;
}

bool SysLocaleFarEast() {
  // Decides by the process's ANSI code page, unlike SysLocaleMiddleEast, which reads the locale
  // variables.
  switch (GetACP()) {
  case 932:
  case 936:
  case 949:
  case 950:
  case 1361:
    return true;
  default:
    return false;
  }
}

void TControl::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  FParentColor = false;
  ColorChanged();
}

void TControl::SetParentColor(bool value) {
  FParentColor = value;
  if (value && FParent) {
    // The field is set directly, since SetColor would clear FParentColor.
    FColor = FParent->GetColor();
    ColorChanged();
    FParentColor = true;
  }
}

void TControl::FontChanged() {
  Invalidate();
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::ColorChanged() {
  Invalidate();
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor value) {
  if (value == FCursor) return;
  FCursor = value;
  Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::UpdateShownCursor() {
  auto* self = dynamic_cast<TWinControl*>(this);
  // A control without a window is drawn in its parent's window, so that window is the one that
  // sets the cursor.
  TWinControl* host = self ? self : FParent;
  // HandleAllocated comes first because GetHandle would create the window, which a cursor change
  // must not do.
  if (!host || !host->HandleAllocated() || !IsShowing()) return;
  POINT p;
  if (!GetCursorPos(&p)) return;
  const HWND wnd = host->GetHandle();
  const HWND capture = GetCapture();
  // Leaves the cursor alone when another window holds the mouse or lies under the pointer.
  if ((capture && capture != wnd) || WindowFromPoint(p) != wnd) return;
  if (!self && host->ControlAtPos(host->ScreenToClient(p), false) != this) return;
  const auto hit = static_cast<int>(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)));
  // Sends the message that a mouse move would cause, so that the choice between child, own and
  // dock cursor stays in WM_SETCURSOR.
  SendMessageW(wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd),
               MAKELPARAM(hit, static_cast<int>(WM_MOUSEMOVE)));
}

void TControl::SetPopupMenu(TPopupMenu* value) {
  FPopupMenu = value;
  if (value) value->FreeNotification(this);
}

TBasicAction* TControl::GetAction() const {
  return FActionLink ? FActionLink->GetAction() : nullptr;
}

void TControl::SetAction(TBasicAction* value) {
  if (!value) {
    delete FActionLink;
    FActionLink = nullptr;
    return;
  }
  if (!FActionLink) {
    // The link is made on first use and by a virtual call, so a windowed control gets its own
    // kind. It is kept when the action changes and deleted when the action is set to nullptr.
    FActionLink = GetActionLinkClass()(this);
    FActionLink->OnChange = [this](TBasicAction* a) {
      if (a) ActionChange(a, false);
    };
  }
  FActionLink->SetAction(value);
}

void TControl::ActionChange(TBasicAction* sender, bool) {
  // Only a TCustomAction has a caption, hint and states to copy. Another kind of action leaves the
  // control's properties as they are.
  auto* a = dynamic_cast<TCustomAction*>(sender);
  if (!a) return;
  SetText(a->GetCaption());
  SetHint(a->GetHint());
  SetEnabled(a->GetEnabled());
  SetVisible(a->GetVisible());
}

TActionLink* TControl::GetActionLink() const {
  return FActionLink;
}

TControlActionLinkClass TControl::GetActionLinkClass() {
  return NewActionLink<TControlActionLink>;
}

TControlActionLinkClass TWinControl::GetActionLinkClass() {
  return NewActionLink<TWinControlActionLink>;
}

bool TControlActionLink::IsCaptionLinked() const {
  // The link holds while the control still shows the action's value. A control given a caption of
  // its own no longer matches, so SetCaption leaves it alone; hint, enabled and visible work the
  // same way.
  return TActionLink::IsCaptionLinked() && FClient->GetCaption() == CustomAction()->GetCaption();
}
bool TControlActionLink::IsHintLinked() const {
  return TActionLink::IsHintLinked() && FClient->GetHint() == CustomAction()->GetHint();
}
bool TControlActionLink::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && FClient->GetEnabled() == CustomAction()->GetEnabled();
}
bool TControlActionLink::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && FClient->GetVisible() == CustomAction()->GetVisible();
}
void TControlActionLink::SetCaption(const std::string& value) {
  if (IsCaptionLinked()) FClient->SetCaption(value);
}
void TControlActionLink::SetHint(const std::string& value) {
  if (IsHintLinked()) FClient->SetHint(value);
}
void TControlActionLink::SetEnabled(bool value) {
  if (IsEnabledLinked()) FClient->SetEnabled(value);
}
void TControlActionLink::SetVisible(bool value) {
  if (IsVisibleLinked()) FClient->SetVisible(value);
}

// Calls WindowProc directly without the message queue, so it returns when the message is handled
// and works for controls that have no window. Result is 0 unless a handler sets it.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WindowProc(m);
  return m.Result;
}

void TControl::HandleMouse(TMessage& m) {
  // The coordinates are signed: while the mouse is captured they can lie left of or above the
  // control.
  int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  TShiftState shift = MouseKeysToShiftState(m.WParam);
  switch (m.Msg) {
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    // The press of a double click calls DblClick and does not set FClicked, so its release brings
    // no second Click.
    if (m.Msg == WM_LBUTTONDBLCLK) {
      shift |= ssDouble;
      if (ControlStyle & csClickEvents) DblClick();
    } else {
      FClicked = (ControlStyle & csClickEvents) != 0;
    }
    MouseDown(TMouseButton::mbLeft, shift, x, y);
    break;
  case WM_RBUTTONDOWN:
  case WM_RBUTTONDBLCLK:
    MouseDown(TMouseButton::mbRight, shift, x, y);
    break;
  case WM_MBUTTONDOWN:
  case WM_MBUTTONDBLCLK:
    MouseDown(TMouseButton::mbMiddle, shift, x, y);
    break;
  case WM_LBUTTONUP: {
    // The flag is taken and cleared before MouseUp runs the user's handler, so that a message
    // arriving during the handler does not see the old press.
    bool clicked = FClicked;
    FClicked = false;
    MouseUp(TMouseButton::mbLeft, shift, x, y);
    RECT r = GetClientRect();
    // A click needs both the press on this control and the release inside it. Dragging off before
    // letting go cancels it.
    if (clicked && PtInRect(&r, POINT{x, y})) Click();
    break;
  }
  case WM_RBUTTONUP:
    MouseUp(TMouseButton::mbRight, shift, x, y);
    break;
  case WM_MBUTTONUP:
    MouseUp(TMouseButton::mbMiddle, shift, x, y);
    break;
  case WM_MOUSEMOVE:
    MouseMove(shift, x, y);
    break;
  default:
    break;
  }
}

void TControl::WndProc(TMessage& m) {
  if (m.Msg == CM_CURSORCHANGED) {
    UpdateShownCursor();
    return;
  }
  if (m.Msg == CM_PARENTBIDIMODECHANGED) {
    if (!FParentBiDiMode) return;
    SetBiDiMode(InheritedBiDiMode());
    // SetBiDiMode has just cleared the flag, and the control would otherwise stop following its
    // parent after the first change.
    FParentBiDiMode = true;
    return;
  }
  if (m.Msg == CM_BIDIMODECHANGED) Invalidate();
  if (m.Msg == CM_FLOAT) {
    DoFloat(reinterpret_cast<TDragDockObject*>(m.LParam), m);
    return;
  }
  if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) &&
      FDragMode == TDragMode::dmAutomatic) {
    // The press begins a drag instead of reaching the control.
    BeginDrag(Mouse->DragImmediate, Mouse->DragThreshold);
    return;
  }
  if (IsMouseMessage(m.Msg)) {
    HandleMouse(m);
    // A control without a window is done here. A windowed one goes on to DefaultHandler, since its
    // window class needs the mouse messages too.
    if (dynamic_cast<TWinControl*>(this) == nullptr) return;
  }
  DefaultHandler(m);
  // Comes after DefaultHandler, so the dock site sees the new text.
  if (FHostDockSite && (m.Msg == WM_SETTEXT || m.Msg == CM_VISIBLECHANGED)) NotifyHostDockSite(m);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
  if (handled) return true;
  // The general handler has the first say, and the direction is tried if it declines. A false
  // result lets the wheel message go on to the default handling.
  return wheelDelta < 0 ? DoMouseWheelDown(shift, mousePos) : DoMouseWheelUp(shift, mousePos);
}

bool TControl::DoMouseWheelDown(TShiftState shift, POINT mousePos) {
  bool handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, shift, mousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState shift, POINT mousePos) {
  bool handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, shift, mousePos, handled);
  return handled;
}

void TControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
  case WM_GETTEXTLENGTH:
    m.Result = static_cast<LRESULT>(FText.size());
    break;
  case WM_GETTEXT: {
    // WParam is the buffer size with the terminator. A size of 0 has to leave here, because size -
    // 1 would wrap around to a huge count.
    if (m.WParam == 0) break;
    // For the text "Hello" and a buffer of 4, three characters are copied, the terminator goes to
    // index 3 and the result is 3.
    size_t n = std::min(FText.size(), static_cast<size_t>(m.WParam) - 1);
    std::copy_n(FText.data(), n, reinterpret_cast<char*>(m.LParam));
    reinterpret_cast<char*>(m.LParam)[n] = 0;
    m.Result = static_cast<LRESULT>(n);
    break;
  }
  case WM_SETTEXT:
    SetText(m.LParam ? reinterpret_cast<const char*>(m.LParam) : "");
    m.Result = TRUE;
    break;
  default:
    break;
  }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::Click() {
  // A handler of the control's own replaces the action; the two are not both run.
  if (OnClick)
    OnClick(this);
  else if (FActionLink)
    FActionLink->Execute();
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::InvalidateControl() {
  // A windowed control repaints through its own window, see TWinControl::Invalidate, so the
  // parent's window is not touched for it.
  if (!FParent || !FParent->HandleAllocated() || dynamic_cast<TWinControl*>(this)) return;
  RECT r = GetBoundsRect();
  InvalidateRect(FParent->GetHandle(), &r, TRUE);
}

void TControl::Invalidate() {
  if (FVisible) InvalidateControl();
}

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::BringToFront() {
  if (!FParent) return;
  auto& v = FParent->FControls;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  // The end of FControls is the front: PaintControls draws it last and ControlAtPos tries it
  // first. A window's own Z order has to be changed alongside.
  v.push_back(this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
    SetWindowPos(w->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Invalidate();
}

void TControl::SendToBack() {
  if (!FParent) return;
  auto& v = FParent->FControls;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  // The first place in FControls is drawn first, and so lies behind its siblings.
  v.insert(v.begin(), this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
    SetWindowPos(w->GetHandle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Invalidate();
}

// ---------------------------------------------------------------------------
// Window binding

LRESULT InitWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The system calls this with a new window's first message, while CreateWindowExA is still
  // running. It ties the window to the waiting control and then steps out of the way: later
  // messages go straight to FObjectInstance.
  TWinControl* c = gCreationControl;
  if (!c) return DefWindowProcA(wnd, msg, wParam, lParam);
  // Cleared before the message is passed on, since handling it may create other windows, which
  // must not be bound to this control.
  gCreationControl = nullptr;
  // Set here already, because the handlers of the creation messages use FHandle before
  // CreateWindowExA has returned.
  c->FHandle = wnd;
  SetPropA(wnd, kControlProp, c);
  // A Unicode window (made by a layer above) keeps receiving Unicode messages.
  if (IsWindowUnicode(wnd)) {
    SetWindowLongPtrW(wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(c->FObjectInstance));
    return CallWindowProcW(c->FObjectInstance, wnd, msg, wParam, lParam);
  }
  SetWindowLongPtrA(wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(c->FObjectInstance));
  return CallWindowProcA(c->FObjectInstance, wnd, msg, wParam, lParam);
}

TWinControl* GetCreationControl() {
  return gCreationControl;
}

void SetCreationControl(TWinControl* control) {
  gCreationControl = control;
}

WNDPROC MakeObjectInstance(TWndMethod method) {
  // The thunk keeps its own copy of method and drops the window handle. Whoever asked for it gives
  // it back through FreeObjectInstance.
  return CreateWndProcThunk([method](HWND, UINT msg, WPARAM wp, LPARAM lp) {
    TMessage m{msg, wp, lp, 0};
    method(m);
    return m.Result;
  });
}

void FreeObjectInstance(WNDPROC instance) {
  if (instance) FreeWndProcThunk(instance);
}

TWinControl* FindControl(HWND wnd) {
  // Starts at the window itself and climbs, so a child window without a control, such as the edit
  // inside a combo box, leads to the control around it.
  for (HWND w = wnd; w; w = GetParent(w)) {
    if (auto* c = static_cast<TWinControl*>(GetPropA(w, kControlProp))) return c;
    // Only child windows belong to their parent's control (a popup's owner is not its parent).
    if (!(GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD)) break;
  }
  return nullptr;
}

TCustomForm* GetParentForm(TControl* control) {
  // Climbs to the outermost parent, so a form placed inside another form yields the outer one. The
  // result is nullptr when the top control is not a form.
  while (control && control->GetParent())
    control = control->GetParent();
  return dynamic_cast<TCustomForm*>(control);
}

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  // Made once per control and not per window, so the same procedure serves again when RecreateWnd
  // makes a new window.
  FObjectInstance = CreateWndProcThunk(
      [this](HWND w, UINT m, WPARAM wp, LPARAM lp) { return MainWndProc(w, m, wp, lp); });
  if (!FObjectInstance) throw EOutOfMemory("Out of system resources");
  FBrush.SetColor(FColor);
}

TWinControl::~TWinControl() {
  // Set before anything is taken apart: from here on AlignControls does nothing, RemoveControl
  // leaves the children's windows alone and MainWndProc bypasses the handlers.
  Destroying();
  for (TControl* c : FDockClients)
    c->FHostDockSite = nullptr;
  FDockClients.clear();
  FDockManager.reset();
  if (FParent) FParent->RemoveControl(this);
  // Children are let go, not deleted, since freeing is the business of their owner. Without a
  // parent pointer they will not call back into this object from their destructors.
  for (TControl* c : FControls)
    c->FParent = nullptr;
  FControls.clear();
  FTabList.clear();
  // FTabList is empty by now, so DestroyWnd does not go through the children. The system destroys
  // their windows with this one, and each child clears its FHandle on WM_NCDESTROY.
  DestroyHandle();
  // Comes last, because the window still calls the thunk while it is being destroyed.
  FreeWndProcThunk(FObjectInstance);
}

LRESULT TWinControl::MainWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  if (IsDestroying()) {
    // The object is being torn down: only the window's default handling remains.
    m.Result =
        CallWindowProcA(FDefWndProc ? FDefWndProc : DefWindowProcA, wnd, msg, wParam, lParam);
  } else {
    // A C++ exception must not unwind through the system's message dispatch, so it is caught here
    // and reported by the application.
    try {
      WindowProc(m);
    } catch (...) {
      Application->HandleException(this);
    }
  }
  // The last message a window gets. The binding is undone after the handlers have seen it, whether
  // the program or the system destroyed the window.
  if (msg == WM_NCDESTROY) {
    RemovePropA(wnd, kControlProp);
    if (FHandle == wnd) FHandle = nullptr;
  }
  return m.Result;
}

void TWinControl::DefaultHandler(TMessage& m) {
  // Without a window the text lives in FText, and the base class answers the text messages from
  // it.
  if (!FHandle) {
    TControl::DefaultHandler(m);
    return;
  }
  // The call has to match the window's character set, or text in the messages would be taken for
  // the wrong encoding.
  if (IsWindowUnicode(FHandle))
    m.Result = CallWindowProcW(FDefWndProc ? FDefWndProc : DefWindowProcW, FHandle, m.Msg, m.WParam,
                               m.LParam);
  else
    m.Result = CallWindowProcA(FDefWndProc ? FDefWndProc : DefWindowProcA, FHandle, m.Msg, m.WParam,
                               m.LParam);
}

void TWinControl::CreateParams(TCreateParams& p) {
  p.Caption = FText;
  p.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FVisible) p.Style |= WS_VISIBLE;
  if (!FEnabled) p.Style |= WS_DISABLED;
  if (FTabStop) p.Style |= WS_TABSTOP;
  // Keeps the container's erasing and painting off the areas of its child windows, which would
  // flicker otherwise.
  if (ControlStyle & csAcceptsControls) p.Style |= WS_CLIPCHILDREN;
  p.X = FLeft;
  p.Y = FTop;
  p.Width = FWidth;
  p.Height = FHeight;
  // GetHandle creates the parent's window if it is missing, so asking for a child's window builds
  // the chain above it.
  p.WndParent = FParent ? FParent->GetHandle() : FParentWindow;
  p.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  // CreateWnd takes this for the class's real procedure. If it is still the default one there, the
  // control counts as painting itself.
  p.WindowClass.lpfnWndProc = DefWindowProcA;
  p.WindowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  p.WinClassName = ClassName();
  AddBiDiModeExStyle(p.ExStyle);
}

void TWinControl::AddBiDiModeExStyle(DWORD& exStyle) const {
  if (UseRightToLeftReading()) exStyle |= WS_EX_RTLREADING;
  if (UseRightToLeftScrollBar()) exStyle |= WS_EX_LEFTSCROLLBAR;
  if (UseRightToLeftAlignment()) {
    if (GetControlsAlignment() == TAlignment::taLeftJustify)
      exStyle |= WS_EX_RIGHT;
    else if (GetControlsAlignment() == TAlignment::taRightJustify)
      exStyle &= ~WS_EX_RIGHT;
  }
}

void TWinControl::BiDiModeChanged() {
  if (FHandle) {
    // The window shows the new reading order by its extended styles.
    DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(FHandle, GWL_EXSTYLE)) &
                    ~(WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR | WS_EX_RIGHT);
    AddBiDiModeExStyle(exStyle);
    SetWindowLongPtrA(FHandle, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
    // The frame may change too (a scroll bar moves to the other side).
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(FHandle, nullptr, TRUE);
  }
  for (TControl* c : std::vector<TControl*>(FControls))
    c->Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
}

void TWinControl::CreateSubClass(TCreateParams& p, const char* className) {
  RegisterStandardControls();
  WNDCLASSA wc{};
  if (!GetClassInfoA(nullptr, className, &wc))
    throw EOSError(Format("Window class %s is not registered", {className}));
  // Takes over the standard class with its window procedure, which CreateWnd then keeps as
  // FDefWndProc. The control thus behaves like the standard one wherever it does not handle a
  // message itself.
  p.WindowClass = wc;
  p.WindowClass.style &= ~CS_GLOBALCLASS;
}

void TWinControl::CreateWindowHandle(const TCreateParams& p) {
  gCreationControl = this;
  HWND h = CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y,
                           p.Width, p.Height, p.WndParent, nullptr, nullptr, p.Param);
  // InitWndProc normally clears this. It is cleared again for a creation that fails before the
  // first message.
  gCreationControl = nullptr;
  if (!h) RaiseLastOSError();
  FHandle = h;
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if (!p.WndParent && (p.Style & WS_CHILD))
    throw EInvalidOperation(Format("Control '%s' has no parent window", {GetName()}));
  // Each control remembers its own default procedure, because the registered class holds
  // InitWndProc in its place.
  FDefWndProc = p.WindowClass.lpfnWndProc;
  // True for windows with no behaviour of their own. WMPaint and WM_ERASEBKGND then do the drawing
  // that a standard control does by itself.
  FOwnClass = FDefWndProc == DefWindowProcA || FDefWndProc == DefWindowProcW;
  // The framework's class: the initial procedure in place of the real one.
  WNDCLASSA existing{};
  // The first control of a class registers it and later ones reuse it. Class settings from
  // CreateParams therefore count from that first control, while styles and size are taken per
  // window.
  if (!GetClassInfoA(nullptr, p.WinClassName.c_str(), &existing)) {
    WNDCLASSA wc = p.WindowClass;
    wc.lpfnWndProc = InitWndProc;
    wc.lpszClassName = p.WinClassName.c_str();
    if (!RegisterClassA(&wc)) RaiseLastOSError();
  }
  CreateWindowHandle(p);
  // A new window starts with the system's font, so it has to be told. No redraw is asked for.
  SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.GetHandle()), 0);
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  RegisterStandardControls();
  CreateWnd();
  // Children get their windows in tab order, so that the window order matches it.
  for (TWinControl* c : std::vector<TWinControl*>(FTabList))
    c->HandleNeeded();
  // Done after the children have their windows and when the client area of the real window,
  // without its frame, is known.
  AlignControls();
}

void TWinControl::HandleNeeded() {
  if (FHandle) return;
  // The parent's CreateHandle also creates the windows of its children, this one possibly among
  // them. CreateHandle then finds FHandle set and returns.
  if (FParent) FParent->HandleNeeded();
  CreateHandle();
}

// Asking for the handle creates the window. Code that must not do so tests HandleAllocated first.
HWND TWinControl::GetHandle() {
  HandleNeeded();
  return FHandle;
}

void TWinControl::DestroyWnd() {
  // Children keep their texts for the windows they get again.
  for (TWinControl* c : FTabList)
    c->DestroyHandle();
  if (FHandle) {
    // The window's text may differ from FText once the user has typed, so it is read back before
    // the window goes and CreateParams can hand it to the next one.
    int n = GetWindowTextLengthA(FHandle);
    // The extra character is room for the terminator. The resize then cuts the string to the
    // length really copied.
    std::string t(static_cast<size_t>(n) + 1, '\0');
    t.resize(static_cast<size_t>(GetWindowTextA(FHandle, t.data(), n + 1)));
    FText = t;
  }
  if (FHandle) {
    FDestroyingHandle = true;
    DestroyWindowHandle();
    FDestroyingHandle = false;
  }
  FHandle = nullptr;
}

void TWinControl::DestroyWindowHandle() {
  DestroyWindow(FHandle);
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  DestroyWnd();
}

void TWinControl::RecreateWnd() {
  // With no window there is nothing to rebuild, and changed settings are picked up by the first
  // creation.
  if (!FHandle) return;
  // Asked before the window is destroyed, since the focus is lost with it.
  bool focused = Focused();
  DestroyHandle();
  // Children lost their windows with ours: mark them so.
  HandleNeeded();
  if (focused) SetFocus();
}

void TWinControl::InsertControl(TControl* control) {
  control->FParent = this;
  control->UpdateAnchorRules();
  FControls.push_back(control);
  // Remembered here, because RemoveControl may be called from ~TControl, where the derived part is
  // gone and the same cast would fail, leaving the count too high.
  control->FCountedAsGraphic = dynamic_cast<TGraphicControl*>(control) != nullptr;
  if (control->FCountedAsGraphic) ++FGraphicControlCount;
  if (auto* w = dynamic_cast<TWinControl*>(control)) FTabList.push_back(w);
  // Font, colour and the other inherited settings are copied before the child's window is created,
  // so that window starts with them.
  if (control->FParentFont) {
    control->FFont.Assign(&FFont);
    control->FParentFont = true;
  }
  if (control->FParentColor) {
    // Written to the field, as SetColor would end the child's following of its parent.
    control->FColor = FColor;
    control->ColorChanged();
  }
  if (control->FParentShowHint) control->FShowHint = FShowHint;
  if (control->FParentBiDiMode) control->Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(control); w && w->FParentCtl3D) w->Ctl3DChanged(FCtl3D);
  // The child gets a window now only if this control has one. Otherwise CreateHandle makes it
  // later along with the others.
  if (auto* w = dynamic_cast<TWinControl*>(control); w && FHandle) w->HandleNeeded();
  control->Invalidate();
  // Only an aligned control moves the others (a panel may hold thousands that are not).
  if (control->FAlign != TAlign::alNone) AlignControls();
}

void TWinControl::RemoveControl(TControl* control) {
  if (control->FParent != this) return;
  // Must come while FParent is still set, since a drawn control invalidates its area in the
  // parent's window.
  control->Invalidate();
  // A drawn child may be removed in the middle of a click. Mouse messages up to the release would
  // otherwise go to it.
  if (FMouseControl == control) FMouseControl = nullptr;
  FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
  if (control->FCountedAsGraphic) --FGraphicControlCount;
  control->FCountedAsGraphic = false;
  auto* w = dynamic_cast<TWinControl*>(control);
  if (w) {
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
    // Its window belongs to our window; without a parent it cannot stay.
    if (!IsDestroying()) w->DestroyHandle();
  }
  control->FParent = nullptr;
  if (TCustomForm* f = GetParentForm(this); f && !IsDestroying()) f->ControlRemoved(control);
  // The aligned controls that remain close the gap. The removal of an unaligned one moves nothing.
  if (control->FAlign != TAlign::alNone) AlignControls();
}

bool TWinControl::ContainsControl(TControl* control) const {
  for (TControl* c = control; c; c = c->GetParent())
    if (c == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled) {
  // Runs from the back of the list, where the frontmost control is, so that of two overlapping
  // controls the one on top is found.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->FVisible || (!c->FEnabled && !allowDisabled)) continue;
    RECT r = c->GetBoundsRect();
    if (PtInRect(&r, p)) return c;
  }
  return nullptr;
}

void TWinControl::Broadcast(TMessage& m) {
  for (TControl* c : std::vector<TControl*>(FControls)) {
    c->WindowProc(m);
    // The first control to set a result ends the round. The copy of the list lets handlers add or
    // remove controls meanwhile.
    if (m.Result) return;
  }
}

void TWinControl::EnableAlign() {
  // Alignment requests are dropped while the level is above zero. The call that brings it back to
  // zero makes up for them with one pass.
  if (--FAlignLevel == 0) AlignControls();
}

void TWinControl::AlignControls() {
  if (FAlignLevel > 0 || IsDestroying()) return;
  // Placing a child makes it ask for alignment again through RequestAlign. The raised level turns
  // those nested calls away.
  ++FAlignLevel;
  RECT r = GetClientRect();
  const POINT size{r.right, r.bottom};
  // Controls placed while this area had no size take their distances now that it has one.
  if (size.x > 0 && size.y > 0)
    for (TControl* c : FControls)
      if (c->FAnchors != AnchorAlign(c->FAlign) &&
          (c->FOriginalParentSize.x <= 0 || c->FOriginalParentSize.y <= 0))
        c->UpdateAnchorRules();
  // Earlier alignments take the full remaining area. In 400 by 300 with a top control 30 high and
  // a left one 100 wide, the left one runs from 30 to 300 and the client control gets 100, 30 to
  // 400, 300.
  const TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                          TAlign::alClient};
  for (TAlign a : order) {
    for (TControl* c : FControls) {
      // Hidden controls take no space, which is why SetVisible asks for a new alignment.
      if (c->FAlign != a || !c->FVisible) continue;
      int w = c->FWidth, h = c->FHeight;
      // The side the alignment leaves free follows the anchors that differ from its own.
      if (c->FAnchors != AnchorAlign(a) && !c->IsReading()) {
        const RECT anchored = c->AnchoredBounds(size);
        w = anchored.right - anchored.left;
        h = anchored.bottom - anchored.top;
      }
      switch (a) {
      case TAlign::alTop:
        c->SetBoundsByParent(RECT{r.left, r.top, r.right, r.top + h});
        // What this control took is cut off the rest, so the next one with the same alignment lies
        // below it, in FControls order.
        r.top += h;
        break;
      case TAlign::alBottom:
        c->SetBoundsByParent(RECT{r.left, r.bottom - h, r.right, r.bottom});
        r.bottom -= h;
        break;
      case TAlign::alLeft:
        c->SetBoundsByParent(RECT{r.left, r.top, r.left + w, r.bottom});
        r.left += w;
        break;
      case TAlign::alRight:
        c->SetBoundsByParent(RECT{r.right - w, r.top, r.right, r.bottom});
        r.right -= w;
        break;
      default:
        c->SetBoundsByParent(r);
        break;
      }
    }
  }
  // The controls that are not aligned keep the distances of their anchors.
  for (TControl* c : FControls)
    if (c->FAlign == TAlign::alNone && c->FAnchors != DefaultAnchors && !c->IsReading())
      c->SetBoundsByParent(c->AnchoredBounds(size));
  --FAlignLevel;
  if (FDockManager) FDockManager->ResetBounds(false);
}

void TWinControl::PaintControls(HDC dc, TControl* first) {
  // Only graphic children are drawn here: a window of thousands of windowed children and no
  // graphic one has nothing to look through.
  if (!FGraphicControlCount) return;
  // Without first, painting starts at once. Otherwise the controls behind first are skipped, and
  // it and those in front of it are drawn.
  bool started = first == nullptr;
  for (TControl* c : FControls) {
    if (!started) {
      started = c == first;
      if (!started) continue;
    }
    auto* g = dynamic_cast<TGraphicControl*>(c);
    if (!g || !g->FVisible) continue;
    RECT r = g->GetBoundsRect();
    // A child wholly outside the area to be repainted is passed over.
    if (!RectVisible(dc, &r)) continue;
    int saved = SaveDC(dc);
    POINT org;
    GetWindowOrgEx(dc, &org);
    // Moves the origin so that the child draws from 0, 0. With the origin at 0 and the child at
    // left 20 it becomes -20, and the child's x 0 lands on 20.
    SetWindowOrgEx(dc, org.x - g->FLeft, org.y - g->FTop, nullptr);
    // Set after the shift, so it is in the child's own coordinates and keeps it from drawing over
    // its neighbours. RestoreDC undoes both for the next child.
    IntersectClipRect(dc, 0, 0, g->FWidth, g->FHeight);
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
    g->WindowProc(m);
    RestoreDC(dc, saved);
  }
}

void TWinControl::PaintWindow(HDC dc) {
  // The device context travels in WParam, which standard controls accept as the place to draw.
  // TCustomControl overrides this to call Paint.
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
  DefaultHandler(m);
}

void TWinControl::PaintTo(HDC dc, int x, int y) {
  if (!HandleAllocated()) return;
  int saved = SaveDC(dc);
  OffsetViewportOrgEx(dc, x, y, nullptr);
  SendMessageA(FHandle, WM_PRINT, reinterpret_cast<WPARAM>(dc),
               PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
  RestoreDC(dc, saved);
}

void TWinControl::WMPaint(TMessage& m) {
  if (!FOwnClass) {
    // A standard control paints itself; graphic children are drawn over it.
    DefaultHandler(m);
    if (FGraphicControlCount) {
      // A fresh device context is needed, since the standard control has already finished its own
      // painting.
      HDC dc = GetDC(FHandle);
      PaintControls(dc, nullptr);
      ReleaseDC(FHandle, dc);
    }
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(FHandle, &ps);
  // The control's own picture comes first and the drawn children go over it.
  PaintWindow(dc);
  PaintControls(dc, nullptr);
  EndPaint(FHandle, &ps);
}

int32_t TWinControl::GetTabOrder() const {
  if (!FParent) return -1;
  auto& v = FParent->FTabList;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int32_t>(it - v.begin());
}

void TWinControl::SetTabOrder(int32_t value) {
  if (!FParent) return;
  auto& v = FParent->FTabList;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  // Clamped after the control was taken out, so the size is that of the others. With three
  // siblings, 9 becomes 2, the last place.
  value = std::clamp<int32_t>(value, 0, static_cast<int32_t>(v.size()));
  v.insert(v.begin() + value, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  // A container comes directly before its own children, so the flat list follows the order in
  // which Tab walks through nested containers.
  for (TWinControl* c : FTabList) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

bool TWinControl::CanFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  // One hidden or disabled ancestor is enough to rule the control out. The flags are tested, not
  // the window, so the answer does not depend on the window being created.
  for (TControl* c = this; c; c = c->GetParent())
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

bool TWinControl::Focused() {
  return FHandle && GetFocus() == FHandle;
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this) {
    // The form has to know its focused control, so a control on a form goes through it. The form
    // itself, or a control without one, sets the system focus directly.
    form->FocusControl(this);
    return;
  }
  if (FHandle && IsWindowVisible(FHandle)) ::SetFocus(FHandle);
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  auto n = static_cast<long>(list.size());
  long start = -1;
  for (long i = 0; i < n; ++i)
    if (list[static_cast<size_t>(i)] == current) start = i;
  // When current is not in the list, the start is placed so that the first step reaches the first
  // control going forward, (n - 1 + 1) % n = 0, and the last going back.
  if (start < 0) start = goForward ? n - 1 : 0;
  for (long k = 1; k <= n; ++k) {
    // Adding n keeps the index from turning negative: with three controls, one step back from 0 is
    // (-1 % 3 + 3) % 3 = 2.
    long i = goForward ? (start + k) % n : ((start - k) % n + n) % n;
    TWinControl* c = list[static_cast<size_t>(i)];
    // The search has gone full circle, so there is no other control to offer.
    if (c == current) break;
    if (checkTabStop && !c->FTabStop) continue;
    if (checkParent && c->FParent != this) continue;
    if (c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  if (TWinControl* c = FindNextControl(current, goForward, checkTabStop, false)) c->SetFocus();
}

void TWinControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  bool resized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  UpdateAnchorRules();
  if (FHandle && !FUpdatingBounds) {
    // SetWindowPos sends WM_SIZE and WM_MOVE before it returns. The flag stops them from reaching
    // UpdateBounds, since the fields already hold the new values.
    FUpdatingBounds = true;
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    FUpdatingBounds = false;
  }
  // First the siblings are arranged through the parent, and then, if the size changed, the
  // children inside.
  RequestAlign();
  if (resized) {
    AlignControls();
    Resize();
  }
}

// The opposite direction of SetBounds: the window was moved from outside and the fields follow.
// They are written directly, as SetBounds would move the window once more.
void TWinControl::UpdateBounds() {
  RECT r;
  GetWindowRect(FHandle, &r);
  HWND parent = ::GetParent(FHandle);
  if (parent && (GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_CHILD)) {
    // GetWindowRect gives screen coordinates, while a child's Left and Top count from its parent's
    // client area.
    POINT p{r.left, r.top};
    ::ScreenToClient(parent, &p);
    OffsetRect(&r, p.x - r.left, p.y - r.top);
  }
  bool resized = r.right - r.left != FWidth || r.bottom - r.top != FHeight;
  FLeft = r.left;
  FTop = r.top;
  FWidth = r.right - r.left;
  FHeight = r.bottom - r.top;
  if (resized) {
    AlignControls();
    Resize();
  }
}

RECT TWinControl::GetClientRect() {
  if (!FHandle) return TControl::GetClientRect();
  RECT r;
  ::GetClientRect(FHandle, &r);
  return r;
}

POINT TWinControl::GetClientOrigin() {
  if (!FHandle) return TControl::GetClientOrigin();
  POINT p{0, 0};
  ::ClientToScreen(FHandle, &p);
  return p;
}

void TWinControl::SetVisible(bool value) {
  if (value == FVisible) return;
  TControl::SetVisible(value);
  UpdateShowing();
}

void TWinControl::UpdateShowing() {
  if (!FHandle) {
    // A control made visible for the first time may have no window yet. It gets one if the
    // parent's exists and otherwise waits for the parent.
    if (FVisible && FParent && FParent->HandleAllocated()) HandleNeeded();
    return;
  }
  if (FVisible && !IsWindowVisible(FHandle) && FParent)
    ShowWindow(FHandle, SW_SHOWNA);
  else if (!FVisible && FParent) {
    // The form moves the focus off the control and its children before the window is hidden, so
    // that keys do not go on to a window nobody sees.
    if (GetFocus() == FHandle || IsChild(FHandle, GetFocus())) {
      if (TCustomForm* f = GetParentForm(this)) f->DefocusControl(this, false);
    }
    ShowWindow(FHandle, SW_HIDE);
  }
}

void TWinControl::SetEnabled(bool value) {
  if (value == FEnabled) return;
  TControl::SetEnabled(value);
}

void TWinControl::EnabledChanged() {
  if (FHandle) EnableWindow(FHandle, FEnabled);
  TControl::EnabledChanged();
}

std::string TWinControl::GetText() {
  // Once there is a window, its text is the current one, because typing changes it without
  // touching FText.
  if (!FHandle) return FText;
  int n = GetWindowTextLengthA(FHandle);
  std::string t(static_cast<size_t>(n) + 1, '\0');
  t.resize(static_cast<size_t>(GetWindowTextA(FHandle, t.data(), n + 1)));
  return t;
}

void TWinControl::SetText(const std::string& value) {
  if (!FHandle) {
    TControl::SetText(value);
    return;
  }
  // Compared with the window's text and not FText, so setting back a text that the user has edited
  // takes effect.
  if (GetText() == value) return;
  FText = value;
  SetWindowTextA(FHandle, value.c_str());
  TextChanged();
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TWinControl::Invalidate() {
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

void TWinControl::SetCtl3D(bool value) {
  FParentCtl3D = false;
  Ctl3DChanged(value);
}

void TWinControl::SetParentCtl3D(bool value) {
  FParentCtl3D = value;
  if (value && FParent) Ctl3DChanged(FParent->FCtl3D);
}

void TWinControl::Ctl3DChanged(bool value) {
  // Stops the recursion where nothing changes. Children with a setting of their own are passed
  // over below, together with what they contain.
  if (value == FCtl3D) return;
  FCtl3D = value;
  Invalidate();
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FParentCtl3D) w->Ctl3DChanged(value);
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::FontChanged() {
  if (FHandle) SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.GetHandle()), 1);
  for (TControl* c : FControls)
    if (c->FParentFont) {
      c->FFont.Assign(&FFont);
      // Assign cleared the flag through the child's OnChange. Without this line the child would
      // follow the parent's font just once.
      c->FParentFont = true;
    }
  TControl::FontChanged();
}

void TWinControl::ColorChanged() {
  // The brush is brought up to date before the repaint, since WM_ERASEBKGND and the control colour
  // messages paint with it.
  FBrush.SetColor(FColor);
  for (TControl* c : FControls)
    if (c->FParentColor) {
      c->FColor = FColor;
      c->ColorChanged();
    }
  TControl::ColorChanged();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

bool TWinControl::DoKeyDown(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  // With KeyPreview the form sees the key first and may use it up. The test for this stops the
  // form from calling itself.
  if (form && form != this && form->GetKeyPreview() && form->DoKeyDown(m)) return true;
  auto key = static_cast<WORD>(m.WParam);
  TShiftState shift = KeyboardStateToShiftState();
  KeyDown(key, shift);
  // A handler may change the key, and the default handling then gets the new one. A key set to 0
  // counts as used up.
  m.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->GetKeyPreview() && form->DoKeyUp(m)) return true;
  auto key = static_cast<WORD>(m.WParam);
  KeyUp(key, KeyboardStateToShiftState());
  m.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->GetKeyPreview() && form->DoKeyPress(m)) return true;
  // A character beyond the ANSI byte range passes on; only the character's word counts
  // and changes (a layer above may carry more in the high word).
  if (LOWORD(m.WParam) > 0xFF) return false;
  char c = static_cast<char>(LOWORD(m.WParam));
  KeyPress(c);
  // Just the low word is replaced: turning 'a' into 'A' changes 0x61 to 0x41 and keeps the bits
  // above. The cast to BYTE stops a character above 0x7F from spreading its sign.
  m.WParam = (m.WParam & ~static_cast<WPARAM>(0xFFFF)) | static_cast<BYTE>(c);
  return c == 0;
}

void TWinControl::CNKeyDown(TMessage& m) {
  // A result of 1 says that the key has been used here. It is taken back at the end if neither a
  // shortcut nor the form wanted it.
  m.Result = 1;
  auto key = static_cast<WORD>(m.WParam);
  TCustomForm* form = GetParentForm(this);
  if (form && form->IsShortCut(key, KeyboardStateToShiftState())) return;
  LRESULT mask = 0;
  switch (key) {
  case VK_TAB:
    mask = DLGC_WANTTAB;
    break;
  case VK_LEFT:
  case VK_RIGHT:
  case VK_UP:
  case VK_DOWN:
    mask = DLGC_WANTARROWS;
    break;
  case VK_RETURN:
  case VK_ESCAPE:
  case VK_CANCEL:
    mask = DLGC_WANTALLKEYS;
    break;
  default:
    break;
  }
  // The form gets Tab, arrows, Enter or Esc only if the control lays no claim to them. A control
  // that answers WM_GETDLGCODE with DLGC_WANTTAB keeps its Tab, and the result is then 0.
  if (mask && !Perform(CM_WANTSPECIALKEY, key, m.LParam) &&
      !(Perform(WM_GETDLGCODE, 0, 0) & mask) && form && form->Perform(CM_DIALOGKEY, key, m.LParam))
    return;
  m.Result = 0;
}

void TWinControl::HandleFocus(TMessage& m) {
  if (m.Msg == WM_SETFOCUS) {
    // Keeps the form's record right when the focus arrives by a way other than FocusControl, such
    // as a mouse click.
    if (TCustomForm* f = GetParentForm(this); f && f != this) f->SetFocusedControl(this);
  }
}

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
  case WM_MOUSEWHEEL:
    // The low word of WParam holds the keys and the high word the distance. An unhandled turn goes
    // on to the window's default.
    if (DoMouseWheel(MouseKeysToShiftState(LOWORD(m.WParam)), GET_WHEEL_DELTA_WPARAM(m.WParam),
                     POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)})) {
      m.Result = 1;
      return;
    }
    break;
  case WM_PAINT:
    WMPaint(m);
    if (FDockManager) PaintDockSite();
    return;
  case CM_DOCKCLIENT:
  case CM_UNDOCKCLIENT:
  case CM_DOCKNOTIFICATION:
    DockMessage(m);
    return;
  case WM_ERASEBKGND:
    // A window of our own class is filled with the control's brush, and the result 1 says so.
    // Standard controls erase themselves.
    if (FOwnClass) {
      RECT r = GetClientRect();
      FillRect(reinterpret_cast<HDC>(m.WParam), &r, FBrush.GetHandle());
      m.Result = 1;
      return;
    }
    break;
  case WM_SETFOCUS:
    HandleFocus(m);
    break;
  case CM_FOCUSCHANGED:
    // The form's news of its focused control reaches every control on it.
    Broadcast(m);
    return;
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
    // The order matters: Esc ends a running drag or splitter move before the form or the control
    // can take it as an ordinary key.
    if (CancelDragOnEscape(m.WParam) || CancelSplitterOnEscape(m.WParam) || DoKeyDown(m)) return;
    break;
  case WM_KEYUP:
  case WM_SYSKEYUP:
    if (DoKeyUp(m)) return;
    break;
  case WM_SYSCHAR:
    // Alt+character, wherever the focus is: the form's menu or its controls' accelerators.
    if (TCustomForm* form = GetParentForm(this); form && form->DialogChar(m.WParam, m.LParam, true))
      return;
    break;
  case WM_CHAR:
    if (DoKeyPress(m)) return;
    // A printable character the control does not take is an accelerator, as in a dialog.
    if (LOWORD(m.WParam) >= 0x20 && LOWORD(m.WParam) != 0x7F &&
        !(Perform(WM_GETDLGCODE, 0, 0) & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) {
      TCustomForm* form = GetParentForm(this);
      if (form && form->DialogChar(m.WParam, m.LParam, false)) return;
    }
    break;
  case CN_KEYDOWN:
  case CN_SYSKEYDOWN:
    CNKeyDown(m);
    return;
  case CM_DIALOGKEY:
  case CM_DIALOGCHAR:
    Broadcast(m);
    return;
  case CM_BIDIMODECHANGED:
    BiDiModeChanged();
    break;
  case CN_COMMAND:
    CNCommand(m);
    return;
  case CN_NOTIFY:
    CNNotify(m);
    return;
  case CN_CTLCOLOREDIT:
  case CN_CTLCOLORLISTBOX:
  case CN_CTLCOLORBTN:
  case CN_CTLCOLORSTATIC: {
    auto dc = reinterpret_cast<HDC>(m.WParam);
    SetTextColor(dc, ColorToRGB(FFont.GetColor()));
    SetBkColor(dc, ColorToRGB(FColor));
    // The standard control fills its background with the returned brush. It stays the property of
    // this control, so the receiver does not free it.
    m.Result = reinterpret_cast<LRESULT>(FBrush.GetHandle());
    return;
  }
  case WM_COMMAND:
  case WM_NOTIFY:
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORSTATIC:
  case WM_HSCROLL:
  case WM_VSCROLL:
  case WM_DRAWITEM:
  case WM_MEASUREITEM: {
    // Notifications go back to the control that sent them.
    HWND from = nullptr;
    // Where the sender is found depends on the message: the header of WM_NOTIFY starts with its
    // window, WM_DRAWITEM names it in the structure, and WM_MEASUREITEM gives just an ID to look
    // up.
    if (m.Msg == WM_NOTIFY)
      from = *reinterpret_cast<HWND*>(m.LParam);
    else if (m.Msg == WM_DRAWITEM)
      from = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam)->hwndItem;
    else if (m.Msg == WM_MEASUREITEM)
      from = GetDlgItem(FHandle, static_cast<int>(m.WParam));
    else
      from = reinterpret_cast<HWND>(m.LParam);
    if (m.Msg == WM_COMMAND && !from) {
      // A menu command.
      if (TCustomForm* f = dynamic_cast<TCustomForm*>(this);
          f && f->DispatchCommand(LOWORD(m.WParam)))
        return;
      break;
    }
    auto* c = static_cast<TWinControl*>(from ? GetPropA(from, kControlProp) : nullptr);
    if (c && c != this) {
      // The child gets its own notification back as CN_BASE plus the message, so a control can
      // handle its events without help from its parent. Its answer becomes the result.
      m.Result = c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
      if (m.Msg != WM_COMMAND || m.Result) return;
      return;
    }
    break;
  }
  case WM_CAPTURECHANGED:
    // Another window took the mouse (a menu opened by the press, say): the release will
    // not come here, and the drawn child that took the press holds the mouse no longer.
    if (reinterpret_cast<HWND>(m.LParam) != FHandle) FMouseControl = nullptr;
    break;
  case WM_SIZE:
  case WM_MOVE:
    if (!FUpdatingBounds && FHandle) UpdateBounds();
    break;
  case WM_SETCURSOR:
    // Over borders and scroll bars the system keeps its own cursors.
    if (LOWORD(static_cast<uintptr_t>(m.LParam)) == HTCLIENT) {
      POINT p;
      GetCursorPos(&p);
      TControl* c = ControlAtPos(ScreenToClient(p), false);
      // The child's cursor comes first, then this control's. If both are crDefault, the message
      // falls through and the window class's cursor is shown.
      TCursor cur = c && c->FCursor != crDefault ? c->FCursor : FCursor;
      // The dock manager's splitters show their own cursor.
      if (TCursor zone; FDockManager && FDockManager->CursorAt(ScreenToClient(p), zone)) cur = zone;
      // A child window passes this message up to its parent first, so the window under the pointer
      // is compared: a windowed child has its own say.
      if (reinterpret_cast<HWND>(m.WParam) == FHandle && cur != crDefault) {
        ::SetCursor(CursorHandle(cur));
        m.Result = TRUE;
        return;
      }
    }
    break;
  case WM_CONTEXTMENU: {
    // From the mouse at a screen point; from the keyboard (-1, -1) at the control itself.
    POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    const bool keyboard = p.x == -1 && p.y == -1;
    TControl* target = this;
    // A drawn child under the mouse shows its own menu.
    if (!keyboard)
      if (TControl* c = ControlAtPos(ScreenToClient(p), false);
          c && !dynamic_cast<TWinControl*>(c) && c->GetPopupMenu())
        target = c;
    TPopupMenu* menu = target->GetPopupMenu();
    if (menu && menu->AutoPopup) {
      // The keyboard gives no position, so the menu opens at the target's top left corner.
      if (keyboard) p = target->ClientToScreen(POINT{0, 0});
      // Set before the menu opens, so its handlers can tell which control it was called for.
      menu->PopupComponent = target;
      menu->Popup(p.x, p.y);
      m.Result = 1;
      return;
    }
    break; // the window's default passes it to the parent
  }
  default:
    break;
  }
  if (FDockManager && IsMouseMessage(m.Msg) && FDockManager->MouseMessage(m)) return;
  // Capturing on the press brings the release here even when the mouse has left the window. With a
  // drawn child holding the mouse, the code below does the releasing.
  if (IsMouseMessage(m.Msg) && (ControlStyle & csCaptureMouse) && FHandle) {
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK)
      SetCapture(FHandle);
    else if (m.Msg == WM_LBUTTONUP && GetCapture() == FHandle && !FMouseControl)
      ReleaseCapture();
  }
  if (IsMouseMessage(m.Msg)) {
    // Graphic children take the mouse messages over their area (the one that took a
    // button press keeps them until it is released).
    POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    TControl* target = FMouseControl;
    if (!target) target = ControlAtPos(p, false);
    // A windowed child gets mouse messages through its own window, so just drawn children are
    // served here.
    if (target && !dynamic_cast<TWinControl*>(target)) {
      if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_RBUTTONDOWN || m.Msg == WM_MBUTTONDOWN) {
        FMouseControl = target;
        SetCapture(FHandle);
      }
      // Converted to the child's coordinates: for a child at 20, 10 the point 25, 30 becomes 5,
      // 20.
      TMessage cm{m.Msg, m.WParam, MAKELPARAM(p.x - target->FLeft, p.y - target->FTop), 0};
      target->WindowProc(cm);
      if (m.Msg == WM_LBUTTONUP || m.Msg == WM_RBUTTONUP || m.Msg == WM_MBUTTONUP) {
        // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED.
        FMouseControl = nullptr;
        if (GetCapture() == FHandle) ReleaseCapture();
      }
      m.Result = cm.Result;
      // The window's default turns the release of the right button into WM_CONTEXTMENU,
      // which finds the drawn child's menu.
      if (m.Msg == WM_RBUTTONUP && FHandle) DefaultHandler(m);
      return;
    }
  }
  TControl::WndProc(m);
}

// ---------------------------------------------------------------------------
// Drawn controls

void TControlCanvas::UpdateTextFlags() {
  if (FControl->UseRightToLeftReading())
    TextFlags |= ETO_RTLREADING;
  else
    TextFlags &= ~static_cast<int32_t>(ETO_RTLREADING);
}

void TControlCanvas::FreeHandle() {
  // FWnd is set only by CreateHandle. A device context lent for painting leaves it null, and so is
  // not released here.
  if (!HandleAllocated() || !FWnd) return;
  HDC dc = GetHandle();
  // The canvas lets go of the device context before the system takes it back.
  SetHandle(nullptr);
  ReleaseDC(FWnd, dc);
  FWnd = nullptr;
}

void TControlCanvas::CreateHandle() {
  auto* w = dynamic_cast<TWinControl*>(FControl);
  if (w) {
    FWnd = w->GetHandle();
    SetHandle(GetDC(FWnd));
    return;
  }
  TWinControl* parent = FControl->GetParent();
  // A drawn control without a parent has nowhere to draw, and the canvas stays without a handle.
  if (!parent) return;
  FWnd = parent->GetHandle();
  HDC dc = GetDC(FWnd);
  // Gives the same coordinates and clipping as PaintControls does, so drawing outside a paint
  // message lands in the same place.
  SetWindowOrgEx(dc, -FControl->GetLeft(), -FControl->GetTop(), nullptr);
  IntersectClipRect(dc, 0, 0, FControl->GetWidth(), FControl->GetHeight());
  SetHandle(dc);
}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {
  ControlStyle |= csClickEvents | csCaptureMouse | csDoubleClicks;
}

void TGraphicControl::WndProc(TMessage& m) {
  if (m.Msg == WM_PAINT && m.WParam) {
    // The parent passes its device context, already moved to this control's origin.
    FCanvas.SetHandle(reinterpret_cast<HDC>(m.WParam));
    try {
      Paint();
    } catch (...) {
      // Taken off even when Paint throws: the device context belongs to the parent, which goes on
      // using it or ends it.
      FCanvas.SetHandle(nullptr);
      throw;
    }
    FCanvas.SetHandle(nullptr);
    return;
  }
  TControl::WndProc(m);
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
  ControlStyle |= csClickEvents | csCaptureMouse | csDoubleClicks;
}

void TCustomControl::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomControl::PaintWindow(HDC dc) {
  // Releases a device context that the canvas fetched for drawing outside WM_PAINT. Otherwise it
  // would be lost when the lent one takes its place.
  FCanvas.FreeHandle();
  FCanvas.SetHandle(dc);
  try {
    Paint();
  } catch (...) {
    FCanvas.SetHandle(nullptr);
    throw;
  }
  FCanvas.SetHandle(nullptr);
}
