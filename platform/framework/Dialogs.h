// The framework's dialogs: the open dialog (the item-based file dialog on Windows 6 and
// later, else the classic one), the font dialog and folder selection. Texts are ANSI.
//
// The classic open dialog is prepared by DoExecute, which fills an OPENFILENAMEW from the
// properties (texts widened from ANSI) with the dialog's own hook, and hands it to a dialog
// function; the hook passes every message of the dialog to the virtual WndProc, which
// answers the file-OK, folder, selection, type and include-item notifications.
#pragma once

#include "platform/framework/Forms.h"
#include "platform/win/CommDlg.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The open options; each but ofOldStyleDialog is the OFN_ flag of the same meaning.
enum TOpenOptionFlag : uint32_t {
  ofReadOnly = 0x1,
  ofOverwritePrompt = 0x2,
  ofHideReadOnly = 0x4,
  ofNoChangeDir = 0x8,
  ofNoValidate = 0x100,
  ofAllowMultiSelect = 0x200,
  ofExtensionDifferent = 0x400,
  ofPathMustExist = 0x800,
  ofFileMustExist = 0x1000,
  ofCreatePrompt = 0x2000,
  ofShareAware = 0x4000,
  ofNoReadOnlyReturn = 0x8000,
  ofNoTestFileCreate = 0x10000,
  ofNoDereferenceLinks = 0x100000,
  ofEnableIncludeNotify = 0x400000,
  ofEnableSizing = 0x800000,
  ofDontAddToRecent = 0x2000000,
  ofForceShowHidden = 0x10000000,
  ofOldStyleDialog = 0x80000000,
};
using TOpenOptions = uint32_t;
enum TOpenOptionExFlag : uint32_t { ofExNoPlacesBar = 0x1 };
using TOpenOptionsEx = uint32_t;

// The Windows version the platform reports (GetVersionExA), read at start; the dialogs
// choose their way by it, and tests change it to reach the ways of other versions.
extern uint32_t Win32MajorVersion;
extern uint32_t Win32MinorVersion;
// Whether the newest common dialogs (the item-based file dialog) may be used; on.
extern bool UseLatestCommonDialogs;

// The top-level windows of the application that are enabled and visible, except
// activeWindow, disabled while a dialog runs; EnableTaskWindows enables them again.
using TTaskWindowList = std::vector<HWND>;
TTaskWindowList DisableTaskWindows(HWND activeWindow);
void EnableTaskWindows(const TTaskWindowList& list);
// Runs func with the other task windows disabled; the window states, the active window and
// the focus are restored on every way out.
BOOL TaskModal(const std::function<BOOL()>& func);

class TCommonDialog : public TComponent {
public:
  explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}
  // Shows the dialog over the active form; true when the user confirmed.
  virtual bool Execute() = 0;
  // The window of the dialog's hook while the dialog shows (its parent is the dialog).
  HWND GetHandle() const { return FHandle; }
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

protected:
  // The window the dialog belongs to: the active form, else the application window.
  static HWND OwnerWindow();
  // Runs func with the other task windows disabled; the active window and the focus are
  // restored on every way out.
  BOOL TaskModalDialog(const std::function<BOOL()>& func);
  HWND FHandle = nullptr;
};

using TFileDialogCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TIncludeItemEvent =
    std::function<void(TObject* sender, const OFNOTIFYEXW& notify, bool& include)>;

class TOpenDialog : public TCommonDialog {
public:
  explicit TOpenDialog(TComponent* owner);
  ~TOpenDialog() override;
  // Execute over OwnerWindow().
  bool Execute() override;
  // The item-based dialog on Windows 6 and later when the newest dialogs are on and the
  // dialog is neither old-style nor made from a template; else the classic one.
  virtual bool Execute(HWND parent);
  // "Description|*.ext;*.ext2|Description|*.*" pairs.
  std::string Filter;
  int32_t FilterIndex = 1;
  std::string FileName;
  std::string DefaultExt;
  // A folder to start in; a final "/" is dropped (the root keeps its own).
  std::string GetInitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& value);
  std::string Title;
  TOpenOptions Options = ofHideReadOnly;
  TOpenOptionsEx OptionsEx = 0;
  // The name of a dialog template; a dialog with one always takes the classic way.
  std::string Template;
  // The chosen files (several with ofAllowMultiSelect).
  TStrings* GetFiles() { return FFiles.get(); }
  // Whether the item-based dialog is used (the reported version is 6 or later and the
  // newest dialogs are on).
  static bool UseItemDialog();

  // Before the dialog closes with a choice (FileName and Files hold it); false keeps it open.
  TFileDialogCloseQueryEvent OnCanClose;
  TNotifyEvent OnFolderChange;
  TNotifyEvent OnSelectionChange;
  TNotifyEvent OnTypeChange;
  // With ofEnableIncludeNotify, asked for every entry the classic dialog would list.
  TIncludeItemEvent OnIncludeItem;

protected:
  using TDialogFunc = std::function<BOOL(OPENFILENAMEW& record)>;
  // Prepares the classic record from the properties (flags from Options and OptionsEx,
  // the dialog's hook, the buffer of nMaxFile characters, the filter index) and calls
  // func with it; when func answers TRUE the choice is read back. The record's texts
  // stay valid until the next DoExecute.
  bool DoExecute(const TDialogFunc& func, HWND parent);
  // Every message the classic dialog's hook receives; Result is the hook's answer.
  virtual void WndProc(TMessage& message);
  virtual bool DoCanClose();
  virtual void DoFolderChange();
  virtual void DoSelectionChange();
  virtual void DoTypeChange();
  virtual void DoIncludeItem(const OFNOTIFYEXW& notify, bool& include);
  bool ExecuteItemDialog(HWND owner);
  bool ExecuteClassic(HWND owner);
  // Shows the classic dialog (the open dialog; the save dialog shows its own).
  virtual BOOL RunClassic(OPENFILENAMEW* ofn);

private:
  friend UINT_PTR OpenDialogHook(HWND, UINT, WPARAM, LPARAM);
  // FileName and Files from a classic record.
  void GetFileNames(const OPENFILENAMEW& record);
  std::string FInitialDir;
  std::unique_ptr<TStringList> FFiles;
  std::u16string FRecFilter, FRecFile, FRecInitialDir, FRecTitle, FRecDefExt, FRecTemplate;
};

// The save dialog: the classic file dialog for saving (ofOverwritePrompt asks before an
// existing file is chosen); the default extension is added to a name without one.
class TSaveDialog : public TOpenDialog {
public:
  explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
  bool Execute() override;

protected:
  BOOL RunClassic(OPENFILENAMEW* ofn) override;
};

// The font dialog's options; each is the CF_ flag of the same meaning. fdAnsiOnly,
// fdFixedPitchOnly and fdScalableOnly narrow the families listed; the list offers only
// existing fonts, so fdForceFontExist always holds, and the window system has no vector
// (plotter) fonts for fdNoVectorFonts to leave out.
enum TFontDialogOptionFlag : uint32_t {
  fdEffects = CF_EFFECTS,
  fdAnsiOnly = CF_ANSIONLY,
  fdNoVectorFonts = CF_NOVECTORFONTS,
  fdFixedPitchOnly = CF_FIXEDPITCHONLY,
  fdForceFontExist = CF_FORCEFONTEXIST,
  fdScalableOnly = CF_SCALABLEONLY,
};
using TFontDialogOptions = uint32_t;

class TFontDialog : public TCommonDialog {
public:
  explicit TFontDialog(TComponent* owner) : TCommonDialog(owner) {}
  bool Execute() override;
  TFont* GetFont() { return &FFont; }
  void SetFont(TFont* value) { FFont.Assign(value); }
  int32_t MinFontSize = 0;
  int32_t MaxFontSize = 0;
  TFontDialogOptions Options = fdEffects;

private:
  TFont FFont;
};

// Lets the user choose a folder below root (empty: anywhere); directory is the start and,
// when the answer is true, the choice.
bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory);
