// The start of a window program that a person starts (the reader, the importer, the
// framework's demo), as opposed to the tools, tests and benchmarks that run windows unseen.
#pragma once

// Called first thing in such a program's main, before any display is opened or thread made:
// - SIGPIPE is ignored for the whole process, so that a write to a connection that the X
//   server has closed fails with EPIPE and the program ends as one that lost its display
//   (platform/win/DisplayLost.h), rather than being killed with nothing saved; the programs
//   it starts get SIGPIPE back at its default, as from a shell.
// - The program needs a display: when the window system is first used without one (neither
//   DISPLAY nor WAYLAND_DISPLAY set, or no server answers there), the program writes one line
//   on standard error that names the display and the reason ("Vellumor: cannot open the X
//   display :5: Connection refused") and ends with NoDisplayExitCode, instead of running
//   off-screen where nobody can see or use it. VELLUMOR_BACKEND=offscreen still chooses the
//   off-screen backend for those who ask for it.
void StartWindowProgram();

// The exit status of a window program that found no display.
inline constexpr int NoDisplayExitCode = 1;
