// The end of a program whose display goes away: the X server ends or crashes, or the
// connection to a remote display drops. The program ends at once and cleanly, and never
// talks to the dead connection again (Xlib's own handling would end it through exit, whose
// handlers tear the window system down over that connection: an abort, or a wait for events
// that never come). Its threads are told to end as at the program's end (an import under way
// is cancelled and leaves no work file), what the program keeps that needs no display is
// written by the saver it registered, one line on standard error names the display
// ("Vellumor: lost the connection to the X display :1", with the program's name), and the
// process ends with DisplayLostExitCode without running its exit handlers.
#pragma once

#include <functional>

// The exit status of a program that lost its display: 1, as that of a program whose work
// a stop signal cancelled, so that a script can tell it did not end by its own will.
inline constexpr int DisplayLostExitCode = 1;

// Registers what the program writes when its display is lost (its settings), for the
// object's lifetime; one at a time, made and ended on the user-interface thread. Save runs
// there, after the program's threads have ended (a thread that cannot end is given up after
// a few seconds), while the program's windows and controls still exist but no longer show:
// it may read them, and must show, ask and wait for nothing. What it raises is ignored.
// When the display is lost on another thread and the user-interface thread cannot take
// over (it waits for a lock that thread holds), the program ends without Save.
class TDisplayLostSaver {
public:
  explicit TDisplayLostSaver(std::function<void()> Save);
  ~TDisplayLostSaver();
  TDisplayLostSaver(const TDisplayLostSaver&) = delete;
  TDisplayLostSaver& operator=(const TDisplayLostSaver&) = delete;
};
