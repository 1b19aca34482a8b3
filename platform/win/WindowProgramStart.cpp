// The start of a window program that a person starts (see WindowProgramStart.h).
#include "platform/win/WindowProgramStart.h"

#include "platform/win/WinInternal.h"

#include <signal.h>

void StartWindowProgram() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  vwin::RequireDisplay();
}
