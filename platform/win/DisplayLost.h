// The end of a program whose display goes away: the X server ends or crashes, or the
// connection to a remote display drops, whether the program meets it reading or writing (a
// window program ignores SIGPIPE from its start, platform/win/WindowProgramStart.h, so that
// a write to the broken connection fails rather than killing it). The program ends at once
// and cleanly, and never
// talks to the dead connection again (Xlib's own handling would end it through exit, whose
// handlers tear the window system down over that connection: an abort, or a wait for events
// that never come). Its threads are told to end as at the program's end (an import under way
// is cancelled), the files of work under way are removed (platform/rtl/AbruptEnd.h: an
// import leaves no work file even when it cannot end in time), what the program keeps that
// needs no display is written by the saver it registered, one line on standard error names
// the display ("Vellumor: lost the connection to the X display :1", with the program's
// name), and the process ends with DisplayLostExitCode without running its exit handlers.
//
// The user-interface thread ends the program. A thread that meets the loss first (in a
// call to the X server, or when it wakes the user-interface thread afterwards) waits for
// that; when the user-interface thread does not come within a few seconds (it waits for a
// lock that the thread met the loss under, or the machine is busy), that thread ends the
// program instead: the files of work under way are removed and the saver's SaveElsewhere
// writes what the program recorded for it. A watch that starts when the loss is first met
// does the same when no such thread is left to do it (the user-interface thread met the
// loss itself and was held back, while the others wait for it in synchronised calls).
//
// For tests, the environment variable VELLUMOR_LOST_DISPLAY_HOLD_MS holds the
// user-interface thread back for that many milliseconds after it met the loss, as if a lock
// held it, so that another thread's end can be seen.
#pragma once

#include <functional>

// The exit status of a program that lost its display: 1, as that of a program whose work
// a stop signal cancelled, so that a script can tell it did not end by its own will.
inline constexpr int DisplayLostExitCode = 1;

// Registers what the program writes when its display is lost (its settings), for the
// object's lifetime; one at a time, made and ended on the user-interface thread. What the
// functions raise is ignored; they must show, ask and wait for nothing.
// - Save runs on the user-interface thread, after the program's threads have ended (a
//   thread that cannot end is given up after a few seconds), while the program's windows
//   and controls still exist but no longer show: it may read them.
// - SaveElsewhere (may be empty: nothing is written) runs instead when another thread ends
//   the program because the user-interface thread does not come: on that thread, while the
//   user-interface thread stands wherever it is. It must not touch windows or controls,
//   nor wait for a lock the user-interface thread may hold for longer than a copy; it
//   writes what the program recorded for it.
class TDisplayLostSaver {
public:
  explicit TDisplayLostSaver(std::function<void()> Save,
                             std::function<void()> SaveElsewhere = nullptr);
  ~TDisplayLostSaver();
  TDisplayLostSaver(const TDisplayLostSaver&) = delete;
  TDisplayLostSaver& operator=(const TDisplayLostSaver&) = delete;
};
