// The importer's window.
#include "importer/Vellumor_Importer_Main.h"

#include "database/KySQLite3Api.h"
#include "platform/framework/Dialogs.h"
#include "platform/rtl/Thread.h"
#include "platform/rtl/WinBase.h"
#include "widgets/UcDialogs.h"
#include "widgets/UcDialogsMessage.h"
#include "widgets/UcSysUtils.h"
#include "wiki/mwUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace {

constexpr int64_t MiB = 1048576;
// Used both as the slider's lower end and as the floor of its upper end, so the range can never
// turn upside down.
constexpr int32_t MinimumMemoryMiB = 32;

} // namespace

// The settings file stands beside the program and takes its name: a program at /opt/v/importer
// gives /opt/v/importer.ini. Each call opens an object of its own, which the caller owns, so the
// window and WriteRecordedSettings share none.
std::unique_ptr<TIniFile> OpenSettingsIni() {
  char16_t exe[4096];
  const DWORD length = GetModuleFileNameW(nullptr, exe, 4096);
  const std::u16string name = WideChangeFileExt(std::u16string(exe, length), u".ini");
  return std::make_unique<TIniFile>(WideNameToSystem(name));
}

TfrmMain::TfrmMain(TComponent* Owner) : TUcForm(Owner, TFromResources{}) {
  RegisterImporterMainClass();
  ReadFormResources();
}

TfrmMain::~TfrmMain() {
  if (ImportThread) {
    // A window freed during an import (the close query keeps the user from it) cancels
    // the import and serves the worker's calls until its end has been shown here.
    ImportThread->Terminate();
    // A suspended worker cannot notice Terminate; without this the loop below would wait forever.
    if (ImportThread->GetSuspended()) ImportThread->Resume();
    // ImportThread becomes null only in ThreadTerminate, which CheckSynchronize runs on this
    // thread. A plain wait for the thread would block the very calls the worker needs to finish.
    while (ImportThread)
      CheckSynchronize(50);
  }
  // The settings are written while the controls still exist.
  DoDestroy();
}

void TfrmMain::UcFormCreate(TObject*) {
  SetCaption(u"Vellumor Importer 1.1.0");
  btnExecute->SetCaption(u"Import Now!");
  btnPause->SetCaption(u"Pause");
  btnPause->SetEnabled(false);
  // A negative value selects the starting limit, half of the memory now free.
  UpdateMemoryLimit(-1);
  {
    std::unique_ptr<TIniFile> ini = OpenSettingsIni();
    edtXmlFile->SetWideText(Utf8ToWide(ini->ReadString(SSettingsSection, SSettingsXmlFile, "")));
    edtDatabaseFile->SetWideText(
        Utf8ToWide(ini->ReadString(SSettingsSection, SSettingsDatabaseFile, "")));
  }
  // Takes the first copy of the loaded paths, so that WriteRecordedSettings has them even when the
  // user never edits a field.
  RecordSettings();
  UpdateImportButton();
  // Set last: if loading the settings throws, no handler is in place that would write unloaded
  // fields over the stored paths.
  OnDestroy = [this](TObject* sender) { UcFormDestroy(sender); };
}

void TfrmMain::UcFormDestroy(TObject*) {
  std::unique_ptr<TIniFile> ini = OpenSettingsIni();
  ini->WriteString(SSettingsSection, SSettingsXmlFile, WideToUtf8(edtXmlFile->GetWideText()));
  ini->WriteString(SSettingsSection, SSettingsDatabaseFile,
                   WideToUtf8(edtDatabaseFile->GetWideText()));
}

// Keeps copies of both paths that can be read without touching the controls. The conversions come
// before the lock, and the old strings, swapped into the locals, are freed after it is released,
// because the lock is declared last and so destroyed first.
void TfrmMain::RecordSettings() {
  std::string xmlFile = WideToUtf8(edtXmlFile->GetWideText());
  std::string databaseFile = WideToUtf8(edtDatabaseFile->GetWideText());
  const std::lock_guard lock(FRecordMutex);
  FRecordedXmlFile.swap(xmlFile);
  FRecordedDatabaseFile.swap(databaseFile);
}

// Writes the recorded copies rather than the controls' text, so it does not depend on the window's
// thread or on the controls still existing. The mutex is held only for copying, not during the
// file access.
void TfrmMain::WriteRecordedSettings() {
  std::string xmlFile, databaseFile;
  {
    // Held by the user-interface thread only for the swap of two strings.
    std::unique_lock lock(FRecordMutex, std::defer_lock);
    // Polls instead of blocking, so that a lock that is never released cannot hang the caller: 100
    // tries, 10 ms apart, give up after about a second.
    for (int tries = 0; tries < 100 && !lock.try_lock(); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Without the lock the strings may be changing, so nothing is written and the settings file
    // stays as it was.
    if (!lock.owns_lock()) return;
    xmlFile = FRecordedXmlFile;
    databaseFile = FRecordedDatabaseFile;
  }
  std::unique_ptr<TIniFile> ini = OpenSettingsIni();
  ini->WriteString(SSettingsSection, SSettingsXmlFile, xmlFile);
  ini->WriteString(SSettingsSection, SSettingsDatabaseFile, databaseFile);
}

void TfrmMain::UcFormCloseQuery(TObject*, bool& CanClose) {
  // ThreadTerminate clears ImportThread before it calls Close, so its own close passes this test.
  CanClose = ImportThread == nullptr;
}

// Value selects the source of the limit: 0 takes the slider's position, a negative value half of
// the free memory, a positive one is the limit in bytes. With 8192 MiB free, -1 gives a limit of
// 4096 MiB and a slider running from 32 to 8192.
void TfrmMain::UpdateMemoryLimit(int64_t Value) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatusEx(&status);
  const auto total = static_cast<int64_t>(status.ullTotalPhys);
  const auto available = static_cast<int64_t>(status.ullAvailPhys);
  if (Value == 0)
    MemoryLimit = static_cast<int64_t>(tbMemory->GetPosition()) * MiB;
  else if (Value < 0)
    MemoryLimit = available / 2;
  else
    MemoryLimit = Value;
  MemoryLimit = std::min(MemoryLimit, total);
  lblMemory->SetCaption(u"RAM for database: " + Utf8ToWide(std::to_string(MemoryLimit / MiB)) +
                        u" MB  -  Free: " + Utf8ToWide(std::to_string(available / MiB)) +
                        u" MB  -  Total: " + Utf8ToWide(std::to_string(total / MiB)) + u" MB");
  // A machine with less free memory than the minimum keeps a slider of one position.
  const auto maximum =
      static_cast<int32_t>(std::clamp<int64_t>(available / MiB, MinimumMemoryMiB, INT32_MAX));
  tbMemory->SetMax(maximum);
  tbMemory->SetMin(MinimumMemoryMiB);
  // With Value 0 the slider is the source, so its position is not written back to it.
  if (Value != 0)
    tbMemory->SetPosition(
        static_cast<int32_t>(std::clamp<int64_t>(MemoryLimit / MiB, 0, INT32_MAX)));
}

void TfrmMain::tbMemoryChange(TObject*) {
  UpdateMemoryLimit(0);
}

void TfrmMain::edtFileChange(TObject*) {
  RecordSettings();
  UpdateImportButton();
}

// During an import the button means Cancel and must stay enabled whatever the fields say.
// Otherwise the dump must exist and the database's folder too; a bare name such as wiki.dorv has
// no folder part and leaves the button disabled.
void TfrmMain::UpdateImportButton() {
  const std::u16string folder = WideExtractFilePath(edtDatabaseFile->GetWideText());
  btnExecute->SetEnabled(ImportThread != nullptr ||
                         (WideFileExists(edtXmlFile->GetWideText()) && !folder.empty() &&
                          WideDirectoryExists(folder)));
}

void TfrmMain::btnBrowseDumpClick(TObject*) {
  auto* dialog = new TUcOpenDialog(this);
  // The dialog is freed when the handler ends instead of staying with the form that is named as
  // its owner.
  std::unique_ptr<TUcOpenDialog> owned(dialog);
  dialog->SetDefaultExt(u"xml.bz2");
  dialog->SetFilter(u"Wiki Dump File (*.xml.bz2)|*.xml.bz2|Any File (*.*)|*.*");
  dialog->SetInitialDir(WideExtractFilePath(edtXmlFile->GetWideText()));
  dialog->Options = ofHideReadOnly | ofFileMustExist | ofEnableSizing;
  dialog->SetTitle(u"Open XML dump file to import");
  if (dialog->Execute()) edtXmlFile->SetWideText(dialog->GetFileName());
}

void TfrmMain::btnBrowseDatabaseClick(TObject*) {
  TSaveDialog dialog(nullptr);
  dialog.DefaultExt = "dorv";
  dialog.Filter = "Vellumor database (*.dorv)|*.dorv|Any File (*.*)|*.*";
  dialog.SetInitialDir(WideToAnsi(WideExtractFilePath(edtDatabaseFile->GetWideText())));
  // No overwrite prompt is requested here, since btnExecuteClick asks about an existing file when
  // the import starts.
  dialog.Options = ofHideReadOnly | ofEnableSizing;
  dialog.Title = "Save Vellumor database to import into";
  if (dialog.Execute()) edtDatabaseFile->SetWideText(AnsiToWide(dialog.FileName));
}

// Starts an import, or cancels the running one. Cancelling only asks the worker to end and returns
// at once; the controls are reset later, in ThreadTerminate.
void TfrmMain::btnExecuteClick(TObject*) {
  if (ImportThread) {
    ImportThread->Terminate();
    if (ImportThread->GetSuspended()) ImportThread->Resume();
    return;
  }
  const std::u16string dump = edtXmlFile->GetWideText();
  const std::u16string database = edtDatabaseFile->GetWideText();
  // A target that can never take the database (a folder, the dump itself) is refused
  // before the question and before any work.
  if (const std::string problem = ImportTargetProblem(dump, database); !problem.empty()) {
    const std::u16string text = u"Error: " + Utf8ToWide(problem);
    lblProgress->SetCaption(text);
    lblProgress->SetHint(text);
    lblProgress2->SetCaption(u"");
    return;
  }
  const bool replace = WideFileExists(database);
  if (replace) {
    // One question at a time: while it is open, the window does not start another import
    // into the same file, whatever reaches the button.
    if (FAsking) return;
    FAsking = true;
    int32_t answer = mrCancel;
    try {
      answer =
          WideMessageDialog(u"This database file already exists:\r\n\r\n" + database +
                                u"\r\n\r\nDo you want to overwrite it?",
                            TMsgDlgType::mtConfirmation,
                            MsgDlgButton(TMsgDlgBtn::mbOK) | MsgDlgButton(TMsgDlgBtn::mbCancel),
                            TMsgDlgBtn::mbCancel, 0);
    } catch (...) {
      // If the flag stayed set, every later attempt to replace an existing file would return
      // silently.
      FAsking = false;
      throw;
    }
    FAsking = false;
    if (answer != mrOk) return;
  }
  tbMemory->SetEnabled(false);
  btnExecute->SetCaption(u"Cancel");
  btnPause->SetEnabled(true);
  lblProgress->SetCaption(u"");
  lblProgress->SetHint(u"");
  lblProgress2->SetCaption(u"");
  // Both ticks start equal, so the first speed is measured from the start of the import.
  StartTick = LastTick = GetTickCount();
  LastPageCount = 0;
  ImportThread = new TImporterThread();
  ImportThread->XmlFileName = dump;
  ImportThread->DatabaseFileName = database;
  ImportThread->ReplaceExisting = replace;
  ImportThread->SetMemoryLimit(static_cast<uint64_t>(MemoryLimit));
  ImportThread->OnProgress = [this](const TProgressDetails& details) { ThreadProgress(details); };
  ImportThread->OnTerminate = [this](TThread* sender) { ThreadTerminate(sender); };
  // Comes last, so that the worker finds its file names, limit and callbacks set.
  ImportThread->Resume();
}

void TfrmMain::btnPauseClick(TObject*) {
  if (!ImportThread) return;
  if (ImportThread->GetSuspended()) {
    ImportThread->Resume();
    btnPause->SetCaption(u"Pause");
  } else {
    ImportThread->Suspend();
    btnPause->SetCaption(u"Continue");
  }
}

void TfrmMain::ThreadProgress(const TProgressDetails& Details) {
  const uint32_t now = GetTickCount();
  lblProgress->SetCaption(ProgressStageText(Details));
  if (Details.Stage == 0) {
    // Speed covers only the time since the last report: with 1200 pages then and 1500 now, 300
    // pages over the ticks between. LastTick and LastPageCount must therefore move together. The
    // remaining time uses the whole run since StartTick.
    const uint32_t speed = ImportSpeed(Details.PageCount - LastPageCount, TickDiff(LastTick, now));
    const uint32_t remaining = RemainingTime(TickDiff(StartTick, now), Details.Percent);
    lblProgress2->SetCaption(ProgressSpeedText(speed, remaining));
    // Clamped before the conversion, so 100.4 shows as 100 and a negative value as 0.
    ProgressBar->SetPosition(
        static_cast<int32_t>(std::nearbyint(std::clamp(Details.Percent, 0.0, 100.0))));
    LastTick = now;
    LastPageCount = Details.PageCount;
  } else {
    lblProgress2->SetCaption(u"");
    // Moves while the engine works: one step on, back to the start after the end.
    const int32_t position = ProgressBar->GetPosition();
    ProgressBar->SetPosition(position >= ProgressBar->GetMax() ? ProgressBar->GetMin()
                                                               : position + 1);
  }
  lblProgress3->SetCaption(ProgressMemoryText(Details.MemoryUsed, Details.MemoryHighwater));
}

void TfrmMain::ThreadTerminate(TThread* Sender) {
  const auto* thread = static_cast<const TImporterThread*>(Sender);
  // Cleared first, because the close query, UpdateImportButton and the destructor's loop all take
  // a null pointer to mean that no import runs. The thread object is still read below through
  // Sender.
  ImportThread = nullptr;
  if (!thread->ErrorText.empty()) {
    const std::u16string text = u"Error: " + Utf8ToWide(thread->ErrorText);
    lblProgress->SetCaption(text);
    lblProgress->SetHint(text);
    lblProgress2->SetCaption(u"");
  } else {
    lblProgress->SetCaption(u"Import finished successfully!");
    // What failed once the new database was in place is told where the full texts are.
    lblProgress->SetHint(Utf8ToWide(thread->PlacedWarning));
    lblProgress2->SetCaption(
        CompletionText(thread->PageCount, TickDiff(StartTick, GetTickCount())));
  }
  tbMemory->SetEnabled(true);
  ProgressBar->SetPosition(0);
  btnExecute->SetCaption(u"Import Now!");
  btnPause->SetCaption(u"Pause");
  btnPause->SetEnabled(false);
  UpdateImportButton();
  // Reads and clears the request in one step, so a stop asked for during this import cannot close
  // the window after a later one.
  if (std::exchange(FCloseAfterImport, false)) {
    if (!thread->ErrorText.empty()) FExitCode = 1;
    Close();
  }
}

void TfrmMain::StopRequested() {
  if (!ImportThread) {
    Close();
    return;
  }
  // Close would be refused while the import runs, so the flag leaves the closing to
  // ThreadTerminate. A repeated request only sets it and cancels again.
  FCloseAfterImport = true;
  // The start button cancels the import while it runs.
  btnExecuteClick(this);
}

void TfrmMain::WndProc(TMessage& Message) {
  // Handled here and not passed on to the base class. Arriving as a window message, the request
  // runs on the window's thread, where the controls may be used.
  if (Message.Msg == WM_IMPORTER_STOP) {
    StopRequested();
    return;
  }
  TUcForm::WndProc(Message);
}
