// The last moments of an import and the file it writes under a name of its own: a target
// that appears meanwhile is kept, a folder is refused before any work, each import makes a
// work file of its own and writes the database into it, work files of killed imports are
// removed by the next import, the finished file is synced before it takes its
// name and the folder after, names as long as the file system allows are imported, and an
// in-memory database stays in memory.
#include "importer/tests/support/ImportTestSupport.h"

#include "importer/ImportWorkFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What the program synced to disk: each fsync's file (its path and inode) and the inode
// the watched target name led to at that moment (0: no such file).
struct TSyncEvent {
  std::string Path;
  ino_t Synced;
  ino_t Target;
};
std::mutex SyncMutex;
std::string WatchedTarget;
std::vector<TSyncEvent> SyncEvents;
// A folder whose sync fails (with EIO), as a failing disk makes it; empty for none.
std::string FailingFolderSync;

ino_t InodeOf(const std::string& Path) {
  struct stat st {};
  return stat(Path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The names of the files in Folder.
std::set<std::string> FilesIn(const std::filesystem::path& Folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder))
    names.insert(entry.path().filename().string());
  return names;
}

std::string OnePageDump() {
  return Bzip2(DumpXml(PageXml(1, "A", "a") + PageXml(2, "B", "b")));
}

} // namespace

// Every fsync of this test program is seen here (the program's own definition takes the
// place of the C library's) and recorded while a target is watched.
extern "C" int fsync(int Fd) {
  {
    std::lock_guard<std::mutex> lock(SyncMutex);
    if (!WatchedTarget.empty()) {
      struct stat st {};
      fstat(Fd, &st);
      std::string path(PATH_MAX, '\0');
      const ssize_t length =
          readlink(("/proc/self/fd/" + std::to_string(Fd)).c_str(), path.data(), path.size());
      path.resize(length > 0 ? static_cast<size_t>(length) : 0);
      SyncEvents.push_back({path, st.st_ino, InodeOf(WatchedTarget)});
      if (path == FailingFolderSync) {
        errno = EIO;
        return -1;
      }
    }
  }
  return static_cast<int>(syscall(SYS_fsync, Fd));
}

TEST(ImportWorkFile, AFileCreatedMeanwhileUnderTheNameIsKept) {
  // Two imports into one new name: the other one placed its database while this one was
  // committing. Without consent to replace, this import fails and the other's file stays;
  // with it (the user agreed to overwrite), the finished import takes the name.
  TTempFile dump(".xml.bz2");
  dump.Write(OnePageDump());
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "keep");
    TempFolder folder;
    const std::string target = (folder.Path() / "new.dorv").string();
    const TImportRun run = RunImport(
        dump.WidePath(), SystemNameToWide(target), 64 << 20, 512,
        [&](TImporterThread&, const TProgressDetails& Details, size_t) {
          if (Details.Stage == 2) folder.Write("new.dorv", "the other import's database");
        },
        0, replace);
    if (replace) {
      EXPECT_EQ(run.ErrorText, "");
      EXPECT_EQ(TReadConnection(target).Int("SELECT count(*) FROM t"), 2);
    } else {
      EXPECT_EQ(run.ErrorText, "The database file " + target +
                                   " was created by someone else while this import ran: it is "
                                   "left as it is and this import is discarded");
      EXPECT_EQ(folder.Read(SystemNameToWide(target)), "the other import's database");
    }
    EXPECT_EQ(FilesIn(folder.Path()), std::set<std::string>{"new.dorv"});
  }
}

TEST(ImportWorkFile, AFolderAsTargetIsRefusedBeforeAnyWork) {
  TTempFile dump(".xml.bz2");
  dump.Write(OnePageDump());
  TempFolder folder;
  const TImportRun run = RunImport(dump.WidePath(), SystemNameToWide(folder.Path().string()));
  EXPECT_EQ(run.ErrorText, "The database file " + folder.Path().string() + " is a folder");
  EXPECT_TRUE(run.Reports.empty());
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
  for (const std::string& file : FilesIn(folder.Path().parent_path()))
    EXPECT_FALSE(file.starts_with(folder.Path().filename().string() + ".import-")) << file;
}

TEST(ImportWorkFile, ALinkThatLeadsToNoFileIsRefusedBeforeAnyWork) {
  // The name is taken, by a link the user set up: the import neither replaces the link nor
  // writes where it leads, and says so before any work, not after it.
  TTempFile dump(".xml.bz2");
  dump.Write(OnePageDump());
  TempFolder folder;
  const std::filesystem::path missing = folder.Path() / "missing.dorv";
  const std::filesystem::path loop = folder.Path() / "loop.dorv";
  std::filesystem::create_symlink(missing, folder.Path() / "dangling.dorv");
  std::filesystem::create_symlink(loop, loop);
  const std::pair<std::string, std::string> cases[] = {
      {"dangling.dorv", "No such file or directory"},
      {"loop.dorv", "Too many levels of symbolic links"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    const std::string target = (folder.Path() / name).string();
    const TImportRun run =
        RunImport(dump.WidePath(), SystemNameToWide(target), 64 << 20, 512, nullptr, 0, false);
    EXPECT_EQ(run.ErrorText, "The database file " + target +
                                 " is a symbolic link that leads to no file (" + reason +
                                 "): name the file itself or remove the link");
    EXPECT_TRUE(run.Reports.empty());
    EXPECT_EQ(FilesIn(folder.Path()), (std::set<std::string>{"dangling.dorv", "loop.dorv"}));
  }
  EXPECT_EQ(std::filesystem::read_symlink(folder.Path() / "dangling.dorv"), missing);
}

TEST(ImportWorkFile, TargetsThatCannotBeWrittenAreRefusedBeforeAnyWork) {
  // A name longer than the file system allows, a path longer than the system allows, a
  // folder that is missing, is a file or cannot be written: each is refused before the
  // dump is read, with the system's reason, and nothing is left behind.
  TTempFile dump(".xml.bz2");
  dump.Write(OnePageDump());
  TempFolder folder;
  folder.Write("file", "a file, not a folder");
  const std::string base = folder.Path().string() + "/";
  std::string deep = base;
  while (deep.size() < PATH_MAX)
    deep += std::string(200, 'd') + "/";
  const std::pair<std::string, std::string> cases[] = {
      {base + std::string(256, 'n'), "File name too long"},
      {base + std::string(251, 'n') + ".dorv", "File name too long"},
      {deep + "x.dorv", "File name too long"},
      {base + "missing/x.dorv", "No such file or directory"},
      {base + "file/x.dorv", "Not a directory"},
      {"/proc/sys/x.dorv", "Permission denied"},
  };
  for (const auto& [target, reason] : cases) {
    SCOPED_TRACE(target.substr(0, 300));
    const TImportRun run = RunImport(dump.WidePath(), SystemNameToWide(target));
    EXPECT_EQ(run.ErrorText, "Cannot write the database file " + target + ": " + reason);
    EXPECT_TRUE(run.Reports.empty());
    EXPECT_EQ(FilesIn(folder.Path()), std::set<std::string>{"file"});
  }
}

TEST(ImportWorkFile, WorkFilesNobodyHoldsAreRemovedByTheNextImport) {
  TTempFile dump(".xml.bz2");
  dump.Write(OnePageDump());
  // A short name and one so long that its work names are cut.
  for (const std::string& name : {std::string("wiki.dorv"), std::string(250, 'w')}) {
    SCOPED_TRACE(name.size());
    TempFolder folder;
    const std::u16string target = SystemNameToWide((folder.Path() / name).string());
    const auto fileName = [](const std::u16string& Path) {
      return std::filesystem::path(WideNameToSystem(Path)).filename().string();
    };
    const std::string stem = fileName(ImportWorkName(target));
    const std::string mark = stem.substr(0, stem.find(".import-") + 8);
    // A live import, wherever it runs (in another PID namespace, or on another machine
    // sharing the folder): its lock is held.
    TWorkFileLock liveLock;
    const std::string live = fileName(liveLock.Create(target));
    const std::set<std::string> kept = {
        live, "other.dorv.import-" + std::string(32, '1'), // another target's
        mark + std::string(31, '1'),                       // not a work name
        mark + std::string(32, 'X'),                       // nor this
    };
    for (const std::string& file : kept)
      if (file != live) folder.Write(file, "kept");
    // Nobody holds these.
    folder.Write(fileName(ImportWorkName(target)), "abandoned");
    folder.Write(mark + std::string(32, 'f'), "abandoned");
    ASSERT_EQ(RunImport(dump.WidePath(), target).ErrorText, "");
    std::set<std::string> expected = kept;
    expected.insert(name);
    EXPECT_EQ(FilesIn(folder.Path()), expected);
  }
}

TEST(ImportWorkFile, AWorkFileIsMadeAnewAndLockedBeforeAnythingIsWritten) {
  TempFolder folder;
  const std::u16string target = SystemNameToWide((folder.Path() / "t.dorv").string());
  std::string first, second;
  {
    TWorkFileLock one, two;
    first = WideNameToSystem(one.Create(target));
    second = WideNameToSystem(two.Create(target));
    // Two imports into one target: two files of their own, empty, each held by its import.
    EXPECT_NE(first, second);
    EXPECT_EQ(std::filesystem::file_size(first), 0u);
    EXPECT_EQ(std::filesystem::file_size(second), 0u);
    RemoveAbandonedWorkFiles(target);
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
  }
  // Let go (their imports were killed): the next import removes them.
  RemoveAbandonedWorkFiles(target);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
  // A folder that cannot take the file says why.
  folder.Write("file", "a file, not a folder");
  const std::u16string inFile = SystemNameToWide((folder.Path() / "file" / "t.dorv").string());
  TWorkFileLock denied;
  try {
    denied.Create(inFile);
    ADD_FAILURE() << "a work file was made inside a file";
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetMessage(),
              "Cannot write the database file " + WideToUtf8(inFile) + ": Not a directory");
  }
}

TEST(ImportWorkFile, TheDatabaseIsCreatedInTheWorkFileItself) {
  // The import's database writer never deletes the file under its name: it writes into the
  // very file the import made and locked.
  TempFolder folder;
  const std::u16string target = SystemNameToWide((folder.Path() / "t.dorv").string());
  TWorkFileLock lock;
  const std::u16string work = lock.Create(target);
  const ino_t made = InodeOf(WideNameToSystem(work));
  {
    TWikiDb db;
    db.SetDatabaseName(work);
    db.CreateDatabase();
  }
  EXPECT_EQ(InodeOf(WideNameToSystem(work)), made);
  EXPECT_EQ(TReadConnection(WideNameToSystem(work))
                .Int("SELECT count(*) FROM sqlite_master WHERE name IN ('si','ns','o','n','t')"),
            5);
}

TEST(ImportWorkFile, TheFileIsSyncedBeforeItTakesItsNameAndTheFolderAfter) {
  TTempFile dump(".xml.bz2");
  dump.Write(OnePageDump());
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replacing a file" : "a new name");
    TempFolder folder;
    const std::string target = (folder.Path() / "synced.dorv").string();
    if (existing) folder.Write("synced.dorv", "old");
    {
      std::lock_guard<std::mutex> lock(SyncMutex);
      WatchedTarget = target;
      SyncEvents.clear();
    }
    ASSERT_EQ(RunImport(dump.WidePath(), SystemNameToWide(target)).ErrorText, "");
    std::lock_guard<std::mutex> lock(SyncMutex);
    WatchedTarget.clear();
    const ino_t placed = InodeOf(target);
    // The new file is synced under its work name while the name still leads elsewhere;
    // then, the name leading to it, the folder is synced.
    const auto file = std::find_if(SyncEvents.begin(), SyncEvents.end(), [&](const TSyncEvent& e) {
      return e.Synced == placed && e.Path.find("synced.dorv.import-") != std::string::npos;
    });
    ASSERT_NE(file, SyncEvents.end());
    EXPECT_NE(file->Target, placed);
    const auto dir = std::find_if(file, SyncEvents.end(), [&](const TSyncEvent& e) {
      return e.Path == folder.Path().string();
    });
    ASSERT_NE(dir, SyncEvents.end());
    EXPECT_EQ(dir->Target, placed);
  }
}

TEST(ImportWorkFile, AFolderThatCannotBeSyncedAfterThePlacementIsNoFailure) {
  // The rename has put the new database in place: the import has succeeded, and what
  // failed afterwards is told beside the success.
  TTempFile dump(".xml.bz2");
  dump.Write(OnePageDump());
  TempFolder folder;
  const std::string target = (folder.Path() / "synced.dorv").string();
  folder.Write("synced.dorv", "old");
  {
    std::lock_guard<std::mutex> lock(SyncMutex);
    WatchedTarget = target;
    FailingFolderSync = folder.Path().string();
  }
  const TImportRun run = RunImport(dump.WidePath(), SystemNameToWide(target));
  {
    std::lock_guard<std::mutex> lock(SyncMutex);
    WatchedTarget.clear();
    FailingFolderSync.clear();
  }
  EXPECT_EQ(run.ErrorText, "");
  EXPECT_EQ(run.PlacedWarning, "The new database " + target +
                                   " is in place, but its folder could not be synced to disk: "
                                   "Input/output error");
  EXPECT_EQ(run.PageCount, 2u);
  EXPECT_EQ(FilesIn(folder.Path()), std::set<std::string>{"synced.dorv"});
  EXPECT_EQ(TReadConnection(target).Int("SELECT count(*) FROM t"), 2);
}

TEST(ImportWorkFile, TheEngineFilesOfAbandonedWorkFilesGoWithThem) {
  // A killed import can leave the engine's journal (or log and index) beside its work
  // file, or alone once its work file was removed; the next import removes them, and
  // never those of a work file whose import still runs, nor the target's own.
  TTempFile dump(".xml.bz2");
  dump.Write(OnePageDump());
  TempFolder folder;
  const std::u16string target = SystemNameToWide((folder.Path() / "wiki.dorv").string());
  const auto fileName = [](const std::u16string& Path) {
    return std::filesystem::path(WideNameToSystem(Path)).filename().string();
  };
  TWorkFileLock liveLock;
  const std::string live = fileName(liveLock.Create(target));
  const std::string alone = fileName(ImportWorkName(target));
  const std::string abandoned = fileName(ImportWorkName(target));
  folder.Write(abandoned, "abandoned");
  std::set<std::string> kept = {live, "wiki.dorv-journal",
                                "other.dorv.import-" + std::string(32, '1') + "-journal",
                                alone + "-other"};
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    kept.insert(live + suffix);
    folder.Write(alone + suffix, "left by a killed import");
    folder.Write(abandoned + suffix, "left by a killed import");
  }
  for (const std::string& file : kept)
    if (file != live) folder.Write(file, "kept");
  ASSERT_EQ(RunImport(dump.WidePath(), target).ErrorText, "");
  kept.insert("wiki.dorv");
  EXPECT_EQ(FilesIn(folder.Path()), kept);
}

TEST(ImportWorkFile, NamesAsLongAsTheFileSystemAllowsAreImported) {
  TTempFile dump(".xml.bz2");
  dump.Write(OnePageDump());
  // 255 bytes: plain letters, and two-byte letters whose cut must fall between letters.
  std::string accented;
  for (int i = 0; i < 125; ++i)
    accented += "\xc3\xa9";
  for (const std::string& name : {std::string(250, 'n') + ".dorv", accented + ".dorv"}) {
    SCOPED_TRACE(name);
    TempFolder folder;
    const std::u16string target = SystemNameToWide((folder.Path() / name).string());
    const std::string work =
        std::filesystem::path(WideNameToSystem(ImportWorkName(target))).filename();
    // With the engine's journal beside it.
    EXPECT_LE(work.size() + std::string("-journal").size(), 255u);
    EXPECT_EQ(Utf8ToWide(work).find(u'\ufffd'), std::u16string::npos);
    ASSERT_EQ(RunImport(dump.WidePath(), target).ErrorText, "");
    EXPECT_EQ(FilesIn(folder.Path()), std::set<std::string>{name});
    EXPECT_EQ(TReadConnection((folder.Path() / name).string()).Int("SELECT count(*) FROM t"), 2);
  }
}

TEST(ImportWorkFile, InMemoryNamesFollowTheBindingsRule) {
  // Every spelling the database binding keeps in memory is one for the import too: the
  // worker imports into memory and writes no file, and the programs' check refuses it as a
  // target that nothing of the import would outlive.
  TTempFile dump(".xml.bz2");
  dump.Write(OnePageDump());
  for (const std::u16string name : {u":memory:", u":MEMORY:", u":Memory:"}) {
    SCOPED_TRACE(WideToUtf8(name));
    TempFolder folder;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    const TImportRun run = RunImport(dump.WidePath(), name);
    const std::string problem = ImportTargetProblem(dump.WidePath(), name);
    std::filesystem::current_path(before);
    EXPECT_EQ(run.ErrorText, "");
    EXPECT_EQ(run.PageCount, 2u);
    EXPECT_TRUE(FilesIn(folder.Path()).empty());
    EXPECT_EQ(problem, "The database " + WideToUtf8(name) +
                           " is kept in memory only and would be lost when the import ends: "
                           "name a file");
  }
  // Names that only look alike are files.
  EXPECT_EQ(ImportTargetProblem(dump.WidePath(), u":memory:x"), "");
}
