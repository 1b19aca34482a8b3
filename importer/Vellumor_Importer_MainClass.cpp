// The importer's window as its form file sees it: the class's published fields and
// methods.
#include "importer/Vellumor_Importer_Main.h"

#include "widgets/UcFormClasses.h"

#include <mutex>

namespace {

// Ties each name, given as text, to a member of TfrmMain through a member pointer, so the compiler
// checks the member but not the spelling of the string: a control or handler renamed in the form
// must be renamed here too.
void RegisterClass() {
  // Comes first, so that the control classes are registered before the parent's class information
  // is asked for below.
  RegisterUcClasses();
  TClassBuilder<TfrmMain>("TfrmMain", ClassInfoOfType<TUcForm>())
      .Resources(&ImporterFormResources())
      .Field("lblXmlFile", &TfrmMain::lblXmlFile)
      .Field("edtXmlFile", &TfrmMain::edtXmlFile)
      .Field("btnBrowseDump", &TfrmMain::btnBrowseDump)
      .Field("UcLabel1", &TfrmMain::UcLabel1)
      .Field("edtDatabaseFile", &TfrmMain::edtDatabaseFile)
      .Field("btnBrowseDatabase", &TfrmMain::btnBrowseDatabase)
      .Field("lblMemory", &TfrmMain::lblMemory)
      .Field("tbMemory", &TfrmMain::tbMemory)
      .Field("btnPause", &TfrmMain::btnPause)
      .Field("btnExecute", &TfrmMain::btnExecute)
      .Field("UcGroupBox1", &TfrmMain::UcGroupBox1)
      .Field("lblProgress", &TfrmMain::lblProgress)
      .Field("lblProgress2", &TfrmMain::lblProgress2)
      .Field("lblProgress3", &TfrmMain::lblProgress3)
      .Field("ProgressBar", &TfrmMain::ProgressBar)
      .Method("UcFormCreate", &TfrmMain::UcFormCreate)
      .Method("UcFormDestroy", &TfrmMain::UcFormDestroy)
      .Method("UcFormCloseQuery", &TfrmMain::UcFormCloseQuery)
      .Method("tbMemoryChange", &TfrmMain::tbMemoryChange)
      .Method("edtFileChange", &TfrmMain::edtFileChange)
      .Method("btnBrowseDumpClick", &TfrmMain::btnBrowseDumpClick)
      .Method("btnBrowseDatabaseClick", &TfrmMain::btnBrowseDatabaseClick)
      .Method("btnExecuteClick", &TfrmMain::btnExecuteClick)
      .Method("btnPauseClick", &TfrmMain::btnPauseClick)
      .Register(false);
}

} // namespace

void RegisterImporterMainClass() {
  static std::once_flag once;
  // Callers that arrive during the first registration wait for it, so the class is registered
  // whenever this returns. If RegisterClass throws, the flag stays unset and the next call tries
  // again.
  std::call_once(once, RegisterClass);
}
