// The database file of an import on its way to its name. An import writes under a work
// name of its own beside the target ("TARGET.import-PID-N", the target's name shortened
// when the whole would not fit in a file name), so that the target stays as it was until
// the import has succeeded; the finished file is then synced, renamed to the target (over
// an existing file only when the user agreed to replace it) and the folder synced, so that
// after a power loss the name leads to the old file or to the whole new one. Work files
// that a process left behind when it was killed are removed by the next import into the
// same target. An in-memory target (":memory:") has no file and no work name.
#pragma once

#include <string>

// Failure texts of the placement and of the target's check.
inline constexpr const char* SDatabaseIsFolder = "The database file %s is a folder";
inline constexpr const char* SDumpIsDatabase = "The database file must not be the dump file: %s";
inline constexpr const char* SDatabaseCreatedMeanwhile =
    "The database file %s was created by someone else while this import ran: it is left as "
    "it is and this import is discarded";
inline constexpr const char* SCannotWriteDatabase = "Cannot write the database file %s: %s";

// True for the name of a database that the engine keeps in memory.
bool InMemoryDatabase(const std::u16string& Name);

// Why an import of Dump cannot write Target (the text of the failure), or empty: Target is
// a folder, or the dump itself (under its name or through a link).
std::string ImportTargetProblem(const std::u16string& Dump, const std::u16string& Target);

// The name an import into Target writes under: beside Target, unique to the process and
// the import, and never longer than a file name may be.
std::u16string ImportWorkName(const std::u16string& Target);

// Deletes the work files beside Target whose importing process has ended (killed before it
// could delete them). Files of running processes are left alone.
void RemoveAbandonedWorkFiles(const std::u16string& Target);

// Puts the closed, finished database WorkName in place as Target: syncs it to disk,
// renames it (replacing an existing Target only when Replace) and syncs the folder. Raises
// Exception with SDatabaseCreatedMeanwhile when Target exists and Replace is false (WorkName
// is then left as it is), and with SCannotWriteDatabase when a step fails.
void PlaceDatabase(const std::u16string& WorkName, const std::u16string& Target, bool Replace);
