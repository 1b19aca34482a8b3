// The reader program: starts (the default font, the application's title and the main
// window, which opens the database named by the first parameter and shows the page named
// by the second) and runs the message loop until the window closes; the window then
// writes its settings. When its display goes away, the window's settings are written as on
// a close and the program ends with exit status 1 (see platform/win/DisplayLost.h); without
// a display it ends at once with exit status 1 (see platform/win/WindowProgramStart.h).
#include "platform/win/DisplayLost.h"
#include "platform/win/WindowProgramStart.h"
#include "reader/VellumorStart.h"

int main() {
  StartWindowProgram();
  Vellumor_Form_Main::TfrmMain* frmMain = StartVellumor();
  {
    const TDisplayLostSaver saver([frmMain] { frmMain->WriteSettings(); });
    Application->Run();
  }
  delete frmMain;
  return 0;
}
