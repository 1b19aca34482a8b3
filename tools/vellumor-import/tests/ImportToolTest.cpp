// vellumor-import started as a user starts it: what it prints, and its exit status, when
// the import succeeds, when the disk fills up under the database it writes, when its output
// closes, when it is asked to stop by a signal or killed, when another import into the same
// target runs in another PID namespace, and when its target is a folder; and the importer's
// window run by vellumor-drive, asked to stop by a signal.
#include "importer/tests/support/ImportTestSupport.h"

#include "widgets/UcSysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tool's exit status and what it wrote to stdout and stderr, and the most memory it (or
// its launcher) held at once, in KiB.
struct TToolRun {
  int Status = -1;
  std::string Out, Err;
  long PeakKiB = 0;
};

// A hang guard: a run still going after this long is killed (status -1).
constexpr int ToolRunLimitSeconds = 120;

// Runs the tool with Dump and Database (and --force) and waits for it to end; started by
// the program Launcher (its arguments before the tool's) when one is given.
TToolRun RunTool(const std::string& Dump, const std::string& Database,
                 std::vector<std::string> Launcher = {}) {
  TTempFile out(".out"), err(".err");
  std::vector<std::string> args = std::move(Launcher);
  args.insert(args.end(), {VELLUMOR_IMPORT_TOOL, Dump, Database, "--force"});
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  TToolRun run;
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    struct rusage usage {};
    pid_t ended = 0;
    for (int waited = 0; (ended = wait4(pid, &status, WNOHANG, &usage)) == 0; ++waited) {
      if (waited == ToolRunLimitSeconds * 100) kill(pid, SIGKILL);
      usleep(10000);
    }
    if (ended == pid && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
    run.PeakKiB = usage.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.Out = out.Read();
  run.Err = err.Read();
  return run;
}

// The tool running on Dump into Database (with --force), its standard output read line by
// line through a pipe; its standard error goes to a file. Started by the program Launcher
// (its arguments before the tool's) when one is given.
class TRunningTool {
public:
  TRunningTool(const std::string& Dump, const std::string& Database,
               std::vector<std::string> Launcher = {})
      : TRunningTool(WithLauncher(std::move(Launcher), Dump, Database), true) {}
  // Any program with the arguments Args (Args[0] the program), not started by a launcher.
  explicit TRunningTool(std::vector<std::string> Args) : TRunningTool(std::move(Args), false) {}

private:
  static std::vector<std::string> WithLauncher(std::vector<std::string> Launcher,
                                               const std::string& Dump,
                                               const std::string& Database) {
    Launcher.insert(Launcher.end(), {VELLUMOR_IMPORT_TOOL, Dump, Database, "--force"});
    return Launcher;
  }
  TRunningTool(std::vector<std::string> args, bool launched)
      : FErr(".err"), FLaunched(launched && args[0] != VELLUMOR_IMPORT_TOOL) {
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, FErr.Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    EXPECT_EQ(posix_spawnp(&FPid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    FOut = fdopen(pipeFds[0], "r");
  }

public:
  ~TRunningTool() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      Wait();
    }
    if (FOut != nullptr) fclose(FOut);
  }
  TRunningTool(const TRunningTool&) = delete;
  TRunningTool& operator=(const TRunningTool&) = delete;

  // Reads output lines until one begins with Start; false at the end of the output.
  bool WaitForLine(const std::string& Start) {
    char line[4096];
    while (std::fgets(line, sizeof line, FOut) != nullptr)
      if (std::string(line).starts_with(Start)) return true;
    return false;
  }
  void Signal(int Number) { kill(FPid, Number); }
  // Stops or continues (SIGSTOP, SIGCONT) the tool itself, also when a launcher started it:
  // the launcher's child (its only one) then is the tool.
  void SignalTool(int Number) {
    pid_t tool = FPid;
    if (FLaunched) {
      std::ifstream children("/proc/" + std::to_string(FPid) + "/task/" + std::to_string(FPid) +
                             "/children");
      children >> tool;
    }
    kill(tool, Number);
  }
  // Closes the reading end of the output pipe, as "| head -1" does once it has its line.
  void CloseOutput() {
    fclose(FOut);
    FOut = nullptr;
  }
  // Waits for the end; the exit status, or 128 + the signal that ended it. A hang guard
  // kills the tool after Seconds.
  int Wait(int Seconds = ToolRunLimitSeconds) {
    int status = 0;
    for (int waited = 0; waitpid(FPid, &status, WNOHANG) == 0; ++waited) {
      if (waited == Seconds * 100) kill(FPid, SIGKILL);
      usleep(10000);
    }
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Err() const { return FErr.Read(); }

private:
  TTempFile FErr;
  bool FLaunched;
  pid_t FPid = -1;
  FILE* FOut = nullptr;
};

TEST(ImportTool, ImportsAndEndsWithTheCompletion) {
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(Bzip2(RandomTextDumpXml(20)));
  const TToolRun run = RunTool(dump.Path(), db.Path());
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_NE(run.Out.find("Import finished successfully!\n"), std::string::npos) << run.Out;
  TReadConnection read(db.Path());
  EXPECT_EQ(read.Int("SELECT count(*) FROM t"), 20);
}

TEST(ImportTool, AFullDiskNamesTheDatabaseFileAndKeepsTheOldOne) {
  // An earlier database in the way, replaced with --force: the import that fills the disk
  // leaves it as it was, and nothing beside it.
  const auto body = [](const std::string& Dump, const std::string& Folder) {
    const std::string db = Folder + "/full.dorv";
    std::ofstream(db, std::ios::binary) << "an earlier database";
    const TToolRun run = RunTool(Dump, db);
    std::string files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder))
      files += " " + entry.path().filename().string();
    std::ifstream kept(db, std::ios::binary);
    return std::to_string(run.Status) + " " + run.Err +
           std::string(std::istreambuf_iterator<char>(kept), {}) + ":" + files;
  };
  if (TFullDisk::Inside()) return TFullDisk::Serve(128, body);
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(RandomTextDumpXml(3000)));
  const std::optional<std::string> text = TFullDisk::Run(dump.Path());
  if (!text) GTEST_SKIP() << "no private mount namespace for a small file system here";
  EXPECT_EQ(*text, "1 Error: Cannot write the database file " + TFullDisk::Folder() +
                       "/full.dorv: SQLite Error 13 - database or disk is full\n"
                       "an earlier database: full.dorv");
}

TEST(ImportTool, AFolderOutOfInodesIsNamedAsFull) {
  // Room for the work file but for no other file: the engine cannot make its journal, and
  // the message says why, as for a database file that cannot be opened.
  const auto body = [](const std::string& Dump, const std::string& Folder) {
    const TToolRun run = RunTool(Dump, Folder + "/x.dorv");
    std::string files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder))
      files += " " + entry.path().filename().string();
    return std::to_string(run.Status) + " " + run.Err + ":" + files;
  };
  if (TFullDisk::Inside()) return TFullDisk::Serve(1024, body, 2);
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(RandomTextDumpXml(20)));
  const std::optional<std::string> text = TFullDisk::Run(dump.Path());
  if (!text) GTEST_SKIP() << "no private mount namespace for a small file system here";
  EXPECT_EQ(*text, "1 Error: Cannot create the database file " + TFullDisk::Folder() +
                       "/x.dorv: SQLite Error 14 - unable to open database file (No space left "
                       "on device)\n:");
}

TEST(ImportTool, StopSignalsCancelCleanlyAndKeepTheOldDatabase) {
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(RandomTextDumpXml(40000)));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TTempFile db(".dorv");
    db.Write("an earlier database");
    TRunningTool tool(dump.Path(), db.Path());
    ASSERT_TRUE(tool.WaitForLine("Inserting page: "));
    tool.Signal(signal);
    EXPECT_EQ(tool.Wait(), 1);
    EXPECT_EQ(tool.Err(), "Error: Terminated by user\n");
    EXPECT_EQ(db.Read(), "an earlier database");
    EXPECT_EQ(FilesBeside(db.Path()),
              std::vector<std::string>{std::filesystem::path(db.Path()).filename()});
  }
}

TEST(ImportTool, AClosedOutputOrAFileSizeLimitIsAnErrorThatKeepsTheOldDatabase) {
  // Neither SIGPIPE nor SIGXFSZ ends the tool halfway: it stops with a message, as on a
  // full disk, removes its work file and leaves the earlier database as it was.
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(RandomTextDumpXml(40000)));
  {
    SCOPED_TRACE("output closed");
    TTempFile db(".dorv");
    db.Write("an earlier database");
    TRunningTool tool(dump.Path(), db.Path());
    ASSERT_TRUE(tool.WaitForLine("Inserting page: "));
    tool.CloseOutput();
    EXPECT_EQ(tool.Wait(), 1);
    EXPECT_EQ(tool.Err(), "Error: Cannot write the progress to the standard output: Broken pipe\n");
    EXPECT_EQ(db.Read(), "an earlier database");
    EXPECT_EQ(FilesBeside(db.Path()),
              std::vector<std::string>{std::filesystem::path(db.Path()).filename()});
  }
  {
    SCOPED_TRACE("file size limit");
    TTempFile db(".dorv");
    db.Write("an earlier database");
    const TToolRun run = RunTool(dump.Path(), db.Path(), {"prlimit", "--fsize=2097152"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "Error: Cannot write the database file " + db.Path() +
                           ": SQLite Error 10 - disk I/O error (File too large)\n");
    EXPECT_EQ(db.Read(), "an earlier database");
    EXPECT_EQ(FilesBeside(db.Path()),
              std::vector<std::string>{std::filesystem::path(db.Path()).filename()});
  }
}

TEST(ImportTool, TheExitStatusTellsWhetherTheNewDatabaseIsInPlace) {
  // The output closed (its reader gone, as "| sed '/Committing/q'" does) at each stage:
  // before the new database is in place the import is cancelled, the old one kept and the
  // status is 1; once it is in place the import has succeeded, with status 0, and the
  // failed write is reported on the standard error. After the last progress line the new
  // database is placed in a moment; it must never be in place behind a status of 1.
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(RandomTextDumpXml(4000)));
  const std::string brokenPipe = "Cannot write the progress to the standard output: Broken pipe\n";
  for (const std::string line :
       {"Inserting page: ", "Creating indexes ...", "Committing memory to disk ..."}) {
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(line + " #" + std::to_string(run));
      TTempFile db(".dorv");
      db.Write("an earlier database");
      TRunningTool tool(dump.Path(), db.Path());
      ASSERT_TRUE(tool.WaitForLine(line));
      tool.CloseOutput();
      const int status = tool.Wait();
      EXPECT_EQ(FilesBeside(db.Path()),
                std::vector<std::string>{std::filesystem::path(db.Path()).filename()});
      if (db.Read() == "an earlier database") {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(tool.Err(), "Error: " + brokenPipe);
      } else {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(tool.Err(), brokenPipe);
        EXPECT_EQ(TReadConnection(db.Path()).Int("SELECT count(*) FROM t"), 4000);
      }
    }
  }
}

TEST(ImportTool, TheWorkFileOfAKilledImportGoesWithTheNextImport) {
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(Bzip2(RandomTextDumpXml(40000)));
  {
    TRunningTool tool(dump.Path(), db.Path());
    ASSERT_TRUE(tool.WaitForLine("Inserting page: "));
    tool.Signal(SIGKILL);
    EXPECT_EQ(tool.Wait(), 128 + SIGKILL);
  }
  const std::vector<std::string> left = FilesBeside(db.Path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(
      left[0].starts_with(std::filesystem::path(db.Path()).filename().string() + ".import-"));
  TTempFile small(".xml.bz2");
  small.Write(Bzip2(RandomTextDumpXml(20)));
  EXPECT_EQ(RunTool(small.Path(), db.Path()).Status, 0);
  EXPECT_EQ(FilesBeside(db.Path()),
            std::vector<std::string>{std::filesystem::path(db.Path()).filename()});
}

TEST(ImportTool, ALiveImportInAnotherPidNamespaceKeepsItsWorkFile) {
  // An import into the same target started in a PID namespace of its own, where the live
  // import's process id names no process: it must leave the live import's work file alone
  // (the live one is held stopped meanwhile), and both imports end well.
  // The probe runs "true" in a new namespace (which ignores the tool's line after it).
  if (RunTool("", "", {"unshare", "--pid", "--fork", "--kill-child", "true"}).Status != 0)
    GTEST_SKIP() << "no PID namespace can be made here";
  TTempFile dump(".xml.bz2"), small(".xml.bz2"), db(".dorv");
  dump.Write(Bzip2(RandomTextDumpXml(40000)));
  small.Write(Bzip2(RandomTextDumpXml(20)));
  const std::string name = std::filesystem::path(db.Path()).filename();
  TRunningTool tool(dump.Path(), db.Path());
  ASSERT_TRUE(tool.WaitForLine("Inserting page: "));
  tool.Signal(SIGSTOP);
  const std::vector<std::string> live = FilesBeside(db.Path());
  ASSERT_EQ(live.size(), 1u);
  const TToolRun other =
      RunTool(small.Path(), db.Path(), {"unshare", "--pid", "--fork", "--kill-child"});
  EXPECT_EQ(other.Status, 0) << other.Err;
  EXPECT_EQ(FilesBeside(db.Path()), (std::vector<std::string>{name, live[0]}));
  EXPECT_EQ(TReadConnection(db.Path()).Int("SELECT count(*) FROM t"), 20);
  tool.Signal(SIGCONT);
  EXPECT_EQ(tool.Wait(), 0) << tool.Err();
  EXPECT_EQ(FilesBeside(db.Path()), std::vector<std::string>{name});
  EXPECT_EQ(TReadConnection(db.Path()).Int("SELECT count(*) FROM t"), 40000);
}

TEST(ImportTool, TwoImportsFromTwoPidNamespacesIntoOneTargetEachKeepTheirOwnFile) {
  // Two containers sharing a folder: each import runs as process 1 of a PID namespace of its
  // own, so process ids tell them nothing. Both have written part of their database when
  // the first is let finish, then the second: each ends with its own success, and the
  // target holds the complete database of the one that finished last, in both orders.
  const std::vector<std::string> container = {"unshare", "--pid", "--fork", "--mount-proc",
                                              "--kill-child"};
  std::vector<std::string> probe = container;
  probe.push_back("true");
  if (RunTool("", "", probe).Status != 0)
    GTEST_SKIP() << "no PID namespace with its own /proc can be made here (needs root)";
  TTempFile big(".xml.bz2"), small(".xml.bz2");
  big.Write(Bzip2(RandomTextDumpXml(40000)));
  small.Write(Bzip2(RandomTextDumpXml(2000)));
  const std::pair<const TTempFile*, int> sizes[] = {{&big, 40000}, {&small, 2000}};
  for (const bool bigFirst : {true, false}) {
    SCOPED_TRACE(bigFirst ? "the big import first" : "the small import first");
    const auto& [firstDump, firstPages] = sizes[bigFirst ? 0 : 1];
    const auto& [secondDump, secondPages] = sizes[bigFirst ? 1 : 0];
    TTempFile db(".dorv");
    const std::string name = std::filesystem::path(db.Path()).filename();
    const auto pagesOfTarget = [&] {
      const TReadConnection read(db.Path());
      EXPECT_EQ(read.Rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
      EXPECT_EQ(read.Int("SELECT count(*) FROM n_content"), read.Int("SELECT count(*) FROM t"));
      return read.Int("SELECT count(*) FROM t");
    };
    TRunningTool first(firstDump->Path(), db.Path(), container);
    ASSERT_TRUE(first.WaitForLine("Inserting page: "));
    first.SignalTool(SIGSTOP);
    TRunningTool second(secondDump->Path(), db.Path(), container);
    ASSERT_TRUE(second.WaitForLine("Inserting page: "));
    second.SignalTool(SIGSTOP);
    EXPECT_EQ(FilesBeside(db.Path()).size(), 2u) << "one work file each";
    first.SignalTool(SIGCONT);
    EXPECT_EQ(first.Wait(), 0) << first.Err();
    EXPECT_EQ(first.Err(), "");
    EXPECT_EQ(pagesOfTarget(), firstPages);
    second.SignalTool(SIGCONT);
    EXPECT_EQ(second.Wait(), 0) << second.Err();
    EXPECT_EQ(second.Err(), "");
    EXPECT_EQ(pagesOfTarget(), secondPages);
    EXPECT_EQ(FilesBeside(db.Path()), std::vector<std::string>{name});
  }
}

TEST(ImportTool, TheDriversImporterTakesStopSignalsAsTheProgramDoes) {
  // vellumor-drive runs the importer's window in its own process: asked to stop during an
  // import, it cancels it cleanly (no work file, the earlier database as it was) and ends
  // with status 1; asked while idle, it closes with status 0, as the program does.
  TTempFile dump(".xml.bz2");
  // Large enough that no import ends between its start and the stop.
  dump.Write(Bzip2(RandomTextDumpXml(200000)));
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TTempFile db(".dorv");
    db.Write("an earlier database");
    TRunningTool driver({VELLUMOR_DRIVE_TOOL, "importer", "type", "edtXmlFile", dump.Path(), "type",
                         "edtDatabaseFile", db.Path(), "answer", "OK", "click", "btnExecute",
                         "print", "btnExecute", "wait", "lblProgress",
                         "Import finished successfully!"});
    ASSERT_TRUE(driver.WaitForLine("Cancel"));
    // The import runs once its work file lies beside the database (with, while the new
    // database is made, the engine's journal beside that for a moment).
    std::vector<std::string> beside;
    for (int i = 0; i < 6000 && (beside = FilesBeside(db.Path())).size() < 2; ++i)
      usleep(10000);
    ASSERT_GE(beside.size(), 2u) << "the import did not start";
    driver.Signal(signal);
    EXPECT_EQ(driver.Wait(), 1) << driver.Err();
    EXPECT_EQ(db.Read(), "an earlier database");
    EXPECT_EQ(FilesBeside(db.Path()),
              std::vector<std::string>{std::filesystem::path(db.Path()).filename()});
  }
  // Idle, waiting for a text that never shows.
  TRunningTool idle(
      {VELLUMOR_DRIVE_TOOL, "importer", "print", "btnExecute", "wait", "lblProgress", "never"});
  ASSERT_TRUE(idle.WaitForLine("Import Now!"));
  idle.Signal(SIGTERM);
  EXPECT_EQ(idle.Wait(), 0) << idle.Err();
}

// The declarations of a chain of entities lol0 to lol<Levels>, each ten times the one before,
// lol0 being "lol": lol<n> expands to 3 x 10^n bytes.
std::string LaughChain(int Levels) {
  std::string chain = "<!ENTITY lol0 \"lol\">\n";
  for (int level = 1; level <= Levels; ++level) {
    chain += "<!ENTITY lol" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i)
      chain += "&lol" + std::to_string(level - 1) + ";";
    chain += "\">\n";
  }
  return chain;
}

// The most memory an import may hold at once, whatever its dump.
constexpr long ImportMemoryBoundKiB = 1536L * 1024;

// A dump the tool refuses: its file's bytes and the error it reports ("%s" for the dump's
// path).
struct TRefusedDump {
  std::string Name;
  std::string File;
  std::string Error;
};

// Imports Earlier with the tool, then each of Dumps over it: each is refused with its error,
// holding less than the import's memory bound, and leaves the earlier database as it was
// and nothing beside it.
void ExpectRefusedKeepingTheEarlierDatabase(const std::string& Earlier,
                                            const std::vector<TRefusedDump>& Dumps) {
  TTempFile old(".xml.bz2"), db(".dorv");
  old.Write(Bzip2(Earlier));
  ASSERT_EQ(RunTool(old.Path(), db.Path()).Status, 0);
  const std::string before = db.Read();
  for (const TRefusedDump& c : Dumps) {
    SCOPED_TRACE(c.Name);
    TTempFile dump(".xml.bz2");
    dump.Write(c.File);
    std::string error = c.Error;
    error.replace(error.find("%s"), 2, dump.Path());
    const TToolRun run = RunTool(dump.Path(), db.Path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "Error: " + error + "\n");
    EXPECT_LT(run.PeakKiB, ImportMemoryBoundKiB);
    EXPECT_TRUE(db.Read() == before);
    EXPECT_EQ(FilesBeside(db.Path()),
              std::vector<std::string>{std::filesystem::path(db.Path()).filename()});
  }
}

TEST(ImportTool, EntitiesThatWouldExpandWithoutBoundAreRefusedInBoundedMemory) {
  // A chain that would expand to 3 x 10^8 bytes, used once: the tool refuses the dump at
  // once with the entity and its line, holding far less memory than an unbounded expansion
  // with the copies made of it would, and keeps the old database.
  const std::string doctype = "<!DOCTYPE mediawiki [\n" + LaughChain(8) + "]>\n";
  const std::string plain = DumpXml(PageXml(1, "A", "a"));
  std::string inNamespace = plain;
  inNamespace.replace(inNamespace.find("key=\"10\""), 8, "key=\"10\" case=\"&lol8;\"");
  const std::string error = "XML Parser Error -1: The entity lol7 declared in line 9 of the "
                            "dump %s expands to more than 10000000 bytes";
  ExpectRefusedKeepingTheEarlierDatabase(
      plain, {
                 {"a namespace's attribute", Bzip2(doctype + inNamespace), error},
                 {"the root's language",
                  Bzip2(doctype + DumpXml(PageXml(1, "A", "a"), " xml:lang=\"&lol8;\"")), error},
                 {"a page text", Bzip2(doctype + DumpXml(PageXml(1, "A", "&lol8;"))), error},
             });
}

// A compressed dump whose document type is Doctype's declarations (one a line, from line 3
// on) before Body.
std::string WithDoctype(const std::string& Doctype, const std::string& Body) {
  return Bzip2("<?xml version=\"1.0\"?>\n<!DOCTYPE mediawiki [\n" + Doctype + "]>\n" + Body);
}

// Ten references to the parameter entity Name<Level - 1>, written as character references
// (so that the declaration itself holds none), for the entity Name<Level>.
std::string TenParameterReferences(const std::string& Name, int Level) {
  std::string text;
  for (int i = 0; i < 10; ++i)
    text += "&#37;" + Name + std::to_string(Level - 1) + ";";
  return text;
}

// Parameter entities Name0 (a comment) to Name<Levels>, each ten references to the one
// before.
std::string NestedParameterEntities(const std::string& Name, int Levels) {
  std::string declarations = "<!ENTITY % " + Name + "0 \"<!-- x -->\">\n";
  for (int level = 1; level <= Levels; ++level)
    declarations += "<!ENTITY % " + Name + std::to_string(level) + " \"" +
                    TenParameterReferences(Name, level) + "\">\n";
  return declarations;
}

// Count attribute defaults declared for the element page.
std::string AttributeDefaults(int Count) {
  std::string declarations;
  for (int i = 0; i < Count; ++i)
    declarations += "<!ATTLIST page a" + std::to_string(i) + " CDATA \"v\">\n";
  return declarations;
}

TEST(ImportTool, DocumentTypesThatWouldTakeLongAreRefusedAtOnce) {
  // Nested parameter entities (which held the XML library's recovery for ever), attribute
  // defaults that the library adds to each element in time that grows with their square,
  // and a document type too large to look through: each refused in a moment with the
  // reason, the old database kept and nothing left beside it.
  const std::string page = DumpXml(PageXml(1, "A", "a"));
  ExpectRefusedKeepingTheEarlierDatabase(
      page,
      {
          {"nested parameter entities used between declarations",
           WithDoctype(NestedParameterEntities("c", 5) + "%c5;\n", page),
           "XML Parser Error -1: internal error: xmlParseInternalSubset: error detected in Markup "
           "declaration in file %s line 1 column 9"},
          {"nested parameter entities before a declaration",
           WithDoctype(NestedParameterEntities("d", 8) + "%d8;\n<!ENTITY x 'y'>\n", page),
           "XML Parser Error -1: internal error: xmlParseInternalSubset: error detected in Markup "
           "declaration in file %s line 1 column 9"},
          {"an attribute default past the bound", WithDoctype(AttributeDefaults(65), page),
           "XML Parser Error -1: The document type of the dump %s declares more than 64 attribute "
           "defaults (in line 67)"},
          {"257,000 attribute defaults", WithDoctype(AttributeDefaults(257000), page),
           "XML Parser Error -1: The dump %s has more than 1048576 bytes of declarations before "
           "its first element"},
          {"an entity of five megabytes",
           WithDoctype("<!ENTITY big \"" + std::string(5000000, 'x') + "\">\n", page),
           "XML Parser Error -1: The dump %s has more than 1048576 bytes of declarations before "
           "its first element"},
      });
}

TEST(ImportTool, APageTextPastTheBoundIsRefusedWithItsLengthInBoundedMemory) {
  // A text of exactly the bound is imported whole; one byte more, 300 MB and 1.2 GB are
  // refused, naming the page, its text's length and the bound, with the old database kept
  // and nothing beside it; the tool never holds more than the import's memory bound.
  std::vector<TRefusedDump> dumps;
  for (const uint64_t length : {MaxPageBytes + 1, uint64_t(300000000), uint64_t(1200000000)})
    dumps.push_back({std::to_string(length), BigPageDump(length),
                     "XML Parser Error -1: The text of page \"Big\" in the dump %s is " +
                         std::to_string(length) +
                         " bytes long, more than the 67108864 bytes a page's text may hold"});
  ExpectRefusedKeepingTheEarlierDatabase(DumpXml(PageXml(1, "A", "a")), dumps);
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(BigPageDump(MaxPageBytes));
  const TToolRun run = RunTool(dump.Path(), db.Path());
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_LT(run.PeakKiB, ImportMemoryBoundKiB);
  const std::vector<std::string> texts =
      TReadConnection(db.Path()).Rows("SELECT n_value, t_text FROM n JOIN t ON t_id = docid");
  ASSERT_EQ(texts.size(), 1u);
  std::string letters;
  for (uint64_t i = 0; i < MaxPageBytes; ++i)
    letters += static_cast<char>('a' + i % (1 << 20) % 26);
  EXPECT_TRUE(texts[0] == "Big|" + letters);
}

TEST(ImportTool, ManyLargePagesAreImportedInMemoryOfAFewOfThem) {
  // Eight and twenty-four pages of 32 MiB each: the import holds a few pages at a time,
  // never the bytes of the pages read before, so three times the pages take hardly more
  // memory (in every build, whatever a sanitizer adds to each byte).
  long peaks[2] = {};
  for (const int pages : {8, 24}) {
    SCOPED_TRACE(pages);
    TTempFile dump(".xml.bz2"), db(".dorv");
    dump.Write(BigPageDump(32 << 20, pages));
    const TToolRun run = RunTool(dump.Path(), db.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(TReadConnection(db.Path()).Int("SELECT count(*) FROM t"), pages);
    peaks[pages / 24] = run.PeakKiB;
  }
  EXPECT_LT(peaks[1] - peaks[0], 128L * 1024) << peaks[0] << " KiB, then " << peaks[1] << " KiB";
}

TEST(ImportTool, AStopWhileALongTextIsMeasuredEndsTheImport) {
  // A text of 100 GB is read to its end to tell its length, which would take minutes: a
  // stop signal during that reading cancels the import as anywhere else (the hang guard
  // would end a tool that read on).
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(BigPageDump(100000000000));
  db.Write("an earlier database");
  TRunningTool tool(dump.Path(), db.Path());
  // A moment for the import to reach the text; a stop before it ends the import alike.
  usleep(1000000);
  tool.Signal(SIGTERM);
  EXPECT_EQ(tool.Wait(60), 1);
  EXPECT_EQ(tool.Err(), "Error: Terminated by user\n");
  EXPECT_EQ(db.Read(), "an earlier database");
  EXPECT_EQ(FilesBeside(db.Path()),
            std::vector<std::string>{std::filesystem::path(db.Path()).filename()});
}

TEST(ImportTool, ADumpWithoutReadPermissionIsRefusedWithTheReason) {
  // Run as a user without the right to read it (the administrator reads any file: then as
  // the user "nobody"); the old database stays.
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(Bzip2(DumpXml(PageXml(1, "A", "a"))));
  ASSERT_EQ(RunTool(dump.Path(), db.Path()).Status, 0);
  const std::string before = db.Read();
  std::filesystem::permissions(dump.Path(), std::filesystem::perms::none);
  std::filesystem::permissions(std::filesystem::path(dump.Path()).parent_path(),
                               std::filesystem::perms::all);
  std::filesystem::permissions(std::filesystem::path(db.Path()).parent_path(),
                               std::filesystem::perms::all);
  const TToolRun run =
      geteuid() == 0 ? RunTool(dump.Path(), db.Path(),
                               {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
                     : RunTool(dump.Path(), db.Path());
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "Error: Cannot open file " + dump.Path() + ": Permission denied\n");
  EXPECT_TRUE(db.Read() == before);
}

TEST(ImportTool, AFolderIsRefusedAtOnce) {
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(RandomTextDumpXml(20)));
  const TempFolder temp;
  const std::string folder = temp.Path().string();
  const TToolRun run = RunTool(dump.Path(), folder);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "Error: The database file " + folder + " is a folder\n");
  EXPECT_EQ(run.Out, "");
}

TEST(ImportTool, AnInMemoryTargetIsRefusedAtOnce) {
  // In any letter case: no import whose result would vanish with it reports success, and
  // no file of that name is written.
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(RandomTextDumpXml(20)));
  for (const std::string name : {":memory:", ":MEMORY:"}) {
    SCOPED_TRACE(name);
    const TToolRun run = RunTool(dump.Path(), name);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "Error: The database " + name +
                           " is kept in memory only and would be lost when the import ends: "
                           "name a file\n");
    EXPECT_EQ(run.Out, "");
    EXPECT_FALSE(std::filesystem::exists(name));
  }
}

} // namespace
