// The reader's main window as its form file sees it: the class's published fields and
// methods, and the program's form resources.
#pragma once

#include "platform/framework/FormFiles.h"

// The reader's form resources (made by the build from reader/forms).
TResourceModule& ReaderFormResources();

namespace Vellumor_Form_Main {

// Registers TfrmMain (with the classes of its controls); once, by the first caller.
void RegisterFormMainClass();

} // namespace Vellumor_Form_Main
