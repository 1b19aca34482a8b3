// The common dialogs of the window system, built from its own windows and controls: the
// classic open-file dialog (GetOpenFileNameW with its record, flags and notifications),
// the font dialog (ChooseFontW), and the shell's file and folder choosers: the item-based
// file dialog (IFileDialog, IFileOpenDialog with IShellItem results, made by
// CoCreateInstance) and the folder browser (SHBrowseForFolderW with item-id lists).
//
// Every dialog runs a loop of its own; off-screen, a test answers it from the dialog hook
// (WinDialogs.h). In a file dialog the focus starts in the file-name edit; Enter there
// takes the typed name (a folder name opens that folder), the list shows ".." and the
// folders first, then the files that match the chosen type.
#pragma once

#include "platform/win/CommCtrl.h"
#include "platform/win/WinGdi.h"

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Classic open dialog

struct OPENFILENAMEW;
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter; // pairs of NUL-terminated texts, ended by an empty text
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex; // 1-based
  LPWSTR lpstrFile;   // in: initial name; out: the path (or folder NUL names NUL NUL)
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook; // gets WM_INITDIALOG (LPARAM: this record) and the notifications
  LPCWSTR lpTemplateName; // no templates here: the dialog looks the same with one
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_SHAREAWARE = 0x00004000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
// Without it the dialog is old-style: several chosen names come back separated by blanks.
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
// The hook is asked (CDN_INCLUDEITEM) for every entry the list would show.
constexpr DWORD OFN_ENABLEINCLUDENOTIFY = 0x00400000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;
constexpr DWORD OFN_DONTADDTORECENT = 0x02000000;
constexpr DWORD OFN_FORCESHOWHIDDEN = 0x10000000;
constexpr DWORD OFN_EX_NOPLACESBAR = 0x00000001;

// Notifications to the hook (WM_NOTIFY with an OFNOTIFYW) and messages to the dialog.
struct OFNOTIFYW {
  NMHDR hdr;
  OPENFILENAMEW* lpOFN;
  LPWSTR pszFile;
};
constexpr UINT CDN_FIRST = static_cast<UINT>(-601);
constexpr UINT CDN_INITDONE = CDN_FIRST;
constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
constexpr UINT CDN_TYPECHANGE = CDN_FIRST - 6;
// Asked for each entry of the list with an OFNOTIFYEXW; an answer of 0 leaves it out.
constexpr UINT CDN_INCLUDEITEM = CDN_FIRST - 7;
constexpr UINT CDM_GETFILEPATH = WM_USER + 101;
constexpr UINT CDM_GETFOLDERPATH = WM_USER + 102;

struct ITEMIDLIST;
// The include-item notification: pidl is the entry's item-id list (see the folder
// browser below), valid during the call; psf is not used.
struct OFNOTIFYEXW {
  NMHDR hdr;
  OPENFILENAMEW* lpOFN;
  void* psf;
  ITEMIDLIST* pidl;
};

// Shows the dialog; TRUE when the user chose a file (the record then holds it). FALSE on
// cancel (CommDlgExtendedError 0) or when the file buffer is too small (FNERR_BUFFERTOOSMALL,
// the first WORD of lpstrFile then holds the size needed).
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
DWORD CommDlgExtendedError();
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// ---------------------------------------------------------------------------
// Font dialog

struct CHOOSEFONTW {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LOGFONTW* lpLogFont;
  INT iPointSize; // tenths of a point
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
  HINSTANCE hInstance;
  LPWSTR lpszStyle;
  WORD nFontType;
  WORD ___MISSING_ALIGNMENT__;
  INT nSizeMin;
  INT nSizeMax;
};
constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_ANSIONLY = 0x00000400;
constexpr DWORD CF_NOVECTORFONTS = 0x00000800;
constexpr DWORD CF_LIMITSIZE = 0x00002000;
constexpr DWORD CF_FIXEDPITCHONLY = 0x00004000;
constexpr DWORD CF_FORCEFONTEXIST = 0x00010000;
constexpr DWORD CF_SCALABLEONLY = 0x00020000;

// The family names the font dialog offers: the installed families and the names the
// system's programs ask for (answered through the font configuration's aliases), sorted.
// Flags narrow the list to the families with a font that is fixed pitch
// (CF_FIXEDPITCHONLY: monospaced, dual-width or character-cell), scalable
// (CF_SCALABLEONLY: outlines, not bitmaps) and made for the ANSI character set
// (CF_ANSIONLY: has the Latin letters and digits of Windows-1252, which symbol fonts lack);
// an alias counts by the font it is answered with.
std::vector<std::u16string> FontDialogFamilies(DWORD flags = 0);

// Shows the font dialog (family, style, size, underline and strike-out with CF_EFFECTS;
// the installed families among those FontDialogFamilies lists for Flags: a name answered by
// another family, such as "Courier New", is not listed, and a dialog asked to start at it
// starts at the family that answers it, the one its sample and the program show); TRUE
// when confirmed, the LOGFONTW and iPointSize then hold the choice.
BOOL ChooseFontW(CHOOSEFONTW* cf);

// ---------------------------------------------------------------------------
// COM basics the shell dialogs use

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
// The user cancelled: HRESULT_FROM_WIN32(ERROR_CANCELLED).
constexpr HRESULT HRESULT_ERROR_CANCELLED = static_cast<HRESULT>(0x800704C7);
constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
bool operator==(const GUID& a, const GUID& b);

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
extern const CLSID CLSID_FileOpenDialog;
extern const IID IID_IUnknown;
extern const IID IID_IFileDialog;
extern const IID IID_IFileOpenDialog;
extern const IID IID_IShellItem;
extern const IID IID_IShellItemArray;
extern const IID IID_IOleWindow;

class IUnknown {
public:
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

protected:
  ~IUnknown() = default;
};

// Reads a GUID written as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal digits of
// either case); E_INVALIDARG (guid untouched) for any other text.
HRESULT CLSIDFromString(LPCWSTR text, CLSID* guid);

void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* memory);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Makes the object of class clsid answering interface iid (CLSID_FileOpenDialog only).
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid,
                         void** object);

// ---------------------------------------------------------------------------
// Shell items and the item-based file dialog

enum SIGDN : uint32_t { SIGDN_NORMALDISPLAY = 0, SIGDN_FILESYSPATH = 0x80058000 };
using SFGAOF = ULONG;

class IShellItem : public IUnknown {
public:
  virtual HRESULT BindToHandler(void* bc, const GUID& bhid, const IID& iid, void** out) = 0;
  virtual HRESULT GetParent(IShellItem** parent) = 0;
  // The name, allocated with CoTaskMemAlloc (the caller frees it with CoTaskMemFree).
  virtual HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) = 0;
  virtual HRESULT GetAttributes(SFGAOF mask, SFGAOF* attributes) = 0;
  virtual HRESULT Compare(IShellItem* other, DWORD hint, int* order) = 0;
};

class IEnumShellItems : public IUnknown {
public:
  virtual HRESULT Next(ULONG count, IShellItem** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumShellItems** out) = 0;
};

class IShellItemArray : public IUnknown {
public:
  virtual HRESULT GetCount(DWORD* count) = 0;
  virtual HRESULT GetItemAt(DWORD index, IShellItem** item) = 0;
  virtual HRESULT EnumItems(IEnumShellItems** items) = 0;
};

// A shell item for a file-system path (the file need not exist; the name must be absolute).
HRESULT SHCreateItemFromParsingName(LPCWSTR path, void* bc, const IID& iid, void** out);

struct COMDLG_FILTERSPEC {
  LPCWSTR pszName;
  LPCWSTR pszSpec;
};

enum FILEOPENDIALOGOPTIONS : DWORD {
  FOS_OVERWRITEPROMPT = 0x2,
  FOS_STRICTFILETYPES = 0x4,
  FOS_NOCHANGEDIR = 0x8,
  FOS_PICKFOLDERS = 0x20,
  FOS_FORCEFILESYSTEM = 0x40,
  FOS_ALLNONSTORAGEITEMS = 0x80,
  FOS_NOVALIDATE = 0x100,
  FOS_ALLOWMULTISELECT = 0x200,
  FOS_PATHMUSTEXIST = 0x800,
  FOS_FILEMUSTEXIST = 0x1000,
  FOS_CREATEPROMPT = 0x2000,
  FOS_SHAREAWARE = 0x4000,
  FOS_NOREADONLYRETURN = 0x8000,
  FOS_NOTESTFILECREATE = 0x10000,
  FOS_HIDEMRUPLACES = 0x20000,
  FOS_HIDEPINNEDPLACES = 0x40000,
  FOS_NODEREFERENCELINKS = 0x100000,
  FOS_DONTADDTORECENT = 0x2000000,
  FOS_FORCESHOWHIDDEN = 0x10000000,
  FOS_DEFAULTNOMINIMODE = 0x20000000,
  FOS_FORCEPREVIEWPANEON = 0x40000000,
};
enum FDAP : DWORD { FDAP_BOTTOM = 0, FDAP_TOP = 1 };
enum FDE_SHAREVIOLATION_RESPONSE : DWORD {
  FDESVR_DEFAULT = 0,
  FDESVR_ACCEPT = 1,
  FDESVR_REFUSE = 2
};
enum FDE_OVERWRITE_RESPONSE : DWORD { FDEOR_DEFAULT = 0, FDEOR_ACCEPT = 1, FDEOR_REFUSE = 2 };

class IFileDialog;

class IOleWindow : public IUnknown {
public:
  virtual HRESULT GetWindow(HWND* wnd) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
};

// What a file dialog tells its advised event sink. An answer other than S_OK from
// OnFileOk keeps the dialog open; from OnFolderChanging it refuses the change.
class IFileDialogEvents : public IUnknown {
public:
  virtual HRESULT OnFileOk(IFileDialog* dialog) = 0;
  virtual HRESULT OnFolderChanging(IFileDialog* dialog, IShellItem* folder) = 0;
  virtual HRESULT OnFolderChange(IFileDialog* dialog) = 0;
  virtual HRESULT OnSelectionChange(IFileDialog* dialog) = 0;
  virtual HRESULT OnShareViolation(IFileDialog* dialog, IShellItem* item,
                                   FDE_SHAREVIOLATION_RESPONSE* response) = 0;
  virtual HRESULT OnTypeChange(IFileDialog* dialog) = 0;
  virtual HRESULT OnOverwrite(IFileDialog* dialog, IShellItem* item,
                              FDE_OVERWRITE_RESPONSE* response) = 0;
};

class IModalWindow : public IUnknown {
public:
  // Shows the dialog; S_OK when the user confirmed, HRESULT_ERROR_CANCELLED when not.
  virtual HRESULT Show(HWND owner) = 0;
};

class IFileDialog : public IModalWindow {
public:
  virtual HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) = 0;
  virtual HRESULT SetFileTypeIndex(UINT index) = 0; // 1-based
  virtual HRESULT GetFileTypeIndex(UINT* index) = 0;
  virtual HRESULT Advise(IFileDialogEvents* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT SetOptions(DWORD options) = 0;
  virtual HRESULT GetOptions(DWORD* options) = 0;
  virtual HRESULT SetDefaultFolder(IShellItem* folder) = 0;
  virtual HRESULT SetFolder(IShellItem* folder) = 0;
  virtual HRESULT GetFolder(IShellItem** folder) = 0;
  virtual HRESULT GetCurrentSelection(IShellItem** item) = 0;
  virtual HRESULT SetFileName(LPCWSTR name) = 0;
  virtual HRESULT GetFileName(LPWSTR* name) = 0;
  virtual HRESULT SetTitle(LPCWSTR title) = 0;
  virtual HRESULT SetOkButtonLabel(LPCWSTR text) = 0;
  virtual HRESULT SetFileNameLabel(LPCWSTR label) = 0;
  virtual HRESULT GetResult(IShellItem** item) = 0;
  virtual HRESULT AddPlace(IShellItem* item, FDAP where) = 0;
  virtual HRESULT SetDefaultExtension(LPCWSTR extension) = 0;
  virtual HRESULT Close(HRESULT result) = 0;
  virtual HRESULT SetClientGuid(const GUID& guid) = 0;
  virtual HRESULT ClearClientData() = 0;
  virtual HRESULT SetFilter(void* filter) = 0;
};

class IFileOpenDialog : public IFileDialog {
public:
  virtual HRESULT GetResults(IShellItemArray** items) = 0;
  virtual HRESULT GetSelectedItems(IShellItemArray** items) = 0;
};

// ---------------------------------------------------------------------------
// Folder browser

struct SHITEMID {
  WORD cb;
  BYTE abID[1];
};
// An item-id list: here one item holding a UTF-16 path, then a zero WORD.
struct ITEMIDLIST {
  SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFOW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName; // receives the chosen folder's name (260 characters)
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
constexpr UINT BFFM_SETSELECTIONW = WM_USER + 103;

class IMalloc : public IUnknown {
public:
  virtual void* Alloc(size_t bytes) = 0;
  virtual void* Realloc(void* memory, size_t bytes) = 0;
  virtual void Free(void* memory) = 0;
  virtual size_t GetSize(void* memory) = 0;
  virtual int DidAlloc(void* memory) = 0;
  virtual void HeapMinimize() = 0;
};

class IShellFolder : public IUnknown {
public:
  // Parses a path into an item-id list (allocated with the shell allocator).
  virtual HRESULT ParseDisplayName(HWND owner, void* bc, LPWSTR name, ULONG* eaten,
                                   LPITEMIDLIST* list, ULONG* attributes) = 0;
};

HRESULT SHGetMalloc(IMalloc** malloc);
HRESULT SHGetDesktopFolder(IShellFolder** folder);
// Shows the folder browser; the chosen folder's item-id list (free it with the shell
// allocator), or nullptr when cancelled.
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info);
// The path of an item-id list into path (260 characters); FALSE for none.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);
