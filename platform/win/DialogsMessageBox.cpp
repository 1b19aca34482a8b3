// The message box: a captioned popup window with the text in a STATIC control and a row
// of push buttons, run in a loop of its own that handles Tab, the arrows, Enter and
// Escape the way a dialog does.
#include "platform/win/WinDialogs.h"

#include "platform/win/CtrlInternal.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex gHookMutex;
std::function<void(HWND)> gHook;

constexpr LPCWSTR kClass = u"VellumorMessageBox";
constexpr int kButtonWidth = 75, kButtonHeight = 23, kGap = 6, kMargin = 12;

struct BoxState {
  HICON icon = nullptr; // the MB_ICON* icon, drawn at the top left
  int result = 0;
  int cancelId = 0;  // what Escape and closing answer; 0: they do nothing
  int defaultId = 0; // the button Enter presses while the focus is on none
  std::vector<HWND> buttons;
};

BoxState* StateOf(HWND wnd) {
  return static_cast<BoxState*>(GetPropW(wnd, kClass));
}

LRESULT BoxProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  BoxState* s = StateOf(wnd);
  switch (msg) {
  case WM_COMMAND:
    if (s && HIWORD(wp) == BN_CLICKED && lp) s->result = LOWORD(wp);
    return 0;
  case WM_CLOSE:
    if (s && s->cancelId) s->result = s->cancelId;
    return 0;
  case DM_GETDEFID:
    if (s) return MAKELRESULT(s->defaultId, DC_HASDEFID);
    break;
  case WM_PAINT:
    if (s && s->icon) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      DrawIcon(dc, kMargin, kMargin, s->icon);
      EndPaint(wnd, &ps);
      return 0;
    }
    break;
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

void RegisterBoxClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = BoxProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
  });
}

struct ButtonDef {
  int id;
  const char16_t* text;
};

std::vector<ButtonDef> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
  case MB_OKCANCEL:
    return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
  case MB_ABORTRETRYIGNORE:
    return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
  case MB_YESNOCANCEL:
    return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
  case MB_YESNO:
    return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
  case MB_RETRYCANCEL:
    return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
  default:
    return {{IDOK, u"OK"}};
  }
}

// Moves the focus among the buttons by step (wrapping); the default frame follows it.
void FocusStep(HWND box, BoxState& s, int step) {
  HWND f = GetFocus();
  int n = static_cast<int>(s.buttons.size()), at = 0;
  for (int i = 0; i < n; ++i)
    if (s.buttons[static_cast<size_t>(i)] == f) at = i;
  SetFocus(s.buttons[static_cast<size_t>(((at + step) % n + n) % n)]);
  ShowDefaultPushButton(box);
}

// Keys of the box's loop: true when the key was the dialog's.
bool DialogKey(HWND box, BoxState& s, const MSG& m) {
  if (m.message != WM_KEYDOWN && m.message != WM_CHAR) return false;
  if (m.message == WM_CHAR) return m.wParam == u'\r' || m.wParam == 27 || m.wParam == u'\t';
  switch (m.wParam) {
  case VK_TAB:
    FocusStep(box, s, GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
    return true;
  case VK_LEFT:
  case VK_UP:
    FocusStep(box, s, -1);
    return true;
  case VK_RIGHT:
  case VK_DOWN:
    FocusStep(box, s, 1);
    return true;
  case VK_RETURN: {
    HWND f = GetFocus();
    for (HWND b : s.buttons)
      if (b == f) s.result = GetDlgCtrlID(b);
    return true;
  }
  case VK_ESCAPE:
    SendMessageW(box, WM_CLOSE, 0, 0);
    return true;
  default:
    return false;
  }
}

} // namespace

void SetDialogHook(std::function<void(HWND dialog)> hook) {
  std::lock_guard lock(gHookMutex);
  gHook = std::move(hook);
}

void CallDialogHook(HWND dialog) {
  std::function<void(HWND)> hook;
  {
    std::lock_guard lock(gHookMutex);
    hook = gHook;
  }
  if (hook) hook(dialog);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return MessageBoxWithFontW(owner, text, caption, type, nullptr);
}

int MessageBoxWithFontW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, HFONT font) {
  owner = DialogOwner(owner);
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  RegisterStandardControls();
  RegisterBoxClass();
  std::u16string body = text ? text : u"";
  std::u16string title = caption ? caption : u"Error";
  auto defs = ButtonsOf(type);
  BoxState state;
  for (auto& d : defs)
    if (d.id == IDCANCEL) state.cancelId = IDCANCEL;
  if (defs.size() == 1) state.cancelId = IDOK;

  // Measure the text to size the box.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT tr{0, 0, 400, 0};
  DrawTextW(dc, body.c_str(), static_cast<int>(body.size()), &tr,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  // Buttons of the usual size, higher for a larger font.
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int buttonHeight = std::max<int>(kButtonHeight, tm.tmHeight + 8);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  switch (type & MB_ICONMASK) {
  case MB_ICONHAND:
    state.icon = LoadIconW(nullptr, IDI_HAND);
    break;
  case MB_ICONQUESTION:
    state.icon = LoadIconW(nullptr, IDI_QUESTION);
    break;
  case MB_ICONEXCLAMATION:
    state.icon = LoadIconW(nullptr, IDI_EXCLAMATION);
    break;
  case MB_ICONASTERISK:
    state.icon = LoadIconW(nullptr, IDI_ASTERISK);
    break;
  default:
    break;
  }
  // The icon stands left of the text, which is at least as high as the icon.
  int textX = kMargin + (state.icon ? 32 + kMargin : 0);
  int textH = state.icon ? std::max<int>(tr.bottom, 32) : tr.bottom;
  int n = static_cast<int>(defs.size());
  int rowWidth = n * kButtonWidth + (n - 1) * kGap;
  int clientW = std::max<int>(textX - kMargin + tr.right, rowWidth) + 2 * kMargin;
  int clientH = kMargin + textH + kMargin + buttonHeight + kMargin;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT wr{0, 0, clientW, clientH};
  AdjustWindowRectEx(&wr, style, FALSE, WS_EX_DLGMODALFRAME);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  const POINT at = DialogPosition(owner, w, h);

  HWND box = CreateWindowExW(WS_EX_DLGMODALFRAME, kClass, title.c_str(), style, at.x, at.y, w, h,
                             owner, nullptr, nullptr, nullptr);
  if (!box) return 0;
  SetPropW(box, kClass, &state);
  HWND label = CreateWindowExW(0, u"STATIC", body.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                               textX, kMargin + (textH - tr.bottom) / 2, tr.right, tr.bottom, box,
                               nullptr, nullptr, nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  int bx = (clientW - rowWidth) / 2, by = clientH - kMargin - buttonHeight;
  size_t def = std::min<size_t>((type >> 8) & 3, defs.size() - 1);
  state.defaultId = defs[def].id;
  for (size_t i = 0; i < defs.size(); ++i) {
    DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND b = CreateWindowExW(0, u"BUTTON", defs[i].text, bs, bx, by, kButtonWidth, buttonHeight,
                             box, reinterpret_cast<HMENU>(static_cast<uintptr_t>(defs[i].id)),
                             nullptr, nullptr);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    state.buttons.push_back(b);
    bx += kButtonWidth + kGap;
  }
  bool ownerEnabled = owner && IsWindowEnabled(owner);
  if (ownerEnabled) EnableWindow(owner, FALSE);
  ShowWindow(box, SW_SHOW);
  SetActiveWindow(box);
  SetFocus(state.buttons[def]);
  CallDialogHook(box);

  MSG m;
  while (state.result == 0) {
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      CallDialogHook(box);
      if (state.result) break;
      if (!PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      // The quit message belongs to the loop outside: leave it for that loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      if (!state.result) state.result = state.cancelId ? state.cancelId : defs[def].id;
      break;
    }
    bool forBox = m.hwnd == box || IsChild(box, m.hwnd);
    if (forBox && DialogKey(box, state, m)) continue;
    // Input for other windows of the thread is dropped while the box is modal.
    bool input = (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
                 (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST);
    if (input && !forBox) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
    // A press on a button moves the focus, and the default frame with it.
    if (forBox && IsWindow(box)) ShowDefaultPushButton(box);
  }
  if (ownerEnabled) EnableWindow(owner, TRUE);
  DestroyWindow(box);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return state.result;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::u16string t = AnsiToWide(text ? text : ""), c = AnsiToWide(caption ? caption : "Error");
  return MessageBoxW(owner, t.c_str(), caption ? c.c_str() : nullptr, type);
}
