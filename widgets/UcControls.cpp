// Unicode windows for the framework's controls: class registration, the creation hook,
// the per-control trap between window and framework, wide texts and hints, and the wide
// hint window.
#include "widgets/UcControls.h"

#include "platform/framework/ActnList.h"
#include "platform/framework/StdCtrls.h"
#include "platform/win/CommCtrl.h"
#include "widgets/UcForms.h"
#include "widgets/UcGraphics.h"
#include "widgets/UcMenus.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcWindows.h"

#include <algorithm>

namespace {

// The layer's lists: the helpers of all controls (owned, sorted by control identity) and
// the traps waiting for a window (not owned). They live for the whole program run.
struct LayerLists {
  TComponentList helpers{true};
  TComponentList pendingTraps{false};
};
LayerLists& Lists() {
  // Allocated on first use and not deleted, so a control that dies late in program exit can still
  // look up its helper.
  static LayerLists* lists = new LayerLists;
  return *lists;
}

// The control whose window CreateUnicodeWindowHandle is creating at this moment.
TWinControl* gCreatingUnicodeControl = nullptr;

} // namespace

UINT DestroyWindowMessage() {
  static const UINT message = RegisterWindowMessageA("UcWidgets.DestroyWindow");
  return message;
}

// ---------------------------------------------------------------------------
// The trap between a Unicode window and the framework

namespace {

class TWinControlTrap;

// The control's WindowProc while the trap hooks it (its type tells the trap's own hook).
struct TrapHook {
  TWinControlTrap* trap;
  void operator()(TMessage& message) const;
};

// Sits at two places of one control's message path. The window calls TrapWndProc first, the
// framework then reaches HookedWindowProc through the control's WindowProc, and what is left to
// default handling ends in TrapDefWndProc. The trap can outlive a window: while a living control
// has none, it waits in pendingTraps for the next one.
class TWinControlTrap : public TComponent {
public:
  explicit TWinControlTrap(TWinControl* control);
  ~TWinControlTrap() override;

  void SubClass(HWND wnd);
  void DetachFromWindow();
  void HookedWindowProc(TMessage& m);

  TWinControl* Control;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  LRESULT TrapWndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT TrapDefWndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  bool IsWindowProcHooked();
  bool IsOwnHook() const {
    const auto* hook = Control->WindowProc.target<TrapHook>();
    return hook && hook->trap == this;
  }

  WNDPROC FTrapProcThunk = nullptr;
  WNDPROC FDefProcThunk = nullptr;
  HWND FWindowHandle = nullptr;
  WNDPROC FSavedWndProc = nullptr;
  WNDPROC FSavedDefWndProc = nullptr;
  TWndMethod FSavedWindowProc;
  // Set by TrapWndProc and cleared by HookedWindowProc; a non-zero value tells the latter that the
  // message came through the window rather than from a direct call of WindowProc.
  UINT FLastWindowMessage = 0;
  // Number of TrapWndProc and HookedWindowProc calls now running. Above zero the trap cannot be
  // deleted at once, so Notification sets FFreePending instead.
  int32_t FNestingLevel = 0;
  bool FFreePending = false;
  bool FProbeActive = false;
  bool FProbeSeen = false;
};

void TrapHook::operator()(TMessage& message) const {
  trap->HookedWindowProc(message);
}

TWinControlTrap::TWinControlTrap(TWinControl* control) : TComponent(nullptr), Control(control) {
  FTrapProcThunk = CreateWndProcThunk(
      [this](HWND, UINT msg, WPARAM wp, LPARAM lp) { return TrapWndProc(msg, wp, lp); });
  FDefProcThunk = CreateWndProcThunk(
      [this](HWND, UINT msg, WPARAM wp, LPARAM lp) { return TrapDefWndProc(msg, wp, lp); });
  // The destructor does not run for an object whose constructor throws, so a thunk that was made
  // has to be freed here.
  if (!FTrapProcThunk || !FDefProcThunk) {
    FreeWndProcThunk(FTrapProcThunk);
    FreeWndProcThunk(FDefProcThunk);
    throw EOutOfMemory("Out of system resources");
  }
  // Asks the control to report its own destruction, which arrives in Notification with opRemove
  // and ends the trap's life.
  control->FreeNotification(this);
}

TWinControlTrap::~TWinControlTrap() {
  FreeWndProcThunk(FTrapProcThunk);
  FreeWndProcThunk(FDefProcThunk);
}

void TWinControlTrap::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove || component != Control) return;
  Control = nullptr;
  // A window procedure of this trap may still be running: it frees the trap on its way out.
  if (FNestingLevel > 0)
    FFreePending = true;
  else
    delete this;
}

// The trap waiting in PendingTraps for control (searched from the end), taken out; or nullptr.
TWinControlTrap* TakePendingTrap(TWinControl* control) {
  TComponentList& pending = Lists().pendingTraps;
  for (int32_t i = pending.GetCount() - 1; i >= 0; --i) {
    auto* trap = static_cast<TWinControlTrap*>(pending.GetItem(i));
    if (trap->Control == control) {
      pending.Remove(trap);
      return trap;
    }
  }
  return nullptr;
}

// Both old procedures are read before they are replaced, because the trap's procedures forward to
// them. WindowProc is hooked only when the trap is not yet in the chain: a second hook would save
// a chain that leads back to the trap, and a message would then circle without end.
void TWinControlTrap::SubClass(HWND wnd) {
  FWindowHandle = wnd;
  FSavedWndProc = reinterpret_cast<WNDPROC>(GetWindowLongW(wnd, GWL_WNDPROC));
  FSavedDefWndProc = Control->GetDefWndProc();
  SetWindowLongW(wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FTrapProcThunk));
  Control->SetDefWndProc(FDefProcThunk);
  if (!IsWindowProcHooked()) {
    FSavedWindowProc = Control->WindowProc;
    Control->WindowProc = TrapHook{this};
  }
}

bool TWinControlTrap::IsWindowProcHooked() {
  if (IsOwnHook()) return true;
  // Someone else may have hooked WindowProc after this trap: a null message sent down the
  // chain shows whether it still passes through the trap.
  FProbeActive = true;
  FProbeSeen = false;
  // The number 0 is WM_NULL, which asks for no action, and FProbeActive tells this probe from a
  // null message sent at another time.
  TMessage probe{0, 0, 0, 0};
  try {
    Control->WindowProc(probe);
  } catch (...) {
    FProbeActive = false;
    throw;
  }
  FProbeActive = false;
  return FProbeSeen;
}

void StoreWideText(TWinControl* control, const std::u16string& text);

void TWinControlTrap::DetachFromWindow() {
  TWinControl* control = Control;
  // The text is read first, while the window still exists and answers in Unicode. The helper then
  // keeps it for the next window. A control being destroyed needs no copy.
  if (!control->IsDestroying()) StoreWideText(control, GetControlWideText(control));
  // If another hook was laid over the trap's, WindowProc is left alone, as putting back the saved
  // one would cut that hook off. The trap then stays in the chain, and HookedWindowProc passes
  // messages on while there is no window.
  if (IsOwnHook()) control->WindowProc = FSavedWindowProc;
  control->SetDefWndProc(FSavedDefWndProc);
  SetWindowLongW(FWindowHandle, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FSavedWndProc));
  // A control that lives on gets the same trap back for its next window.
  if (!control->IsDestroying()) Lists().pendingTraps.Add(this);
}

// Counts a call of one of the trap's procedures; the trap whose control went away
// meanwhile is freed when the outermost call returns.
class TrapCall {
public:
  explicit TrapCall(TWinControlTrap* trap, int32_t& level, bool& freePending)
      : FTrap(trap), FLevel(level), FFreePending(freePending) {
    ++FLevel;
  }
  ~TrapCall() {
    // FLevel and FFreePending are references into the trap, so the delete comes last and nothing
    // of the trap may be touched after it.
    if (--FLevel == 0 && FFreePending) delete FTrap;
  }
  TrapCall(const TrapCall&) = delete;
  TrapCall& operator=(const TrapCall&) = delete;

private:
  TWinControlTrap* FTrap;
  int32_t& FLevel;
  bool& FFreePending;
};

LRESULT TWinControlTrap::TrapWndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  TrapCall call(this, FNestingLevel, FFreePending);
  FLastWindowMessage = msg;
  return CallWindowProcW(FSavedWndProc, FWindowHandle, msg, wParam, lParam);
}

// Without a window, the message goes straight to the control's own WndProc. A text message
// performed by the framework is sent to the window with SendMessageA, so that the system converts
// the text; it comes back through TrapWndProc, now marked as the window's, and goes on to the
// saved WindowProc like other messages.
void TWinControlTrap::HookedWindowProc(TMessage& m) {
  // Messages performed on the control count too: the control may be freed by one.
  TrapCall call(this, FNestingLevel, FFreePending);
  if (m.Msg == 0 && FProbeActive) FProbeSeen = true;
  if (!Control->HandleAllocated()) {
    Control->WndProc(m);
    return;
  }
  bool fromWindow = FLastWindowMessage != 0;
  // Cleared before the message is handled, so that calls of WindowProc made by handlers inside it
  // count as the framework's own.
  FLastWindowMessage = 0;
  if (m.Msg == CM_HINTSHOW) HandleWideHintShow(m);
  if (!fromWindow && IsWindowTextMessage(m.Msg)) {
    // Text messages the framework performs itself are answered by the window in ANSI.
    m.Result = SendMessageA(FWindowHandle, m.Msg, m.WParam, m.LParam);
  } else {
    PrepareCharMessageForAnsi(m);
    FSavedWindowProc(m);
  }
  // Tested after the message has been passed on. Control may be null by now, when a handler freed
  // the control.
  if (m.Msg == DestroyWindowMessage() && Control) DetachFromWindow();
}

LRESULT TWinControlTrap::TrapDefWndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
  case WM_NOTIFYFORMAT: {
    // wParam is the window that asks for the format. The control in creation is compared by handle
    // as well, so it gets the Unicode answer even at a moment when IsWindowUnicode does not report
    // its window as such.
    auto from = reinterpret_cast<HWND>(wParam);
    bool unicode = WideApiAvailable &&
                   (IsWindowUnicode(from) ||
                    (gCreatingUnicodeControl && gCreatingUnicodeControl->HandleAllocated() &&
                     gCreatingUnicodeControl->GetHandle() == from));
    return unicode ? NFR_UNICODE : NFR_ANSI;
  }
  case WM_CHAR: {
    TMessage m{msg, wParam, lParam, 0};
    RestoreCharMessage(m);
    wParam = m.WParam;
    break;
  }
  case WM_IME_CHAR:
    // Sent to the window as an ordinary WM_CHAR, so a character from an input method passes the
    // trap the same way as a typed one: packed for the framework, unpacked for the default
    // procedure.
    return SendMessageW(FWindowHandle, WM_CHAR, wParam, lParam);
  case WM_DESTROY:
    // A window can be destroyed without the registered message. Detaching here then still keeps
    // the text and puts the procedures back, and the saved fields remain usable for the call
    // below.
    if (Control) DetachFromWindow();
    break;
  default:
    break;
  }
  return CallWindowProcW(FSavedDefWndProc, FWindowHandle, msg, wParam, lParam);
}

// The windowed control's stored wide text: its helper's wide caption, else its ANSI text.
std::u16string GetStoredWideText(TWinControl* control) {
  if (auto* helper = LookupWideControlHelper(control, false)) return helper->WideCaption;
  return AnsiToWide(control->GetText());
}

void StoreWideText(TWinControl* control, const std::u16string& text) {
  LookupWideControlHelper(control, true)->WideCaption = text;
  control->SetText(WideToAnsi(text));
}

} // namespace

// ---------------------------------------------------------------------------
// Window creation

std::u16string RegisterUnicodeClass(const TCreateParams& params) {
  // At most 64 characters are used, cut at the first zero. "TEdit" gives "TEdit.UnicodeClass".
  std::string base = params.WinClassName.substr(0, 64);
  base = base.substr(0, base.find('\0'));
  std::u16string name = AnsiToWide(base) + u".UnicodeClass";
  HINSTANCE instance = FindClassHInstance(nullptr);
  WNDCLASSW existing{};
  if (GetClassInfoW(instance, name.c_str(), &existing)) {
    // A class of this name with another procedure would not bind its windows to their controls, so
    // it is removed and registered anew. Removing it fails, and raises, while a window of that
    // class exists.
    if (existing.lpfnWndProc == UnicodeCreationHookProc) return name;
    if (!UnregisterClassW(name.c_str(), instance)) RaiseLastOSError();
  }
  const WNDCLASSA& from = params.WindowClass;
  std::u16string menuName;
  WNDCLASSW wc{};
  wc.style = from.style;
  wc.lpfnWndProc = UnicodeCreationHookProc;
  wc.cbClsExtra = from.cbClsExtra;
  wc.cbWndExtra = from.cbWndExtra;
  wc.hInstance = instance;
  wc.hIcon = from.hIcon;
  wc.hCursor = from.hCursor;
  wc.hbrBackground = from.hbrBackground;
  // A menu name may be a resource number in pointer form, which must not be read as text. The
  // widened copy of a real name has to live until RegisterClassW returns.
  if (IsIntResource(from.lpszMenuName)) {
    wc.lpszMenuName = reinterpret_cast<LPCWSTR>(from.lpszMenuName);
  } else {
    menuName = AnsiToWide(from.lpszMenuName);
    wc.lpszMenuName = menuName.c_str();
  }
  wc.lpszClassName = name.c_str();
  if (!RegisterClassW(&wc)) RaiseLastOSError();
  return name;
}

void CreateUnicodeWindowHandle(TWinControl* control, const TCreateParams& params,
                               const std::u16string& systemClassName) {
  // The wide application's message hook brings typed characters to these windows whole.
  UnicodeApplication();
  if (!WideApiAvailable) {
    SetCreationControl(control);
    HWND wnd =
        CreateWindowExA(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(),
                        params.Style, params.X, params.Y, params.Width, params.Height,
                        params.WndParent, nullptr, params.WindowClass.hInstance, params.Param);
    SetCreationControl(nullptr);
    if (!wnd) RaiseLastOSError();
    return;
  }
  WNDCLASSW system{};
  // The default procedure is set before the window exists, since messages sent during
  // CreateWindowExW can already end there. A system class that is not found falls back to
  // DefWindowProcW, as does an empty name.
  if (!systemClassName.empty() &&
      GetClassInfoW(params.WindowClass.hInstance, systemClassName.c_str(), &system))
    control->SetDefWndProc(system.lpfnWndProc);
  else
    control->SetDefWndProc(DefWindowProcW);
  std::u16string className = RegisterUnicodeClass(params);
  // Both marks serve the messages that arrive inside CreateWindowExW: the hook procedure reads the
  // creation control, and WM_NOTIFYFORMAT reads this one. They are cleared before the failure
  // check, so an error leaves no stale control behind.
  gCreatingUnicodeControl = control;
  SetCreationControl(control);
  // No text is passed: SubClassUnicodeControl sets it once the trap is in place. The instance must
  // be the one RegisterUnicodeClass used.
  HWND wnd = CreateWindowExW(params.ExStyle, className.c_str(), nullptr, params.Style, params.X,
                             params.Y, params.Width, params.Height, params.WndParent, nullptr,
                             FindClassHInstance(nullptr), params.Param);
  gCreatingUnicodeControl = nullptr;
  SetCreationControl(nullptr);
  if (!wnd) RaiseLastOSError();
  SubClassUnicodeControl(control, params.Caption);
}

void CreateUnicodeCommonControlHandle(TWinControl* control, const TCreateParams& params,
                                      const std::u16string& systemClassName) {
  CreateUnicodeWindowHandle(control, params, systemClassName);
  if (WideApiAvailable) SendMessageW(control->GetHandle(), CCM_SETUNICODEFORMAT, 1, 0);
}

LRESULT UnicodeCreationHookProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = GetCreationControl();
  if (!control) return DefWindowProcW(wnd, msg, wParam, lParam);
  TWinControlTrap* trap = TakePendingTrap(control);
  if (!trap) trap = new TWinControlTrap(control);
  // Parked for SubClassUnicodeControl, which takes it out once the window is made. Taking the
  // earlier trap out first keeps one entry for the control, and a recreated control goes on with
  // the trap it had.
  Lists().pendingTraps.Add(trap);
  // A child window with the id 0 gets its handle as id, so that siblings can be told apart by id.
  if ((GetWindowLongW(wnd, GWL_STYLE) & WS_CHILD) && GetWindowLongW(wnd, GWL_ID) == 0)
    SetWindowLongW(wnd, GWL_ID, reinterpret_cast<LONG_PTR>(wnd));
  // The framework's own binding: the control gets its handle and its mark on the window,
  // the window gets the control's main window procedure, and the message goes there.
  return InitWndProc(wnd, msg, wParam, lParam);
}

void SubClassUnicodeControl(TWinControl* control, const std::string& caption) {
  HWND wnd = control->GetHandle();
  if (!IsWindowUnicode(wnd))
    throw EUcInternalError("Internal Error: SubClassUnicodeControl.Control is not Unicode.");
  TWinControlTrap* trap = TakePendingTrap(control);
  if (!trap) trap = new TWinControlTrap(control);
  trap->SubClass(wnd);
  std::u16string text = AnsiToWide(caption);
  if (auto* helper = LookupWideControlHelper(control, false)) text = helper->WideCaption;
  SetControlWideText(control, text);
}

// ---------------------------------------------------------------------------
// Wide text and hint

TWideControlHelper::TWideControlHelper(TControl* control, TComponentList* helperList)
    : TWideComponentHelper(control, helperList, CreateTag{}), Control(control) {}

TWideControlHelper* LookupWideControlHelper(TControl* control, bool create) {
  auto* helper =
      static_cast<TWideControlHelper*>(FindWideComponentHelper(&Lists().helpers, control));
  if (!helper && create) helper = new TWideControlHelper(control, &Lists().helpers);
  return helper;
}

namespace {
// The control's window when it has one (nullptr for windowless controls and controls
// without a window yet).
HWND WindowOf(TControl* control) {
  auto* win = dynamic_cast<TWinControl*>(control);
  return win && win->HandleAllocated() ? win->GetHandle() : nullptr;
}

std::u16string WindowWideText(HWND wnd) {
  int length = GetWindowTextLengthW(wnd);
  // One place more for the terminating zero: for "abc" the length is 3, the buffer 4, and
  // GetWindowTextW returns 3. The string is cut to the number really copied, as the reported
  // length may be larger.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(wnd, text.data(), length + 1))));
  return text;
}
} // namespace

std::u16string GetControlWideText(TControl* control) {
  HWND wnd = WindowOf(control);
  if (!WideApiAvailable || (wnd && !IsWindowUnicode(wnd))) return AnsiToWide(control->GetText());
  auto* win = dynamic_cast<TWinControl*>(control);
  if (!win) {
    if (auto* helper = LookupWideControlHelper(control, false))
      return GetSyncedWideString(helper->WideCaption, control->GetText());
    return AnsiToWide(control->GetText());
  }
  if (wnd) return WindowWideText(wnd);
  return GetStoredWideText(win);
}

void SetControlWideText(TControl* control, const std::u16string& text) {
  HWND wnd = WindowOf(control);
  if (!WideApiAvailable || (wnd && !IsWindowUnicode(wnd))) {
    control->SetText(WideToAnsi(text));
    return;
  }
  auto* win = dynamic_cast<TWinControl*>(control);
  if (!win) {
    TWideControlHelper* helper = LookupWideControlHelper(control, true);
    SetSyncedWideString(text, helper->WideCaption, control->GetText(),
                        [control](const std::string& s) { control->SetText(s); });
    return;
  }
  if (!wnd) {
    StoreWideText(win, text);
    return;
  }
  // An unchanged text causes no CM_TEXTCHANGED. For a changed one the message is performed by
  // hand, because the text goes to the window directly and not through SetText.
  if (text == WindowWideText(wnd)) return;
  WideSetWindowText(wnd, text);
  control->Perform(CM_TEXTCHANGED, 0, 0);
}

std::u16string GetControlWideHint(TControl* control) {
  if (WideApiAvailable)
    if (auto* helper = LookupWideControlHelper(control, false))
      return GetSyncedWideString(helper->WideHint, control->GetHint());
  return AnsiToWide(control->GetHint());
}

void SetControlWideHint(TControl* control, const std::u16string& hint) {
  if (!WideApiAvailable) {
    control->SetHint(WideToAnsi(hint));
    return;
  }
  TWideControlHelper* helper = LookupWideControlHelper(control, true);
  SetSyncedWideString(hint, helper->WideHint, control->GetHint(),
                      [control](const std::string& s) { control->SetHint(s); });
}

bool ControlStoresCaption(TControl* control) {
  TActionLink* link = control->GetActionLink();
  return !(link && link->IsCaptionLinked());
}

bool ControlStoresHint(TControl* control) {
  TActionLink* link = control->GetActionLink();
  return !(link && link->IsHintLinked());
}

std::u16string GetEffectiveWideHint(TControl* control) {
  for (TControl* c = control; c; c = c->GetParent()) {
    std::u16string hint = GetControlWideHint(c);
    if (!hint.empty()) return hint;
  }
  return u"";
}

std::u16string WideShortHint(const std::u16string& hint) {
  size_t bar = hint.find(u'|');
  return bar == std::u16string::npos ? hint : hint.substr(0, bar);
}

std::u16string WideLongHint(const std::u16string& hint) {
  size_t bar = hint.find(u'|');
  return bar == std::u16string::npos ? hint : hint.substr(bar + 1);
}

void HandleWideHintShow(TMessage& message) {
  if (!WideApiAvailable) return;
  auto* info = reinterpret_cast<THintInfo*>(message.LParam);
  bool framework = info->HintWindowClass.target<THintWindowClassOf<THintWindow>>() != nullptr;
  bool layer = info->HintWindowClass.target<TUcHintWindowClass>() != nullptr;
  if (!framework && !layer) return;
  if (framework) info->HintWindowClass = UcHintWindowClassOf<TUcCustomHintWindow>();
  // The information points at itself as the mark that IsLayerHintData looks for; the hint window
  // casts its data pointer back to read the information.
  info->HintData = info;
  info->HintStr = WideToAnsi(WideShortHint(GetEffectiveWideHint(info->HintControl)));
}

// ---------------------------------------------------------------------------
// Character messages

bool IsWindowTextMessage(UINT msg) {
  return msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH;
}

void PrepareCharMessageForAnsi(TMessage& message) {
  if (message.Msg != WM_CHAR || LOWORD(message.WParam) < 256) return;
  // U+0416 arrives as 0x0416 and leaves as 0x041600FF. Characters below 256 are not touched.
  message.WParam = static_cast<WPARAM>(LOWORD(message.WParam)) << 16 | 255;
}

void RestoreCharMessage(TMessage& message) {
  WORD low = LOWORD(message.WParam), high = HIWORD(message.WParam);
  // A real character 255 has a zero high word and so stays 255; a packed one gives its high word
  // back.
  message.WParam = (high != 0 && low == 255) ? high : low;
}

char16_t GetCharMessageWideChar(const TMessage& message) {
  if (LOWORD(message.WParam) == 255 && message.WParam > 0xFFFF)
    return static_cast<char16_t>(HIWORD(message.WParam));
  return static_cast<char16_t>(LOWORD(message.WParam));
}

void SetCharMessageWideChar(TMessage& message, char16_t ch) {
  message.WParam = ch;
  PrepareCharMessageForAnsi(message);
}

// ---------------------------------------------------------------------------
// List controls

void WideListControlAddItem(TWinControl* control, const std::u16string& item, TObject* object) {
  // The wide interface is tried first, since a wide list control may also be one of the
  // framework's classes and would then get its item in ANSI.
  if (auto* wide = dynamic_cast<IWideCustomListControl*>(control))
    wide->AddItem(item, object);
  else if (auto* list = dynamic_cast<TCustomListBox*>(control))
    list->GetItems()->AddObject(WideToAnsi(item), object);
  else if (auto* combo = dynamic_cast<TCustomComboBox*>(control))
    combo->GetItems()->AddObject(WideToAnsi(item), object);
}

// ---------------------------------------------------------------------------
// Hint window

bool IsLayerHintData(const void* data) {
  if (!data) return false;
  const auto* info = static_cast<const THintInfo*>(data);
  return info->HintData == data && info->HintWindowClass.target<TUcHintWindowClass>() != nullptr;
}

std::u16string GetHintInfoWideText(const THintInfo& info) {
  std::u16string text = AnsiToWide(info.HintStr);
  if (text.empty()) return text;
  std::u16string shortHint = WideShortHint(GetEffectiveWideHint(info.HintControl));
  // Equal ANSI forms mean that the string still comes from the control's own hint, so the wide
  // original can be shown in its place.
  if (WideToAnsi(shortHint) == info.HintStr) return shortHint;
  if (Application->HintShortCuts && info.HintControl) {
    auto* action = dynamic_cast<TCustomAction*>(info.HintControl->GetAction());
    // The framework can append the action's shortcut, as in "Save (Ctrl+S)". The same text is
    // built in ANSI to recognise this, then in wide form for the result.
    if (action && action->GetShortCut() &&
        info.HintStr ==
            Format("%s (%s)", {WideToAnsi(shortHint), ShortCutToText(action->GetShortCut())}))
      return shortHint + u" (" + ShortCutToWideText(action->GetShortCut()) + u")";
  }
  // Somebody else (an OnShowHint handler) changed the hint string: it is shown as it is.
  return text;
}

void TUcCustomHintWindow::CreateWindowHandle(const TCreateParams& params) {
  CreateUnicodeWindowHandle(this, params, u"");
}

void TUcCustomHintWindow::ActivateHint(const RECT& rect, const std::string& text) {
  // The old value is kept and put back, because ActivateHintData may reach this method while its
  // own activation is still running.
  bool activating = FActivating;
  FActivating = true;
  try {
    THintWindow::ActivateHint(rect, text);
  } catch (...) {
    FActivating = activating;
    throw;
  }
  FActivating = activating;
}

void TUcCustomHintWindow::ActivateHintData(const RECT& rect, const std::string& text, void* data) {
  if (!IsLayerHintData(data) || !WideApiAvailable) {
    THintWindow::ActivateHintData(rect, text, data);
    return;
  }
  bool activating = FActivating;
  // The base class sets the window up with the ANSI text first. Painting is held back until the
  // wide caption is in, and Invalidate then asks for the final drawing. FActivating keeps WndProc
  // from resizing a window whose size comes from rect.
  FBlockPaint = true;
  FActivating = true;
  try {
    THintWindow::ActivateHintData(rect, text, data);
    SetCaption(GetHintInfoWideText(*static_cast<const THintInfo*>(data)));
  } catch (...) {
    FActivating = activating;
    FBlockPaint = false;
    throw;
  }
  FActivating = activating;
  FBlockPaint = false;
  Invalidate();
}

RECT TUcCustomHintWindow::CalcHintRect(int maxWidth, const std::string& text, void* data) {
  if (!IsLayerHintData(data) || !WideApiAvailable)
    return THintWindow::CalcHintRect(maxWidth, text, data);
  std::u16string wide = GetHintInfoWideText(*static_cast<const THintInfo*>(data));
  // DT_CALCRECT draws nothing: it wraps the text at maxWidth and writes the needed size into r. A
  // text of 100 by 13 pixels gives 106 by 15, which leaves room for the inset of 2 in Paint.
  RECT r{0, 0, maxWidth, 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
  WideDrawText(dc, wide.c_str(), static_cast<int>(wide.size()), &r,
               DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX |
                   DrawTextBiDiModeFlagsReadingOnly());
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  r.right += 6;
  r.bottom += 2;
  return r;
}

void TUcCustomHintWindow::Paint() {
  if (FBlockPaint) return;
  if (!WideApiAvailable) {
    THintWindow::Paint();
    return;
  }
  TCanvas* canvas = GetCanvas();
  RECT r = GetClientRect();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(r);
  r.left += 2;
  r.top += 2;
  canvas->GetFont()->Assign(GetFont());
  canvas->GetFont()->SetColor(Screen->GetHintFont()->GetColor());
  canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
  // The text is drawn through the raw handle, past the canvas's own methods, so the canvas must
  // first be told to have its handle and font ready.
  canvas->RequiredState(csHandleValid | csFontValid);
  std::u16string caption = GetCaption();
  WideDrawText(canvas->GetHandle(), caption.c_str(), static_cast<int>(caption.size()), &r,
               DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DrawTextBiDiModeFlagsReadingOnly());
}

void TUcCustomHintWindow::WndProc(TMessage& message) {
  // Outside an activation, a new caption sizes the window to the text plus 6 pixels both ways,
  // before the framework handles the message.
  if (message.Msg == CM_TEXTCHANGED && !FActivating) {
    std::u16string caption = GetCaption();
    SetWidth(WideCanvasTextWidth(GetCanvas(), caption) + 6);
    SetHeight(WideCanvasTextHeight(GetCanvas(), caption) + 6);
  }
  THintWindow::WndProc(message);
}
