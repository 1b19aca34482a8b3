// vellumor-import started as a user starts it: what it prints, and its exit status, when
// the import succeeds and when the disk fills up under the database it writes.
#include "ImportTestSupport.h"

#include "widgets/UcSysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tool's exit status and what it wrote to stdout and stderr.
struct TToolRun {
  int Status = -1;
  std::string Out, Err;
};

// Runs the tool with Dump and Database (and --force) and waits for it to end.
TToolRun RunTool(const std::string& Dump, const std::string& Database) {
  TTempFile out(".out"), err(".err");
  std::string args[] = {VELLUMOR_IMPORT_TOOL, Dump, Database, "--force"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  TToolRun run;
  pid_t pid = 0;
  int status = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
      waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.Status = WEXITSTATUS(status);
  posix_spawn_file_actions_destroy(&actions);
  run.Out = out.Read();
  run.Err = err.Read();
  return run;
}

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

} // namespace
