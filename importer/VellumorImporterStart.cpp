// The importer program's start (see VellumorImporterStart.h).
#include "importer/VellumorImporterStart.h"

TfrmMain* StartVellumorImporter() {
  StartUnicodeApplication(u"Vellumor Importer 1.1.0");
  TfrmMain* frmMain = nullptr;
  Application->CreateForm(frmMain);
  return frmMain;
}
