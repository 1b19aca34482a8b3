// The importer's window: the user names the dump and the database file, sets how much
// memory the database engine may use, starts, pauses, continues and cancels the import,
// and watches its progress. The import runs in TImporterThread; its progress and its end
// reach the window through the thread's synchronised call. The window's layout (client area
// 492 x 314, "Tahoma" -11) is described in forms/Vellumor_Importer_Main.vfm, which the build
// compiles into the program as the form resource of TfrmMain; the window keeps the two file
// names in the settings file beside the executable.
#pragma once

#include "importer/ImportProgressText.h"
#include "importer/ImporterThread.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/FormFiles.h"
#include "platform/rtl/IniFiles.h"
#include "widgets/UcComCtrlsProgressBar.h"
#include "widgets/UcForms.h"
#include "widgets/UcStdCtrls.h"
#include "widgets/UcStdCtrlsGroupBox.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TfrmMain : public TUcForm {
public:
  // The window from its form resource ("frmMain").
  explicit TfrmMain(TComponent* Owner);
  ~TfrmMain() override;

  TUcLabel* lblXmlFile = nullptr;
  TUcEdit* edtXmlFile = nullptr;
  TUcButton* btnBrowseDump = nullptr;
  TUcLabel* UcLabel1 = nullptr;
  TUcEdit* edtDatabaseFile = nullptr;
  TUcButton* btnBrowseDatabase = nullptr;
  TUcLabel* lblMemory = nullptr;
  TTrackBar* tbMemory = nullptr;
  TUcButton* btnPause = nullptr;
  TUcButton* btnExecute = nullptr;
  TUcGroupBox* UcGroupBox1 = nullptr;
  TUcLabel* lblProgress = nullptr;
  TUcLabel* lblProgress2 = nullptr;
  TUcLabel* lblProgress3 = nullptr;
  TUcProgressBar* ProgressBar = nullptr;

  // The running import, or nullptr.
  TImporterThread* ImportThread = nullptr;
  uint32_t StartTick = 0;
  uint32_t LastTick = 0;
  uint32_t LastPageCount = 0;
  // Bytes the database engine may use.
  int64_t MemoryLimit = 0;

  // Caption and buttons, the memory limit at half the available memory, the two file names
  // from the settings file.
  void UcFormCreate(TObject* Sender);
  // Writes the two file names to the settings file.
  void UcFormDestroy(TObject* Sender);
  // Keeps the two file names as UcFormDestroy would write them now, for
  // WriteRecordedSettings; on every change of either name.
  void RecordSettings();
  // Writes the names kept by RecordSettings to the settings file. Callable on any thread
  // while the user-interface thread stands anywhere (the program's end after its display was
  // lost, when that thread cannot come): it reads no control and waits for the record only
  // a moment; when the record stays busy, nothing is written.
  void WriteRecordedSettings();
  // Refuses to close while an import runs.
  void UcFormCloseQuery(TObject* Sender, bool& CanClose);
  void tbMemoryChange(TObject* Sender);
  void edtFileChange(TObject* Sender);
  void btnBrowseDumpClick(TObject* Sender);
  void btnBrowseDatabaseClick(TObject* Sender);
  // Starts an import, or cancels the running one.
  void btnExecuteClick(TObject* Sender);
  // Pauses a running import or continues a paused one.
  void btnPauseClick(TObject* Sender);

  // Value 0: the slider's position in MiB; below 0: half the available physical memory;
  // otherwise Value; at most the total physical memory. Updates the memory line and the
  // slider's range (and, unless Value is 0, its position).
  void UpdateMemoryLimit(int64_t Value);
  // "Import Now!" is enabled when the dump exists and the database's folder exists.
  void UpdateImportButton();
  void ThreadProgress(const TProgressDetails& Details);
  // The import's end: its error text or the completion line, and the idle state again;
  // the window then closes when the program was asked to stop meanwhile.
  void ThreadTerminate(TThread* Sender);
  // The program was asked to stop (WM_IMPORTER_STOP): a running or paused import is
  // cancelled and the window closes once its end has been shown; without an import the
  // window closes at once, as on a close request.
  void StopRequested();
  // The program's exit status: 1 once an import that a stop request cancelled has ended
  // without its database (as the command line's "Terminated by user" ends), so that a
  // script that stops the program can tell; 0 otherwise.
  int GetExitCode() const { return FExitCode; }

protected:
  void WndProc(TMessage& Message) override;

private:
  // The window closes when the running import has ended.
  bool FCloseAfterImport = false;
  int FExitCode = 0;
  // The question whether to overwrite the database file is open.
  bool FAsking = false;
  // The two file names kept by RecordSettings.
  std::mutex FRecordMutex;
  std::string FRecordedXmlFile;
  std::string FRecordedDatabaseFile;
};

// Posted to the window when the program is asked to stop (see importer/StopSignals.h).
inline constexpr UINT WM_IMPORTER_STOP = WM_APP + 1;

// The importer's form resources (made by the build from importer/forms).
TResourceModule& ImporterFormResources();
// Registers TfrmMain (with the classes of its controls); once, by the first caller.
void RegisterImporterMainClass();

// The settings file: the executable's path with the extension ".ini".
std::unique_ptr<TIniFile> OpenSettingsIni();

// The settings file's section and keys.
inline constexpr const char* SSettingsSection = "Options";
inline constexpr const char* SSettingsXmlFile = "XmlFile";
inline constexpr const char* SSettingsDatabaseFile = "DataBaseFile";
