// Forms, the application and the screen. A form is a top-level window with a border
// style, a position, an active control, default and cancel buttons reached with Enter
// and Escape, key preview, a main menu, modal showing with a modal result and the close
// protocol (OnCloseQuery, OnClose with its action). The application runs the message
// loop, routes key messages to controls before they are dispatched (shortcuts and dialog
// keys), shows hints, reports exceptions with a message box and owns the main form.
#pragma once

#include "platform/framework/Controls.h"

#include <memory>
#include <string>
#include <vector>

class TMainMenu;
class TMenuItem;
class TMenuBar;
class THintWindow;

using TModalResult = int32_t;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TTileMode { tbHorizontal, tbVertical };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TCustomForm : public TWinControl {
public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  // Runs OnCreate (DoCreate) unless OldCreateOrder is set; Application->CreateForm calls it
  // once the form is built.
  virtual void AfterConstruction();
  // Runs OnCreate once.
  void DoCreate();
  // OnCreate runs at the end of the form's construction (form classes read from form
  // resources) rather than after it.
  bool OldCreateOrder = false;

  void Show();
  void Hide() { SetVisible(false); }
  // Shows the form modally and runs messages until ModalResult is set (a button with a
  // ModalResult, Close, or the code); returns it. A visible or disabled form raises
  // EInvalidOperation "Cannot make a visible window modal".
  virtual TModalResult ShowModal();
  // Closes the form: a modal one gets ModalResult mrCancel; otherwise OnCloseQuery may
  // refuse and OnClose chooses the action (hide; free; the main form ends the application).
  void Close();
  // Frees the form once the messages being handled are done.
  void Release();
  virtual bool CloseQuery();
  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }
  bool IsModal() const { return FModal; }

  TWinControl* GetActiveControl() const { return FActiveControl; }
  // Makes control the one that has (or gets, when the form is shown) the focus.
  void SetActiveControl(TWinControl* control);
  void FocusControl(TWinControl* control);
  void DefocusControl(TWinControl* control, bool removing);
  // The window focus moved to control: OnExit of the old and OnEnter of the new one.
  void SetFocusedControl(TWinControl* control);
  void ControlRemoved(TControl* control);
  bool GetKeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool value) { FKeyPreview = value; }
  TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);
  TPosition GetPosition() const { return FPosition; }
  void SetPosition(TPosition value) { FPosition = value; }
  TFormStyle GetFormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle value);
  TWindowState GetWindowState() const { return FWindowState; }
  void SetWindowState(TWindowState value);
  TMainMenu* GetMenu() const { return FMenu; }
  void SetMenu(TMainMenu* value);
  TMenuBar* GetMenuBar() const { return FMenuBar; }
  // The menu bar the form's keys open: its own when it shows, else that of the top-level
  // form around it (an MDI document's frame); nullptr when none shows.
  TMenuBar* ShownMenuBar();
  TCanvas* GetCanvas() { return &FCanvas; }
  // A form docked in a site (with a parent) is a child window there, shown and focused
  // as a control; without a parent it is a top-level window again.
  bool IsShowing() const override { return FParent ? TWinControl::IsShowing() : FVisible; }
  bool CanFocus() override { return FParent ? TWinControl::CanFocus() : FVisible && FEnabled; }
  void SetFocus() override;
  void SetVisible(bool value) override;
  void SetParent(TWinControl* parent) override;
  // The main menu's and the action lists' shortcuts, then OnShortCut.
  bool IsShortCut(WORD key, TShiftState shift);
  // An accelerator character typed in the form. Alt+character (system) opens the item
  // with that accelerator of the shown menu bar (ShownMenuBar); failing that, and for a plain
  // character that the focused control does not take in a form without a main menu (a dialog), the
  // form's controls are offered it as CM_DIALOGCHAR (the first that answers takes it). True when
  // taken.
  bool DialogChar(WPARAM key, LPARAM keyData, bool system);
  // Clicks the menu item of a WM_COMMAND; false when there is none.
  bool DispatchCommand(UINT command);
  bool DoKeyDown(TMessage& message) override;
  bool DoKeyUp(TMessage& message) override;
  bool DoKeyPress(TMessage& message) override;

  // Multiple-document forms. An fsMDIForm form (the application's main form) has a
  // client window (ClientHandle) in the space its aligned controls leave; the fsMDIChild
  // forms are document windows in it, created through it, their main menus merged into
  // the frame's while they are active. WindowMenu is the frame's menu item that lists the
  // children (after its own items); Cascade, Tile (by TileMode), ArrangeIcons, Next and
  // Previous arrange and activate them.
  HWND GetClientHandle() const { return FClientHandle; }
  int32_t GetMDIChildCount() const;
  TCustomForm* GetMDIChildren(int32_t index) const;
  TCustomForm* GetActiveMDIChild() const;
  void Cascade();
  void Tile();
  void ArrangeIcons();
  void Next();
  void Previous();
  TTileMode GetTileMode() const { return FTileMode; }
  void SetTileMode(TTileMode value) { FTileMode = value; }
  TMenuItem* GetWindowMenu() const { return FWindowMenu; }
  void SetWindowMenu(TMenuItem* value);
  // A layered window: with AlphaBlend the form shows with the opacity AlphaBlendValue
  // (0 transparent to 255 opaque); with TransparentColor its pixels of the colour
  // TransparentColorValue are left out, so that what lies below shows and takes the mouse.
  // A change applies to the form's window at once; a new window gets them when made.
  bool GetAlphaBlend() const { return FAlphaBlend; }
  void SetAlphaBlend(bool value);
  BYTE GetAlphaBlendValue() const { return FAlphaBlendValue; }
  void SetAlphaBlendValue(BYTE value);
  bool GetTransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(bool value);
  TColor GetTransparentColorValue() const { return FTransparentColorValue; }
  void SetTransparentColorValue(TColor value);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  std::function<void(WORD key, TShiftState shift, bool& handled)> OnShortCut;

protected:
  // Calls OnDestroy once, for a form whose OnCreate has run; an exception it raises goes to
  // Application->HandleException. The form's destructor calls it; a form whose handler
  // uses its own members calls it first from its own destructor, while they still exist.
  void DoDestroy();
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  // An MDI child's window is made by the main form's client (CreateMDIWindowA) with
  // DefMDIChildProcA as its default procedure; without an MDI main form EInvalidOperation
  // "Cannot create form. No MDI forms are currently active" is raised.
  void CreateWindowHandle(const TCreateParams& params) override;
  // An MDI frame's default handling is DefFrameProcA with its client (WM_SIZE:
  // DefWindowProcA, the client is placed by AlignControls).
  void DefaultHandler(TMessage& message) override;
  void AlignControls() override;
  void WndProc(TMessage& message) override;
  void PaintWindow(HDC dc) override;
  // A form without a parent follows the application's reading order.
  TBiDiMode InheritedBiDiMode() const override;
  // The form's menus that follow it are built again in the new reading order.
  void BiDiModeChanged() override;
  virtual void DoClose(TCloseAction& action);
  virtual void DoShow();
  virtual void DoHide();
  void Notification(TComponent* component, TOperation operation) override;

private:
  void CloseModal();
  void PlaceWindow();
  void DialogKey(TMessage& message);
  // The client window of an fsMDIForm form, made with its window.
  void CreateClientWindow();
  // An MDI child became active or inactive (WM_MDIACTIVATE), or an AutoMerge form was
  // shown or hidden: its menu merges into the main form's or leaves it.
  void MDIActivated(bool active);
  void MergeMenu(bool merge);
  // The main form's MDI client; raises EInvalidOperation when there is none.
  static HWND MDIClientOfMainForm();
  // A move of the form by its title bar (WM_ENTERSIZEMOVE, WM_MOVING, WM_EXITSIZEMOVE) that
  // docks what floats in it: the control docked by it (TitleBarDockClient: a floating
  // host's client or the form floating itself, when it docks by dragging; else nullptr)
  // follows the pointer as in a dock drag, and docks where the move ends over a dock site
  // that takes it; the window's WM_DESTROY during the move ends it without docking.
  void FollowTitleBarMove(TMessage& message);
  TControl* TitleBarDockClient();
  // Gives the window WS_EX_LAYERED and the attributes of AlphaBlend and TransparentColor,
  // or, when neither is set, takes WS_EX_LAYERED away (the window shows opaque again).
  void SetLayeredAttribs();
  bool FAlphaBlend = false;
  BYTE FAlphaBlendValue = 255;
  bool FTransparentColor = false;
  TColor FTransparentColorValue = clBlack;

  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  TModalResult FModalResult = mrNone;
  bool FModal = false;
  bool FKeyPreview = false;
  bool FCreated = false;
  bool FPlaced = false;
  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  TPosition FPosition = TPosition::poDesigned;
  TFormStyle FFormStyle = TFormStyle::fsNormal;
  TWindowState FWindowState = TWindowState::wsNormal;
  TMainMenu* FMenu = nullptr;
  TMenuBar* FMenuBar = nullptr;
  TControlCanvas FCanvas{this};
  HWND FClientHandle = nullptr;
  RECT FMoveStart{0, 0, 0, 0}; // where a move by the title bar began
  bool FFollowingMove = false; // a dock drag follows that move
  TMenuItem* FWindowMenu = nullptr;
  TTileMode FTileMode = TTileMode::tbHorizontal;
};

class TForm : public TCustomForm {
public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// The top-level window a control floats in when it leaves its dock site: a sizeable tool
// window that its one client fills, captioned with the client's caption, which goes away
// when the client leaves it.
class TCustomDockForm : public TCustomForm {
public:
  explicit TCustomDockForm(TComponent* owner);

protected:
  void DoAddDockClient(TControl* client, const RECT& rect) override;
  void DoRemoveDockClient(TControl* client) override;
  void DockMessage(TMessage& message) override;
};

// ---------------------------------------------------------------------------
// Hints

// A small window showing a hint text near the mouse.
class THintWindow : public TCustomControl {
public:
  explicit THintWindow(TComponent* owner);
  // Shows text with rect (screen coordinates) as the window's bounds.
  virtual void ActivateHint(const RECT& rect, const std::string& text);
  // The same with the hint data of the hint information (the framework passes it on).
  virtual void ActivateHintData(const RECT& rect, const std::string& text, void* data);
  // The bounds text needs, with the top-left corner at (0, 0), at most maxWidth wide.
  virtual RECT CalcHintRect(int maxWidth, const std::string& text, void* data);
  void ReleaseHandle() { DestroyHandle(); }

protected:
  // Calls OnDestroy once, for a form whose OnCreate has run; an exception it raises goes to
  // Application->HandleException. The form's destructor calls it; a form whose handler
  // uses its own members calls it first from its own destructor, while they still exist.
  void DoDestroy();
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
};

// The hint window class the framework names in the hint information: makes a window of
// class T owned by owner. (A layer can tell the framework's own class by this type.)
template <class T>
struct THintWindowClassOf {
  THintWindow* operator()(TComponent* owner) const { return new T(owner); }
};

// What CM_HINTSHOW gives the control to change before a hint shows.
struct THintInfo {
  TControl* HintControl = nullptr;
  std::function<THintWindow*(TComponent*)> HintWindowClass;
  POINT HintPos{0, 0};
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  RECT CursorRect{0, 0, 0, 0};
  POINT CursorPos{0, 0};
  int ReshowTimeout = 0;
  int HideTimeout = 0;
  std::string HintStr;
  void* HintData = nullptr;
};

// The first part of a hint ("short|long").
std::string GetShortHint(const std::string& hint);
std::string GetLongHint(const std::string& hint);

// ---------------------------------------------------------------------------
// Application

using TMessageEvent = std::function<void(MSG& msg, bool& handled)>;
using TIdleEvent = std::function<void(TObject* sender, bool& done)>;
using TExceptionEvent = std::function<void(TObject* sender, Exception& e)>;
// Answers a help command (HELP_CONTEXT with the context as data...); true when it was shown.
using THelpEvent = std::function<bool(WORD command, intptr_t data)>;

class TApplication : public TComponent {
public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  void Initialize() {}
  // Builds a form of class T owned by the application; the first becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    reference = new T(this);
    if (!FMainForm) FMainForm = reference;
    reference->AfterConstruction();
  }
  // Shows the main form and runs messages until Terminate.
  void Run();
  // Handles every waiting message, then returns.
  void ProcessMessages();
  // Handles one message, or (with none waiting) runs idle work and waits for one.
  void HandleMessage();
  void Terminate();
  bool GetTerminated() const { return FTerminated; }
  // Reports the exception being handled (call from a catch block): OnException, or a
  // message box with its text. EAbort is silent.
  void HandleException(TObject* sender);
  void ShowException(const Exception& e);
  // A message box owned by the active form, captioned with the title when caption is empty,
  // its text and buttons in the application's font (DefFontData()). The default exception
  // handler shows its messages in it.
  int MessageBox(const std::string& text, const std::string& caption, UINT flags);
  // Routes key messages to controls before dispatch (CN_KEYDOWN...); true when handled.
  bool IsKeyMsg(MSG& msg);
  // The modeless dialog window whose keyboard interface (Tab, arrows, Enter, Escape) the
  // message loop provides, or nullptr.
  HWND GetDialogHandle() const { return FDialogHandle; }
  void SetDialogHandle(HWND value) { FDialogHandle = value; }
  // Gives msg to the dialog window's keyboard interface (IsDialogMessageW for a Unicode
  // window of the message, else IsDialogMessageA); true when it took the message.
  bool IsDlgMsg(MSG& msg);
  // Updates the hint for the control under the mouse.
  void HintMouseMessage(TControl* control, MSG& msg);
  void ActivateHint(POINT cursorPos);
  void CancelHint();
  void HideHint();

  // The application's help: HelpContext asks for the topic of a help context (HELP_CONTEXT),
  // HelpCommand for any help command. OnHelp shows it and gives the answer; the window
  // system has no help viewer of its own, so without a handler nothing shows and the
  // answer is false. HelpFile names the program's help for the handler.
  bool HelpContext(int32_t context);
  bool HelpCommand(WORD command, intptr_t data);
  std::string HelpFile;
  THelpEvent OnHelp;

  // The application's own hidden window (the title's; CM_ACTIONEXECUTE goes to it).
  HWND GetHandle();
  // Hooks see every message of the application window first (the latest first); one that
  // answers true has handled it. HookMainWindow returns the id that unhooks it.
  using TWindowHook = std::function<bool(TMessage& message)>;
  int HookMainWindow(TWindowHook hook);
  void UnhookMainWindow(int id);
  TCustomForm* GetMainForm() const { return FMainForm; }
  const std::string& GetTitle() const { return FTitle; }
  void SetTitle(const std::string& value);
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& value);
  // The application's reading order, which forms without a parent follow while their
  // ParentBiDiMode is set (a change is handed to them as CM_PARENTBIDIMODECHANGED). The
  // helpers answer as a control's do (TControl) for this mode.
  TBiDiMode GetBiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode value);
  bool UseRightToLeftReading() const { return FBiDiMode != TBiDiMode::bdLeftToRight; }
  bool UseRightToLeftAlignment() const { return FBiDiMode == TBiDiMode::bdRightToLeft; }
  bool UseRightToLeftScrollBar() const {
    return FBiDiMode == TBiDiMode::bdRightToLeft || FBiDiMode == TBiDiMode::bdRightToLeftNoAlign;
  }
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool value);
  int HintPause = 500;
  int HintShortPause = 50;
  int HintHidePause = 2500;
  TColor HintColor = clInfoBk;
  // Hints of controls with an action that has a shortcut end with " (shortcut)".
  bool HintShortCuts = true;
  bool MainFormOnTaskBar = false;
  bool ShowMainForm = true;
  THintWindow* GetHintWindow() const { return FHintWindow; }
  TControl* GetHintControl() const { return FHintControl; }
  // The forms shown modally, innermost last.
  int32_t GetModalLevel() const { return FModalLevel; }

  TMessageEvent OnMessage;
  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  TNotifyEvent OnHint;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  std::function<void(std::string& hintStr, bool& canShow, THintInfo& info)> OnShowHint;

private:
  friend class TCustomForm;
  friend LRESULT ApplicationWndProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT AppWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool ProcessMessage(MSG& msg);
  // The MDI children's keys (Ctrl+F4, Ctrl+F6) while an MDI child of an MDI main form is
  // active.
  bool IsMDIMsg(MSG& msg);
  void Idle(const MSG& msg);
  void HintTimerExpired();

  TCustomForm* FMainForm = nullptr;
  HWND FHandle = nullptr;
  HWND FDialogHandle = nullptr;
  std::string FTitle;
  std::string FHint;
  bool FShowHint = true;
  TBiDiMode FBiDiMode = TBiDiMode::bdLeftToRight;
  bool FTerminated = false;
  int32_t FModalLevel = 0;
  THintWindow* FHintWindow = nullptr;
  TControl* FHintControl = nullptr;
  bool FHintActive = false;
  UINT_PTR FHintTimer = 0;
  POINT FHintCursor{0, 0};
  std::vector<std::pair<int, TWindowHook>> FHooks;
  int FNextHook = 0;
};

// ---------------------------------------------------------------------------
// Screen

class TScreen : public TComponent {
public:
  explicit TScreen(TComponent* owner) : TComponent(owner) {}
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int32_t GetPixelsPerInch() const { return 96; }
  RECT GetWorkAreaRect() const;
  int32_t GetFormCount() const { return static_cast<int32_t>(FForms.size()); }
  TCustomForm* GetForm(int32_t index) const { return FForms.at(static_cast<size_t>(index)); }
  TCustomForm* GetActiveForm() const;
  TWinControl* GetActiveControl() const;
  TCursor GetCursor() const { return FCursor; }
  // A cursor other than crDefault overrides every control's cursor (the hourglass).
  void SetCursor(TCursor value);
  // The cursor handles of the framework's cursor values; a program adds its own (the
  // screen keeps and destroys them).
  HCURSOR GetCursors(TCursor index) const { return CursorHandle(index); }
  void SetCursors(TCursor index, HCURSOR value) { SetCursorHandle(index, value); }
  // The font family names available.
  const std::vector<std::string>& GetFonts();
  TFont* GetHintFont() { return &FHintFont; }
  TFont* GetMenuFont() { return &FMenuFont; }

private:
  friend class TCustomForm;
  std::vector<TCustomForm*> FForms;
  TCursor FCursor = crDefault;
  std::vector<std::string> FFonts;
  TFont FHintFont;
  TFont FMenuFont;
};

extern TApplication* Application;
extern TScreen* Screen;
