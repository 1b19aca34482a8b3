// The options every demo window takes: --png FILE draws off-screen into a picture and ends;
// otherwise the window shows through the SDL2 backend at --x/--y for --seconds (0: until
// closed), and --ready FILE is made once it is on the screen (the xvfb checks wait for it).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

struct TDemoOptions {
  std::string png, ready;
  int x = 0, y = 0, seconds = 0;
};

// Reads the option pairs of argv from index first on into options (whose x and y hold the
// defaults). An unknown option prints usage to stderr and answers false. With --png the
// off-screen backend is chosen; with --seconds an alarm ends the program shortly after,
// whatever happens in the window system.
inline bool ParseDemoOptions(int argc, char** argv, int first, const char* usage,
                             TDemoOptions& options) {
  for (int i = first; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--png")
      options.png = argv[i + 1];
    else if (opt == "--x")
      options.x = std::atoi(argv[i + 1]);
    else if (opt == "--y")
      options.y = std::atoi(argv[i + 1]);
    else if (opt == "--seconds")
      options.seconds = std::atoi(argv[i + 1]);
    else if (opt == "--ready")
      options.ready = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: %s\n", usage);
      return false;
    }
  }
  if (!options.png.empty()) setenv("VELLUMOR_BACKEND", "offscreen", 1);
  if (options.seconds > 0) alarm(static_cast<unsigned>(options.seconds) + 10);
  return true;
}
