// vellumor-shot --html FILE --width W --out FILE.png | DB TITLE --width W --out FILE.png:
// writes a picture of a whole page as the viewer control draws it (see Shot.h). A developer
// tool for tests and the README.
#include "tools/vellumor-shot/Shot.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  // The picture is taken off-screen whatever display there is.
  setenv("VELLUMOR_BACKEND", "offscreen", 1);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return ShotMain(args, std::cout, std::cerr);
}
