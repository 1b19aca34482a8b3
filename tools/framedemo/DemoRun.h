// The ends every framework demo shares: the picture written with --png (then the program's
// components freed), or the application run until it is closed, or for --seconds, with
// the --ready file written once the windows show.
#pragma once

#include "platform/framework/Forms.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinUser.h"
#include "tools/windemo/DemoOptions.h"

#include <cstdio>
#include <string>

// Reports whether the picture was written, frees the components; the exit code.
inline int FinishDemoPicture(bool written, const std::string& png) {
  std::printf("%s %s\n", written ? "wrote" : "could not write", png.c_str());
  Application->DestroyComponents();
  return written ? 0 : 1;
}

// Runs the application's loop as options ask and frees its components; the exit code.
inline int RunDemoLoop(const TDemoOptions& options) {
  std::printf("backend: %s\n", WinDriver::BackendName());
  std::fflush(stdout);
  if (options.seconds > 0)
    SetTimer(nullptr, 0, static_cast<UINT>(options.seconds * 1000),
             [](HWND, UINT, UINT_PTR, DWORD) { Application->Terminate(); });
  if (!options.ready.empty())
    if (FILE* f = std::fopen(options.ready.c_str(), "w")) std::fclose(f);
  Application->Run();
  Application->DestroyComponents();
  return 0;
}
