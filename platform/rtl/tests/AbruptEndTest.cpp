// The files a program removes when it ends abruptly: the registered files of work under way
// go (also while another thread still writes one), every other file stays. The removal ends
// a process, as in a program, so it runs in a child of the test.
#include "platform/rtl/AbruptEnd.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The child: registers the files of work and ends the program abruptly.
[[noreturn]] void EndAbruptlyDuringWork(const TempFolder& Folder) {
  const auto path = [&](const char* Name) { return (Folder.Path() / Name).string(); };
  // A file and its journal, which does not exist: the journal is passed over.
  const TAbruptEndFiles work({path("work"), path("work-journal")});
  // Work that ended before: its file is its own business again.
  std::optional<TAbruptEndFiles> ended(std::in_place, std::vector{path("ended")});
  ended.reset();
  // A file another thread registered and still writes when the program ends.
  std::atomic<bool> registered{false};
  std::thread writer([&] {
    const TAbruptEndFiles written({path("written")});
    std::ofstream out(path("written"), std::ios::app);
    registered = true;
    for (;;)
      out << "more" << std::flush;
  });
  while (!registered)
    std::this_thread::yield();
  RemoveAbruptEndFiles();
  _exit(0);
}

} // namespace

TEST(AbruptEndDeathTest, RemovesTheFilesOfWorkUnderWayAndNothingElse) {
  // The child is forked, so that it sees the folder made here.
  GTEST_FLAG_SET(death_test_style, "fast");
  const TempFolder folder;
  const auto path = [&](const char* Name) { return folder.Path() / Name; };
  for (const char* name : {"work", "ended", "other", "written"})
    std::ofstream(path(name)) << name;
  EXPECT_EXIT(EndAbruptlyDuringWork(folder), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(path("work")));
  EXPECT_FALSE(std::filesystem::exists(path("written")));
  EXPECT_TRUE(std::filesystem::exists(path("ended")));
  EXPECT_TRUE(std::filesystem::exists(path("other")));
}
