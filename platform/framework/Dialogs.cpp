// Open, font and folder dialogs over the window system's common dialogs.
#include "platform/framework/Dialogs.h"

#include "platform/win/CommDlg.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <cstring>
#include <vector>

namespace {

// The "name|spec|name|spec" filter as pairs.
std::vector<std::pair<std::u16string, std::u16string>> SplitFilter(const std::string& filter) {
  // The filter is cut at each bar first and paired afterwards. "Text|*.txt|All" gives three parts
  // and so one pair, because a last name without a spec is dropped. An empty filter gives no
  // parts.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size() && !filter.empty()) {
    size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<std::pair<std::u16string, std::u16string>> r;
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    r.emplace_back(AnsiToWide(parts[i]), AnsiToWide(parts[i + 1]));
  return r;
}

// Prefers the file system path and falls back to the display name for an item that has none. An
// empty string means neither could be had. The caller keeps its reference to the item; the name is
// shell task memory and is freed here.
std::string NameOf(IShellItem* item) {
  LPWSTR name = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) &&
      FAILED(item->GetDisplayName(SIGDN_NORMALDISPLAY, &name)))
    return "";
  std::string r = WideToAnsi(name);
  CoTaskMemFree(name);
  return r;
}

} // namespace

// Filled during static initialization. A failed query leaves 0, which makes UseItemDialog choose
// the classic dialog.
uint32_t Win32MajorVersion = [] {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof(v);
  return GetVersionExA(&v) ? v.dwMajorVersion : 0;
}();
uint32_t Win32MinorVersion = [] {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof(v);
  return GetVersionExA(&v) ? v.dwMinorVersion : 0;
}();
// Setting this to false keeps the open dialog classic even where the version allows the item
// dialog.
bool UseLatestCommonDialogs = true;

// Lists just the windows disabled here. A form that was already disabled, by an outer modal dialog
// for example, is left out, so EnableTaskWindows does not wake it too early.
TTaskWindowList DisableTaskWindows(HWND activeWindow) {
  TTaskWindowList list;
  for (int32_t i = 0; i < Screen->GetFormCount(); ++i) {
    TCustomForm* f = Screen->GetForm(i);
    if (!f->HandleAllocated()) continue;
    HWND h = f->GetHandle();
    if (h != activeWindow && IsWindowVisible(h) && IsWindowEnabled(h)) {
      EnableWindow(h, FALSE);
      list.push_back(h);
    }
  }
  return list;
}

void EnableTaskWindows(const TTaskWindowList& list) {
  // A form's window may have been destroyed while the dialog ran, so the handle is checked before
  // use.
  for (HWND h : list)
    if (IsWindow(h)) EnableWindow(h, TRUE);
}

HWND TCommonDialog::OwnerWindow() {
  if (TCustomForm* f = Screen->GetActiveForm(); f && f->HandleAllocated()) return f->GetHandle();
  return Application->GetHandle();
}

// Runs func with the program's visible forms disabled, the active one included since no window is
// exempted. The active window and the focus are noted first, because disabling the forms can take
// the focus away.
BOOL TaskModal(const std::function<BOOL()>& func) {
  HWND active = GetActiveWindow();
  HWND focus = GetFocus();
  TTaskWindowList windows = DisableTaskWindows(nullptr);
  auto restore = [&] {
    // The windows are enabled before activation and focus go back, as a disabled window cannot
    // take the keyboard focus.
    EnableTaskWindows(windows);
    if (active && IsWindow(active)) SetActiveWindow(active);
    if (focus && IsWindow(focus)) SetFocus(focus);
  };
  BOOL r;
  try {
    r = func();
  } catch (...) {
    // The forms must also come back when func throws, or the program would stay deaf to input.
    restore();
    throw;
  }
  restore();
  return r;
}

BOOL TCommonDialog::TaskModalDialog(const std::function<BOOL()>& func) {
  // The dialog's window is gone once the dialog function returns, whichever way.
  struct TForget {
    // Refers to the dialog's FHandle, which OpenDialogHook sets on WM_INITDIALOG. The destructor
    // clears it after a normal return and after an exception alike.
    HWND& Handle;
    ~TForget() { Handle = nullptr; }
  } forget{FHandle};
  return TaskModal(func);
}

namespace {
constexpr LPCWSTR kDialogProp = u"VellumorOpenDialog";
// Capacity in characters given to the classic dialog for the chosen names. The buffer itself is
// one character longer.
constexpr DWORD kMaxFile = 32767;
} // namespace

// The hook of the classic dialog: binds the hook window to its TOpenDialog (the record's
// lCustData) and hands every message to the dialog's WndProc.
UINT_PTR OpenDialogHook(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // For WM_INITDIALOG lParam is the OPENFILENAMEW record, the one moment the hook can find its
  // object. Later messages find it through the window property.
  if (msg == WM_INITDIALOG) {
    auto* d = reinterpret_cast<TOpenDialog*>(reinterpret_cast<OPENFILENAMEW*>(lParam)->lCustData);
    SetPropW(wnd, kDialogProp, d);
    d->FHandle = wnd;
  }
  auto* d = static_cast<TOpenDialog*>(GetPropW(wnd, kDialogProp));
  // Messages can arrive before WM_INITDIALOG, when no object is bound yet. Zero leaves them to the
  // dialog's own handling.
  if (!d) return 0;
  TMessage m{msg, wParam, lParam, 0};
  // An exception from an event handler must not unwind through the system's dialog code, so it is
  // reported here.
  try {
    d->WndProc(m);
  } catch (...) {
    Application->HandleException(d);
  }
  return static_cast<UINT_PTR>(m.Result);
}

TOpenDialog::TOpenDialog(TComponent* owner)
    : TCommonDialog(owner), FFiles(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

void TOpenDialog::SetInitialDir(const std::string& value) {
  FInitialDir = value;
  // Drops one trailing slash but keeps the root: "/home/" becomes "/home", while "/" stays as it
  // is.
  if (FInitialDir.size() > 1 && FInitialDir.back() == '/') FInitialDir.pop_back();
}

bool TOpenDialog::UseItemDialog() {
  return Win32MajorVersion >= 6 && UseLatestCommonDialogs;
}

bool TOpenDialog::Execute() {
  return Execute(OwnerWindow());
}

bool TOpenDialog::Execute(HWND parent) {
  if (OnShow) OnShow(this);
  // The choice is made after OnShow, so that handler can still change Options or Template. A
  // template or the old style needs the classic dialog.
  bool r = UseItemDialog() && !(Options & ofOldStyleDialog) && Template.empty()
               ? ExecuteItemDialog(parent)
               : ExecuteClassic(parent);
  if (OnClose) OnClose(this);
  return r;
}

// Fills the record from the properties, lets func show the dialog, then reads the results back.
// The strings are kept in members because the record holds bare pointers into them while func
// runs.
bool TOpenDialog::DoExecute(const TDialogFunc& func, HWND parent) {
  auto filters = SplitFilter(Filter);
  // The record wants names and specs each ended by a NUL, with one more NUL closing the list:
  // "Text|*.txt" becomes Text, NUL, *.txt, NUL, NUL.
  FRecFilter.clear();
  for (auto& f : filters)
    FRecFilter += f.first + u'\0' + f.second + u'\0';
  FRecFilter.push_back(u'\0');
  FRecFile.assign(kMaxFile + 1, u'\0');
  // Cut to kMaxFile characters, so the copy fits and the last element of the buffer stays NUL.
  std::u16string initial = AnsiToWide(FileName).substr(0, kMaxFile);
  std::copy(initial.begin(), initial.end(), FRecFile.begin());
  FRecInitialDir = AnsiToWide(FInitialDir);
  FRecTitle = AnsiToWide(Title);
  FRecDefExt = AnsiToWide(DefaultExt);
  FRecTemplate = AnsiToWide(Template);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = parent;
  ofn.lpstrFilter = filters.empty() ? nullptr : FRecFilter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
  ofn.lpstrFile = FRecFile.data();
  ofn.nMaxFile = kMaxFile;
  ofn.lpstrInitialDir = FRecInitialDir.empty() ? nullptr : FRecInitialDir.c_str();
  ofn.lpstrTitle = FRecTitle.empty() ? nullptr : FRecTitle.c_str();
  ofn.lpstrDefExt = FRecDefExt.empty() ? nullptr : FRecDefExt.c_str();
  ofn.lpTemplateName = FRecTemplate.empty() ? nullptr : FRecTemplate.c_str();
  // Options go into Flags bit for bit, so the remaining option bits must have the values of the
  // OFN flags. ofOldStyleDialog is masked out and instead decides whether the Explorer style is
  // asked for.
  ofn.Flags = (Options & ~static_cast<TOpenOptions>(ofOldStyleDialog)) | OFN_ENABLEHOOK |
              ((Options & ofOldStyleDialog) ? 0 : OFN_EXPLORER | OFN_ENABLESIZING);
  ofn.FlagsEx = OptionsEx;
  ofn.lCustData = reinterpret_cast<LPARAM>(this);
  ofn.lpfnHook = OpenDialogHook;
  FFiles->Clear();
  // A cancelled dialog skips the read-back below. FilterIndex may have changed even so, since
  // CDN_TYPECHANGE sets it while the dialog is open.
  if (!func(ofn)) return false;
  GetFileNames(ofn);
  // Both result bits are cleared as well as set, so that an answer from an earlier run does not
  // linger in Options.
  if (ofn.Flags & OFN_EXTENSIONDIFFERENT)
    Options |= ofExtensionDifferent;
  else
    Options &= ~static_cast<TOpenOptions>(ofExtensionDifferent);
  if (ofn.Flags & OFN_READONLY)
    Options |= ofReadOnly;
  else
    Options &= ~static_cast<TOpenOptions>(ofReadOnly);
  FilterIndex = static_cast<int32_t>(ofn.nFilterIndex);
  return true;
}

void TOpenDialog::GetFileNames(const OPENFILENAMEW& record) {
  FFiles->Clear();
  const char16_t sep = (record.Flags & OFN_EXPLORER) ? u'\0' : u' ';
  std::u16string text(record.lpstrFile);
  // An old-style single choice is taken whole, since a space in its path would otherwise pass for
  // a separator: "/a/my file.txt" stays one name.
  if (sep == u' ' && !(Options & ofAllowMultiSelect)) {
    FileName = WideToAnsi(text);
    FFiles->Add(FileName);
    return;
  }
  // The entries up to the first empty one.
  std::vector<std::u16string> entries;
  for (const char16_t* p = record.lpstrFile; *p;) {
    const char16_t* e = p;
    while (*e && *e != sep)
      ++e;
    if (e == p) break;
    entries.emplace_back(p, e);
    p = *e ? e + 1 : e;
  }
  // A lone entry is the full name already. An empty buffer still adds one empty string, so Get(0)
  // below has something to return.
  if (entries.size() <= 1) {
    FFiles->Add(entries.empty() ? std::string() : WideToAnsi(entries[0]));
  } else {
    // With several entries the first is the folder and the others are names in it: "/a", "b.txt",
    // "c.txt" give "/a/b.txt" and "/a/c.txt". An entry that starts with a slash is absolute and is
    // kept as it is.
    std::u16string folder = entries[0];
    if (folder.back() != u'/') folder.push_back(u'/');
    for (size_t i = 1; i < entries.size(); ++i)
      FFiles->Add(WideToAnsi(entries[i][0] == u'/' ? entries[i] : folder + entries[i]));
  }
  FileName = FFiles->Get(0);
}

void TOpenDialog::WndProc(TMessage& message) {
  message.Result = 0;
  if (message.Msg != WM_NOTIFY) return;
  const auto* n = reinterpret_cast<const OFNOTIFYW*>(message.LParam);
  switch (n->hdr.code) {
  case CDN_FILEOK:
    // The names are read before the question, so an OnCanClose handler sees the files about to be
    // accepted.
    GetFileNames(*n->lpOFN);
    if (!DoCanClose()) {
      // To keep the dialog open, the hook must return nonzero and also store a nonzero
      // DWL_MSGRESULT in its window.
      message.Result = 1;
      SetWindowLongA(FHandle, DWL_MSGRESULT, 1);
    }
    break;
  case CDN_FOLDERCHANGE:
    DoFolderChange();
    break;
  case CDN_SELCHANGE:
    DoSelectionChange();
    break;
  case CDN_TYPECHANGE:
    // Updated before the event, so the handler sees the new filter.
    FilterIndex = static_cast<int32_t>(n->lpOFN->nFilterIndex);
    DoTypeChange();
    break;
  case CDN_INCLUDEITEM: {
    // Items are shown unless a handler says otherwise; a zero result hides the item.
    bool include = true;
    DoIncludeItem(*reinterpret_cast<const OFNOTIFYEXW*>(message.LParam), include);
    message.Result = include ? 1 : 0;
    break;
  }
  default:
    break;
  }
}

bool TOpenDialog::DoCanClose() {
  bool canClose = true;
  if (OnCanClose) OnCanClose(this, canClose);
  return canClose;
}

void TOpenDialog::DoFolderChange() {
  if (OnFolderChange) OnFolderChange(this);
}

void TOpenDialog::DoSelectionChange() {
  if (OnSelectionChange) OnSelectionChange(this);
}

void TOpenDialog::DoTypeChange() {
  if (OnTypeChange) OnTypeChange(this);
}

void TOpenDialog::DoIncludeItem(const OFNOTIFYEXW& notify, bool& include) {
  if (OnIncludeItem) OnIncludeItem(this, notify, include);
}

// Needs COM initialized on this thread: when the dialog object cannot be created the result is
// false, as for a cancel. The hook is not involved, so the events raised by WndProc do not occur
// here.
bool TOpenDialog::ExecuteItemDialog(HWND owner) {
  IFileOpenDialog* d = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(&d))))
    return false;
  auto filters = SplitFilter(Filter);
  std::vector<COMDLG_FILTERSPEC> specs;
  // The specs point into the strings of filters, so the loop takes references and filters must
  // outlive the dialog's use of them.
  for (auto& f : filters)
    specs.push_back({f.first.c_str(), f.second.c_str()});
  std::u16string ext = AnsiToWide(DefaultExt), name = AnsiToWide(ExtractFileName(FileName)),
                 title = AnsiToWide(Title);
  if (!ext.empty()) d->SetDefaultExtension(ext.c_str());
  if (!name.empty()) d->SetFileName(name.c_str());
  if (!title.empty()) d->SetTitle(title.c_str());
  // FInitialDir wins over the folder part of FileName. The file name was set without its path
  // above, as the folder is given separately.
  std::string folder = !FInitialDir.empty() ? FInitialDir : ExtractFilePath(FileName);
  if (!folder.empty()) {
    IShellItem* item = nullptr;
    // The shell parses absolute paths, so a relative folder is expanded first. If parsing fails,
    // the dialog opens in a folder of its own choosing.
    std::u16string wf = AnsiToWide(ExpandFileName(folder));
    if (SUCCEEDED(SHCreateItemFromParsingName(wf.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&item)))) {
      d->SetFolder(item);
      item->Release();
    }
  }
  if (!specs.empty()) {
    d->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    // The index counts from one and refers to the types just set, so it has to follow them.
    d->SetFileTypeIndex(static_cast<UINT>(FilterIndex));
  }
  DWORD fos = 0;
  if (Options & ofAllowMultiSelect) fos |= FOS_ALLOWMULTISELECT;
  if (Options & ofFileMustExist) fos |= FOS_FILEMUSTEXIST;
  if (Options & ofPathMustExist) fos |= FOS_PATHMUSTEXIST;
  if (Options & ofNoChangeDir) fos |= FOS_NOCHANGEDIR;
  // This replaces the dialog's default flags instead of adding to them, so an option missing from
  // Options is really off.
  d->SetOptions(fos);
  // Show reports a cancel as a failure code, so cancel and error both end as false.
  bool ok = SUCCEEDED(d->Show(owner));
  if (ok) {
    FFiles->Clear();
    IShellItemArray* items = nullptr;
    // If the list of results cannot be had, the single result below is tried instead.
    if ((Options & ofAllowMultiSelect) && SUCCEEDED(d->GetResults(&items))) {
      IEnumShellItems* e = nullptr;
      if (SUCCEEDED(items->EnumItems(&e))) {
        IShellItem* item = nullptr;
        ULONG got = 0;
        while (e->Next(1, &item, &got) == S_OK && got == 1) {
          FFiles->Add(NameOf(item));
          item->Release();
        }
        e->Release();
      }
      items->Release();
    } else {
      IShellItem* item = nullptr;
      ok = SUCCEEDED(d->GetResult(&item));
      if (ok) {
        FFiles->Add(NameOf(item));
        item->Release();
      }
    }
    if (FFiles->GetCount() > 0) FileName = FFiles->Get(0);
    // Stays 1, the first filter, if the dialog does not supply an index.
    UINT index = 1;
    d->GetFileTypeIndex(&index);
    FilterIndex = static_cast<int32_t>(index);
  }
  d->Release();
  return ok;
}

bool TOpenDialog::ExecuteClassic(HWND owner) {
  // DoExecute prepares the record, TaskModalDialog disables the forms around the call, and
  // RunClassic picks the system function; TSaveDialog has its own RunClassic for saving.
  return DoExecute(
      [this](OPENFILENAMEW& ofn) {
        return TaskModalDialog([this, &ofn] { return RunClassic(&ofn); });
      },
      owner);
}

BOOL TOpenDialog::RunClassic(OPENFILENAMEW* ofn) {
  return GetOpenFileNameW(ofn);
}

bool TSaveDialog::Execute() {
  if (OnShow) OnShow(this);
  // Saving takes the classic path whatever the system version or UseLatestCommonDialogs says.
  bool r = ExecuteClassic(OwnerWindow());
  if (OnClose) OnClose(this);
  return r;
}

BOOL TSaveDialog::RunClassic(OPENFILENAMEW* ofn) {
  return GetSaveFileNameW(ofn);
}

bool TFontDialog::Execute() {
  if (OnShow) OnShow(this);
  LOGFONTW lf{};
  lf.lfHeight = FFont.GetHeight();
  lf.lfWeight = (FFont.GetStyle() & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (FFont.GetStyle() & fsItalic) ? 1 : 0;
  lf.lfUnderline = (FFont.GetStyle() & fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = (FFont.GetStyle() & fsStrikeOut) ? 1 : 0;
  // One place is left for the terminating NUL, which the zeroed record already holds.
  std::u16string face = AnsiToWide(FFont.GetName()).substr(0, LF_FACESIZE - 1);
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = OwnerWindow();
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | Options;
  // A limit set on one side still needs both ends: a minimum of 8 with no maximum gives 8 to 1000,
  // a maximum of 20 alone gives 0 to 20.
  if (MinFontSize > 0 || MaxFontSize > 0) {
    cf.Flags |= CF_LIMITSIZE;
    cf.nSizeMin = MinFontSize;
    cf.nSizeMax = MaxFontSize > 0 ? MaxFontSize : 1000;
  }
  bool ok = ChooseFontW(&cf);
  if (ok) {
    FFont.SetName(WideToAnsi(lf.lfFaceName));
    FFont.SetHeight(lf.lfHeight);
    // The weight shrinks to one flag: 600 and above count as bold, 500 does not. A semibold choice
    // therefore comes back as FW_BOLD the next time.
    FFont.SetStyle(static_cast<TFontStyles>(
        (lf.lfWeight >= FW_SEMIBOLD ? fsBold : 0) | (lf.lfItalic ? fsItalic : 0) |
        (lf.lfUnderline ? fsUnderline : 0) | (lf.lfStrikeOut ? fsStrikeOut : 0)));
  }
  if (OnClose) OnClose(this);
  return ok;
}

// Directory is both the folder selected at the start and the result. It changes only when the
// function returns true.
bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory) {
  IMalloc* shellMalloc = nullptr;
  if (FAILED(SHGetMalloc(&shellMalloc))) return false;
  LPITEMIDLIST rootList = nullptr;
  // If the root cannot be parsed, rootList stays null and browsing starts at the desktop.
  if (!root.empty()) {
    IShellFolder* desktop = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop))) {
      std::u16string r = AnsiToWide(ExpandFileName(root));
      desktop->ParseDisplayName(nullptr, nullptr, r.data(), nullptr, &rootList, nullptr);
      desktop->Release();
    }
  }
  std::u16string title = AnsiToWide(caption);
  std::u16string start = AnsiToWide(directory.empty() ? std::string() : ExpandFileName(directory));
  std::vector<char16_t> display(260, u'\0');
  BROWSEINFOW bi{};
  if (TCustomForm* f = Screen->GetActiveForm(); f && f->HandleAllocated())
    bi.hwndOwner = f->GetHandle();
  bi.pidlRoot = rootList;
  bi.pszDisplayName = display.data();
  bi.lpszTitle = title.c_str();
  // The new dialog style needs OLE or apartment-threaded COM initialized on the calling thread.
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
  if (!start.empty()) {
    // The start folder can be selected once the dialog reports that it is ready. The lambda
    // captures nothing, as it must convert to a plain function pointer, so the text travels
    // through lParam and start has to live until the dialog returns.
    bi.lpfn = [](HWND wnd, UINT msg, LPARAM, LPARAM data) {
      if (msg == BFFM_INITIALIZED && data) SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, data);
      return 0;
    };
    bi.lParam = reinterpret_cast<LPARAM>(start.c_str());
  }
  LPITEMIDLIST chosen = SHBrowseForFolderW(&bi);
  bool ok = false;
  if (chosen) {
    std::vector<char16_t> path(260, u'\0');
    // Fails for a choice with no file system path, and directory then keeps its old value.
    ok = SHGetPathFromIDListW(chosen, path.data());
    if (ok) directory = WideToAnsi(path.data());
    shellMalloc->Free(chosen);
  }
  // Item lists belong to the shell's allocator, so both are freed through it before it is
  // released.
  if (rootList) shellMalloc->Free(rootList);
  shellMalloc->Release();
  return ok;
}
