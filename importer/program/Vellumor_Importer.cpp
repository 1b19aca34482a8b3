// The importer program: starts (the default font, the application's title and the main
// window) and runs the message loop until the window closes; the window then writes its
// settings. Asked to stop by a signal (Ctrl+C, SIGTERM, SIGHUP), the program cancels a
// running import cleanly and closes as on a close request, with exit status 1 when it
// cancelled an import. When its display goes away, a running import is cancelled in the
// same way (its work file removed even when it cannot end in time), the window's settings
// are written as on a close (from the names the window recorded, when another thread than
// the window's ends the program), and the program ends with exit status 1 (see
// platform/win/DisplayLost.h). Without a display it ends at once with exit status 1 (see
// platform/win/WindowProgramStart.h).
#include "importer/StopSignals.h"
#include "importer/VellumorImporterStart.h"
#include "platform/win/DisplayLost.h"
#include "platform/win/WindowProgramStart.h"

int main() {
  StartWindowProgram();
  TfrmMain* frmMain = StartVellumorImporter();
  {
    const HWND window = frmMain->GetHandle();
    const TStopSignals stopSignals([window](int) { PostMessageW(window, WM_IMPORTER_STOP, 0, 0); });
    const TDisplayLostSaver saver([frmMain] { frmMain->UcFormDestroy(frmMain); },
                                  [frmMain] { frmMain->WriteRecordedSettings(); });
    Application->Run();
  }
  const int exitCode = frmMain->GetExitCode();
  delete frmMain;
  return exitCode;
}
