// Files that a program removes when it ends abruptly: at once, from whichever thread ends
// it, with the clean-up of its other threads cut short (its display was lost, see
// platform/win/DisplayLost.h). Work under way registers the files it would delete itself on
// an orderly end (an import its work file and the database engine's journal beside it), so
// that none is left whatever thread ends the program and whatever the others are doing.
// The thread that ends the program reads the registrations without any lock and removes
// the files by name; the thread that made them may still have them open and be writing.
#pragma once

#include <string>
#include <vector>

class TAbruptEndFiles {
public:
  // Registers Paths for as long as the object lives. Without a free place (more than a few
  // dozen registrations at once) nothing is registered: the files are then left, as they
  // were before, to their owner's next clean-up.
  explicit TAbruptEndFiles(const std::vector<std::string>& Paths);
  ~TAbruptEndFiles();
  TAbruptEndFiles(const TAbruptEndFiles&) = delete;
  TAbruptEndFiles& operator=(const TAbruptEndFiles&) = delete;

private:
  int FPlace = -1;
};

// Removes every registered file (unlink by name; a name already gone is passed over). For
// the thread that ends the program at once: takes no lock, allocates nothing and calls
// nothing but unlink, so it neither waits for another thread nor is kept waiting by one.
// Registrations ended from now on leave their names readable until the process ends.
void RemoveAbruptEndFiles();
