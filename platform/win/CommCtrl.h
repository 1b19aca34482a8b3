// The common controls with their Windows class names, messages and notifications: the
// status bar (msctls_statusbar32), the tab control (SysTabControl32), the progress bar
// (msctls_progress32) and the track bar (msctls_trackbar32). They are Unicode classes;
// their ANSI messages (SB_SETTEXTA, TCM_INSERTITEMA...) take texts in the system code page.
#pragma once

#include "platform/win/WinUser.h"

// Registers the common control classes (once; later calls do nothing).
void InitCommonControls();

// Windows can be created from these names once InitCommonControls has run.
constexpr LPCWSTR STATUSCLASSNAMEW = u"msctls_statusbar32";
constexpr LPCWSTR WC_TABCONTROLW = u"SysTabControl32";
constexpr LPCWSTR PROGRESS_CLASSW = u"msctls_progress32";
constexpr LPCWSTR TRACKBAR_CLASSW = u"msctls_trackbar32";

constexpr UINT CCM_FIRST = 0x2000;
constexpr UINT CCM_SETUNICODEFORMAT = CCM_FIRST + 5;
constexpr UINT CCM_GETUNICODEFORMAT = CCM_FIRST + 6;

// The head of a WM_NOTIFY message: lParam points to it, and notifications with more data put it
// first in a larger struct, so code has to be read before casting to that struct.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
// Notification codes count down from zero but are stored unsigned: -2 becomes 0xFFFFFFFE, which is
// why they are cast to the type of NMHDR::code.
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);

// ---------------------------------------------------------------------------
// Status bar

constexpr DWORD SBARS_SIZEGRIP = 0x0100;
constexpr DWORD CCS_TOP = 0x0001;
// Contains the bit of CCS_TOP, so the two must be told apart by comparing the masked value (style
// & 3), not by testing a single bit.
constexpr DWORD CCS_BOTTOM = 0x0003;
constexpr DWORD CCS_NORESIZE = 0x0004;
constexpr DWORD CCS_NOPARENTALIGN = 0x0008;

// Numbers from WM_USER up belong to the window class that receives them: WM_USER + 1 is
// SB_SETTEXTA for a status bar, PBM_SETRANGE for a progress bar and TBM_GETRANGEMIN for a track
// bar.
constexpr UINT SB_SETTEXTA = WM_USER + 1;
constexpr UINT SB_GETTEXTA = WM_USER + 2;
constexpr UINT SB_GETTEXTLENGTHA = WM_USER + 3;
constexpr UINT SB_SETPARTS = WM_USER + 4;
constexpr UINT SB_GETPARTS = WM_USER + 6;
constexpr UINT SB_GETBORDERS = WM_USER + 7;
constexpr UINT SB_SETMINHEIGHT = WM_USER + 8;
constexpr UINT SB_SIMPLE = WM_USER + 9;
constexpr UINT SB_GETRECT = WM_USER + 10;
constexpr UINT SB_SETTEXTW = WM_USER + 11;
constexpr UINT SB_GETTEXTLENGTHW = WM_USER + 12;
constexpr UINT SB_GETTEXTW = WM_USER + 13;
constexpr UINT SB_ISSIMPLE = WM_USER + 14;
// WParam flags of SB_SETTEXT (with the part number in the low byte).
constexpr WPARAM SBT_NOBORDERS = 0x0100;
constexpr WPARAM SBT_POPOUT = 0x0200;
constexpr WPARAM SBT_RTLREADING = 0x0400;
constexpr WPARAM SBT_OWNERDRAW = 0x1000;
// Used as a part number, this addresses the text of simple mode, which is kept apart from the
// numbered parts.
constexpr WPARAM SB_SIMPLEID = 0x00FF;

// ---------------------------------------------------------------------------
// Tab control

constexpr DWORD TCS_BOTTOM = 0x0002;
constexpr DWORD TCS_MULTILINE = 0x0200;
constexpr DWORD TCS_BUTTONS = 0x0100;
constexpr DWORD TCS_FOCUSNEVER = 0x8000;

// Bits for TCITEMT::mask; a field whose bit is not set is neither read nor filled in.
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_RTLREADING = 0x0004;
constexpr UINT TCIF_PARAM = 0x0008;
constexpr UINT TCIF_STATE = 0x0010;

// One layout for the ANSI and Unicode messages, differing only in the type pszText points to.
template <class Char>
struct TCITEMT {
  UINT mask;
  DWORD dwState;
  // Selects the bits of dwState that count.
  DWORD dwStateMask;
  Char* pszText;
  // The size of the pszText buffer in characters, not bytes, needed when an item is read.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
using TCITEMA = TCITEMT<char>;
using TCITEMW = TCITEMT<char16_t>;
// The caller fills in pt in client coordinates, and the hit test answers in flags.
struct TCHITTESTINFO {
  POINT pt;
  UINT flags;
};

// Tab messages have a base of their own, clear of the WM_USER numbers shared by the other bars.
constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_GETITEMA = TCM_FIRST + 5;
constexpr UINT TCM_SETITEMA = TCM_FIRST + 6;
constexpr UINT TCM_INSERTITEMA = TCM_FIRST + 7;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT TCM_HITTEST = TCM_FIRST + 13;
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCM_GETROWCOUNT = TCM_FIRST + 44;
constexpr UINT TCM_GETCURFOCUS = TCM_FIRST + 47;
constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;
// The Unicode forms lie 55 above their ANSI twins: 5, 6 and 7 become 60, 61 and 62.
constexpr UINT TCM_GETITEMW = TCM_FIRST + 60;
constexpr UINT TCM_SETITEMW = TCM_FIRST + 61;
constexpr UINT TCM_INSERTITEMW = TCM_FIRST + 62;

constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
constexpr UINT TCN_SELCHANGING = static_cast<UINT>(-552);

// ---------------------------------------------------------------------------
// Progress bar

constexpr DWORD PBS_SMOOTH = 0x01;
constexpr DWORD PBS_VERTICAL = 0x04;
// Packs both limits into the 16-bit halves of lParam; PBM_SETRANGE32 passes them whole, the low
// one in wParam and the high one in lParam.
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;

// ---------------------------------------------------------------------------
// Track bar

// Tick marks: TBS_AUTOTICKS one at every frequency step, else only at both ends;
// TBS_NOTICKS none.
constexpr DWORD TBS_AUTOTICKS = 0x0001;
// Zero, so it cannot be tested with &; a track bar is horizontal when TBS_VERT is absent.
constexpr DWORD TBS_HORZ = 0x0000;
constexpr DWORD TBS_VERT = 0x0002;
constexpr DWORD TBS_NOTICKS = 0x0010;
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
// The setters move the thumb without notifying the parent; a nonzero wParam asks for a repaint.
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
// These codes travel in the low word of WM_HSCROLL or WM_VSCROLL, and just the two thumb codes
// carry a position in the high word.
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;
