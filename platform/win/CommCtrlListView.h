// The list view (SysListView32) with its header control (SysHeader32), and the extended
// combo box (ComboBoxEx32), with their Windows names, messages and notifications. They are
// Unicode classes; their ANSI messages (LVM_INSERTITEMA, CBEM_INSERTITEMA...) take texts in
// the system code page, and their notifications to the parent carry wide texts.
#pragma once

#include "platform/win/CommCtrl.h"
#include "platform/win/ImageList.h"
#include "platform/win/WinCtrls.h"

// Holds the values and records that a program and the three controls pass each other, with the
// numbers and field order Windows gives them. A program fills an item or column record, sets a bit
// in its mask for each field that counts, and sends the record's address as the LPARAM of an HDM_,
// LVM_ or CBEM_ message. The controls answer through WM_NOTIFY with records that start with an
// NMHDR, whose code is one of the NM_, HDN_ or LVN_ values. Nothing here runs except a small shift
// helper, but changing a number or moving a field breaks callers built on the Windows layout.
constexpr LPCWSTR WC_HEADERW = u"SysHeader32";
constexpr LPCWSTR WC_LISTVIEWW = u"SysListView32";
constexpr LPCWSTR WC_COMBOBOXEXW = u"ComboBoxEx32";

// Registers the three classes (InitCommonControls calls it).
void RegisterListViewClasses();

// Notification codes are negative numbers kept unsigned to match the code field of NMHDR: -5
// becomes 0xFFFFFFFB. Compare them as UINT, since a test such as code < 0 never holds.
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);

// ---------------------------------------------------------------------------
// Header control

constexpr DWORD HDS_BUTTONS = 0x0002;

// The HDI_ bits go into the mask of a header item and say which of its fields are meant; the HDF_
// values go into its fmt.
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_LPARAM = 0x0008;
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
// Alignment is a two-bit number, not a set of flags, and left is 0. Test it as (fmt &
// HDF_JUSTIFYMASK) == HDF_LEFT, because fmt & HDF_LEFT is always 0.
constexpr int HDF_JUSTIFYMASK = 0x0003;

// One template gives the ANSI and the wide record the same layout, as just the type behind pszText
// differs. The record itself doesn't tell which one it is; the message number does. cchTextMax
// counts characters, not bytes, and matters when a text is read into the caller's buffer.
template <class Char>
struct HDITEMT {
  UINT mask;
  int cxy;
  Char* pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
};
using HDITEMA = HDITEMT<char>;
using HDITEMW = HDITEMT<char16_t>;

// hdr must stay the first field: the receiver of WM_NOTIFY reads the LPARAM as an NMHDR, and casts
// it to this type once the code is known.
struct NMHEADERW {
  NMHDR hdr;
  int iItem;
  int iButton;
  HDITEMW* pitem;
};

// The A and W forms have separate numbers, and a handler must pick HDITEMA or HDITEMW by them.
constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_INSERTITEMA = HDM_FIRST + 1;
constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
constexpr UINT HDM_GETITEMA = HDM_FIRST + 3;
constexpr UINT HDM_SETITEMA = HDM_FIRST + 4;
constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;
constexpr UINT HDM_INSERTITEMW = HDM_FIRST + 10;
constexpr UINT HDM_GETITEMW = HDM_FIRST + 11;
constexpr UINT HDM_SETITEMW = HDM_FIRST + 12;

constexpr UINT HDN_ITEMCHANGEDW = static_cast<UINT>(-321);
constexpr UINT HDN_ITEMCLICKW = static_cast<UINT>(-322);
constexpr UINT HDN_DIVIDERDBLCLICKW = static_cast<UINT>(-325);
constexpr UINT HDN_ENDTRACKW = static_cast<UINT>(-327);

// ---------------------------------------------------------------------------
// List view

constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
// The four views are the values 0 to 3 in the low two bits, so LVS_LIST (3) contains the bits of
// both LVS_REPORT (1) and LVS_SMALLICON (2). Mask first, then compare: style & LVS_REPORT is also
// nonzero for a list.
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr DWORD LVS_OWNERDATA = 0x1000;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;

// Extended styles travel by LVM_SETEXTENDEDLISTVIEWSTYLE, apart from the window style. The numbers
// overlap: LVS_EX_CHECKBOXES and LVS_SINGLESEL are both 0x0004, so the two sets must not be mixed.
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_CHECKBOXES = 0x0004;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

// LVIF_ bits choose fields of an item through its mask, while LVIS_ bits are the contents of its
// state field.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_CUT = 0x0004;
constexpr UINT LVIS_DROPHILITED = 0x0008;
// The overlay and state image are four-bit indexes packed into the state, at bits 8 to 11 and 12
// to 15, not single flags.
constexpr UINT LVIS_OVERLAYMASK = 0x0F00;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
// The state image index (1 unchecked, 2 checked with check boxes) in the state bits.
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) {
  // Index 2 gives 0x2000. The largest index that fits LVIS_STATEIMAGEMASK is 15; 16 would give
  // 0x10000, outside the mask.
  return i << 12;
}

constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVSIL_STATE = 2;

constexpr int LVNI_ALL = 0x0000;
constexpr int LVNI_FOCUSED = 0x0001;
constexpr int LVNI_SELECTED = 0x0002;

constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;

constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
// The value is 0x000E, so flags & LVHT_ONITEM is nonzero for a hit on any of the three parts and
// zero for LVHT_NOWHERE.
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;

constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;
constexpr int LVCFMT_JUSTIFYMASK = 0x0003;
// Column widths that LVM_SETCOLUMNWIDTH fits to the texts.
constexpr int LVSCW_AUTOSIZE = -1;
// Both special widths are negative, so they can't be mistaken for a width in pixels.
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

// stateMask names the bits of state that count, so others can be left alone: state LVIS_SELECTED
// with stateMask LVIS_SELECTED | LVIS_FOCUSED selects an item and takes the focus mark from it.
// Subitem 0 is the item itself, and further columns start at 1.
template <class Char>
struct LVITEMT {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  Char* pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
using LVITEMA = LVITEMT<char>;
using LVITEMW = LVITEMT<char16_t>;

template <class Char>
struct LVCOLUMNT {
  UINT mask;
  int fmt;
  int cx;
  Char* pszText;
  int cchTextMax;
  int iSubItem;
};
using LVCOLUMNA = LVCOLUMNT<char>;
using LVCOLUMNW = LVCOLUMNT<char16_t>;

// The caller fills pt in client coordinates; the other fields carry the answer.
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};

constexpr UINT LVFI_STRING = 0x0002;
constexpr UINT LVFI_PARTIAL = 0x0008;
constexpr UINT LVFI_WRAP = 0x0020;
struct LVFINDINFOW {
  UINT flags;
  LPCWSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
};

// Compares two items by their item data; negative, zero or positive.
using PFNLVCOMPARE = int (*)(LPARAM item1, LPARAM item2, LPARAM sort);

// uNewState and uOldState let the parent see what changed: an item has just been selected when
// LVIS_SELECTED is set in the new state and clear in the old one.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
// The item is held by value, so for LVN_GETDISPINFOW the parent writes the fields asked for by
// item.mask straight into this record.
struct NMLVDISPINFOW {
  NMHDR hdr;
  LVITEMW item;
};
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_GETITEMA = LVM_FIRST + 5;
constexpr UINT LVM_SETITEMA = LVM_FIRST + 6;
constexpr UINT LVM_INSERTITEMA = LVM_FIRST + 7;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_SCROLL = LVM_FIRST + 20;
constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;
constexpr UINT LVM_EDITLABELA = LVM_FIRST + 23;
constexpr UINT LVM_GETEDITCONTROL = LVM_FIRST + 24;
constexpr UINT LVM_GETCOLUMNA = LVM_FIRST + 25;
constexpr UINT LVM_SETCOLUMNA = LVM_FIRST + 26;
constexpr UINT LVM_INSERTCOLUMNA = LVM_FIRST + 27;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_GETITEMTEXTA = LVM_FIRST + 45;
constexpr UINT LVM_SETITEMTEXTA = LVM_FIRST + 46;
constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;
constexpr UINT LVM_SORTITEMS = LVM_FIRST + 48;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
constexpr UINT LVM_FINDITEMW = LVM_FIRST + 83;
constexpr UINT LVM_GETCOLUMNW = LVM_FIRST + 95;
constexpr UINT LVM_SETCOLUMNW = LVM_FIRST + 96;
constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;
constexpr UINT LVM_SETITEMTEXTW = LVM_FIRST + 116;
constexpr UINT LVM_EDITLABELW = LVM_FIRST + 118;

// Subtracting from the unsigned base wraps as intended: LVN_FIRST - 1 is -101 as a UINT,
// 0xFFFFFF9B.
constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2;
constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;
constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;
constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;
constexpr UINT LVN_ITEMACTIVATE = LVN_FIRST - 14;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;
constexpr UINT LVN_BEGINLABELEDITW = LVN_FIRST - 75;
constexpr UINT LVN_ENDLABELEDITW = LVN_FIRST - 76;
constexpr UINT LVN_GETDISPINFOW = LVN_FIRST - 77;

// The pause after which typed letters start a new search among the items.
constexpr DWORD LVTypeAheadPause = 1000;

// ---------------------------------------------------------------------------
// Extended combo box

constexpr UINT CBEIF_TEXT = 0x0001;
constexpr UINT CBEIF_IMAGE = 0x0002;
constexpr UINT CBEIF_SELECTEDIMAGE = 0x0004;
constexpr UINT CBEIF_OVERLAY = 0x0008;
constexpr UINT CBEIF_INDENT = 0x0010;
constexpr UINT CBEIF_LPARAM = 0x0020;

// The item's position travels in iItem, not in the WPARAM as with the list view's delete or state
// messages. An iIndent of 2 stands for 20 pixels.
template <class Char>
struct COMBOBOXEXITEMT {
  UINT mask;
  intptr_t iItem;
  Char* pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int iOverlay;
  int iIndent; // in steps of IndentWidth pixels
  LPARAM lParam;
};
using COMBOBOXEXITEMA = COMBOBOXEXITEMT<char>;
using COMBOBOXEXITEMW = COMBOBOXEXITEMT<char16_t>;

// The pixels one step of an item's indent takes.
constexpr int CBEIndentWidth = 10;

// Numbers from WM_USER up are private to a window class, so the same values mean something else to
// other controls. Send these to a ComboBoxEx32 window.
constexpr UINT CBEM_INSERTITEMA = WM_USER + 1;
constexpr UINT CBEM_SETIMAGELIST = WM_USER + 2;
constexpr UINT CBEM_GETIMAGELIST = WM_USER + 3;
constexpr UINT CBEM_GETITEMA = WM_USER + 4;
constexpr UINT CBEM_SETITEMA = WM_USER + 5;
// This is the plain combo box message under a second name, so one handler case serves both; two
// cases wouldn't compile.
constexpr UINT CBEM_DELETEITEM = CB_DELETESTRING;
constexpr UINT CBEM_GETCOMBOCONTROL = WM_USER + 6;
constexpr UINT CBEM_GETEDITCONTROL = WM_USER + 7;
constexpr UINT CBEM_INSERTITEMW = WM_USER + 11;
constexpr UINT CBEM_SETITEMW = WM_USER + 12;
constexpr UINT CBEM_GETITEMW = WM_USER + 13;
