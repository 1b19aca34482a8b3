// The importer program's start, shared by its main and by vellumor-drive, which runs the
// program's window in-process, so that a driven window is the one the program shows.
#pragma once

#include "importer/Vellumor_Importer_Main.h"

// Starts the program up to its message loop: the default font of every window, dialog and
// message box becomes "Tahoma" -16, the application is initialized and titled
// "Vellumor Importer 1.1.0", and the main form is created. The caller runs the message
// loop and frees the form.
TfrmMain* StartVellumorImporter();
