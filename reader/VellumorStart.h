// The reader program's start, shared by its main and by the drivers that run the program's
// window in-process (vellumor-drive, the window's tests), so that a driven window is the
// one the program shows.
#pragma once

#include "reader/Vellumor_Form_Main.h"

// Starts the program up to its message loop: the default font of every window, dialog and
// message box becomes "Tahoma" -16, the application is initialized and titled
// "Vellumor 1.1.0", the main form owns the task-bar button, and the main form is created
// (it opens the database named by the first command-line parameter and shows the page
// named by the second). The caller runs the message loop and frees the form.
Vellumor_Form_Main::TfrmMain* StartVellumor();
