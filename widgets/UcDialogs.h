// The widget layer's open dialogs. TFileOpenDialog wraps the shell's item-based file
// dialog (IFileOpenDialog with IShellItem results, Windows 6 and later) with wide texts,
// file types, favourite places, options and events. TUcOpenDialog is the framework's open
// dialog with wide file name, filter, title, default extension, initial folder and file
// list: on Windows 6 and later it shows the item-based dialog through TFileOpenDialog,
// otherwise (or with a template) the classic dialog with a wide record.
//
// Paths follow this platform: "/" is the only delimiter.
#pragma once

#include "platform/framework/Dialogs.h"
#include "platform/win/CommDlg.h"
#include "widgets/UcClassesStrings.h"
#include "widgets/UcSysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Raised by Execute of an item-based dialog on Windows before version 6.
VELLUMOR_DECLARE_EXCEPTION(EPlatformVersionException, Exception);

// ---------------------------------------------------------------------------
// File types and favourite places

// One file type: a display name and its masks ("*.txt;*.text").
class TFileTypeItem : public TCollectionItem {
public:
  explicit TFileTypeItem(TCollection* collection) : TCollectionItem(collection) {}
  ~TFileTypeItem() override;
  // DisplayName, or the item's default name when it is empty.
  std::string GetDisplayName() const override;
  // Makes new task-memory copies of both texts (freeing the previous ones) and returns
  // the filter entry pointing at them; they live until the next call or the item's end.
  COMDLG_FILTERSPEC MakeFilterSpec();
  std::u16string DisplayName;
  std::u16string FileMask;

private:
  LPWSTR FDisplayNameCopy = nullptr;
  LPWSTR FFileMaskCopy = nullptr;
};

class TFileTypeItems : public TCollection {
public:
  explicit TFileTypeItems(TPersistent* owner);
  TFileTypeItem* Add() { return static_cast<TFileTypeItem*>(TCollection::Add()); }
  TFileTypeItem* GetItem(int32_t index) const {
    return static_cast<TFileTypeItem*>(TCollection::GetItem(index));
  }
  // One entry per item, in order (see TFileTypeItem::MakeFilterSpec).
  std::vector<COMDLG_FILTERSPEC> FilterSpecArray();
};

// A folder added to the dialog's places.
class TFavoriteLinkItem : public TCollectionItem {
public:
  explicit TFavoriteLinkItem(TCollection* collection) : TCollectionItem(collection) {}
  std::string GetDisplayName() const override;
  std::u16string Location;
};

class TFavoriteLinkItems : public TCollection {
public:
  explicit TFavoriteLinkItems(TPersistent* owner);
  TFavoriteLinkItem* Add() { return static_cast<TFavoriteLinkItem*>(TCollection::Add()); }
  TFavoriteLinkItem* GetItem(int32_t index) const {
    return static_cast<TFavoriteLinkItem*>(TCollection::GetItem(index));
  }
};

// ---------------------------------------------------------------------------
// The item-based file dialog

// The options, each the FOS_ flag of the same name; a set is the OR of the values.
enum TFileDialogOption : uint32_t {
  fdoOverWritePrompt = 1u << 0,
  fdoStrictFileTypes = 1u << 1,
  fdoNoChangeDir = 1u << 2,
  fdoPickFolders = 1u << 3,
  fdoForceFileSystem = 1u << 4,
  fdoAllNonStorageItems = 1u << 5,
  fdoNoValidate = 1u << 6,
  fdoAllowMultiSelect = 1u << 7,
  fdoPathMustExist = 1u << 8,
  fdoFileMustExist = 1u << 9,
  fdoCreatePrompt = 1u << 10,
  fdoShareAware = 1u << 11,
  fdoNoReadOnlyReturn = 1u << 12,
  fdoNoTestFileCreate = 1u << 13,
  fdoHideMRUPlaces = 1u << 14,
  fdoHidePinnedPlaces = 1u << 15,
  fdoNoDereferenceLinks = 1u << 16,
  fdoDontAddToRecent = 1u << 17,
  fdoForceShowHidden = 1u << 18,
  fdoDefaultNoMiniMode = 1u << 19,
  fdoForcePreviewPaneOn = 1u << 20,
};
using TFileDialogOptions = uint32_t;
// The OR of the FOS_ flags of the options in the set.
DWORD FileDialogOptionsToFos(TFileDialogOptions options);

using TFileDialogCloseEvent = std::function<void(TObject* sender, bool& canClose)>;
using TFileDialogFolderChangingEvent = std::function<void(TObject* sender, bool& canChange)>;
using TFileDialogShareViolationEvent =
    std::function<void(TObject* sender, FDE_SHAREVIOLATION_RESPONSE& response)>;
using TFileDialogOverwriteEvent =
    std::function<void(TObject* sender, FDE_OVERWRITE_RESPONSE& response)>;

class TFileDialogEvents;

class TCustomFileDialog : public TComponent {
public:
  explicit TCustomFileDialog(TComponent* owner);
  ~TCustomFileDialog() override;

  // Shows the dialog over the active form (in a modal state) or the application window.
  virtual bool Execute();
  // Shows the dialog; true when the user confirmed a choice and it could be read. Raises
  // EPlatformVersionException "<class> requires Windows Vista or later" before version 6;
  // false when the dialog cannot be made or one of its calls fails.
  virtual bool Execute(HWND parent);

  const std::string& GetClientGuid() const { return FClientGuid; }
  // A non-empty text that is no GUID raises EConvertError "'%s' is not a valid GUID value".
  void SetClientGuid(const std::string& value);
  const std::u16string& GetDefaultExtension() const { return FDefaultExtension; }
  void SetDefaultExtension(const std::u16string& value) { FDefaultExtension = value; }
  const std::u16string& GetDefaultFolder() const { return FDefaultFolder; }
  void SetDefaultFolder(const std::u16string& value);
  TFavoriteLinkItems* GetFavoriteLinks() const { return FFavoriteLinks.get(); }
  void SetFavoriteLinks(TFavoriteLinkItems* value);
  const TWideFileName& GetFileName() const { return FFileName; }
  void SetFileName(const TWideFileName& value);
  const std::u16string& GetFileNameLabel() const { return FFileNameLabel; }
  void SetFileNameLabel(const std::u16string& value) { FFileNameLabel = value; }
  // The chosen files (one unless fdoAllowMultiSelect).
  TUcStrings* GetFiles() const { return FFiles.get(); }
  uint32_t GetFileTypeIndex() const { return FFileTypeIndex; }
  void SetFileTypeIndex(uint32_t value) { FFileTypeIndex = value; }
  TFileTypeItems* GetFileTypes() const { return FFileTypes.get(); }
  void SetFileTypes(TFileTypeItems* value);
  // The shown dialog's window, once a selection or type notification fetched it.
  HWND GetHandle() const { return FHandle; }
  const std::u16string& GetOkButtonLabel() const { return FOkButtonLabel; }
  void SetOkButtonLabel(const std::u16string& value) { FOkButtonLabel = value; }
  TFileDialogOptions GetOptions() const { return FOptions; }
  void SetOptions(TFileDialogOptions value) { FOptions = value; }
  const std::u16string& GetTitle() const { return FTitle; }
  void SetTitle(const std::u16string& value) { FTitle = value; }
  // The dialog while Execute runs, else null.
  IFileDialog* GetDialog() const { return FDialog; }

  TNotifyEvent OnExecute;
  TFileDialogCloseEvent OnFileOkClick;
  TNotifyEvent OnFolderChange;
  TFileDialogFolderChangingEvent OnFolderChanging;
  // With fdoOverWritePrompt, when the chosen file exists: FileName is that file and the
  // response, FDEOR_ACCEPT at first, decides (FDEOR_REFUSE keeps the dialog open,
  // FDEOR_DEFAULT lets the dialog ask the user).
  TFileDialogOverwriteEvent OnOverwrite;
  // When the user selects files: FileName (and, with fdoAllowMultiSelect, Files) name them.
  TNotifyEvent OnSelectionChange;
  // With fdoShareAware, when the chosen file is in use (a handle of the program shares no
  // reading): FileName is that file and the response, FDESVR_ACCEPT at first, decides
  // (FDESVR_REFUSE keeps the dialog open, FDESVR_DEFAULT lets the dialog say the file is
  // in use).
  TFileDialogShareViolationEvent OnShareViolation;
  TNotifyEvent OnTypeChange;

protected:
  friend class TFileDialogEvents;
  // Makes the shell's dialog object (one reference for the caller); null when it cannot.
  virtual IFileDialog* CreateFileDialog() = 0;
  // Reads the confirmed choice into FileName and Files.
  virtual HRESULT GetResults();
  // What the dialog's notifications do; each answers the result given to the shell.
  virtual HRESULT FileOkClick();
  virtual HRESULT FolderChanging(IShellItem* folder);
  virtual HRESULT FolderChange();
  virtual HRESULT SelectionChange();
  virtual HRESULT ShareViolation(IShellItem* item, FDE_SHAREVIOLATION_RESPONSE& response);
  virtual HRESULT Overwrite(IShellItem* item, FDE_OVERWRITE_RESPONSE& response);
  virtual HRESULT TypeChange();
  // FileName := the item's name; Files := just that name.
  HRESULT GetItemName(IShellItem* item, TWideFileName& name);
  HRESULT SetSingleResult(IShellItem* item);
  // The current shell item and array, released after each notification.
  void ReleaseCurrentItems();
  // Fetches the dialog's window through IOleWindow the first time it is asked.
  void RetrieveHandle();

  IFileDialog* FDialog = nullptr;
  IShellItem* FShellItem = nullptr;
  IShellItemArray* FShellItems = nullptr;
  bool FHandleRetrieved = false;

private:
  std::string FClientGuid;
  std::u16string FDefaultExtension;
  std::u16string FDefaultFolder;
  std::unique_ptr<TFavoriteLinkItems> FFavoriteLinks;
  TWideFileName FFileName;
  std::u16string FFileNameLabel;
  std::unique_ptr<TUcStringList> FFiles;
  uint32_t FFileTypeIndex = 1;
  std::unique_ptr<TFileTypeItems> FFileTypes;
  HWND FHandle = nullptr;
  std::u16string FOkButtonLabel;
  TFileDialogOptions FOptions = 0;
  std::u16string FTitle;
};

// The open dialog: multi-selections are read from the whole item array.
class TCustomFileOpenDialog : public TCustomFileDialog {
public:
  using TCustomFileDialog::TCustomFileDialog;

protected:
  IFileDialog* CreateFileDialog() override;
  HRESULT GetResults() override;
  HRESULT SelectionChange() override;

private:
  // Files := the names of the array's items; FileName := the first of them.
  HRESULT SetResultsFromArray(IShellItemArray* items);
};

class TFileOpenDialog : public TCustomFileOpenDialog {
public:
  using TCustomFileOpenDialog::TCustomFileOpenDialog;
};

// ---------------------------------------------------------------------------
// The wide open dialog

using TIncludeItemEventW = TIncludeItemEvent;

// The names of the message-dialog buttons, in the order of the framework's button kinds:
// Yes, No, OK, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll, Help.
extern const std::u16string WideButtonNames[11];

class TUcOpenDialog : public TOpenDialog {
public:
  explicit TUcOpenDialog(TComponent* owner);
  ~TUcOpenDialog() override;

  // Over the active form while the application shows a form modally, else over the
  // application window.
  bool Execute() override;
  // Without wide platform calls the framework's ANSI dialog; otherwise the classic
  // dialog before Windows 6, with the newest dialogs switched off or with a Template,
  // else the item-based dialog. True when the user chose a file.
  bool Execute(HWND parent) override;

  // Wide copies of the framework's ANSI properties; a change made on the ANSI side wins.
  std::u16string GetDefaultExt();
  void SetDefaultExt(const std::u16string& value);
  // While the classic dialog shows: the path typed or selected in it (at most 260
  // characters).
  TWideFileName GetFileName();
  void SetFileName(const TWideFileName& value);
  std::u16string GetFilter();
  void SetFilter(const std::u16string& value);
  std::u16string GetInitialDir();
  // A final "/" is dropped unless the value is the root itself.
  void SetInitialDir(const std::u16string& value);
  std::u16string GetTitle();
  void SetTitle(const std::u16string& value);
  // The chosen files.
  TUcStrings* GetFiles();

  // With ofEnableIncludeNotify, asked for every entry the classic dialog would list
  // (used in place of the framework's event on wide platforms).
  TIncludeItemEventW OnIncludeItem;

protected:
  void WndProc(TMessage& message) override;
  // Asks OnCanClose only while the layer's own file-OK handling asks it.
  bool DoCanClose() override;
  void DoIncludeItem(const OFNOTIFYEXW& notify, bool& include) override;

private:
  friend class TFileDialogWrapper;
  bool ExecuteClassic(HWND parent);
  bool ExecuteItemBased(HWND parent);
  // FileName and both file lists from a classic record.
  void GetFileNames(const OPENFILENAMEW& record);
  void CopyWideFilesToAnsi();

  std::u16string FDefaultExt;
  TWideFileName FFileName;
  std::u16string FFilter;
  std::u16string FInitialDir;
  std::u16string FTitle;
  std::unique_ptr<TUcStringList> FFiles;
  OPENFILENAMEW FOpenFileName{};
  bool FAllowDoCanClose = false;
};

// Shows a TUcOpenDialog through an item-based file dialog that it owns.
class TFileDialogWrapper {
public:
  explicit TFileDialogWrapper(TUcOpenDialog* openDialog) : FOpenDialog(openDialog) {}
  virtual ~TFileDialogWrapper() = default;
  // Copies the open dialog's properties and events to the file dialog, shows it and
  // copies the choice back; FilterIndex is taken over in every case.
  bool Execute(HWND parent);

protected:
  virtual std::unique_ptr<TCustomFileDialog> CreateFileDialog() = 0;
  TUcOpenDialog* FOpenDialog;
  std::unique_ptr<TCustomFileDialog> FFileDialog;
};

class TFileOpenDialogWrapper : public TFileDialogWrapper {
public:
  using TFileDialogWrapper::TFileDialogWrapper;

protected:
  std::unique_ptr<TCustomFileDialog> CreateFileDialog() override;
};
