// Wide forms, the wide application with its message hook, and the accelerator test.
#include "widgets/UcForms.h"

#include "platform/framework/ActnList.h"
#include "platform/framework/FormFiles.h"
#include "platform/framework/Menus.h"
#include "platform/win/FlatSB.h"
#include "platform/win/WinMdi.h"
#include "platform/win/WinMenu.h"
#include "widgets/UcActnList.h"
#include "widgets/UcFormClasses.h"
#include "widgets/UcMenus.h"
#include "widgets/UcStdActns.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcSystem.h"

#include <typeinfo>

namespace {

// An action list whose one action updates the wide application hint whenever the
// framework updates actions (at idle time).
class TIdleHintUpdater : public TActionList {
public:
  explicit TIdleHintUpdater(TComponent* owner) : TActionList(owner) {
    auto* action = new TUcAction(this);
    auto update = [](TObject*) {
      if (TUcApplication* application = UnicodeApplication()) application->UpdateWideHint();
    };
    action->OnExecute = update;
    action->OnUpdate = update;
    action->SetActionList(this);
  }
};

// The control under the mouse, as the application's hint follows it.
TControl* ControlUnderMouse() {
  POINT p;
  GetCursorPos(&p);
  TWinControl* w = FindControl(WindowFromPoint(p));
  if (!w) return nullptr;
  if (TControl* g = w->ControlAtPos(w->ScreenToClient(p), true)) return g;
  return w;
}

std::u16string MouseHint() {
  TControl* c = ControlUnderMouse();
  return c ? WideLongHint(GetEffectiveWideHint(c)) : u"";
}

HHOOK gWideCharHook = nullptr;
TUcApplication* gUnicodeApplication = nullptr;
bool gUnitFinalized = false;

LRESULT WideCharGetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && wParam == PM_REMOVE && gUnicodeApplication) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // The framework's own loop then sees nothing in its place.
    if (gUnicodeApplication->ProcessWideCharMessage(*msg)) msg->message = WM_NULL;
  }
  return CallNextHookEx(gWideCharHook, code, wParam, lParam);
}

// The unit's shutdown, when the thread that made the wide application ends (for the
// program's main thread: at exit), while that thread's message queue still exists: the
// message hook is removed, then the wide application is freed (which unhooks the
// application window).
struct TUnitFinalization {
  ~TUnitFinalization() {
    if (gWideCharHook) UnhookWindowsHookEx(gWideCharHook);
    gWideCharHook = nullptr;
    delete gUnicodeApplication;
    gUnicodeApplication = nullptr;
    gUnitFinalized = true;
  }
};

} // namespace

// ---------------------------------------------------------------------------
// TUcForm

TUcForm::TUcForm(TComponent* owner) : TUcWideCaptioned(owner) {
  UnicodeApplication();
  new TIdleHintUpdater(this);
}

// The lock is taken before the form is made (the comma expression runs first), and
// adopted by the member that keeps it.
TUcForm::TUcForm(TComponent* owner, TFromResources)
    : TUcWideCaptioned((GlobalNameSpace().lock(), owner)),
      FNameSpaceLock(GlobalNameSpace(), std::adopt_lock) {
  UnicodeApplication();
  new TIdleHintUpdater(this);
}

void TUcForm::ReadFormResources() {
  const std::unique_lock<std::recursive_mutex> lock = std::move(FNameSpaceLock);
  if (typeid(*this) == typeid(TUcForm)) return;
  RegisterUcClasses();
  struct TCreatingGuard {
    bool& Flag;
    ~TCreatingGuard() { Flag = false; }
  };
  FCreating = true;
  {
    TCreatingGuard guard{FCreating};
    if (!InitInheritedComponent(this, "TUcForm"))
      throw EResNotFound(Format(SResNotFound, {StreamClassName(this)}));
  }
  if (OldCreateOrder) DoCreate();
}

void TUcForm::CreateWindowHandle(const TCreateParams& params) {
  if (!WideApiAvailable) {
    TForm::CreateWindowHandle(params);
    return;
  }
  if (GetFormStyle() == TFormStyle::fsMDIChild) {
    TCustomForm* main = Application->GetMainForm();
    if (!main || main->GetFormStyle() != TFormStyle::fsMDIForm || !main->GetHandle() ||
        !main->GetClientHandle())
      throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    UnicodeApplication();
    const std::u16string className = RegisterUnicodeClass(params);
    SetDefWndProc(DefMDIChildProcW);
    SetCreationControl(this);
    HWND wnd =
        CreateMDIWindowW(className.c_str(), nullptr, params.Style, params.X, params.Y, params.Width,
                         params.Height, main->GetClientHandle(), FindClassHInstance(nullptr),
                         reinterpret_cast<LPARAM>(params.Param));
    SetCreationControl(nullptr);
    if (!wnd) RaiseLastOSError();
    SubClassUnicodeControl(this, params.Caption);
  } else {
    TCreateParams p = params;
    p.ExStyle &= ~WS_EX_LAYERED;
    CreateUnicodeWindowHandle(this, p, u"");
  }
  // Switching the property off and on again gives the new window its layered attributes.
  if (GetAlphaBlend()) {
    SetAlphaBlend(false);
    SetAlphaBlend(true);
  } else if (GetTransparentColor()) {
    SetTransparentColor(false);
    SetTransparentColor(true);
  }
}

void TUcForm::DestroyWindowHandle() {
  if (WideApiAvailable) UninitializeFlatSB(GetHandle());
  TForm::DestroyWindowHandle();
}

void TUcForm::DefaultHandler(TMessage& m) {
  if (!WideApiAvailable || !HandleAllocated() || !GetClientHandle() ||
      !IsWindow(GetClientHandle())) {
    TForm::DefaultHandler(m);
    return;
  }
  m.Result = m.Msg == WM_SIZE
                 ? DefWindowProcW(GetHandle(), m.Msg, m.WParam, m.LParam)
                 : DefFrameProcW(GetHandle(), GetClientHandle(), m.Msg, m.WParam, m.LParam);
  if (m.Msg == WM_DESTROY) Perform(DestroyWindowMessage(), 0, 0);
}

void TUcForm::WndProc(TMessage& m) {
  if (m.Msg == WM_MENUSELECT && GetMenu()) {
    WORD flags = HIWORD(m.WParam), id = LOWORD(m.WParam);
    auto menu = reinterpret_cast<HMENU>(m.LParam);
    TMenuItem* item = nullptr;
    if (!(flags == 0xFFFF && menu == nullptr)) {
      if (flags & MF_POPUP)
        item = GetMenu()->FindItem(GetSubMenu(menu, id));
      else
        item = GetMenu()->FindItem(id, TFindItemKind::fkCommand);
    }
    UnicodeApplication()->SetHint(item ? WideLongHint(GetMenuItemWideHint(item)) : u"");
  }
  TForm::WndProc(m);
  // The menus' first entries get their wide texts back after a change of reading order
  // (every menu of the form) or of the window's place (the main menu).
  if (m.Msg == CM_BIDIMODECHANGED) {
    for (int32_t i = 0; i < GetComponentCount(); ++i)
      if (auto* menu = dynamic_cast<TMenu*>(GetComponent(i))) RefreshFirstTopLevelItem(menu);
  } else if (m.Msg == WM_WINDOWPOSCHANGING) {
    RefreshFirstTopLevelItem(GetMenu());
  }
}

// ---------------------------------------------------------------------------
// TUcApplication

void StartUnicodeApplication(const std::u16string& Title) {
  DefFontData().Name = "Tahoma";
  DefFontData().Height = -16;
  Application->Initialize();
  UnicodeApplication()->SetTitle(Title);
}

TUcApplication* UnicodeApplication() {
  if (gUnicodeApplication || gUnitFinalized) return gUnicodeApplication;
  gUnicodeApplication = new TUcApplication;
  if (WideApiAvailable) {
    gWideCharHook =
        SetWindowsHookExW(WH_GETMESSAGE, WideCharGetMessageHook, nullptr, GetCurrentThreadId());
    if (!gWideCharHook) RaiseLastOSError();
  }
  // Made after the thread's message queue, so ended before it.
  thread_local TUnitFinalization finalization;
  (void)finalization;
  return gUnicodeApplication;
}

TUcApplication::TUcApplication() : TComponent(nullptr) {
  FHookId = Application->HookMainWindow([this](TMessage& m) { return ApplicationWindowHook(m); });
}

TUcApplication::~TUcApplication() {
  if (Application) Application->UnhookMainWindow(FHookId);
}

bool TUcApplication::ApplicationWindowHook(TMessage& m) {
  if (m.Msg != CM_ACTIONEXECUTE) return false;
  auto* action = reinterpret_cast<TBasicAction*>(m.LParam);
  if (!action || typeid(*action) != typeid(THintAction)) return false;
  std::u16string hint = GetHint();
  if (static_cast<THintAction*>(action)->GetHint() != WideToAnsi(hint)) return false;
  m.Result = 1;
  TUcHintAction wide(this);
  wide.SetHint(hint);
  wide.Execute();
  return true;
}

std::u16string TUcApplication::GetTitle() {
  if (!WideApiAvailable) return GetSyncedWideString(FWideTitle, Application->GetTitle());
  HWND wnd = Application->GetHandle();
  auto length = static_cast<int>(DefWindowProcW(wnd, WM_GETTEXTLENGTH, 0, 0));
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  DefWindowProcW(wnd, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                 reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

void TUcApplication::SetTitle(const std::u16string& value) {
  if (!WideApiAvailable) {
    SetSyncedWideString(value, FWideTitle, Application->GetTitle(),
                        [](const std::string& s) { Application->SetTitle(s); });
    return;
  }
  if (GetTitle() != value || !FWideTitle.empty()) {
    // The framework keeps its ANSI title for its own use (message box captions); the
    // window then gets the wide text.
    Application->SetTitle(WideToAnsi(value));
    DefWindowProcW(Application->GetHandle(), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(value.c_str()));
    FWideTitle.clear();
  }
}

std::u16string TUcApplication::GetHint() {
  std::u16string mouse = MouseHint();
  if (Application->GetHint() == WideToAnsi(mouse)) FWideHint = mouse;
  return GetSyncedWideString(FWideHint, Application->GetHint());
}

void TUcApplication::SetHint(const std::u16string& value) {
  SetSyncedWideString(value, FWideHint, Application->GetHint(),
                      [](const std::string& s) { Application->SetHint(s); });
}

void TUcApplication::UpdateWideHint() {
  std::u16string mouse = MouseHint();
  if (Application->GetHint() == WideToAnsi(mouse)) SetHint(mouse);
}

bool TUcApplication::ProcessWideCharMessage(MSG& msg) {
  if (!Application) return false;
  if (!FMainFormChecked && Application->GetMainForm()) {
    if (!dynamic_cast<TUcForm*>(Application->GetMainForm()))
      new TUcAppIdleEventControl(Application->GetMainForm());
    FMainFormChecked = true;
  }
  HWND dialog = Application->GetDialogHandle();
  if ((msg.message != WM_CHAR && msg.message != WM_SYSCHAR) || msg.wParam < 256 ||
      !IsWindowUnicode(msg.hwnd) || (dialog && !IsWindowUnicode(dialog)))
    return false;
  bool handled = false;
  if (Application->OnMessage) Application->OnMessage(msg, handled);
  Application->CancelHint();
  if (handled) return true;
  // A modeless dialog's keyboard interface (its window is a Unicode one) sees it first.
  if (!dialog || !IsDialogMessageW(dialog, &msg)) DispatchMessageW(&msg);
  return true;
}

// ---------------------------------------------------------------------------
// The idle-event control

TUcAppIdleEventControl::TUcAppIdleEventControl(TComponent* owner) : TControl(owner) {
  SetParentFont(false);
  if (auto* form = Application->GetMainForm()) SetParent(form);
  SetVisible(true);
  new TIdleHintUpdater(this);
}

// ---------------------------------------------------------------------------
// Accelerators

bool WideAccelCharMatches(char16_t key, const std::u16string& caption) {
  char16_t wide = key >= 256 ? key : WideCharFromKeyboard(key);
  std::u16string accel = HotKeyCharOf(caption);
  if (accel.empty()) return false;
  return WideUpperCaseText(std::u16string(1, wide)) == WideUpperCaseText(accel);
}
