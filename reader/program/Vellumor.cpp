// The reader program: starts (the default font, the application's title and the main
// window, which opens the database named by the first parameter and shows the page named
// by the second) and runs the message loop until the window closes; the window then
// writes its settings.
#include "reader/VellumorStart.h"

int main() {
  Vellumor_Form_Main::TfrmMain* frmMain = StartVellumor();
  Application->Run();
  delete frmMain;
  return 0;
}
