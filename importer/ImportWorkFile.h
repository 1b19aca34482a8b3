// The database file of an import on its way to its name. An import writes under a work
// name of its own beside the target ("TARGET.import-" and 32 random hexadecimal digits, the
// target's name shortened when the whole would not fit in a file name), so that the target
// stays as it was until the import has succeeded; the finished file is then synced, renamed
// to the target (over an existing file only when the user agreed to replace it) and the
// folder synced, so that after a power loss the name leads to the old file or to the whole
// new one. The work file is made exclusively (a name that exists is never taken over) and
// locked before anything is written into it; the import holds the lock while it runs. So
// no import can take or delete another's work file, whatever process ids the imports have
// (they may run in different PID namespaces, or on different machines sharing the folder);
// work files that nobody holds (their import was killed) are removed by the next import
// into the same target. A target the database binding keeps in memory is refused: nothing
// of the import would outlive it.
#pragma once

#include "platform/rtl/AbruptEnd.h"

#include <optional>
#include <string>

// Failure texts of the placement and of the target's check.
inline constexpr const char* SDatabaseIsFolder = "The database file %s is a folder";
inline constexpr const char* SDatabaseIsBrokenLink =
    "The database file %s is a symbolic link that leads to no file (%s): name the file itself "
    "or remove the link";
inline constexpr const char* SDumpIsDatabase = "The database file must not be the dump file: %s";
inline constexpr const char* SDatabaseCreatedMeanwhile =
    "The database file %s was created by someone else while this import ran: it is left as "
    "it is and this import is discarded";
inline constexpr const char* SCannotWriteDatabase = "Cannot write the database file %s: %s";
inline constexpr const char* SFolderNotSynced =
    "The new database %s is in place, but its folder could not be synced to disk: %s";
inline constexpr const char* SDatabaseInMemory =
    "The database %s is kept in memory only and would be lost when the import ends: name a "
    "file";

// Why an import of Dump cannot write Target (the text of the failure), or empty: Target is
// a name the database binding keeps in memory (IsMemoryName, in any letter case), so that
// nothing would outlive the import; or a folder, or a symbolic link that leads to no file
// (SDatabaseIsBrokenLink with the system's reason), or the dump itself (under its name or
// through a link); or (SCannotWriteDatabase with the system's reason) its folder cannot
// take new files, or its name or the path of its work file is longer than the folder's
// file system allows. Checked before any work, so that no import runs to its end only to
// fail at the name.
std::string ImportTargetProblem(const std::u16string& Dump, const std::u16string& Target);

// A name for a work file of an import into Target: beside Target, with a random suffix
// that no other import draws, and never longer than a file name may be. It names no file
// yet; TWorkFileLock::Create makes the file.
std::u16string ImportWorkName(const std::u16string& Target);

// The work file of an import and the advisory lock (flock) the import holds on it for as
// long as it writes it, which tells every other import that the file is not abandoned.
class TWorkFileLock {
public:
  TWorkFileLock() = default;
  // Lets go of the file (the file itself stays).
  ~TWorkFileLock();
  TWorkFileLock(const TWorkFileLock&) = delete;
  TWorkFileLock& operator=(const TWorkFileLock&) = delete;

  // Makes a new, empty work file for Target under a name from ImportWorkName, exclusively
  // (a name that exists already is passed over for another) and locks it before anything
  // is written; returns its name. A file that another import's cleanup removed between
  // its making and its lock (taken for abandoned) is made anew under another name. Raises
  // Exception with SCannotWriteDatabase (naming Target and the system's reason) when no
  // file can be made beside Target or its file system cannot lock.
  std::u16string Create(const std::u16string& Target);

private:
  int FFd = -1;
  std::optional<TAbruptEndFiles> FAbruptEnd;
};

// Deletes the work files beside Target that nobody holds (their import was killed before it
// could delete them): each is removed, with the database engine's files beside it (its
// "-journal", "-wal" and "-shm"), only while this process holds its lock. Engine files whose
// work file is gone already are deleted too. Files whose lock is held, and their engine's
// files, are left alone.
void RemoveAbandonedWorkFiles(const std::u16string& Target);

// Puts the closed, finished database WorkName in place as Target: syncs it to disk,
// renames it (replacing an existing Target only when Replace) and syncs the folder. Raises
// Exception with SDatabaseCreatedMeanwhile when Target exists and Replace is false (WorkName
// is then left as it is), and with SCannotWriteDatabase when a step before the rename
// fails. Once renamed, the new database is in place: a folder that cannot be synced then
// is no failure of the placement, and is told by the result (SFolderNotSynced with Target
// and the system's reason); empty when every step succeeded.
std::string PlaceDatabase(const std::u16string& WorkName, const std::u16string& Target,
                          bool Replace);
