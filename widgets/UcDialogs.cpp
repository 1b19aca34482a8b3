// The item-based file dialog component and the wide open dialog.
#include "widgets/UcDialogs.h"

#include "widgets/UcClasses.h"
#include "widgets/UcShlObj.h"

#include <atomic>
#include <cstring>

// ---------------------------------------------------------------------------
// File types and favourite places

namespace {

// A task-memory copy of text with its terminating zero.
LPWSTR TaskMemCopy(const std::u16string& text) {
  // One place more for the terminating zero: a text of three characters takes 8 bytes. The caller
  // owns the memory and frees it with CoTaskMemFree.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (!copy) throw EOutOfMemory("Out of memory");
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return copy;
}

// The name of a shell item: its file-system path, else its display name.
HRESULT ShellItemName(IShellItem* item, TWideFileName& name) {
  LPWSTR text = nullptr;
  HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &text);
  // Items that are not files, such as virtual folders, have no file-system path, and the display
  // name stands in. The returned text is the caller's to free, after it has been copied into name.
  if (FAILED(hr)) hr = item->GetDisplayName(SIGDN_NORMALDISPLAY, &text);
  if (SUCCEEDED(hr)) {
    name = text;
    CoTaskMemFree(text);
  }
  return hr;
}

// A shell item for path, or null when it names none.
IShellItem* ShellItemOf(const std::u16string& path) {
  // The caller gets a reference and must release it. A failed lookup is no error for Execute,
  // which then passes over the folder or place.
  IShellItem* item = nullptr;
  if (FAILED(WideSHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem,
                                             reinterpret_cast<void**>(&item))))
    return nullptr;
  return item;
}

} // namespace

TFileTypeItem::~TFileTypeItem() {
  CoTaskMemFree(FDisplayNameCopy);
  CoTaskMemFree(FFileMaskCopy);
}

std::string TFileTypeItem::GetDisplayName() const {
  return DisplayName.empty() ? TCollectionItem::GetDisplayName() : WideToAnsi(DisplayName);
}

COMDLG_FILTERSPEC TFileTypeItem::MakeFilterSpec() {
  // Both copies are made before the old ones are freed, so running out of memory leaves the item
  // with its previous pair. The returned pointers still belong to the item and hold until the next
  // call or the item's end.
  LPWSTR name = TaskMemCopy(DisplayName);
  LPWSTR mask;
  try {
    mask = TaskMemCopy(FileMask);
  } catch (...) {
    CoTaskMemFree(name);
    throw;
  }
  CoTaskMemFree(FDisplayNameCopy);
  CoTaskMemFree(FFileMaskCopy);
  FDisplayNameCopy = name;
  FFileMaskCopy = mask;
  return {FDisplayNameCopy, FFileMaskCopy};
}

TFileTypeItems::TFileTypeItems(TPersistent* owner)
    : TCollection(owner, [](TCollection* c) { return new TFileTypeItem(c); }) {}

// The array borrows the items' strings: it must be used before the collection changes or is asked
// for another array.
std::vector<COMDLG_FILTERSPEC> TFileTypeItems::FilterSpecArray() {
  std::vector<COMDLG_FILTERSPEC> specs;
  for (int32_t i = 0; i < GetCount(); ++i)
    specs.push_back(GetItem(i)->MakeFilterSpec());
  return specs;
}

std::string TFavoriteLinkItem::GetDisplayName() const {
  return Location.empty() ? TCollectionItem::GetDisplayName() : WideToAnsi(Location);
}

TFavoriteLinkItems::TFavoriteLinkItems(TPersistent* owner)
    : TCollection(owner, [](TCollection* c) { return new TFavoriteLinkItem(c); }) {}

DWORD FileDialogOptionsToFos(TFileDialogOptions options) {
  static constexpr std::pair<TFileDialogOption, DWORD> kFlags[] = {
      {fdoOverWritePrompt, FOS_OVERWRITEPROMPT},
      {fdoStrictFileTypes, FOS_STRICTFILETYPES},
      {fdoNoChangeDir, FOS_NOCHANGEDIR},
      {fdoPickFolders, FOS_PICKFOLDERS},
      {fdoForceFileSystem, FOS_FORCEFILESYSTEM},
      {fdoAllNonStorageItems, FOS_ALLNONSTORAGEITEMS},
      {fdoNoValidate, FOS_NOVALIDATE},
      {fdoAllowMultiSelect, FOS_ALLOWMULTISELECT},
      {fdoPathMustExist, FOS_PATHMUSTEXIST},
      {fdoFileMustExist, FOS_FILEMUSTEXIST},
      {fdoCreatePrompt, FOS_CREATEPROMPT},
      {fdoShareAware, FOS_SHAREAWARE},
      {fdoNoReadOnlyReturn, FOS_NOREADONLYRETURN},
      {fdoNoTestFileCreate, FOS_NOTESTFILECREATE},
      {fdoHideMRUPlaces, FOS_HIDEMRUPLACES},
      {fdoHidePinnedPlaces, FOS_HIDEPINNEDPLACES},
      {fdoNoDereferenceLinks, FOS_NODEREFERENCELINKS},
      {fdoDontAddToRecent, FOS_DONTADDTORECENT},
      {fdoForceShowHidden, FOS_FORCESHOWHIDDEN},
      {fdoDefaultNoMiniMode, FOS_DEFAULTNOMINIMODE},
      {fdoForcePreviewPaneOn, FOS_FORCEPREVIEWPANEON},
  };
  DWORD fos = 0;
  // The flags add up: fdoPathMustExist with fdoFileMustExist gives FOS_PATHMUSTEXIST |
  // FOS_FILEMUSTEXIST. The sum starts from 0, so Execute replaces the shell dialog's preset
  // options with it and does not extend them.
  for (const auto& [option, flag] : kFlags)
    if (options & option) fos |= flag;
  return fos;
}

// ---------------------------------------------------------------------------
// The event sink

// Passes the dialog's notifications to its component while the matching event handler
// is assigned; otherwise E_NOTIMPL lets the shell behave by default.
class TFileDialogEvents final : public IFileDialogEvents {
public:
  explicit TFileDialogEvents(TCustomFileDialog* dialog) : FFileDialog(dialog) {}
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++FRefs; }
  ULONG Release() override {
    ULONG r = --FRefs;
    if (r == 0) delete this;
    return r;
  }
  HRESULT OnFileOk(IFileDialog*) override {
    return Pass(bool(FFileDialog->OnFileOkClick), [this] { return FFileDialog->FileOkClick(); });
  }
  HRESULT OnFolderChanging(IFileDialog*, IShellItem* folder) override {
    return Pass(bool(FFileDialog->OnFolderChanging),
                [this, folder] { return FFileDialog->FolderChanging(folder); });
  }
  HRESULT OnFolderChange(IFileDialog*) override {
    return Pass(bool(FFileDialog->OnFolderChange), [this] { return FFileDialog->FolderChange(); });
  }
  HRESULT OnSelectionChange(IFileDialog*) override {
    if (!FFileDialog->OnSelectionChange) return E_NOTIMPL;
    // The handler is checked first, so an unassigned event does not use up the one attempt to
    // fetch the window handle.
    RetrieveHandleOnce();
    return Pass(true, [this] { return FFileDialog->SelectionChange(); });
  }
  HRESULT OnShareViolation(IFileDialog*, IShellItem* item,
                           FDE_SHAREVIOLATION_RESPONSE* response) override {
    if (!response) return E_POINTER;
    return Pass(bool(FFileDialog->OnShareViolation),
                [this, item, response] { return FFileDialog->ShareViolation(item, *response); });
  }
  HRESULT OnTypeChange(IFileDialog*) override {
    if (!FFileDialog->OnTypeChange) return E_NOTIMPL;
    RetrieveHandleOnce();
    return Pass(true, [this] { return FFileDialog->TypeChange(); });
  }
  HRESULT OnOverwrite(IFileDialog*, IShellItem* item, FDE_OVERWRITE_RESPONSE* response) override {
    if (!response) return E_POINTER;
    return Pass(bool(FFileDialog->OnOverwrite),
                [this, item, response] { return FFileDialog->Overwrite(item, *response); });
  }

private:
  ~TFileDialogEvents() = default;
  // Runs handle when assigned, releasing the current shell items afterwards; an
  // exception of an event handler goes to the application and fails the notification.
  template <class F>
  HRESULT Pass(bool assigned, F handle) {
    if (!assigned) return E_NOTIMPL;
    HRESULT hr;
    try {
      // The handler runs inside a call from the shell's COM code, which an exception must not
      // cross; hence E_FAIL. The items are released on both ways out, because a later notification
      // writes its item pointers into the same members and would lose the references held there.
      hr = handle();
    } catch (...) {
      FFileDialog->ReleaseCurrentItems();
      Application->HandleException(FFileDialog);
      return E_FAIL;
    }
    FFileDialog->ReleaseCurrentItems();
    return hr;
  }
  void RetrieveHandleOnce() {
    if (!FRetrieveHandle) return;
    // Cleared before the attempt, so a failed one is not repeated for this dialog. The attempt
    // waits for a selection or type notification, which comes from a dialog already running.
    FRetrieveHandle = false;
    FFileDialog->RetrieveHandle();
  }

  TCustomFileDialog* FFileDialog;
  bool FRetrieveHandle = true;
  std::atomic<ULONG> FRefs{1};
};

// ---------------------------------------------------------------------------
// TCustomFileDialog

TCustomFileDialog::TCustomFileDialog(TComponent* owner)
    : TComponent(owner), FFavoriteLinks(std::make_unique<TFavoriteLinkItems>(this)),
      FFiles(std::make_unique<TUcStringList>()),
      FFileTypes(std::make_unique<TFileTypeItems>(this)) {}

TCustomFileDialog::~TCustomFileDialog() {
  ReleaseCurrentItems();
}

void TCustomFileDialog::SetClientGuid(const std::string& value) {
  if (value == FClientGuid) return;
  CLSID guid;
  // The string is validated here because Execute converts it again without testing the result. An
  // empty value is accepted and means that no GUID is passed to the shell.
  if (!value.empty() && FAILED(CLSIDFromString(AnsiToWide(value).c_str(), &guid)))
    throw EConvertError("'" + value + "' is not a valid GUID value");
  FClientGuid = value;
}

void TCustomFileDialog::SetDefaultFolder(const std::u16string& value) {
  if (value != FDefaultFolder) FDefaultFolder = value;
}

void TCustomFileDialog::SetFileName(const TWideFileName& value) {
  if (value != FFileName) FFileName = value;
}

void TCustomFileDialog::SetFavoriteLinks(TFavoriteLinkItems* value) {
  // The entries are assigned into the dialog's own collection, which stays the same object; null
  // leaves it unchanged.
  if (value) FFavoriteLinks->Assign(value);
}

void TCustomFileDialog::SetFileTypes(TFileTypeItems* value) {
  if (value) FFileTypes->Assign(value);
}

bool TCustomFileDialog::Execute() {
  TCustomForm* active = Screen->GetActiveForm();
  // Inside a modal loop the active form becomes the owner, so that the dialog stays above it.
  // Without a modal loop, or when there is no active form with a window, the application's window
  // takes its place.
  HWND parent = Application->GetModalLevel() > 0 && active && active->HandleAllocated()
                    ? active->GetHandle()
                    : Application->GetHandle();
  return Execute(parent);
}

// Copies the non-empty properties into a new shell dialog, shows it and reads the results back.
// False means failed as well as cancelled: a setting that the shell dialog refuses ends the call
// before anything is shown.
bool TCustomFileDialog::Execute(HWND parent) {
  if (Win32MajorVersion < 6)
    throw EPlatformVersionException(ClassName() + " requires Windows Vista or later");
  FDialog = CreateFileDialog();
  if (!FDialog) return false;
  FHandle = nullptr;
  FHandleRetrieved = false;
  // Covers the several ways out below, exceptions included. The current items are released before
  // the dialog, and FDialog ends as null, so no reference is left over for the next call.
  struct DialogRelease {
    TCustomFileDialog* self;
    ~DialogRelease() {
      self->ReleaseCurrentItems();
      self->FDialog->Release();
      self->FDialog = nullptr;
    }
  } releaseDialog{this};

  auto ok = [](HRESULT hr) { return SUCCEEDED(hr); };
  if (!FClientGuid.empty()) {
    CLSID guid{};
    CLSIDFromString(AnsiToWide(FClientGuid).c_str(), &guid);
    if (!ok(FDialog->SetClientGuid(guid))) return false;
  }
  if (!FDefaultExtension.empty() && !ok(FDialog->SetDefaultExtension(FDefaultExtension.c_str())))
    return false;
  if (!FFileName.empty() && !ok(FDialog->SetFileName(FFileName.c_str()))) return false;
  if (!FFileNameLabel.empty() && !ok(FDialog->SetFileNameLabel(FFileNameLabel.c_str())))
    return false;
  if (!FOkButtonLabel.empty() && !ok(FDialog->SetOkButtonLabel(FOkButtonLabel.c_str())))
    return false;
  if (!FTitle.empty() && !ok(FDialog->SetTitle(FTitle.c_str()))) return false;
  // A folder that cannot be found is passed over and the shell picks its own, while one that the
  // dialog refuses ends the call. The local reference is released before the result is tested, so
  // neither way leaks it.
  if (!FDefaultFolder.empty())
    if (IShellItem* folder = ShellItemOf(FDefaultFolder)) {
      HRESULT hr = FDialog->SetFolder(folder);
      folder->Release();
      if (!ok(hr)) return false;
    }
  if (FFileTypes->GetCount() > 0) {
    // The specs point into strings held by the items of FFileTypes. The index is set after the
    // types because it counts in their list, starting at 1.
    std::vector<COMDLG_FILTERSPEC> specs = FFileTypes->FilterSpecArray();
    if (!ok(FDialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data())) ||
        !ok(FDialog->SetFileTypeIndex(FFileTypeIndex)))
      return false;
  }
  if (!ok(FDialog->SetOptions(FileDialogOptionsToFos(FOptions)))) return false;
  for (int32_t i = 0; i < FFavoriteLinks->GetCount(); ++i)
    if (IShellItem* place = ShellItemOf(FFavoriteLinks->GetItem(i)->Location)) {
      FDialog->AddPlace(place, FDAP_BOTTOM);
      place->Release();
    }
  // Comes after the settings and before Show, so the handler runs when the shell dialog is set up
  // but not yet visible.
  if (OnExecute) OnExecute(this);

  TTaskWindowList windows = DisableTaskWindows(parent);
  HWND focus = GetFocus();
  auto* events = new TFileDialogEvents(this);
  DWORD cookie = 0;
  // Advise takes its own reference on the sink. Releasing the creator's one leaves the dialog as
  // owner, or destroys the sink at once when Advise failed.
  HRESULT advised = FDialog->Advise(events, &cookie);
  events->Release();
  // The windows are enabled before activation and focus are given back, as a disabled window
  // cannot take the focus. IsWindow covers a parent or focus window that was destroyed while the
  // dialog was open.
  auto restore = [&] {
    if (SUCCEEDED(advised)) FDialog->Unadvise(cookie);
    EnableTaskWindows(windows);
    if (parent && IsWindow(parent)) SetActiveWindow(parent);
    if (focus && IsWindow(focus)) SetFocus(focus);
  };
  bool result;
  try {
    // Show returns a failure code when the user cancels, so GetResults runs for a confirmed dialog
    // alone. GetResults is virtual: the open dialog puts its handling of several files there.
    result = ok(advised) && ok(FDialog->Show(parent)) && ok(GetResults());
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

HRESULT TCustomFileDialog::GetItemName(IShellItem* item, TWideFileName& name) {
  if (!item) return E_POINTER;
  return ShellItemName(item, name);
}

HRESULT TCustomFileDialog::SetSingleResult(IShellItem* item) {
  HRESULT hr = GetItemName(item, FFileName);
  if (SUCCEEDED(hr)) {
    FFiles->Clear();
    FFiles->Add(FFileName);
  }
  return hr;
}

HRESULT TCustomFileDialog::GetResults() {
  // The dialog writes a new reference into FShellItem; the one held before would be lost if it
  // were not released first.
  ReleaseCurrentItems();
  HRESULT hr = FDialog->GetResult(&FShellItem);
  return SUCCEEDED(hr) ? SetSingleResult(FShellItem) : hr;
}

void TCustomFileDialog::ReleaseCurrentItems() {
  if (FShellItem) FShellItem->Release();
  if (FShellItems) FShellItems->Release();
  FShellItem = nullptr;
  FShellItems = nullptr;
}

void TCustomFileDialog::RetrieveHandle() {
  IOleWindow* window = nullptr;
  if (SUCCEEDED(FDialog->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
    HWND handle = nullptr;
    if (SUCCEEDED(window->GetWindow(&handle))) FHandle = handle;
    window->Release();
  }
}

// The results are read before the handler runs, so that it can look at the name and the files. The
// list is emptied afterwards, since Execute fills it again once Show has returned. S_FALSE keeps
// the dialog open.
HRESULT TCustomFileDialog::FileOkClick() {
  HRESULT hr = GetResults();
  if (FAILED(hr)) return hr;
  bool canClose = true;
  OnFileOkClick(this, canClose);
  FFiles->Clear();
  return canClose ? S_OK : S_FALSE;
}

HRESULT TCustomFileDialog::FolderChanging(IShellItem* folder) {
  // During this event FFileName holds the folder about to be opened, not a file. S_FALSE refuses
  // the change.
  FFileName.clear();
  HRESULT hr = GetItemName(folder, FFileName);
  if (FAILED(hr)) return hr;
  bool canChange = true;
  OnFolderChanging(this, canChange);
  return canChange ? S_OK : S_FALSE;
}

HRESULT TCustomFileDialog::FolderChange() {
  FFileName.clear();
  // The member keeps the reference while the handler runs, and the event sink releases it
  // afterwards.
  HRESULT hr = FDialog->GetFolder(&FShellItem);
  if (SUCCEEDED(hr)) hr = GetItemName(FShellItem, FFileName);
  if (SUCCEEDED(hr)) OnFolderChange(this);
  return hr;
}

HRESULT TCustomFileDialog::SelectionChange() {
  FFileName.clear();
  HRESULT hr = FDialog->GetCurrentSelection(&FShellItem);
  if (SUCCEEDED(hr)) hr = GetItemName(FShellItem, FFileName);
  if (SUCCEEDED(hr)) OnSelectionChange(this);
  return hr;
}

HRESULT TCustomFileDialog::ShareViolation(IShellItem* item, FDE_SHAREVIOLATION_RESPONSE& response) {
  FFileName.clear();
  HRESULT hr = GetItemName(item, FFileName);
  if (SUCCEEDED(hr)) {
    // Preset before the handler is called, so a handler that leaves the response alone accepts.
    // When the item has no readable name, the handler is not called and the failure goes back to
    // the shell.
    response = FDESVR_ACCEPT;
    OnShareViolation(this, response);
  }
  return hr;
}

HRESULT TCustomFileDialog::Overwrite(IShellItem* item, FDE_OVERWRITE_RESPONSE& response) {
  FFileName.clear();
  HRESULT hr = GetItemName(item, FFileName);
  if (SUCCEEDED(hr)) {
    response = FDEOR_ACCEPT;
    OnOverwrite(this, response);
  }
  return hr;
}

HRESULT TCustomFileDialog::TypeChange() {
  UINT index = 0;
  HRESULT hr = FDialog->GetFileTypeIndex(&index);
  if (FAILED(hr)) return hr;
  FFileTypeIndex = index;
  hr = FDialog->GetFileTypeIndex(&index);
  if (SUCCEEDED(hr)) OnTypeChange(this);
  return hr;
}

// ---------------------------------------------------------------------------
// TCustomFileOpenDialog

IFileDialog* TCustomFileOpenDialog::CreateFileDialog() {
  // The reference becomes FDialog in Execute, whose guard releases it. Null makes Execute return
  // false.
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog))))
    return nullptr;
  return dialog;
}

HRESULT TCustomFileOpenDialog::SetResultsFromArray(IShellItemArray* items) {
  GetFiles()->Clear();
  IEnumShellItems* enumerator = nullptr;
  HRESULT hr = items->EnumItems(&enumerator);
  if (FAILED(hr)) return hr;
  IShellItem* item = nullptr;
  ULONG fetched = 0;
  // At the end of the list Next returns S_FALSE, which is a success code, so the loop also tests
  // the number fetched. An item is released as soon as its name has been asked for, before a
  // failed name can end the loop.
  while (SUCCEEDED(enumerator->Next(1, &item, &fetched)) && fetched == 1 && item) {
    TWideFileName name;
    hr = GetItemName(item, name);
    item->Release();
    item = nullptr;
    if (FAILED(hr)) break;
    GetFiles()->Add(name);
  }
  enumerator->Release();
  if (GetFiles()->GetCount() > 0) SetFileName(GetFiles()->Get(0));
  return hr;
}

HRESULT TCustomFileOpenDialog::GetResults() {
  if (!(GetOptions() & fdoAllowMultiSelect)) return TCustomFileDialog::GetResults();
  ReleaseCurrentItems();
  // The cast relies on CreateFileDialog having made an IFileOpenDialog. That interface hands out
  // several files as an array, where the single-file GetResult does not apply.
  HRESULT hr = static_cast<IFileOpenDialog*>(FDialog)->GetResults(&FShellItems);
  return SUCCEEDED(hr) ? SetResultsFromArray(FShellItems) : hr;
}

HRESULT TCustomFileOpenDialog::SelectionChange() {
  if (!(GetOptions() & fdoAllowMultiSelect)) return TCustomFileDialog::SelectionChange();
  // Both members are filled here: the whole selection for the file names, the current item for the
  // handler to look at. The event sink releases both.
  HRESULT hr = static_cast<IFileOpenDialog*>(FDialog)->GetSelectedItems(&FShellItems);
  if (SUCCEEDED(hr)) hr = SetResultsFromArray(FShellItems);
  if (SUCCEEDED(hr)) hr = FDialog->GetCurrentSelection(&FShellItem);
  if (SUCCEEDED(hr)) OnSelectionChange(this);
  return hr;
}

// ---------------------------------------------------------------------------
// TUcOpenDialog

const std::u16string WideButtonNames[11] = {u"Yes",     u"No",       u"OK",     u"Cancel",
                                            u"Abort",   u"Retry",    u"Ignore", u"All",
                                            u"NoToAll", u"YesToAll", u"Help"};

namespace {
constexpr size_t kMaxPath = 260;
} // namespace

TUcOpenDialog::TUcOpenDialog(TComponent* owner)
    : TOpenDialog(owner), FFiles(std::make_unique<TUcStringList>()) {}

TUcOpenDialog::~TUcOpenDialog() = default;

std::u16string TUcOpenDialog::GetDefaultExt() {
  return GetSyncedWideString(FDefaultExt, DefaultExt);
}

void TUcOpenDialog::SetDefaultExt(const std::u16string& value) {
  SetSyncedWideString(value, FDefaultExt, DefaultExt,
                      [this](const std::string& v) { DefaultExt = v; });
}

TWideFileName TUcOpenDialog::GetFileName() {
  // While the dialog is open, it is asked for its present path. FHandle is a child of the real
  // dialog window, which is why the message goes to the parent. The buffer has room for 260
  // characters and the terminating zero.
  if (WideApiAvailable && FHandle && IsWindow(FHandle)) {
    char16_t path[kMaxPath + 1] = {};
    SendMessageW(GetParent(FHandle), CDM_GETFILEPATH, kMaxPath + 1, reinterpret_cast<LPARAM>(path));
    return path;
  }
  return GetSyncedWideString(FFileName, FileName);
}

void TUcOpenDialog::SetFileName(const TWideFileName& value) {
  FFileName = value;
  FileName = WideToAnsi(value);
}

std::u16string TUcOpenDialog::GetFilter() {
  return GetSyncedWideString(FFilter, Filter);
}

void TUcOpenDialog::SetFilter(const std::u16string& value) {
  SetSyncedWideString(value, FFilter, Filter, [this](const std::string& v) { Filter = v; });
}

std::u16string TUcOpenDialog::GetInitialDir() {
  return GetSyncedWideString(FInitialDir, TOpenDialog::GetInitialDir());
}

void TUcOpenDialog::SetInitialDir(const std::u16string& value) {
  std::u16string dir = value;
  if (dir.size() > 1 && dir.back() == WidePathDelim) dir.pop_back();
  SetSyncedWideString(dir, FInitialDir, TOpenDialog::GetInitialDir(),
                      [this](const std::string& v) { TOpenDialog::SetInitialDir(v); });
}

std::u16string TUcOpenDialog::GetTitle() {
  return GetSyncedWideString(FTitle, Title);
}

void TUcOpenDialog::SetTitle(const std::u16string& value) {
  SetSyncedWideString(value, FTitle, Title, [this](const std::string& v) { Title = v; });
}

TUcStrings* TUcOpenDialog::GetFiles() {
  if (!WideApiAvailable) {
    // Without the wide functions the framework fills its ANSI list, so the wide one is rebuilt
    // from it at each call. Changes made to the returned list then do not last.
    FFiles->Clear();
    TStrings* ansi = TOpenDialog::GetFiles();
    for (int32_t i = 0; i < ansi->GetCount(); ++i)
      FFiles->Add(AnsiToWide(ansi->Get(i)));
  }
  return FFiles.get();
}

bool TUcOpenDialog::Execute() {
  TCustomForm* active = Screen->GetActiveForm();
  HWND parent = Application->GetModalLevel() > 0 && active && active->HandleAllocated()
                    ? active->GetHandle()
                    : Application->GetHandle();
  return Execute(parent);
}

bool TUcOpenDialog::Execute(HWND parent) {
  if (!WideApiAvailable) return TOpenDialog::Execute(parent);
  // The item-based dialog needs Windows Vista or later and takes no dialog template, so these
  // cases go to the classic one.
  if (Win32MajorVersion < 6 || !UseLatestCommonDialogs || !Template.empty())
    return ExecuteClassic(parent);
  return ExecuteItemBased(parent);
}

bool TUcOpenDialog::ExecuteClassic(HWND parent) {
  FFiles->Clear();
  // The framework prepares the record as it would show it; this copy is made wide.
  DoExecute(
      [this](OPENFILENAMEW& record) {
        // The callback keeps the record and returns FALSE, which looks like a cancelled dialog to
        // the framework; nothing is shown at this point.
        FOpenFileName = record;
        return FALSE;
      },
      parent);
  OPENFILENAMEW record = FOpenFileName;
  if (!IsWindow(record.hwndOwner)) record.hwndOwner = parent;
  // "Text|*.txt" becomes Text, a zero, *.txt and two more zeros: the classic dialog wants
  // zero-ended strings with an empty one as the close. This string and those below are locals
  // whose pointers sit in record, so they must live until the dialog returns.
  std::u16string filter = GetFilter() + std::u16string(2, u'\0');
  std::replace(filter.begin(), filter.end(), u'|', u'\0');
  record.lpstrFilter = filter.c_str();
  // The name is cut to nMaxFile and the buffer is two longer, so at least two zeros follow it. The
  // dialog writes its answer into this same buffer.
  std::u16string file(static_cast<size_t>(record.nMaxFile) + 2, u'\0');
  std::u16string name = GetFileName().substr(0, record.nMaxFile);
  std::copy(name.begin(), name.end(), file.begin());
  record.lpstrFile = file.data();
  std::u16string initialDir = GetInitialDir();
  record.lpstrInitialDir = initialDir.c_str();
  std::u16string title = GetTitle();
  record.lpstrTitle = title.c_str();
  std::u16string defExt = GetDefaultExt();
  if (defExt.empty() && !(record.Flags & OFN_EXPLORER)) {
    // "report.txt" gives ".txt" and then "txt", because lpstrDefExt takes the extension without
    // its dot.
    defExt = WideExtractFileExt(GetFileName());
    if (!defExt.empty()) defExt.erase(0, 1);
  }
  if (!defExt.empty()) record.lpstrDefExt = defExt.c_str();
  std::u16string templateName = AnsiToWide(Template);
  record.lpTemplateName = templateName.empty() ? nullptr : templateName.c_str();

  if (!TaskModalDialog([&record] { return GetOpenFileNameW(&record); })) return false;
  GetFileNames(record);
  if (record.Flags & OFN_EXTENSIONDIFFERENT)
    Options |= ofExtensionDifferent;
  else
    Options &= ~static_cast<TOpenOptions>(ofExtensionDifferent);
  if (record.Flags & OFN_READONLY)
    Options |= ofReadOnly;
  else
    Options &= ~static_cast<TOpenOptions>(ofReadOnly);
  FilterIndex = static_cast<int32_t>(record.nFilterIndex);
  return true;
}

void TUcOpenDialog::GetFileNames(const OPENFILENAMEW& record) {
  FFiles->Clear();
  const bool multi = Options & ofAllowMultiSelect;
  // With multiple selection, the old-style dialog separates the entries by spaces, the Explorer
  // style by zeros with an empty string at the end.
  const char16_t separator = multi && (Options & ofOldStyleDialog) ? u' ' : u'\0';
  if (multi) {
    std::vector<std::u16string> entries;
    // C:\docs, a.txt and b.txt, zero-separated, give three entries and the files C:\docs\a.txt and
    // C:\docs\b.txt. An empty piece ends the loop. With spaces as separator the single terminating
    // zero must end it too, or the reading would run past the text.
    for (const char16_t* p = record.lpstrFile;;) {
      const char16_t* e = p;
      while (*e && *e != separator)
        ++e;
      if (e == p) break;
      entries.emplace_back(p, e);
      if (!*e && separator != u'\0') break;
      p = e + 1;
    }
    if (entries.size() <= 1) {
      FFiles->Add(entries.empty() ? std::u16string() : entries[0]);
    } else {
      std::u16string folder = entries[0];
      if (folder.back() != WidePathDelim) folder.push_back(WidePathDelim);
      for (size_t i = 1; i < entries.size(); ++i)
        FFiles->Add(entries[i][0] == WidePathDelim ? entries[i] : folder + entries[i]);
    }
    SetFileName(FFiles->Get(0));
  } else {
    SetFileName(record.lpstrFile);
    FFiles->Add(GetFileName());
  }
  CopyWideFilesToAnsi();
}

void TUcOpenDialog::CopyWideFilesToAnsi() {
  TStrings* ansi = TOpenDialog::GetFiles();
  ansi->Clear();
  for (int32_t i = 0; i < FFiles->GetCount(); ++i)
    ansi->Add(WideToAnsi(FFiles->Get(i)));
}

void TUcOpenDialog::WndProc(TMessage& message) {
  message.Result = 0;
  if (message.Msg == WM_INITDIALOG && !(Options & ofOldStyleDialog)) return;
  if (WideApiAvailable && message.Msg == WM_NOTIFY &&
      reinterpret_cast<const NMHDR*>(message.LParam)->code == CDN_FILEOK) {
    GetFileNames(*reinterpret_cast<const OFNOTIFYW*>(message.LParam)->lpOFN);
    // The names from the wide record are already in place for the handler. The flag opens
    // DoCanClose for this one call and is cleared on an exception too. The lists are emptied
    // afterwards, since ExecuteClassic reads the final names when the dialog has returned.
    FAllowDoCanClose = true;
    bool canClose;
    try {
      canClose = DoCanClose();
    } catch (...) {
      FAllowDoCanClose = false;
      throw;
    }
    FAllowDoCanClose = false;
    FFiles->Clear();
    TOpenDialog::GetFiles()->Clear();
    if (!canClose) {
      // Both are needed to keep the dialog open: the result 1 says that the message was handled,
      // and DWL_MSGRESULT carries the value that the dialog reads.
      message.Result = 1;
      SetWindowLongA(FHandle, DWL_MSGRESULT, 1);
    }
    return;
  }
  TOpenDialog::WndProc(message);
}

bool TUcOpenDialog::DoCanClose() {
  // Calls that do not come from the CDN_FILEOK branch of WndProc are answered with true, so
  // OnCanClose is not raised before the wide names have been read.
  if (!FAllowDoCanClose && WideApiAvailable) return true;
  return TOpenDialog::DoCanClose();
}

void TUcOpenDialog::DoIncludeItem(const OFNOTIFYEXW& notify, bool& include) {
  if (!WideApiAvailable) {
    TOpenDialog::DoIncludeItem(notify, include);
    return;
  }
  if (OnIncludeItem) OnIncludeItem(this, notify, include);
}

bool TUcOpenDialog::ExecuteItemBased(HWND parent) {
  // The wrapper lives for this call, and with it the file dialog and its handlers, which hold
  // plain pointers to this component.
  TFileOpenDialogWrapper wrapper(this);
  return wrapper.Execute(parent);
}

// ---------------------------------------------------------------------------
// The wrapper

std::unique_ptr<TCustomFileDialog> TFileOpenDialogWrapper::CreateFileDialog() {
  return std::make_unique<TFileOpenDialog>(nullptr);
}

bool TFileDialogWrapper::Execute(HWND parent) {
  FFileDialog = CreateFileDialog();
  TUcOpenDialog* od = FOpenDialog;
  TCustomFileDialog* fd = FFileDialog.get();
  fd->SetDefaultExtension(od->GetDefaultExt());
  fd->SetDefaultFolder(od->GetInitialDir());
  fd->SetFileName(od->GetFileName());
  fd->SetFileTypeIndex(static_cast<uint32_t>(od->FilterIndex));
  fd->SetTitle(od->GetTitle());

  auto takeFiles = [od, fd] {
    od->FFiles->Assign(fd->GetFiles());
    od->CopyWideFilesToAnsi();
  };
  // An event is connected where the open dialog has a handler for it: the sink tests the
  // assignment and otherwise answers E_NOTIMPL, which leaves the shell to its default. The names
  // are copied over before the handler is called, since it reads them from the open dialog.
  if (od->OnCanClose)
    fd->OnFileOkClick = [od, fd, takeFiles](TObject*, bool& canClose) {
      od->SetFileName(fd->GetFileName());
      takeFiles();
      od->OnCanClose(od, canClose);
    };
  if (od->OnFolderChange)
    fd->OnFolderChange = [od, fd](TObject*) {
      od->SetFileName(fd->GetFileName());
      od->OnFolderChange(od);
    };
  if (od->OnSelectionChange)
    fd->OnSelectionChange = [od, fd, takeFiles](TObject*) {
      od->SetFileName(fd->GetFileName());
      takeFiles();
      od->OnSelectionChange(od);
    };
  if (od->OnTypeChange)
    fd->OnTypeChange = [od, fd](TObject*) {
      od->FilterIndex = static_cast<int32_t>(fd->GetFileTypeIndex());
      od->OnTypeChange(od);
    };

  // "name|mask|name|mask": each name with the mask after it is one file type; a name
  // without a mask is dropped.
  std::u16string filter = od->GetFilter();
  // For "Text|*.txt|All|*.*" the first round finds bar 4 and end 10, takes "Text" and "*.txt", and
  // moves at to 11. The second finds bar 14 and no end, takes the rest, "*.*", and finishes with
  // at 18.
  for (size_t at = 0; at < filter.size();) {
    size_t bar = filter.find(u'|', at);
    if (bar == std::u16string::npos) break;
    size_t end = filter.find(u'|', bar + 1);
    TFileTypeItem* type = fd->GetFileTypes()->Add();
    type->DisplayName = filter.substr(at, bar - at);
    type->FileMask = filter.substr(bar + 1, end == std::u16string::npos ? end : end - bar - 1);
    at = end == std::u16string::npos ? filter.size() : end + 1;
  }

  static constexpr std::pair<TOpenOptionFlag, TFileDialogOption> kOptions[] = {
      {ofOverwritePrompt, fdoOverWritePrompt},
      {ofNoChangeDir, fdoNoChangeDir},
      {ofNoValidate, fdoNoValidate},
      {ofAllowMultiSelect, fdoAllowMultiSelect},
      {ofExtensionDifferent, fdoStrictFileTypes},
      {ofPathMustExist, fdoPathMustExist},
      {ofFileMustExist, fdoFileMustExist},
      {ofCreatePrompt, fdoCreatePrompt},
      {ofShareAware, fdoShareAware},
      {ofNoReadOnlyReturn, fdoNoReadOnlyReturn},
      {ofNoTestFileCreate, fdoNoTestFileCreate},
      {ofNoDereferenceLinks, fdoNoDereferenceLinks},
      {ofDontAddToRecent, fdoDontAddToRecent},
      {ofForceShowHidden, fdoForceShowHidden},
  };
  TFileDialogOptions options = 0;
  for (const auto& [open, file] : kOptions)
    if (od->Options & open) options |= file;
  if (od->OptionsEx & ofExNoPlacesBar) options |= fdoHidePinnedPlaces;
  fd->SetOptions(options);

  bool result = fd->Execute(parent);
  // Taken over on success alone; after a cancelled dialog the open dialog keeps the names it has,
  // which the handlers above may have changed meanwhile.
  if (result) {
    od->SetFileName(fd->GetFileName());
    takeFiles();
  }
  od->FilterIndex = static_cast<int32_t>(fd->GetFileTypeIndex());
  return result;
}
