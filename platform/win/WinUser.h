// The window system with its Windows names, numbers and semantics: window classes
// (ANSI and Unicode), windows and their trees, window procedures and subclassing, the
// conversion of text messages between ANSI and Unicode procedures, messages (sent,
// posted, one queue per user-interface thread), hooks, timers, painting and
// invalidation, scroll bars, focus, capture, keyboard state, cursors, props, atoms,
// system colours and metrics, and the clipboard.
//
// Windows and their messages belong to the thread that created them. PostMessage,
// PostThreadMessage, SendMessage (to a window of another thread: the call waits until
// that thread has handled it), IsWindow and GetWindowThreadProcessId may be called from
// any thread; everything else is for the thread that owns the window.
#pragma once

#include "platform/rtl/WinTypes.h"

#include <cstddef>
#include <functional>

// ---------------------------------------------------------------------------
// Handles and records

struct HWND__;
struct HDC__;
struct HCURSOR__;
struct HMENU__;
struct HHOOK__;
struct HBRUSH__;
using HWND = HWND__*;
using HDC = HDC__*;
using HCURSOR = HCURSOR__*;
using HICON = HCURSOR__*;
using HMENU = HMENU__*;
using HHOOK = HHOOK__*;
using HBRUSH = HBRUSH__*;
using HGLOBAL = void*;
using ATOM = WORD;
using COLORREF = DWORD;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using HOOKPROC = LRESULT (*)(int code, WPARAM, LPARAM);

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPPOINT = POINT*;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};

// ---------------------------------------------------------------------------
// Messages

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_NOTIFYFORMAT = 0x0055;
constexpr UINT WM_CONTEXTMENU = 0x007B;
// Drawing a window into a given DC (wParam): WM_PRINT with PRF_* flags in lParam draws the
// window (its frame with PRF_NONCLIENT, its client area through WM_PRINTCLIENT), the DC's
// origin at the window's top left. By default both copy what the window shows after
// painting it afresh, children included; a window that is not shown gives nothing.
constexpr UINT WM_PRINT = 0x0317;
constexpr UINT WM_PRINTCLIENT = 0x0318;
constexpr LPARAM PRF_CHECKVISIBLE = 0x01;
constexpr LPARAM PRF_NONCLIENT = 0x02;
constexpr LPARAM PRF_CLIENT = 0x04;
constexpr LPARAM PRF_ERASEBKGND = 0x08;
constexpr LPARAM PRF_CHILDREN = 0x10;
constexpr LPARAM PRF_OWNED = 0x20;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020A;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
// A move of a top-level window by its title bar: it begins, it goes on (LParam: the
// window's new screen rectangle, a RECT*), it ends.
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_IME_COMPOSITION = 0x010F;
constexpr UINT WM_IME_CHAR = 0x0286;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// WM_NOTIFYFORMAT
constexpr LRESULT NFR_ANSI = 1;
constexpr LRESULT NFR_UNICODE = 2;
constexpr LPARAM NF_QUERY = 3;
constexpr LPARAM NF_REQUERY = 4;

// WM_ACTIVATE
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_MOUSEACTIVATE
constexpr LRESULT MA_ACTIVATE = 1;
constexpr LRESULT MA_NOACTIVATE = 3;

// WM_NCHITTEST
// The window system's error codes (GetLastError).
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;

constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTHSCROLL = 6;
constexpr LRESULT HTVSCROLL = 7;
constexpr LRESULT HTBORDER = 18;

// Mouse key flags in WParam
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

// Scroll bars: WM_HSCROLL/WM_VSCROLL codes, bars and SCROLLINFO masks
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// WM_GETDLGCODE results
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;

// Dialog keyboard handling
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr WORD DC_HASDEFID = 0x534B;

// ---------------------------------------------------------------------------
// Styles and window longs

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
// The reading order of a window's contents: aligned to the right, read right to left,
// a vertical scroll bar on the left.
constexpr DWORD WS_EX_RIGHT = 0x00001000;
constexpr DWORD WS_EX_RTLREADING = 0x00002000;
constexpr DWORD WS_EX_LEFTSCROLLBAR = 0x00004000;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_LAYERED = 0x00080000;

// Layered windows: a top-level window with WS_EX_LAYERED shows with an opacity (LWA_ALPHA,
// 0 transparent to 255 opaque) and without the pixels of one colour (LWA_COLORKEY), through
// which what lies below shows and the mouse reaches. SetLayeredWindowAttributes fails with
// ERROR_INVALID_PARAMETER for a window without WS_EX_LAYERED or a child window;
// GetLayeredWindowAttributes answers what was set (fails likewise). Taking WS_EX_LAYERED
// away clears them.
constexpr DWORD LWA_COLORKEY = 0x00000001;
constexpr DWORD LWA_ALPHA = 0x00000002;
BOOL SetLayeredWindowAttributes(HWND wnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND wnd, COLORREF* key, BYTE* alpha, DWORD* flags);

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_GLOBALCLASS = 0x4000;

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_HINSTANCE = -6;
constexpr int GWL_HWNDPARENT = -8;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
constexpr int GWL_ID = -12;
constexpr int DWL_MSGRESULT = 0;

constexpr int GCL_HBRBACKGROUND = -10;
constexpr int GCL_HCURSOR = -12;
constexpr int GCL_WNDPROC = -24;
constexpr int GCL_STYLE = -26;

// CW_USEDEFAULT for position and size
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
inline HWND const HWND_DESKTOP = nullptr;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
// Parent of message-only windows: they never show and receive only sent and posted messages.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(-3);

// ShowWindow
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;

// GetWindow
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

// GetAncestor
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;

// RedrawWindow
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;

// ScrollWindowEx
constexpr UINT SW_SCROLLCHILDREN = 0x0001;
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;

// ---------------------------------------------------------------------------
// Message queue, hooks, timers

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

constexpr int WH_GETMESSAGE = 3;
constexpr int HC_ACTION = 0;

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;

// ---------------------------------------------------------------------------
// Virtual-key codes

constexpr WORD VK_LBUTTON = 0x01;
constexpr WORD VK_RBUTTON = 0x02;
constexpr WORD VK_CANCEL = 0x03;
constexpr WORD VK_MBUTTON = 0x04;
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_CLEAR = 0x0C;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_PAUSE = 0x13;
constexpr WORD VK_CAPITAL = 0x14;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_SNAPSHOT = 0x2C;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_HELP = 0x2F;
constexpr WORD VK_LWIN = 0x5B;
constexpr WORD VK_RWIN = 0x5C;
constexpr WORD VK_APPS = 0x5D;
constexpr WORD VK_NUMPAD0 = 0x60;
constexpr WORD VK_MULTIPLY = 0x6A;
constexpr WORD VK_ADD = 0x6B;
constexpr WORD VK_SUBTRACT = 0x6D;
constexpr WORD VK_DECIMAL = 0x6E;
constexpr WORD VK_DIVIDE = 0x6F;
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F10 = 0x79;
constexpr WORD VK_F2 = 0x71;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F12 = 0x7B;
constexpr WORD VK_F24 = 0x87;
constexpr WORD VK_NUMLOCK = 0x90;
constexpr WORD VK_SCROLL = 0x91;
constexpr WORD VK_LSHIFT = 0xA0;
constexpr WORD VK_RSHIFT = 0xA1;
constexpr WORD VK_LCONTROL = 0xA2;
constexpr WORD VK_RCONTROL = 0xA3;
constexpr WORD VK_LMENU = 0xA4;
constexpr WORD VK_RMENU = 0xA5;
constexpr WORD VK_OEM_1 = 0xBA;
constexpr WORD VK_OEM_PLUS = 0xBB;
constexpr WORD VK_OEM_COMMA = 0xBC;
constexpr WORD VK_OEM_MINUS = 0xBD;
constexpr WORD VK_OEM_PERIOD = 0xBE;
constexpr WORD VK_OEM_2 = 0xBF;
constexpr WORD VK_OEM_3 = 0xC0;
constexpr WORD VK_OEM_4 = 0xDB;
constexpr WORD VK_OEM_5 = 0xDC;
constexpr WORD VK_OEM_6 = 0xDD;
constexpr WORD VK_OEM_7 = 0xDE;
// A key message that carries one UTF-16 unit of typed text in the high word of LParam;
// TranslateMessage turns it into a WM_CHAR with that unit.
constexpr WORD VK_PACKET = 0xE7;

// Bits of a key message's LParam
constexpr LPARAM KF_EXTENDED_BIT = 1 << 24;
constexpr LPARAM KF_ALTDOWN_BIT = 1 << 29;
constexpr LPARAM KF_REPEAT_BIT = 1 << 30;
constexpr LPARAM KF_UP_BIT = static_cast<LPARAM>(1u << 31);

// ---------------------------------------------------------------------------
// Cursors, colours, metrics

// Identifiers of the standard cursors for LoadCursor(nullptr, id).
#define VELLUMOR_CURSOR_ID(n) reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(n))
inline LPCWSTR const IDC_ARROW = VELLUMOR_CURSOR_ID(32512);
inline LPCWSTR const IDC_IBEAM = VELLUMOR_CURSOR_ID(32513);
inline LPCWSTR const IDC_WAIT = VELLUMOR_CURSOR_ID(32514);
inline LPCWSTR const IDC_CROSS = VELLUMOR_CURSOR_ID(32515);
inline LPCWSTR const IDC_UPARROW = VELLUMOR_CURSOR_ID(32516);
inline LPCWSTR const IDC_SIZENWSE = VELLUMOR_CURSOR_ID(32642);
inline LPCWSTR const IDC_SIZENESW = VELLUMOR_CURSOR_ID(32643);
inline LPCWSTR const IDC_SIZEWE = VELLUMOR_CURSOR_ID(32644);
inline LPCWSTR const IDC_SIZENS = VELLUMOR_CURSOR_ID(32645);
inline LPCWSTR const IDC_SIZEALL = VELLUMOR_CURSOR_ID(32646);
inline LPCWSTR const IDC_NO = VELLUMOR_CURSOR_ID(32648);
inline LPCWSTR const IDC_HAND = VELLUMOR_CURSOR_ID(32649);
inline LPCWSTR const IDC_APPSTARTING = VELLUMOR_CURSOR_ID(32650);
inline LPCWSTR const IDC_HELP = VELLUMOR_CURSOR_ID(32651);

constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
// The check mark of a menu item.
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_CMOUSEBUTTONS = 43;
constexpr int SM_MOUSEWHEELPRESENT = 75;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

// SystemParametersInfo
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029; // value: NONCLIENTMETRICSW/A with cbSize set

// Help commands (the application's help, TApplication::HelpCommand)
constexpr WORD HELP_CONTEXT = 0x0001; // data: the help context

// Clipboard formats
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;

// Global memory (clipboard data)
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// ---------------------------------------------------------------------------
// Word packing helpers

constexpr WORD LOWORD(uintptr_t v) {
  return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t v) {
  return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr int GET_X_LPARAM(LPARAM lp) {
  return static_cast<short>(LOWORD(static_cast<uintptr_t>(lp)));
}
constexpr int GET_Y_LPARAM(LPARAM lp) {
  return static_cast<short>(HIWORD(static_cast<uintptr_t>(lp)));
}
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<int32_t>((static_cast<uint32_t>(hi & 0xFFFF) << 16) |
                                                  static_cast<uint32_t>(lo & 0xFFFF)));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) {
  return (static_cast<WPARAM>(hi & 0xFFFF) << 16) | static_cast<WPARAM>(lo & 0xFFFF);
}
constexpr LRESULT MAKELRESULT(int lo, int hi) {
  return MAKELPARAM(lo, hi);
}
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM wp) {
  return static_cast<short>(HIWORD(wp));
}
// A resource identifier passed where a name is expected (values below 65536).
inline bool IS_INTRESOURCE(const void* p) {
  return reinterpret_cast<uintptr_t>(p) < 0x10000;
}

// ---------------------------------------------------------------------------
// Threads and processes

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// ---------------------------------------------------------------------------
// Window classes

ATOM RegisterClassA(const WNDCLASSA* wc);
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// Fills wc for a registered class (a class name may also be an atom as integer resource).
// Classes are found whatever the instance, as for global classes.
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc);
int GetClassNameA(HWND wnd, LPSTR buffer, int maxCount);
int GetClassNameW(HWND wnd, LPWSTR buffer, int maxCount);
ULONG_PTR GetClassLongPtrW(HWND wnd, int index);
ULONG_PTR SetClassLongPtrW(HWND wnd, int index, LONG_PTR value);

// ---------------------------------------------------------------------------
// Windows

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND wnd);
BOOL IsWindow(HWND wnd);
BOOL IsWindowUnicode(HWND wnd);
BOOL IsWindowVisible(HWND wnd);
BOOL IsWindowEnabled(HWND wnd);
BOOL IsChild(HWND parent, HWND wnd);
// The placement of a window: its normal (restored) rectangle, which moving and sizing a
// window that is neither minimized nor maximized keep up to date, its show state and its
// minimized and maximized positions ((-1, -1) until set).
struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
constexpr UINT WPF_SETMINPOSITION = 0x0001;
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;
constexpr UINT WPF_ASYNCWINDOWPLACEMENT = 0x0004;
// showCmd is SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED or SW_SHOWNORMAL (also for a hidden window).
BOOL GetWindowPlacement(HWND wnd, WINDOWPLACEMENT* placement);
// Gives the window the normal rectangle and positions, then shows it with showCmd (SW_HIDE
// hides it); a minimized or maximized window keeps its state's geometry until restored.
// A length other than the record's size fails with ERROR_INVALID_PARAMETER.
BOOL SetWindowPlacement(HWND wnd, const WINDOWPLACEMENT* placement);
BOOL IsIconic(HWND wnd);
BOOL IsZoomed(HWND wnd);
DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId);

LONG_PTR GetWindowLongPtrA(HWND wnd, int index);
LONG_PTR GetWindowLongPtrW(HWND wnd, int index);
LONG_PTR SetWindowLongPtrA(HWND wnd, int index, LONG_PTR value);
LONG_PTR SetWindowLongPtrW(HWND wnd, int index, LONG_PTR value);
// The 32-bit names the system's code uses; on this 64-bit platform they carry pointers too.
inline LONG_PTR GetWindowLongA(HWND wnd, int index) {
  return GetWindowLongPtrA(wnd, index);
}
inline LONG_PTR GetWindowLongW(HWND wnd, int index) {
  return GetWindowLongPtrW(wnd, index);
}
inline LONG_PTR SetWindowLongA(HWND wnd, int index, LONG_PTR value) {
  return SetWindowLongPtrA(wnd, index, value);
}
inline LONG_PTR SetWindowLongW(HWND wnd, int index, LONG_PTR value) {
  return SetWindowLongPtrW(wnd, index, value);
}

BOOL SetWindowTextA(HWND wnd, LPCSTR text);
BOOL SetWindowTextW(HWND wnd, LPCWSTR text);
int GetWindowTextA(HWND wnd, LPSTR buffer, int maxCount);
int GetWindowTextW(HWND wnd, LPWSTR buffer, int maxCount);
int GetWindowTextLengthA(HWND wnd);
int GetWindowTextLengthW(HWND wnd);

HWND GetParent(HWND wnd);
HWND SetParent(HWND wnd, HWND newParent);
HWND GetAncestor(HWND wnd, UINT flags);
HWND GetWindow(HWND wnd, UINT cmd);
HWND GetTopWindow(HWND wnd);
HWND GetDesktopWindow();
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND wnd);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);

BOOL ShowWindow(HWND wnd, int cmdShow);
BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL BringWindowToTop(HWND wnd);
BOOL GetWindowRect(HWND wnd, RECT* rect); // screen coordinates
BOOL GetClientRect(HWND wnd, RECT* rect); // (0, 0, client width, client height)
BOOL ClientToScreen(HWND wnd, POINT* pt);
BOOL ScreenToClient(HWND wnd, POINT* pt);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
HWND WindowFromPoint(POINT pt);
HWND ChildWindowFromPoint(HWND parent, POINT pt);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

BOOL EnableWindow(HWND wnd, BOOL enable); // returns whether it was disabled before
HWND SetFocus(HWND wnd);
HWND GetFocus();
HWND SetActiveWindow(HWND wnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND wnd);
// The active window while the program has the keyboard; nullptr while another program has
// it (its windows are none of the program's).
HWND GetForegroundWindow();
HWND SetCapture(HWND wnd);
BOOL ReleaseCapture();
HWND GetCapture();

BOOL SetPropA(HWND wnd, LPCSTR name, HANDLE data);
BOOL SetPropW(HWND wnd, LPCWSTR name, HANDLE data);
HANDLE GetPropA(HWND wnd, LPCSTR name);
HANDLE GetPropW(HWND wnd, LPCWSTR name);
HANDLE RemovePropA(HWND wnd, LPCSTR name);
HANDLE RemovePropW(HWND wnd, LPCWSTR name);

// Global atoms: names compared without case; a name "#123" or an integer resource is the
// integer atom 123. Added names are counted; GlobalDeleteAtom drops one count.
ATOM GlobalAddAtomA(LPCSTR name);
ATOM GlobalAddAtomW(LPCWSTR name);
ATOM GlobalFindAtomA(LPCSTR name);
ATOM GlobalDeleteAtom(ATOM atom);
UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);
// A message number in 0xC000..0xFFFF, the same for the same name (without case).
UINT RegisterWindowMessageA(LPCSTR name);
UINT RegisterWindowMessageW(LPCWSTR name);

// ---------------------------------------------------------------------------
// Window procedures and messages

// A window procedure that calls a function object: how a method of an object becomes a
// window procedure (the framework's object instances). As many exist at a time as memory
// allows; nullptr (last error ERROR_NOT_ENOUGH_MEMORY) when no more can be made. Free it
// when the window no longer uses it; a freed one is handed out again.
WNDPROC CreateWndProcThunk(std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> target);
void FreeWndProcThunk(WNDPROC thunk);

LRESULT CallWindowProcA(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL GetMessageA(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax);
BOOL GetMessageW(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL PeekMessageW(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// Dialog keyboard interface for messages of dlg and its descendants: Tab and Shift+Tab
// move the focus among WS_TABSTOP controls, Enter sends WM_COMMAND with the id of the
// focused push button, else of the default button (DM_GETDEFID, else IDOK), Escape sends
// IDCANCEL, unless the control asks for those keys through WM_GETDLGCODE; every other
// message is translated and dispatched. Afterwards the default frame is brought up to
// the focus (ShowDefaultPushButton). Returns FALSE for messages of other windows.
BOOL IsDialogMessageW(HWND dlg, MSG* msg);
BOOL IsDialogMessageA(HWND dlg, MSG* msg);
// The default frame (BS_DEFPUSHBUTTON) of a dialog that names its default button
// (DM_GETDEFID answered with DC_HASDEFID): while a push button of dlg has the focus it
// carries the frame, since Enter presses it; otherwise the dialog's default button does.
// Every other push button of dlg is shown without it. A dialog that names no default
// button is left as it is.
void ShowDefaultPushButton(HWND dlg);
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
// The next (or previous) visible, enabled control of ctl's group, going round; ctl
// itself when it is alone; nullptr when ctl is not in dlg.
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);
// Waits until the thread's queue holds a message (or a timer or repaint is due).
BOOL WaitMessage();
DWORD GetMessageTime();
DWORD GetMessagePos();
BOOL InSendMessage();

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND wnd, UINT_PTR id);

// ---------------------------------------------------------------------------
// Painting

HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND wnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND wnd);       // client area; nullptr: the screen
HDC GetWindowDC(HWND wnd); // whole window, non-client area included
int ReleaseDC(HWND wnd, HDC dc);
BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND wnd, const RECT* rect);
BOOL UpdateWindow(HWND wnd);
BOOL GetUpdateRect(HWND wnd, RECT* rect, BOOL erase);
BOOL RedrawWindow(HWND wnd, const RECT* update, void* updateRgn, UINT flags);
BOOL LockWindowUpdate(HWND wnd);
BOOL ScrollWindow(HWND wnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect);
int ScrollWindowEx(HWND wnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect,
                   void* updateRgn, RECT* updateRect, UINT flags);

// ---------------------------------------------------------------------------
// Scroll bars of a window (WS_HSCROLL, WS_VSCROLL): 32-bit ranges and positions

int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND wnd, int bar);
BOOL SetScrollRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND wnd, int bar, int* minPos, int* maxPos);
BOOL ShowScrollBar(HWND wnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND wnd, UINT bar, UINT arrows);

// ---------------------------------------------------------------------------
// Keyboard, mouse and cursors

// The state of a virtual key: bit 15 set while the key is down, bit 0 toggled by each press.
int16_t GetKeyState(int vk);
int16_t GetAsyncKeyState(int vk);
BOOL GetKeyboardState(BYTE* state); // 256 bytes, bit 7 down, bit 0 toggled
// MAPVK_VK_TO_VSC: the key's scan code (0x100 added for keys of the extended block);
// MAPVK_VK_TO_CHAR: its unshifted character.
UINT MapVirtualKeyW(UINT code, UINT mapType);
constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VK_TO_CHAR = 2;
// The name of the key whose scan code is in bits 16..23 of lParam (bit 24: the extended
// key of that code) into buffer (size characters with the zero); returns its length, 0
// for a key without a name.
int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size);

// ---------------------------------------------------------------------------
// Icons and cursors made of images

// The standard icons, drawn by this window system (32 x 32 with soft edges).
inline LPCWSTR const IDI_APPLICATION = VELLUMOR_CURSOR_ID(32512);
inline LPCWSTR const IDI_HAND = VELLUMOR_CURSOR_ID(32513);
inline LPCWSTR const IDI_QUESTION = VELLUMOR_CURSOR_ID(32514);
inline LPCWSTR const IDI_EXCLAMATION = VELLUMOR_CURSOR_ID(32515);
inline LPCWSTR const IDI_ASTERISK = VELLUMOR_CURSOR_ID(32516);
inline LPCWSTR const IDI_ERROR = IDI_HAND;
inline LPCWSTR const IDI_WARNING = IDI_EXCLAMATION;
inline LPCWSTR const IDI_INFORMATION = IDI_ASTERISK;
#undef VELLUMOR_CURSOR_ID

struct HBITMAP__;
// A resource number in the place of a resource name.
inline LPCWSTR MAKEINTRESOURCEW(int id) {
  return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}
inline LPCSTR MAKEINTRESOURCEA(int id) {
  return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}
struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP__* hbmMask;
  HBITMAP__* hbmColor;
};
constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;
constexpr UINT DI_DEFAULTSIZE = 0x0008;

// LoadIcon gives a standard icon for the IDI_ numbers (shared: DestroyIcon leaves it),
// otherwise the icon the program registered under that resource name or number (the
// program is a single module: the module handle does not matter).
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// An icon or cursor from a colour bitmap and a monochrome mask (white: transparent); a
// missing colour bitmap makes the mask's upper half the AND mask and its lower half the
// XOR image, as for monochrome icons.
HICON CreateIconIndirect(ICONINFO* info);
// Copies of the icon's mask and colour bitmaps, which the caller deletes.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
// Draws the icon at (x, y), blending its soft edges; DrawIconEx stretches it to cx x cy
// (0: its own size, or 32 x 32 with DI_DEFAULTSIZE). DI_IMAGE alone draws the colours
// without transparency, DI_MASK alone the mask.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker,
                UINT flags);
// A cursor from monochrome AND and XOR planes (rows of whole 16-bit words): AND 1 XOR 0 is
// transparent, AND 0 gives black (XOR 0) or white (XOR 1), AND 1 XOR 1 the inverse of
// the screen (drawn black).
HCURSOR CreateCursor(HINSTANCE instance, int xHotspot, int yHotspot, int width, int height,
                     const void* andPlane, const void* xorPlane);
BOOL DestroyCursor(HCURSOR cursor);
// The program's own icon and cursor resources: the icon or cursor answered by
// LoadIcon/LoadCursor for this resource name (letter case ignored) or number (given as
// MAKEINTRESOURCE). The registry takes the handle over. A standard cursor may be
// registered (for instance IDC_HAND for a hand cursor), and is shown as that shape.
BOOL RegisterIconResource(LPCWSTR name, HICON icon);
// The standard shape of a cursor registered from a standard one, or nullptr.
LPCWSTR StandardCursorOf(HCURSOR cursor);

// A standard cursor for the IDC_ numbers, otherwise the cursor the program registered under
// that resource name or number (RegisterIconResource), or nullptr.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
int ShowCursor(BOOL show);
UINT GetDoubleClickTime();
// The caret of a thread blinks: shown, it appears and disappears every blink time (530 ms
// unless set), a timer of the thread's timer list; moved, it shows at once.
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT milliseconds);
BOOL CreateCaret(HWND wnd, void* bitmap, int width, int height);
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* pt);
BOOL ShowCaret(HWND wnd);
BOOL HideCaret(HWND wnd);
BOOL MessageBeep(UINT type);

// ---------------------------------------------------------------------------
// System colours and metrics: a fixed classic table

DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
int GetSystemMetrics(int index);
BOOL SystemParametersInfoW(UINT action, UINT param, void* value, UINT winIni);
BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT winIni);

// ---------------------------------------------------------------------------
// Clipboard and global memory

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem); // nullptr on success
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes ownership of data. CF_TEXT and CF_UNICODETEXT are kept as one text
// and each is offered in the other form too.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// ---------------------------------------------------------------------------
// Rectangles and points

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL CopyRect(RECT* dst, const RECT* src);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT pt);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b);
int MulDiv(int number, int numerator, int denominator);
