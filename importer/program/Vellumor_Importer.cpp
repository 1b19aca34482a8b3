// The importer program: starts (the default font, the application's title and the main
// window) and runs the message loop until the window closes; the window then writes its
// settings.
#include "importer/VellumorImporterStart.h"

int main() {
  TfrmMain* frmMain = StartVellumorImporter();
  Application->Run();
  delete frmMain;
  return 0;
}
