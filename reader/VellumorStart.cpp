// The reader program's start (see VellumorStart.h).
#include "reader/VellumorStart.h"

Vellumor_Form_Main::TfrmMain* StartVellumor() {
  StartUnicodeApplication(ReaderTitle);
  Application->MainFormOnTaskBar = true;
  Vellumor_Form_Main::TfrmMain* frmMain = nullptr;
  Application->CreateForm(frmMain);
  return frmMain;
}
