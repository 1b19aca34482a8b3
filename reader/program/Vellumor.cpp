// The reader program: sets the default font and the application's title, creates the main
// window (which opens the database named by the first parameter and shows the page named by
// the second) and runs the message loop until the window closes; the window then writes its
// settings.
#include "reader/Vellumor_Form_Main.h"

int main() {
  StartUnicodeApplication(ReaderTitle);
  Application->MainFormOnTaskBar = true;
  Vellumor_Form_Main::TfrmMain* frmMain = nullptr;
  Application->CreateForm(frmMain);
  Application->Run();
  delete frmMain;
  return 0;
}
