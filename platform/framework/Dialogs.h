// The framework's dialogs: the open dialog (the item-based file dialog on Windows 6 and
// later, else the classic one), the font dialog and folder selection. Texts are ANSI.
#pragma once

#include "platform/framework/Forms.h"
#include "platform/win/CommDlg.h"

#include <memory>
#include <string>

enum TOpenOptionFlag : uint32_t {
  ofReadOnly = 0x1,
  ofOverwritePrompt = 0x2,
  ofHideReadOnly = 0x4,
  ofNoChangeDir = 0x8,
  ofAllowMultiSelect = 0x200,
  ofExtensionDifferent = 0x400,
  ofPathMustExist = 0x800,
  ofFileMustExist = 0x1000,
  ofEnableSizing = 0x800000,
  ofOldStyleDialog = 0x80000000,
};
using TOpenOptions = uint32_t;

class TCommonDialog : public TComponent {
public:
  explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}
  // Shows the dialog over the active form; true when the user confirmed.
  virtual bool Execute() = 0;
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

protected:
  // The window the dialog belongs to: the active form, else the application window.
  static HWND OwnerWindow();
};

class TOpenDialog : public TCommonDialog {
public:
  explicit TOpenDialog(TComponent* owner);
  ~TOpenDialog() override;
  bool Execute() override;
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
  // The chosen files (several with ofAllowMultiSelect).
  TStrings* GetFiles() { return FFiles.get(); }
  // Whether the item-based dialog is used (the platform reports Windows 6 or later).
  static bool UseItemDialog();

protected:
  bool ExecuteItemDialog(HWND owner);
  bool ExecuteClassic(HWND owner);
  // Shows the classic dialog (the open dialog; the save dialog shows its own).
  virtual BOOL RunClassic(OPENFILENAMEW* ofn);

private:
  std::string FInitialDir;
  std::unique_ptr<TStringList> FFiles;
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

class TFontDialog : public TCommonDialog {
public:
  explicit TFontDialog(TComponent* owner) : TCommonDialog(owner) {}
  bool Execute() override;
  TFont* GetFont() { return &FFont; }
  void SetFont(TFont* value) { FFont.Assign(value); }
  int32_t MinFontSize = 0;
  int32_t MaxFontSize = 0;
  bool ShowEffects = true;

private:
  TFont FFont;
};

// Lets the user choose a folder below root (empty: anywhere); directory is the start and,
// when the answer is true, the choice.
bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory);
