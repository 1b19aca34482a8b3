// Multiple-document windows with the Windows names, numbers and semantics: the
// "MDICLIENT" class that keeps a frame's document windows (creation, activation, the
// maximized child, cascading, tiling, icons, scrolling, the window list of the window
// menu), the default procedures of the frame and of its children, the keyboard
// accelerators of the children, and the non-client area this window system draws for the
// children (caption, system menu, buttons, sizing edges) with its hit-test codes and
// system commands.
#pragma once

#include "platform/win/ImageList.h"
#include "platform/win/WinMenu.h"
#include "platform/win/WinUser.h"

constexpr UINT WM_CHILDACTIVATE = 0x0022;
constexpr UINT WM_MDICREATE = 0x0220;
constexpr UINT WM_MDIDESTROY = 0x0221;
constexpr UINT WM_MDIACTIVATE = 0x0222;
constexpr UINT WM_MDIRESTORE = 0x0223;
constexpr UINT WM_MDINEXT = 0x0224;
constexpr UINT WM_MDIMAXIMIZE = 0x0225;
constexpr UINT WM_MDITILE = 0x0226;
constexpr UINT WM_MDICASCADE = 0x0227;
constexpr UINT WM_MDIICONARRANGE = 0x0228;
constexpr UINT WM_MDIGETACTIVE = 0x0229;
constexpr UINT WM_MDISETMENU = 0x0230;
constexpr UINT WM_MDIREFRESHMENU = 0x0234;

// A document window of an MDI client.
constexpr DWORD WS_EX_MDICHILD = 0x00000040;
// The client's children keep the styles they are created with.
constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;
// WM_MDITILE: side by side (vertical), one above the other (horizontal); disabled
// children left where they are. WM_MDICASCADE: MDITILE_SKIPDISABLED too.
constexpr WPARAM MDITILE_VERTICAL = 0x0000;
constexpr WPARAM MDITILE_HORIZONTAL = 0x0001;
constexpr WPARAM MDITILE_SKIPDISABLED = 0x0002;

// Hit-test codes of a window's frame (WM_NCHITTEST).
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTSYSMENU = 3;
constexpr LRESULT HTMINBUTTON = 8;
constexpr LRESULT HTMAXBUTTON = 9;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTCLOSE = 20;

// The edges a window is sized by (the low bits of SC_SIZE, the edge of WM_SIZING): each
// is its hit-test code (HTLEFT ... HTBOTTOMRIGHT) less WMSZ_HITTEST_OFFSET.
constexpr int WMSZ_LEFT = 1;
constexpr int WMSZ_RIGHT = 2;
constexpr int WMSZ_TOP = 3;
constexpr int WMSZ_TOPLEFT = 4;
constexpr int WMSZ_TOPRIGHT = 5;
constexpr int WMSZ_BOTTOM = 6;
constexpr int WMSZ_BOTTOMLEFT = 7;
constexpr int WMSZ_BOTTOMRIGHT = 8;
constexpr LRESULT WMSZ_HITTEST_OFFSET = HTLEFT - WMSZ_LEFT;

// System commands (WM_SYSCOMMAND; the low four bits are the system's own). SC_SIZE plus
// a WMSZ_ edge sizes from that edge.
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_NEXTWINDOW = 0xF040;
constexpr WPARAM SC_PREVWINDOW = 0xF050;
constexpr WPARAM SC_CLOSE = 0xF060;
// A menu from the keyboard: 0 the menu bar's first menu (Alt alone, F10, sent to the
// top-level window), '-' an MDI child's system menu.
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;

// An MDI client created with WS_HSCROLL and WS_VSCROLL scrolls its children: a bar shows
// while the children reach beyond the client area (none while one is maximized), its
// range covering the client area and every child at position 0; using it moves all the
// children, and the range is taken again once the bar is let go and whenever a child
// moves or changes size (after the end of a move or size with the mouse or keys).

// The creation parameter of an MDI client: the window menu that lists the children and
// the command of the first child's entry (the children have the commands that follow).
struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu;
  UINT idFirstChild;
};

// WM_MDICREATE (sent with SendMessageW): the child to create. The child's WM_CREATE
// carries a pointer to it as its creation parameter.
struct MDICREATESTRUCTW {
  LPCWSTR szClass;
  LPCWSTR szTitle;
  HINSTANCE hOwner;
  int x;
  int y;
  int cx;
  int cy;
  DWORD style;
  LPARAM lParam;
};

// Creates a document window of the MDI client parent (WM_MDICREATE): a child window with
// caption, system menu, sizing frame and the three buttons (unless the client has
// MDIS_ALLCHILDSTYLES), shown and made the active one; CW_USEDEFAULT places it below and
// right of the previous one, three quarters of the client's size. A maximized child stays
// so: the new one is maximized in its place. nullptr with the last error when the class
// or the client is unknown.
HWND CreateMDIWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                      int height, HWND parent, HINSTANCE instance, LPARAM param);
HWND CreateMDIWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                      int height, HWND parent, HINSTANCE instance, LPARAM param);

// The default procedure of an MDI frame with its client window: the window-list commands
// activate their child; the frame's text is its own title, shown as "Title - [Child]"
// while a child is maximized; WM_SIZE fills the frame with the client; the focus and the
// frame's activation go to the active child; SC_NEXTWINDOW and SC_PREVWINDOW cycle the
// children. Everything else goes to DefWindowProc.
LRESULT DefFrameProcW(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);

// The default procedure of an MDI child: its non-client area (hit tests; the caption
// dragged moves it after the pointer, which stays inside the client meanwhile, so that the
// child may go partly outside; the edges size it; the buttons minimize, maximize, restore
// and close it; the system menu, opened by its icon or SC_KEYMENU with '-'), its system
// commands, its activation when it gets the focus, its text in the frame's title and the
// window list, and WM_CLOSE as WM_MDIDESTROY. Everything else goes to DefWindowProc.
LRESULT DefMDIChildProcW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The children's keys, for a message loop before it translates msg: Ctrl+F4 closes the
// active child (SC_CLOSE), Ctrl+F6 activates the next and Ctrl+Shift+F6 the previous
// (SC_NEXTWINDOW, SC_PREVWINDOW), Alt+minus opens its system menu (SC_KEYMENU with '-').
// TRUE when msg was one of them.
BOOL TranslateMDISysAccel(HWND client, MSG* msg);

// The window's system menu (an MDI child's: Restore, Move, Size, Minimize, Maximize,
// Close, Next, with the commands SC_*), its entries enabled for the window's state; the
// window keeps it. nullptr for a window without one.
HMENU GetSystemMenu(HWND wnd, BOOL revert);

// The buttons of a caption, drawn by DrawFrameControl (ImageList.h): DFC_CAPTION with
// DFCS_CAPTIONCLOSE, DFCS_CAPTIONMIN, DFCS_CAPTIONMAX or DFCS_CAPTIONRESTORE, and
// DFCS_PUSHED while pressed.
constexpr UINT DFC_CAPTION = 1;
constexpr UINT DFCS_CAPTIONCLOSE = 0x0000;
constexpr UINT DFCS_CAPTIONMIN = 0x0001;
constexpr UINT DFCS_CAPTIONMAX = 0x0002;
constexpr UINT DFCS_CAPTIONRESTORE = 0x0003;
