// The importer program: sets the application's title, creates the main window and runs
// the message loop until the window closes; the window then writes its settings.
#include "importer/Vellumor_Importer_Main.h"

int main() {
  Application->Initialize();
  UnicodeApplication()->SetTitle(u"Vellumor Importer 1.1.0");
  TfrmMain* frmMain = nullptr;
  Application->CreateForm(frmMain);
  Application->Run();
  delete frmMain;
  return 0;
}
