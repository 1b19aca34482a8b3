// The database file of an import on its way to its name. An import writes under a work
// name of its own beside the target ("TARGET.import-PID-N", the target's name shortened
// when the whole would not fit in a file name), so that the target stays as it was until
// the import has succeeded; the finished file is then synced, renamed to the target (over
// an existing file only when the user agreed to replace it) and the folder synced, so that
// after a power loss the name leads to the old file or to the whole new one. An import
// holds a lock on its work file while it runs; work files that nobody holds (their process
// was killed) are removed by the next import into the same target. A target the database
// binding keeps in memory is refused: nothing of the import would outlive it.
#pragma once

#include <string>

// Failure texts of the placement and of the target's check.
inline constexpr const char* SDatabaseIsFolder = "The database file %s is a folder";
inline constexpr const char* SDumpIsDatabase = "The database file must not be the dump file: %s";
inline constexpr const char* SDatabaseCreatedMeanwhile =
    "The database file %s was created by someone else while this import ran: it is left as "
    "it is and this import is discarded";
inline constexpr const char* SCannotWriteDatabase = "Cannot write the database file %s: %s";
inline constexpr const char* SDatabaseInMemory =
    "The database %s is kept in memory only and would be lost when the import ends: name a "
    "file";

// Why an import of Dump cannot write Target (the text of the failure), or empty: Target is
// a name the database binding keeps in memory (IsMemoryName, in any letter case), so that
// nothing would outlive the import; or a folder, or the dump itself (under its name or
// through a link); or (SCannotWriteDatabase with the system's reason) its folder cannot
// take new files, or its name or the path of its work file is longer than the folder's
// file system allows. Checked before any work, so that no import runs to its end only to
// fail at the name.
std::string ImportTargetProblem(const std::u16string& Dump, const std::u16string& Target);

// The name an import into Target writes under: beside Target, unique to the process and
// the import, and never longer than a file name may be.
std::u16string ImportWorkName(const std::u16string& Target);

// The advisory lock (flock) an import holds on its work file for as long as it writes it,
// which tells every other import that the file is not abandoned, whatever process id its
// name holds: the import may run in another PID namespace (a container) or on another
// machine sharing the folder.
class TWorkFileLock {
public:
  TWorkFileLock() = default;
  // Lets go of the file.
  ~TWorkFileLock();
  TWorkFileLock(const TWorkFileLock&) = delete;
  TWorkFileLock& operator=(const TWorkFileLock&) = delete;

  // Locks the existing file WorkName. False (holding nothing) when someone else holds it, or
  // when it was removed (or replaced) before the lock was taken: a file that was taken for
  // abandoned. Raises Exception with SCannotWriteDatabase (naming Target) when the file
  // cannot be opened or its file system cannot lock.
  bool Take(const std::u16string& WorkName, const std::u16string& Target);

private:
  int FFd = -1;
};

// Deletes the work files beside Target that nobody holds (their import was killed before it
// could delete them): each is removed only while this process holds its lock. Files whose
// lock is held are left alone.
void RemoveAbandonedWorkFiles(const std::u16string& Target);

// Puts the closed, finished database WorkName in place as Target: syncs it to disk,
// renames it (replacing an existing Target only when Replace) and syncs the folder. Raises
// Exception with SDatabaseCreatedMeanwhile when Target exists and Replace is false (WorkName
// is then left as it is), and with SCannotWriteDatabase when a step fails.
void PlaceDatabase(const std::u16string& WorkName, const std::u16string& Target, bool Replace);
