// The importer program: sets the default font and the application's title, creates the
// main window and runs the message loop until the window closes; the window then writes
// its settings.
#include "importer/Vellumor_Importer_Main.h"

int main() {
  StartUnicodeApplication(u"Vellumor Importer 1.1.0");
  TfrmMain* frmMain = nullptr;
  Application->CreateForm(frmMain);
  Application->Run();
  delete frmMain;
  return 0;
}
