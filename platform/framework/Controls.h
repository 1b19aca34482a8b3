// Controls: TControl (position, alignment, visibility, caption, hint, font, colour, mouse
// and click events, messages through WindowProc), TWinControl (a window created through
// CreateParams and CreateWindowHandle, whose window procedure is the control's
// MainWndProc; child controls, focus and tab order, key events, dialog keys), and the
// two bases of drawn controls, TGraphicControl (no window; painted by its parent) and
// TCustomControl (a window with a canvas).
//
// The framework's windows are ANSI windows; captions are ANSI strings in the system code
// page. Window procedures of the framework's own classes are an initial procedure that
// binds the new window to the control being created and then hands every message to
// the control; classes built on a standard control (EDIT, BUTTON...) keep that control's
// procedure as DefWndProc.
#pragma once

#include "platform/framework/ActnList.h"
#include "platform/framework/Graphics.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Messages

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};
using TWndMethod = std::function<void(TMessage&)>;

// The framework's own messages, and notifications reflected to the control they concern.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0;
constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
constexpr UINT CM_DIALOGKEY = CM_BASE + 5;
constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;
constexpr UINT CM_FOCUSCHANGED = CM_BASE + 7;
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr UINT CM_HITTEST = CM_BASE + 10;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr UINT CM_CURSORCHANGED = CM_BASE + 15;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
constexpr UINT CM_MENUCHANGED = CM_BASE + 21;
constexpr UINT CM_BUTTONPRESSED = CM_BASE + 24;
constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr UINT CM_ENTER = CM_BASE + 26;
constexpr UINT CM_EXIT = CM_BASE + 27;
constexpr UINT CM_WANTSPECIALKEY = CM_BASE + 30;
constexpr UINT CM_RELEASE = CM_BASE + 33;
constexpr UINT CM_SHOWHINTCHANGED = CM_BASE + 34;
constexpr UINT CM_PARENTSHOWHINTCHANGED = CM_BASE + 35;
constexpr UINT CM_TABSTOPCHANGED = CM_BASE + 40;
constexpr UINT CM_CHILDKEY = CM_BASE + 45;
constexpr UINT CM_HINTSHOW = CM_BASE + 48;
constexpr UINT CM_RECREATEWND = CM_BASE + 51;
// Docking: a dock site takes a client (WParam: the TDragDockObject, LParam: the drop
// point in the site's client coordinates; result 1 when taken), lets one go (WParam: the
// site it goes to or nullptr, LParam: the client; result 1 when allowed), a control floats
// (LParam: the TDragDockObject whose DockRect is the screen rectangle) and a docked client
// tells its site of a message it handled (WParam: the client, LParam: a TDockNotifyRec).
constexpr UINT CM_DOCKCLIENT = CM_BASE + 56;
constexpr UINT CM_UNDOCKCLIENT = CM_BASE + 57;
constexpr UINT CM_FLOAT = CM_BASE + 58;
constexpr UINT CM_DOCKNOTIFICATION = CM_BASE + 71;
constexpr UINT CM_BIDIMODECHANGED = CM_BASE + 60;
constexpr UINT CM_PARENTBIDIMODECHANGED = CM_BASE + 61;
constexpr UINT CM_ACTIONUPDATE = CM_BASE + 63;
constexpr UINT CM_ACTIONEXECUTE = CM_BASE + 64;

constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_CHARTOITEM = CN_BASE + 0x002F;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;
constexpr UINT CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;
constexpr UINT CN_DRAWITEM = CN_BASE + 0x002B;
constexpr UINT CN_MEASUREITEM = CN_BASE + 0x002C;
constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;
constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
constexpr UINT CN_KEYUP = CN_BASE + WM_KEYUP;
constexpr UINT CN_CHAR = CN_BASE + WM_CHAR;
constexpr UINT CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
constexpr UINT CN_SYSCHAR = CN_BASE + WM_SYSCHAR;
constexpr UINT CN_NOTIFY = CN_BASE + WM_NOTIFY;

// ---------------------------------------------------------------------------
// Types

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The edges of its parent's client area that a control keeps its distance to when that
// area changes size (Anchors).
enum class TAnchorKind : uint8_t { akLeft, akTop, akRight, akBottom };

// A set of anchor kinds; bit i stands for kind i.
class TAnchors {
public:
  constexpr TAnchors() = default;
  constexpr TAnchors(std::initializer_list<TAnchorKind> kinds) {
    for (TAnchorKind k : kinds)
      FBits = static_cast<uint8_t>(FBits | Bit(k));
  }
  constexpr explicit TAnchors(uint32_t bits) : FBits(static_cast<uint8_t>(bits & 15)) {}
  constexpr explicit operator uint32_t() const { return FBits; }
  constexpr bool Contains(TAnchorKind k) const { return (FBits & Bit(k)) != 0; }
  friend constexpr bool operator==(TAnchors, TAnchors) = default;

private:
  static constexpr uint8_t Bit(TAnchorKind k) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(k));
  }
  uint8_t FBits = 0;
};

// The anchors of a control that is not aligned.
inline constexpr TAnchors DefaultAnchors{TAnchorKind::akLeft, TAnchorKind::akTop};
// The anchors that follow an alignment: the edges the aligned control lies along
// (alTop: left, top and right; alClient: all four; alNone: left and top).
TAnchors AnchorAlign(TAlign align);

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// The reading order of a control's texts and the side its contents align to:
// bdRightToLeft reads right to left, aligns to the right and puts a vertical scroll bar
// on the left; bdRightToLeftNoAlign keeps the alignment; bdRightToLeftReadingOnly only
// reads right to left.
enum class TBiDiMode {
  bdLeftToRight,
  bdRightToLeft,
  bdRightToLeftNoAlign,
  bdRightToLeftReadingOnly
};

// The system locale is a Middle-East one: the language of the process locale (LC_ALL,
// else LC_MESSAGES, else LANG, the first that is set and not empty) is written right to
// left (Arabic, Hebrew, Persian, Urdu, Yiddish and the others in Arabic or Hebrew script).
bool SysLocaleMiddleEast();
// The system locale is a Far-East one: the system ANSI code page is a double-byte one
// (932 Japanese, 936 Simplified Chinese, 949 Korean, 950 Traditional Chinese, 1361 Johab).
bool SysLocaleFarEast();
// The alignment mirrored for right-to-left alignment: left and right exchanged.
void ChangeBiDiModeAlignment(TAlignment& alignment);
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : uint8_t {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64
};
using TShiftState = uint8_t;
using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;   // a drag over a control that accepts the drop
constexpr TCursor crNoDrop = -13; // a drag over anything else
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
// The cursor for a framework cursor value: one the screen was given (Screen.Cursors), else
// the system cursor (crDefault and unknown values: nullptr).
HCURSOR CursorHandle(TCursor cursor);
// Gives a framework cursor value a cursor handle, which is kept (a previous one of that
// value is destroyed); nullptr gives the value back to the system cursor.
void SetCursorHandle(TCursor cursor, HCURSOR handle);

enum TControlStyleFlag : uint16_t {
  csAcceptsControls = 1,
  csCaptureMouse = 2,
  csClickEvents = 4,
  csFramed = 8,
  csSetCaption = 16,
  csOpaque = 32,
  csDoubleClicks = 64,
};
using TControlStyle = uint16_t;

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
// The wheel turned by wheelDelta (WHEEL_DELTA a notch, positive away from the user) with the
// pointer at mousePos (screen coordinates); a handler that sets handled ends the handling.
using TMouseWheelEvent = std::function<void(TObject* sender, TShiftState shift, int wheelDelta,
                                            POINT mousePos, bool& handled)>;
using TMouseWheelUpDownEvent =
    std::function<void(TObject* sender, TShiftState shift, POINT mousePos, bool& handled)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;

// The state of an owner-drawn item (of a list, combo box or menu).
enum TOwnerDrawStateFlag : uint16_t {
  odSelected = 0x1,
  odGrayed = 0x2,
  odDisabled = 0x4,
  odChecked = 0x8,
  odFocused = 0x10,
  odDefault = 0x20,
  odNoAccel = 0x100,
  odComboBoxEdit = 0x1000, // the selection field of a combo box
};
using TOwnerDrawState = uint16_t;

// Dragging inside the program: a control (the source) is dragged onto another (the
// target), which tells whether it accepts the drop while the mouse moves over it.
enum class TDragMode { dmManual, dmAutomatic };
enum class TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// What is dragged, when the source gives an object of its own in OnStartDrag; without
// one the targets are shown the source control itself.
class TDragObject : public TObject {
public:
  // The cursor over a target that accepts the drop (Accepted) or over anything else.
  virtual TCursor GetDragCursor(bool accepted, int x, int y);
};

// Source is the dragged control or its drag object; X, Y are in Sender's client
// coordinates. OnDragOver's Accept starts True; OnEndDrag's Target is the control dropped
// on, with X, Y in its coordinates, or nullptr when the drag ended without a drop, with
// X, Y in the source's.
using TDragOverEvent = std::function<void(TObject* sender, TObject* source, int x, int y,
                                          TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
using TStartDragEvent = std::function<void(TObject* sender, TDragObject*& dragObject)>;
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;

class TControl;
class TWinControl;

// Docking. A control whose DragKind is dkDock is dragged as a window: while it is dragged
// the rectangle where it would land is shown as a frame above every window; released over
// a dock site that takes it, it becomes that site's client, elsewhere it floats in a
// top-level window of its own.
enum class TDragKind { dkDrag, dkDock };

// What a dock drag carries: the control, where it would land (DockRect, screen
// coordinates), the dock site under the mouse that takes it (DragTarget, nullptr: the
// control floats), and where in that site (DropAlign beside DropOnControl, or alClient).
class TDragDockObject : public TDragObject {
public:
  explicit TDragDockObject(TControl* control) : FControl(control) {}
  TControl* GetControl() const { return FControl; }
  TCursor GetDragCursor(bool accepted, int x, int y) override;
  RECT DockRect{0, 0, 0, 0};
  TAlign DropAlign = TAlign::alNone;
  TControl* DropOnControl = nullptr;
  TWinControl* DragTarget = nullptr;
  POINT DragPos{0, 0};

private:
  TControl* FControl;
};

// The message a docked client handled, handed to its site with CM_DOCKNOTIFICATION.
struct TDockNotifyRec {
  UINT ClientMsg;
  WPARAM MsgWParam;
  LPARAM MsgLParam;
};

// OnStartDock may give a drag object of its own (the source keeps it); OnDockOver's Accept
// starts True; OnUnDock may refuse to let the client go to NewTarget (nullptr: it floats);
// OnGetSiteInfo gives the screen rectangle in which the site takes a client and may
// refuse it.
using TStartDockEvent = std::function<void(TObject* sender, TDragDockObject*& dragObject)>;
using TDockOverEvent = std::function<void(TObject* sender, TDragDockObject* source, int x, int y,
                                          TDragState state, bool& accept)>;
using TDockDropEvent = std::function<void(TObject* sender, TDragDockObject* source, int x, int y)>;
using TUnDockEvent =
    std::function<void(TObject* sender, TControl* client, TWinControl* newTarget, bool& allow)>;
using TGetSiteInfoEvent = std::function<void(TObject* sender, TControl* dockClient,
                                             RECT& influenceRect, POINT mousePos, bool& canDock)>;

// The dock manager of a dock site: it splits the site into zones, one a client, each
// with a grabber (the client's caption and a close button) above it.
class TDockManager {
public:
  virtual ~TDockManager() = default;
  // Puts control into the site beside dropOnControl on the side align names (alClient or
  // none: the whole site, or over dropOnControl's zone).
  virtual void InsertControl(TControl* control, TAlign align, TControl* dropOnControl) = 0;
  virtual void RemoveControl(TControl* control) = 0;
  // Where client would land for a drop at screen point mousePos: dockRect (screen
  // coordinates), the zone's control and the side.
  virtual void PositionDockRect(TControl* client, POINT mousePos, RECT& dockRect,
                                TControl*& dropOnControl, TAlign& align) = 0;
  // Lays the clients out in their zones again.
  virtual void ResetBounds(bool force) = 0;
  // Draws the grabbers on the site's dc.
  virtual void PaintSite(HDC dc) = 0;
  // A mouse message of the site (grabbers and close buttons); true when it took it.
  virtual bool MouseMessage(TMessage& message) = 0;
  // The cursor the site shows at client point p (over a splitter, the sizing one); false
  // when the site's own cursor shows there.
  virtual bool CursorAt(POINT, TCursor&) { return false; }
};

// A kind of windowed control, made with its owner: the floating host of a control, the
// dock manager of a site.
using TWinControlClass = TWinControl* (*)(TComponent* owner);
template <class T>
TWinControl* NewWinControl(TComponent* owner) {
  return new T(owner);
}
using TDockManagerClass = TDockManager* (*)(TWinControl* site);
// The dock manager a dock site makes (the framework's zone tree).
extern TDockManagerClass DefaultDockTreeClass;

// A dock drag that follows the move of a floating window by its title bar, which the
// window manager carries out: it takes no mouse capture and moves nothing itself, shows
// the dock rectangle only over a dock site that takes the control, and at its end (P, the
// pointer's screen point) docks the control there when Drop is set, else leaves it
// floating where the window was moved. One drag runs at a time: Begin does nothing while
// another runs, Move and End nothing unless this kind runs. The end is carried out from
// the message loop, after the window's own handling of the move's end.
void BeginTitleBarDock(TControl* control);
void MoveTitleBarDock(POINT p);
void EndTitleBarDock(POINT p, bool drop);

// The framework's mouse settings: how an automatic drag begins.
class TMouse {
public:
  // An automatic drag begins at the press; otherwise once the mouse has moved more than
  // DragThreshold pixels from it.
  bool DragImmediate = true;
  int32_t DragThreshold = 5;
};
extern TMouse* Mouse;

// The shift state of a key message's moment (from the keyboard state).
TShiftState KeyboardStateToShiftState();
// The shift state of mouse message key flags.
TShiftState MouseKeysToShiftState(WPARAM keys);

class TWinControl;
class TCustomForm;
class TBasicAction;
class TActionLink;
class TPopupMenu;
class TControl;
class TControlActionLink;

// A kind of control action link: makes the link for a client control.
using TControlActionLinkClass = TControlActionLink* (*)(TControl* client);
template <class Link>
TControlActionLink* NewActionLink(TControl* client) {
  return new Link(client);
}

// ---------------------------------------------------------------------------
// TControl

class TControl : public TComponent {
public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* GetParent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);
  int32_t GetLeft() const { return FLeft; }
  int32_t GetTop() const { return FTop; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  void SetLeft(int32_t v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int32_t v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int32_t v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int32_t v) { SetBounds(FLeft, FTop, FWidth, v); }
  RECT GetBoundsRect() const { return RECT{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  // The client area in the control's own coordinates.
  virtual RECT GetClientRect();
  int32_t GetClientWidth() { return GetClientRect().right; }
  int32_t GetClientHeight() { return GetClientRect().bottom; }
  void SetClientWidth(int32_t value);
  void SetClientHeight(int32_t value);
  POINT ClientToScreen(POINT p);
  POINT ScreenToClient(POINT p);
  // The client origin of the control in screen coordinates.
  virtual POINT GetClientOrigin();

  // An aligned control lies along the edges of its parent's client area that its alignment
  // names, in the order of the parent's alignment. Setting Align changes the anchors too,
  // to those of the new alignment, when they were those of the old one.
  TAlign GetAlign() const { return FAlign; }
  void SetAlign(TAlign value);
  // When the parent's client area changes size, a control keeps its distances to the
  // edges it is anchored to: anchored to the left and the right it stretches, to the right
  // only it moves with that edge, to neither its centre keeps its proportion of the width;
  // the same vertically. The distances are those of the control's place when it was last
  // placed: its bounds set (other than by its parent's alignment), its anchors or parent
  // changed, or its reading from a form file ended; so a parent shrunk to nothing and grown
  // back puts every control where it was. A control placed while its parent had no size
  // takes its distances when the parent first gets one. An aligned control keeps its
  // alignment's edges; anchored to both edges of the side its alignment leaves free (the
  // height of alTop and alBottom, the width of alLeft and alRight) it stretches there too.
  TAnchors GetAnchors() const { return FAnchors; }
  void SetAnchors(TAnchors value);
  bool GetVisible() const { return FVisible; }
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and every parent up to the top-level window too.
  virtual bool IsShowing() const;
  bool GetEnabled() const { return FEnabled; }
  virtual void SetEnabled(bool value);
  // The caption or text (ANSI). A windowed control with a window reads its window's text.
  virtual std::string GetText();
  virtual void SetText(const std::string& value);
  std::string GetCaption() { return GetText(); }
  void SetCaption(const std::string& value) { SetText(value); }
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& value) { FHint = value; }
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool value);
  bool GetParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool value);
  TFont* GetFont() { return &FFont; }
  void SetFont(TFont* value) { FFont.Assign(value); }
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor value);
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool value);
  TCursor GetCursor() const { return FCursor; }
  // A new cursor shows at once when the mouse is over the control (CM_CURSORCHANGED).
  void SetCursor(TCursor value);
  // Shows the cursor again for the mouse's place when the mouse is over this control and
  // no other window holds the mouse: the window under it is asked for its cursor
  // (WM_SETCURSOR) as at a mouse move. For whatever changes the cursor a control wants.
  void UpdateShownCursor();
  TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* value);
  TControlStyle ControlStyle = 0;

  // Reading order. With ParentBiDiMode (the default) the control follows its parent's
  // BiDiMode (a form without a parent: the application's); setting BiDiMode clears it. A
  // change is announced to the control with CM_BIDIMODECHANGED, and a windowed control
  // hands it on to the children that follow it (CM_PARENTBIDIMODECHANGED).
  TBiDiMode GetBiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode value);
  bool GetParentBiDiMode() const { return FParentBiDiMode; }
  void SetParentBiDiMode(bool value);
  // Texts read right to left (every mode but bdLeftToRight).
  bool UseRightToLeftReading() const { return FBiDiMode != TBiDiMode::bdLeftToRight; }
  // Contents align to the right (bdRightToLeft).
  bool UseRightToLeftAlignment() const { return FBiDiMode == TBiDiMode::bdRightToLeft; }
  // A vertical scroll bar stands on the left (bdRightToLeft, bdRightToLeftNoAlign).
  bool UseRightToLeftScrollBar() const {
    return FBiDiMode == TBiDiMode::bdRightToLeft || FBiDiMode == TBiDiMode::bdRightToLeftNoAlign;
  }
  bool IsRightToLeft() const {
    return UseRightToLeftReading() || UseRightToLeftAlignment() || UseRightToLeftScrollBar();
  }
  // DrawText flags adjusted to the reading order: with right-to-left alignment DT_RIGHT
  // is taken away and a left (not centred) alignment becomes DT_RIGHT; with right-to-left
  // reading DT_RTLREADING is added.
  UINT DrawTextBiDiModeFlags(UINT flags) const;
  // DT_RTLREADING with right-to-left reading, else 0.
  UINT DrawTextBiDiModeFlagsReadingOnly() const {
    return UseRightToLeftReading() ? DT_RTLREADING : 0;
  }
  // The alignment of the control's own contents, which right-to-left alignment mirrors.
  virtual TAlignment GetControlsAlignment() const { return TAlignment::taLeftJustify; }

  // The action this control shows and runs (caption, hint, enabled, visible, OnClick).
  TBasicAction* GetAction() const;
  void SetAction(TBasicAction* value);
  TActionLink* GetActionLink() const;

  // Sends a message straight to the control's WindowProc; returns its result.
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
  // The replaceable message handler; WndProc by default.
  TWndMethod WindowProc;
  virtual void WndProc(TMessage& message);
  // Handling for messages nobody handled: the window's default procedure for windowed
  // controls; the caption for WM_GETTEXT/WM_SETTEXT otherwise.
  virtual void DefaultHandler(TMessage& message);
  virtual void Invalidate();
  virtual void Update();
  // Invalidates and paints at once; controls that draw through child windows of their own
  // override it (Refresh calls it too).
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();
  virtual void Click();
  virtual void DblClick();

  // Dragging. BeginDrag starts dragging the control: OnStartDrag fires at once, and once
  // the mouse has moved more than Threshold pixels (-1: the Mouse's DragThreshold; none
  // when Immediate) the control under the mouse is asked with OnDragOver whether it takes
  // the drop, and the cursor shows the answer (DragCursor or crNoDrop). Releasing the left
  // or right button drops on a target that accepts (OnDragDrop) and ends the drag; Esc or
  // EndDrag(False) ends it without a drop; OnEndDrag follows in every case. With DragMode
  // dmAutomatic a left press on the control begins the drag instead of a mouse-down.
  TDragMode GetDragMode() const { return FDragMode; }
  void SetDragMode(TDragMode value) { FDragMode = value; }
  TCursor GetDragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor value) { FDragCursor = value; }
  void BeginDrag(bool immediate, int32_t threshold = -1);
  void EndDrag(bool drop);
  // This control is being dragged.
  bool Dragging() const;

  // Docking. With DragKind dkDock a drag of the control docks it (above). HostDockSite is
  // the site it is docked in (nullptr when it is not). Dock makes it newDockSite's client
  // at rect (site client coordinates), after its old site let it go; false when that
  // site refused. ManualDock docks it as a drop on newDockSite would (beside dropControl
  // on side controlSide with a dock manager; nullptr site: the control floats), ManualFloat
  // floats it with screenPos as its (client) rectangle; both false when refused. A floating
  // control lives in a host window of FloatingDockSiteClass; a class of nullptr (a form's)
  // floats the control as its own top-level window. UndockWidth and UndockHeight are its
  // size when it floats.
  TDragKind GetDragKind() const { return FDragKind; }
  void SetDragKind(TDragKind value) { FDragKind = value; }
  TWinControl* GetHostDockSite() const { return FHostDockSite; }
  bool Dock(TWinControl* newDockSite, const RECT& rect);
  bool ManualDock(TWinControl* newDockSite, TControl* dropControl = nullptr,
                  TAlign controlSide = TAlign::alNone);
  bool ManualFloat(const RECT& screenPos);
  // Not docked in a site: a top-level window of its own, or the client of a floating host.
  bool Floating() const;
  TWinControlClass GetFloatingDockSiteClass() const { return FFloatingDockSiteClass; }
  void SetFloatingDockSiteClass(TWinControlClass value) { FFloatingDockSiteClass = value; }
  int32_t UndockWidth = 0;
  int32_t UndockHeight = 0;
  TStartDockEvent OnStartDock;
  TEndDragEvent OnEndDock;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TStartDragEvent OnStartDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelUpDownEvent OnMouseWheelDown;
  TMouseWheelUpDownEvent OnMouseWheelUp;

protected:
  void Notification(TComponent* component, TOperation operation) override;
  // The wheel: OnMouseWheel, then, when that did not handle it, OnMouseWheelDown or
  // OnMouseWheelUp by the turn's direction; true when handled. A windowed control that
  // does not handle WM_MOUSEWHEEL lets its window's default handling pass it on.
  virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos);
  virtual bool DoMouseWheelDown(TShiftState shift, POINT mousePos);
  virtual bool DoMouseWheelUp(TShiftState shift, POINT mousePos);
  // The steps of a drag: OnStartDrag of the source; OnDragOver of a target (Accept is
  // False without a handler); OnDragDrop of the target; OnEndDrag of the source.
  virtual void DoStartDrag(TDragObject*& dragObject);
  virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
  virtual void DragDrop(TObject* source, int x, int y);
  virtual void DoEndDrag(TObject* target, int x, int y);
  // The steps of a dock drag: OnStartDock of the source (the object the drag carries, a
  // new one when the handler gives none, kept by the drag); OnEndDock of the source with
  // the site it docked in (nullptr: floated or cancelled).
  virtual void DoStartDock(TDragDockObject*& dragObject);
  virtual void DoEndDock(TObject* target, int x, int y);
  // CM_FLOAT: the control leaves its site and floats at the object's DockRect.
  virtual void DoFloat(TDragDockObject* source, TMessage& message);
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void Resize();
  virtual void FontChanged();
  virtual void ColorChanged();
  // The palette the control draws with, realized for it on palette-based screens; the
  // screen has none, so a control answers none unless it keeps its own.
  virtual HPALETTE GetPalette() { return nullptr; }
  virtual void TextChanged() {}
  virtual void VisibleChanging() {}
  virtual void EnabledChanged();
  // Called when an action is set, to take over its properties.
  virtual void ActionChange(TBasicAction* sender, bool checkDefaults);
  // The kind of link the control gets for an action.
  virtual TControlActionLinkClass GetActionLinkClass();
  // The parent's rectangle changed the control's place (alignment).
  void RequestAlign();
  // The distances its anchors keep are taken once the control has been read.
  void Loaded() override;
  void InvalidateControl();

  TWinControl* FParent = nullptr;
  bool FCountedAsGraphic = false; // counted among the parent's graphic controls
  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = TAlign::alNone;
  TAnchors FAnchors = DefaultAnchors;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FText;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TFont FFont;
  bool FParentFont = true;
  TColor FColor = clWindow;
  bool FParentColor = false;
  TCursor FCursor = crDefault;
  TPopupMenu* FPopupMenu = nullptr;
  TControlActionLink* FActionLink = nullptr;
  bool FMouseInside = false;
  bool FClicked = false;
  TDragMode FDragMode = TDragMode::dmManual;
  TCursor FDragCursor = crDrag;
  TBiDiMode FBiDiMode = TBiDiMode::bdLeftToRight;
  bool FParentBiDiMode = true;
  TDragKind FDragKind = TDragKind::dkDrag;
  TWinControl* FHostDockSite = nullptr;
  TWinControlClass FFloatingDockSiteClass;
  // The distances the anchors keep: the bottom-right corner of the parent's client area
  // and the control's bounds when they were taken; FAnchorMove while the parent places it.
  POINT FOriginalParentSize{0, 0};
  RECT FAnchorOrigin{0, 0, 0, 0};
  bool FAnchorMove = false;

  // The mode a control with ParentBiDiMode follows: its parent's (a control without one
  // keeps its own).
  virtual TBiDiMode InheritedBiDiMode() const;

private:
  friend class TWinControl;
  friend class TActionLink;
  friend class TDragManager;
  // Takes the distances the anchors keep: the parent's client size and the control's
  // bounds now (nothing while the control is being read or moved by its parent, or when
  // its anchors are those of its alignment).
  void UpdateAnchorRules();
  // The bounds the anchors give in a parent whose client area ends at parentSize.
  RECT AnchoredBounds(POINT parentSize) const;
  // Sets the bounds as the parent's alignment or anchors place the control, keeping the
  // distances its anchors keep.
  void SetBoundsByParent(const RECT& r);
  void HandleMouse(TMessage& message);
  // A docked client tells its site of the message it handled (CM_DOCKNOTIFICATION).
  void NotifyHostDockSite(TMessage& message);
};

// The link of a control to its action: caption, hint, enabled state and visibility
// follow the action while the control still shows the action's value.
class TControlActionLink : public TActionLink {
public:
  explicit TControlActionLink(TControl* client) : TActionLink(client), FClient(client) {}
  bool IsCaptionLinked() const override;
  bool IsHintLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsVisibleLinked() const override;
  void SetCaption(const std::string& value) override;
  void SetHint(const std::string& value) override;
  void SetEnabled(bool value) override;
  void SetVisible(bool value) override;

protected:
  TControl* FClient;
};

// The link of a windowed control.
class TWinControlActionLink : public TControlActionLink {
public:
  explicit TWinControlActionLink(TControl* client) : TControlActionLink(client) {}
};

// ---------------------------------------------------------------------------
// TWinControl

struct TCreateParams {
  std::string Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASSA WindowClass{};
  std::string WinClassName;
};

class TWinControl : public TControl {
public:
  // Draws the control with its children into dc with its top left at (x, y), as it shows
  // on the screen (WM_PRINT); a control that is not shown draws nothing.
  void PaintTo(HDC dc, int x, int y);
  void PaintTo(TCanvas* canvas, int x, int y) { PaintTo(canvas->GetHandle(), x, y); }
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // The window, created on first request (raising EInvalidOperation "Control '%s' has no
  // parent window" for a child control without one).
  HWND GetHandle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded();
  void DestroyHandle();
  // Destroys and creates the window again, keeping the text and state.
  void RecreateWnd();
  // The window is being destroyed at this moment (its destruction messages are running).
  bool GetDestroyingHandle() const { return FDestroyingHandle; }
  HWND GetParentWindow() const { return FParentWindow; }
  void SetParentWindow(HWND value) { FParentWindow = value; }
  // The window procedure that DefaultHandler calls (a subclassing layer may replace it).
  WNDPROC GetDefWndProc() const { return FDefWndProc; }
  void SetDefWndProc(WNDPROC value) { FDefWndProc = value; }
  // The window procedure bound to this control's MainWndProc.
  WNDPROC GetObjectInstance() const { return FObjectInstance; }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  RECT GetClientRect() override;
  POINT GetClientOrigin() override;
  void SetVisible(bool value) override;
  void SetEnabled(bool value) override;
  std::string GetText() override;
  void SetText(const std::string& value) override;
  void Invalidate() override;
  void Update() override;
  void DefaultHandler(TMessage& message) override;
  void WndProc(TMessage& message) override;
  // Where messages of the window arrive: WindowProc, with exceptions handed to the
  // application's HandleException.
  LRESULT MainWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

  int32_t GetControlCount() const { return static_cast<int32_t>(FControls.size()); }
  TControl* GetControl(int32_t index) const { return FControls.at(static_cast<size_t>(index)); }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  bool ContainsControl(TControl* control) const;
  // The visible enabled child control at client point p (graphic controls included when
  // allowDisabled or enabled), or nullptr.
  TControl* ControlAtPos(POINT p, bool allowDisabled);
  // Sends a message to every child control until one sets a result.
  void Broadcast(TMessage& message);
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  void Realign() { AlignControls(); }
  void PaintControls(HDC dc, TControl* first);

  // The 3D look (on by default): a control draws its frames in the button highlight and
  // shadow colours with it, in the window-frame colour without. With ParentCtl3D (the
  // default) the control follows its parent's setting; setting Ctl3D clears ParentCtl3D.
  bool GetCtl3D() const { return FCtl3D; }
  void SetCtl3D(bool value);
  bool GetParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool value);

  bool GetTabStop() const { return FTabStop; }
  void SetTabStop(bool value) { FTabStop = value; }
  int32_t GetTabOrder() const;
  void SetTabOrder(int32_t value);
  // The windowed descendants in tab order, depth first.
  void GetTabOrderList(std::vector<TWinControl*>& list);
  // The next (or previous) control after current that can take the focus, within this
  // control's descendants, going round; nullptr when none.
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                               bool checkParent);
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
  virtual bool CanFocus();
  bool Focused();
  virtual void SetFocus();

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // A dock site takes the clients dragged over it (OnGetSiteInfo, OnDockOver) and dropped
  // on it (CM_DOCKCLIENT, OnDockDrop) and lets them go (CM_UNDOCKCLIENT, OnUnDock). With
  // UseDockManager its clients are laid out by a dock manager (CreateDockManager).
  bool GetDockSite() const { return FDockSite; }
  void SetDockSite(bool value);
  bool GetUseDockManager() const { return FUseDockManager; }
  void SetUseDockManager(bool value);
  TDockManager* GetDockManager() const { return FDockManager.get(); }
  int32_t GetDockClientCount() const { return static_cast<int32_t>(FDockClients.size()); }
  TControl* GetDockClients(int32_t index) const {
    return FDockClients.at(static_cast<size_t>(index));
  }
  // The screen rectangle in which the site takes client (its window's, a little larger),
  // and whether it does (OnGetSiteInfo may change both).
  virtual void GetSiteInfo(TControl* client, RECT& influenceRect, POINT mousePos, bool& canDock);
  // The dock drag is over the site (x, y in client coordinates): where the client would
  // land (the dock manager's place, else the client area), then OnDockOver.
  virtual void DockOver(TDragDockObject* source, int x, int y, TDragState state, bool& accept);
  // The dock drag ends on the site: CM_DOCKCLIENT, then, when the client docked here,
  // OnDockDrop.
  virtual void DockDrop(TDragDockObject* source, int x, int y);
  TDockOverEvent OnDockOver;
  TDockDropEvent OnDockDrop;
  TUnDockEvent OnUnDock;
  TGetSiteInfoEvent OnGetSiteInfo;

protected:
  // The site's dock manager: the one it has, else (a dock site using one) a new one of
  // DefaultDockTreeClass.
  virtual TDockManager* CreateDockManager();
  // Client comes to the site at rect (client coordinates): it becomes a child there.
  virtual void DoAddDockClient(TControl* client, const RECT& rect);
  // Client has left the site.
  virtual void DoRemoveDockClient(TControl* client);
  // OnUnDock: whether client may go to newTarget.
  virtual bool DoUnDock(TWinControl* newTarget, TControl* client);
  // The handling of CM_DOCKCLIENT, CM_UNDOCKCLIENT and CM_DOCKNOTIFICATION.
  virtual void DockMessage(TMessage& message);
  TControlActionLinkClass GetActionLinkClass() override;
  // Fills params for the window: class, styles, position, parent.
  virtual void CreateParams(TCreateParams& params);
  // Makes params' window class the standard control class className (keeping its
  // procedure as DefWndProc) under the framework's class name.
  void CreateSubClass(TCreateParams& params, const char* className);
  virtual void CreateWindowHandle(const TCreateParams& params);
  // Creates the window and then the windows of the children.
  virtual void CreateWnd();
  virtual void CreateHandle();
  virtual void DestroyWnd();
  // Destroys the window (DestroyWnd's last step, after the children's windows went).
  virtual void DestroyWindowHandle();
  // Adds the extended styles of the reading order: WS_EX_RTLREADING for right-to-left
  // reading, WS_EX_LEFTSCROLLBAR for a scroll bar on the left, and with right-to-left
  // alignment WS_EX_RIGHT for contents aligned to the left (GetControlsAlignment), none
  // for contents aligned to the right (they mirror to the left).
  void AddBiDiModeExStyle(DWORD& exStyle) const;
  // The reading order changed (CM_BIDIMODECHANGED): the window's extended styles become
  // those of the new mode (AddBiDiModeExStyle), and the children that follow the parent's mode
  // follow it.
  virtual void BiDiModeChanged();
  // Paints the client area of a framework class window (the standard controls paint
  // themselves); the canvas-based controls override it.
  virtual void PaintWindow(HDC dc);
  virtual void AlignControls();
  virtual bool DoKeyDown(TMessage& message);
  virtual bool DoKeyUp(TMessage& message);
  virtual bool DoKeyPress(TMessage& message);
  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void DoEnter();
  virtual void DoExit();
  void FontChanged() override;
  void ColorChanged() override;
  void EnabledChanged() override;
  // Reflected notifications from the parent (CN_COMMAND etc.).
  virtual void CNCommand(TMessage&) {}
  virtual void CNNotify(TMessage&) {}
  void UpdateShowing();

  HWND FHandle = nullptr;
  WNDPROC FDefWndProc = nullptr;
  // The window is of the framework's own class (painted by the control), not a standard
  // control's; decided at creation, whatever procedure a layer puts in DefWndProc later.
  bool FOwnClass = true;
  TBrush FBrush;
  TControl* FMouseControl = nullptr;

private:
  friend class TControl;
  friend class TCustomForm;
  friend class TDragManager;
  friend LRESULT InitWndProc(HWND, UINT, WPARAM, LPARAM);
  void WMPaint(TMessage& message);
  void CNKeyDown(TMessage& message);
  void HandleFocus(TMessage& message);
  void UpdateBounds();
  // Takes the 3D look given (from the parent) and hands it on to the children that follow.
  void Ctl3DChanged(bool value);

  WNDPROC FObjectInstance = nullptr;
  HWND FParentWindow = nullptr;
  std::vector<TControl*> FControls;   // children in z-order, bottom first
  int32_t FGraphicControlCount = 0;   // how many of FControls are graphic controls
  std::vector<TWinControl*> FTabList; // windowed children in tab order
  bool FTabStop = false;
  bool FCtl3D = true;
  bool FParentCtl3D = true;
  bool FDestroyingHandle = false;
  int FAlignLevel = 0;
  bool FUpdatingBounds = false;
  bool FDockSite = false;
  bool FUseDockManager = false;
  std::unique_ptr<TDockManager> FDockManager;
  std::vector<TControl*> FDockClients;
  void UpdateDockManager();
  // A client going away is taken out of the site's lists.
  void ForgetDockClient(TControl* client);
  // The dock manager's grabbers over the painted window.
  void PaintDockSite();
};

// The framework control owning a window (its own window or one of its ancestors' with a
// control), or nullptr.
TWinControl* FindControl(HWND wnd);

// The control whose window is being created: the initial window procedure of the
// framework's classes binds the new window to it (and clears it).
TWinControl* GetCreationControl();
void SetCreationControl(TWinControl* control);
// The initial window procedure of the framework's window classes.
LRESULT InitWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A method turned into a window procedure, and its release.
WNDPROC MakeObjectInstance(TWndMethod method);
void FreeObjectInstance(WNDPROC instance);
// The instance a window class is registered with (there is one module: nullptr).
inline HINSTANCE FindClassHInstance(TObject*) {
  return nullptr;
}
// The form (or other top-level windowed control) that control is on.
TCustomForm* GetParentForm(TControl* control);

// ---------------------------------------------------------------------------
// Drawn controls

// The canvas of a control: a device context of the control's window (or of its parent's
// for a graphic control), obtained when first used and released by FreeHandle.
class TControlCanvas : public TCanvas {
public:
  explicit TControlCanvas(TControl* control) : FControl(control) {}
  ~TControlCanvas() override { FreeHandle(); }
  void FreeHandle();
  TControl* GetControl() const { return FControl; }
  // TextFlags get ETO_RTLREADING when the control reads right to left, lose it otherwise.
  void UpdateTextFlags();

protected:
  void CreateHandle() override;

private:
  TControl* FControl;
  HWND FWnd = nullptr;
};

class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(TComponent* owner);
  TCanvas* GetCanvas() { return &FCanvas; }

protected:
  // Draws the control on Canvas, whose origin is the control's top-left corner.
  virtual void Paint() {}
  void WndProc(TMessage& message) override;

private:
  TControlCanvas FCanvas{this};
};

class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* owner);
  TCanvas* GetCanvas() { return &FCanvas; }
  TNotifyEvent OnPaint;

protected:
  virtual void Paint();
  void PaintWindow(HDC dc) override;

private:
  TControlCanvas FCanvas{this};
};
