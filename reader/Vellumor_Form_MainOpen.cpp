// Opening database files and folders, the database's style sheet, and the start and stop
// of the database engine around the window's life.
#include "reader/Vellumor_Form_Main.h"

#include "database/KySQLite3Api.h"
#include "platform/rtl/Classes.h"
#include "widgets/UcClassesStrings.h"
#include "widgets/UcDialogs.h"
#include "widgets/UcFileCtrl.h"
#include "widgets/UcSysUtils.h"

#include <sqlite3.h>

namespace Vellumor_Form_Main {

namespace {

// Starts the database engine before any window exists and shuts it down at program end,
// once for the first start and the last end.
class TDatabaseEngineUnit {
public:
  TDatabaseEngineUnit() {
    if (Count()++ == 0) sqlite3_initialize();
  }
  ~TDatabaseEngineUnit() {
    if (--Count() == 0) sqlite3_shutdown();
  }
  TDatabaseEngineUnit(const TDatabaseEngineUnit&) = delete;
  TDatabaseEngineUnit& operator=(const TDatabaseEngineUnit&) = delete;

private:
  static int& Count() {
    static int count = 0;
    return count;
  }
};

const TDatabaseEngineUnit DatabaseEngineUnit;

} // namespace

void TfrmMain::OpenDatabase(const std::u16string& FileName, const std::u16string& Title) {
  ClearHistory();
  UpdateNavButtons();
  WikiDb->Close();
  // The page shown belonged to the database closed: a title of the new one that reads the
  // same must be rendered anew.
  CurrentUrl.clear();
  UpdateCaption(u"");
  try {
    WikiDb->Open(FileName);
    StyleSheetText.clear();
    StyleSheetText = LoadStyleSheet(FileName);
    UpdateCaption(u"");
    ClearHistory();
    // A damaged file may fail only when its first page is read: the message names it.
    try {
      if (!Title.empty() && GoToTitle(WideToUtf8(Title), -1, false)) return;
      // A database without a single article says so, in place of a blank page.
      if (const int64_t id = WikiDb->RandomArticleId(); id != 0)
        ShowArticleById(id);
      else
        ShowWelcomePage(-1, "The database " + WideToUtf8(FileName) + " holds no articles.", false);
    } catch (const ESQLite3& e) {
      RaiseDatabaseFileError(FileName, e);
    }
  } catch (...) {
    // The caption named the file once it was open: it no longer does.
    WikiDb->Close();
    UpdateCaption(u"");
    throw;
  }
}

std::string TfrmMain::LoadStyleSheet(const std::u16string& FileName) {
  std::u16string name = WideChangeFileExt(FileName, u".css");
  if (!WideFileExists(name))
    name = ProgramFolder() + Utf8ToWide(WikiDb->GetLanguageCode()) + u".css";
  try {
    TUcFileStream stream(name, fmOpenRead | fmShareDenyWrite);
    std::string text(static_cast<size_t>(stream.GetSize()), '\0');
    if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    return text;
  } catch (...) {
    // A style sheet that cannot be read counts as none.
    return std::string();
  }
}

void TfrmMain::OpenFileCommand(const std::string& Name) {
  std::u16string name = Utf8ToWide(Name);
  if (name.empty()) {
    TUcOpenDialog dialog(this);
    dialog.SetDefaultExt(u"dorv");
    dialog.SetFilter(u"Vellumor Database (*.dorv)|*.dorv|Any file (*.*)|*.*");
    dialog.Options = ofFileMustExist | ofEnableSizing;
    if (dialog.Execute()) name = dialog.GetFileName();
    if (name.empty()) return;
  }
  if (WideExtractFilePath(name).empty()) name = ProgramFolder() + name;
  try {
    OpenDatabase(name, u"");
  } catch (const std::exception& e) {
    ShowWelcomePage(-1, e.what(), true);
  }
}

void TfrmMain::OpenFolderCommand() {
  std::u16string folder = DbFolder;
  if (!WideSelectDirectory(u"Select a folder with Vellumor databases (*.dorv):", u"", folder))
    return;
  DbFolder = WideIncludeTrailingPathDelimiter(folder);
  ShowWelcomePage(-1, "New Database Folder: " + WideToUtf8(DbFolder), false);
}

} // namespace Vellumor_Form_Main
