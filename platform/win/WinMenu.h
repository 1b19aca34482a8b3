// Menu handles with the Windows names: menus and popup menus holding items (text with an
// optional tab-separated shortcut text, separators, submenus, checked and grayed states,
// item data), read and changed by command or by position, with ANSI and Unicode text.
// The framework builds its menus into these handles and draws them from the items' texts,
// so that a text changed here shows.
#pragma once

#include "platform/win/WinUser.h"

struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  void* hbmpChecked;
  void* hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData; // the text (MIIM_STRING / MIIM_TYPE with MFT_STRING)
  UINT cch;          // in: the buffer's size in characters; out: the text's length
  void* hbmpItem;
};

constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT MIIM_BITMAP = 0x0080;
constexpr UINT MIIM_FTYPE = 0x0100;

constexpr UINT MFT_STRING = 0x0000;
constexpr UINT MFT_BITMAP = 0x0004;
constexpr UINT MFT_MENUBARBREAK = 0x0020;
constexpr UINT MFT_MENUBREAK = 0x0040;
constexpr UINT MFT_OWNERDRAW = 0x0100;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFT_SEPARATOR = 0x0800;
// Right-to-left menus: items ordered from the right (a menu bar's from its right edge,
// a popup level's texts on the right of the check mark column on the right) and texts
// read right to left (MFT_RIGHTORDER); texts aligned to the right (MFT_RIGHTJUSTIFY).
constexpr UINT MFT_RIGHTORDER = 0x2000;
constexpr UINT MFT_RIGHTJUSTIFY = 0x4000;

constexpr UINT MFS_ENABLED = 0x0000;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = 0x0008;
constexpr UINT MFS_HILITE = 0x0080;
constexpr UINT MFS_DEFAULT = 0x1000;

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its submenus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// flags: MF_STRING, MF_SEPARATOR or MF_POPUP (idOrSub is then the submenu), with states.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSub, LPCWSTR text);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSub, LPCSTR text);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
// By command, items of submenus are found too (depth first).
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
// The item's text into buffer (max characters with the terminator; buffer nullptr: the
// length); 0 for none.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags);
int GetMenuItemCount(HMENU menu);             // -1 for no menu
UINT GetMenuItemID(HMENU menu, int position); // 0xFFFFFFFF for a submenu or none
HMENU GetSubMenu(HMENU menu, int position);
// Removes the item (its submenu is kept) / deletes it (its submenu destroyed).
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// The menu bar of a window (SetMenu keeps the handle; DrawMenuBar repaints the bar by
// sending WM_NCPAINT... to the window's menu-bar owner: here WM_MENUCHANGED below).
HMENU GetMenu(HWND wnd);
BOOL SetMenu(HWND wnd, HMENU menu);
BOOL DrawMenuBar(HWND wnd);
// Sent by DrawMenuBar to the window so that whatever draws its menu bar repaints it.
constexpr UINT WM_MENUBARCHANGED = WM_USER + 0x0F00;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_RETURNCMD = 0x0100;

// Shows the popup menu at screen point (x, y) (its left edge, middle or right edge by the
// TPM_ alignment) over owner and returns when it is closed. With TPM_RETURNCMD the result
// is the chosen item's command (0 for none); otherwise the choice is posted to owner as
// WM_COMMAND and the result is whether an item was chosen. Owner is told of the loop and
// of the item selected as the framework's menus tell their owners (WM_ENTERMENULOOP,
// WM_MENUSELECT with the item's command and MF_GRAYED / MF_CHECKED state, WM_EXITMENULOOP).
// The menu loop and its drawing
// belong to the framework, which installs them with SetPopupMenuTracker; without a
// tracker no menu opens and the result is 0.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);
// The loop TrackPopupMenu runs: shows menu as TrackPopupMenu says and returns the chosen
// command, or 0.
using TPopupMenuTracker = UINT (*)(HMENU menu, UINT flags, int x, int y, HWND owner);
void SetPopupMenuTracker(TPopupMenuTracker tracker);

// While a popup menu shows, its loop holds the pointer for the menu's window wnd, as
// desktop toolkits do: mouse input at a point outside every window of the program (the
// bare desktop, another program's window) comes to wnd as mouse messages in its client
// coordinates, the point lying outside it, and reaches nothing else; input over the
// program's own windows goes where it always goes. nullptr lets the pointer go, as does the
// destruction of wnd. Returns the window that held the pointer before.
HWND SetMenuCapture(HWND wnd);
HWND GetMenuCapture();
