// The default window procedure: window text, closing, context menus, erasing and painting,
// the non-client messages, cursors, printing, moves and sizes, and control colours.
#include "platform/win/WinInternal.h"
#include "platform/win/WinMdi.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>

using namespace vwin;

namespace {

// Answers the window messages that a window's own procedure leaves over, working on the Window
// record found from the handle. The two entry points at the end differ in one flag, which tells
// how text pointers in the parameters are read and written; the stored text is UTF-16 either way.
// Several cases turn a raw message into a more general one and send it to the window again, so its
// procedure can step in at each stage: Alt+F4 becomes WM_SYSCOMMAND, then WM_CLOSE, then
// DestroyWindow. Others ask or hand over to the parent, and an unknown handle or message gives 0.
LRESULT DefWindowProcCommon(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  Window* w = FindWindowRec(wnd);
  if (!w) return 0;
  switch (msg) {
  case WM_NCCREATE: {
    // The wide structure is used for both callers, since the ANSI one differs just in the type its
    // string pointers point to; lpszName is cast back when the caller is ANSI.
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    if (cs && cs->lpszName)
      w->text = unicode ? std::u16string(cs->lpszName)
                        : AnsiToWide(reinterpret_cast<LPCSTR>(cs->lpszName));
    // A zero answer here would make window creation fail.
    return TRUE;
  }
  case WM_SETTEXT:
    w->text = !lParam   ? std::u16string()
              : unicode ? std::u16string(reinterpret_cast<LPCWSTR>(lParam))
                        : AnsiToWide(reinterpret_cast<LPCSTR>(lParam));
    // A child's text is drawn by the child itself; a window without a parent has a title that the
    // backend shows.
    if (!w->parent) CurrentBackend().TopTitle(w);
    return TRUE;
  case WM_GETTEXT: {
    // Leaving here on a zero size also keeps the subtraction of 1 below from wrapping round to a
    // huge count.
    if (wParam == 0 || !lParam) return 0;
    if (unicode) {
      // wParam counts the closing zero: a buffer of 4 for "Hello" receives "Hel" and the zero, and
      // the answer is 3.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(reinterpret_cast<char16_t*>(lParam), w->text.data(), n * sizeof(char16_t));
      reinterpret_cast<char16_t*>(lParam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    // The limit and the answer count bytes of the converted text here, not UTF-16 units.
    auto a = WideToAnsi(w->text);
    size_t n = std::min(a.size(), static_cast<size_t>(wParam) - 1);
    std::memcpy(reinterpret_cast<char*>(lParam), a.data(), n);
    reinterpret_cast<char*>(lParam)[n] = 0;
    return static_cast<LRESULT>(n);
  }
  case WM_GETTEXTLENGTH:
    // The ANSI length is measured on the converted text, because a character may take more than
    // one byte in the code page.
    return static_cast<LRESULT>(unicode ? w->text.size() : WideToAnsi(w->text).size());
  case WM_CLOSE:
    DestroyWindow(wnd);
    return 0;
  case WM_SYSCOMMAND:
    // The low four bits are masked off before the comparison, so 0xF063 closes the window just as
    // 0xF060 does. Other system commands end here without effect.
    if ((wParam & 0xFFF0) == 0xF060) SendMessageInternal(wnd, WM_CLOSE, 0, 0, true);
    return 0;
  case WM_SYSKEYDOWN:
    if (wParam == VK_F4 && (lParam & KF_ALTDOWN_BIT) && !w->parent)
      SendMessageInternal(wnd, WM_SYSCOMMAND, 0xF060, 0, true);
    // Shift+F10 asks for the context menu of the focused window, at no mouse position.
    else if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0 && !(lParam & KF_ALTDOWN_BIT))
      SendMessageInternal(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(-1, -1),
                          true);
    // Alt (its first press, not a repeat) and F10 alone are the menu bar's keys.
    else if ((wParam == VK_MENU && !(lParam & KF_REPEAT_BIT)) ||
             (wParam == VK_F10 && GetKeyState(VK_CONTROL) >= 0 && !(lParam & KF_ALTDOWN_BIT)))
      MenuKeyPressed(wParam);
    return 0;
  case WM_KEYUP:
  case WM_SYSKEYUP:
    // The menu key asks for the context menu when it is released.
    if (wParam == VK_APPS)
      SendMessageInternal(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(-1, -1),
                          true);
    // Released with nothing pressed in between, Alt or F10 asks the top-level window,
    // whatever window inside it has the focus, for its menu bar's first menu.
    else if (msg == WM_SYSKEYUP && MenuKeyReleased(wParam))
      SendMessageInternal(GetAncestor(wnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0, true);
    return 0;
  case WM_RBUTTONUP: {
    // Releasing the right button asks for the context menu at the mouse's screen point.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // WM_CONTEXTMENU carries a screen point, while the button message came with client
    // coordinates.
    ClientToScreen(wnd, &p);
    SendMessageInternal(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(p.x, p.y),
                        true);
    return 0;
  }
  case WM_NCRBUTTONUP:
    // Non-client mouse messages already carry screen coordinates, so lParam goes on unchanged.
    SendMessageInternal(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), lParam, true);
    return 0;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    // The empty pair marks the window as painted; without it WM_PAINT would keep coming back.
    BeginPaint(wnd, &ps);
    EndPaint(wnd, &ps);
    return 0;
  }
  case WM_ERASEBKGND: {
    HBRUSH b = w->cls->background;
    // Zero tells the sender that nothing was erased.
    if (!b) return 0;
    auto v = reinterpret_cast<uintptr_t>(b);
    // A class background may be a system colour index plus one instead of a brush handle: 16
    // stands for colour 15. The added one keeps index 0 apart from "no brush".
    if (v > 0 && v <= 31) b = GetSysColorBrush(static_cast<int>(v) - 1);
    RECT r = ClientRectOf(w);
    FillRect(reinterpret_cast<HDC>(wParam), &r, b);
    return 1;
  }
  case WM_NCPAINT:
    DrawNonClient(w);
    return 0;
  case WM_NCHITTEST:
    return NonClientHitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  case WM_NCLBUTTONDOWN:
    HandleScrollBarMouse(w, msg, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  case WM_NCMOUSEMOVE:
  case WM_NCLBUTTONUP:
    // Input that was routed before the scroll bar took the capture.
    if (w->track.bar >= 0)
      HandleScrollBarMouse(w, msg == WM_NCLBUTTONUP ? WM_LBUTTONUP : WM_MOUSEMOVE,
                           POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  case WM_MOUSEMOVE:
  case WM_LBUTTONUP:
    // A bar of 0 or more means that a scroll bar is being dragged. The point is converted because
    // HandleScrollBarMouse is given screen points in the non-client cases too.
    if (w->track.bar >= 0) {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(wnd, &p);
      HandleScrollBarMouse(w, msg, p);
    }
    return 0;
  case WM_SETCURSOR: {
    if (w->parent && SendMessageInternal(w->parent->handle, WM_SETCURSOR, wParam, lParam, true))
      return TRUE;
    if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
      if (w->cls->cursor) {
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      return FALSE;
    }
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return FALSE;
  }
  case WM_MOUSEACTIVATE:
    if (w->parent) {
      // The parent is asked first and a nonzero answer from it is final.
      LRESULT r = SendMessageInternal(w->parent->handle, msg, wParam, lParam, true);
      if (r) return r;
    }
    return MA_ACTIVATE;
  case WM_PRINT: {
    // Only what is shown can be copied.
    if (!IsVisibleDeep(w)) return 0;
    auto dc = reinterpret_cast<HDC>(wParam);
    // The copy below is taken from the window's own surface, so everything is redrawn first to
    // bring that up to date.
    RedrawWindow(wnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The painting runs window procedures, which may destroy this window; w must not be used after
    // that.
    if (!IsWindow(wnd)) return 0;
    if (lParam & PRF_NONCLIENT) {
      HDC from = GetWindowDC(wnd);
      BitBlt(dc, 0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top, from, 0, 0,
             SRCCOPY);
      ReleaseDC(wnd, from);
    }
    if (lParam & PRF_CLIENT) {
      // The client area at its place in the window.
      RECT in = NonClientInsets(w);
      POINT old;
      // With the origin moved, the WM_PRINTCLIENT handler can draw from 0,0 and still land inside
      // the frame. The old origin is put back for the caller.
      OffsetViewportOrgEx(dc, in.left, in.top, &old);
      SendMessageInternal(wnd, WM_PRINTCLIENT, wParam, lParam, true);
      SetViewportOrgEx(dc, old.x, old.y, nullptr);
    }
    return 0;
  }
  case WM_PRINTCLIENT: {
    if (!IsVisibleDeep(w)) return 0;
    // Without RDW_INVALIDATE this just finishes painting that is already due, unlike WM_PRINT,
    // which redraws the whole window.
    RedrawWindow(wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (!IsWindow(wnd)) return 0;
    RECT cr = ClientRectOf(w);
    HDC from = GetDC(wnd);
    BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, cr.right, cr.bottom, from, 0, 0, SRCCOPY);
    ReleaseDC(wnd, from);
    return 0;
  }
  case WM_MOUSEWHEEL:
  case WM_CONTEXTMENU:
    // An unhandled wheel turn or menu request climbs from parent to parent until a window deals
    // with it or the top is reached.
    if (w->parent) return SendMessageInternal(w->parent->handle, msg, wParam, lParam, true);
    return 0;
  case WM_WINDOWPOSCHANGED: {
    auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
    if (!(wp->flags & SWP_NOMOVE)) {
      RECT in = NonClientInsets(w);
      // WM_MOVE reports the corner of the client area, not of the frame: a left edge of 100 with
      // an inset of 4 is sent as 104. A procedure that keeps WM_WINDOWPOSCHANGED to itself gets
      // neither WM_MOVE nor WM_SIZE from here.
      SendMessageInternal(wnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + in.left, w->rect.top + in.top),
                          true);
    }
    if (!(wp->flags & SWP_NOSIZE)) {
      RECT cr = ClientRectOf(w);
      WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                    : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                               : SIZE_RESTORED;
      SendMessageInternal(wnd, WM_SIZE, kind, MAKELPARAM(cr.right, cr.bottom), true);
    }
    return 0;
  }
  case WM_SETREDRAW:
    if (wParam)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~WS_VISIBLE;
    UnindexChild(w);
    IndexChild(w);
    return 0;
  case WM_ACTIVATE:
    // A minimised window is activated without being given the focus.
    if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(wnd);
    return 0;
  case WM_CANCELMODE:
    if (GetCapture() == wnd) ReleaseCapture();
    return 0;
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORSTATIC: {
    auto dc = reinterpret_cast<HDC>(wParam);
    // Edits and list boxes get the window colours, buttons and static texts those of the button
    // face. The text background and the returned brush use the same colour, so no boxes show
    // behind the letters.
    bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE));
  }
  case WM_NOTIFYFORMAT:
    // The answer follows the character set of the control that asks (wParam), not that of this
    // window.
    if (lParam == NF_QUERY)
      return IsWindowUnicode(reinterpret_cast<HWND>(wParam)) ? NFR_UNICODE : NFR_ANSI;
    return 0;
  default:
    return 0;
  }
}

} // namespace

LRESULT DefWindowProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcCommon(wnd, msg, wParam, lParam, false);
}
LRESULT DefWindowProcW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcCommon(wnd, msg, wParam, lParam, true);
}
