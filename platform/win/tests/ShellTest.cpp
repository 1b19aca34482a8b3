// The shell's "open" through the desktop opener, with the test's own opener on the
// search path in its place.
#include "platform/win/ShellApi.h"

#include "platform/rtl/WinBase.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

TEST(ShellTest, OpenHandsTheTargetToTheOpenerAsOneArgument) {
  TempFolder dir;
  std::string log = (dir.Path() / "opened").string();
  dir.Write("xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + log + ".part'\nmv '" + log +
                            ".part' '" + log + "'\n");
  std::filesystem::permissions(dir.Path() / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  std::string old = path ? path : "";
  setenv("PATH", (dir.Path().string() + ":" + old).c_str(), 1);

  const char* url = "http://example.org/wiki/A b?x=\"1\"&y=$HOME;rm";
  auto r = reinterpret_cast<intptr_t>(
      ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWDEFAULT));
  EXPECT_GT(r, 32);
  for (int i = 0; i < 500 && !std::filesystem::exists(log); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // One argument, not seen by any shell.
  EXPECT_EQ(dir.Read(UTF8Decode(log)), std::string("1|") + url + "|");

  struct Case {
    const char16_t* verb;
    const char16_t* file;
    intptr_t result;
  };
  for (const Case& c : {Case{u"print", u"x", SE_ERR_NOASSOC}, Case{nullptr, u"", SE_ERR_FNF}})
    EXPECT_EQ(reinterpret_cast<intptr_t>(
                  ShellExecuteW(nullptr, c.verb, c.file, nullptr, nullptr, SW_SHOWDEFAULT)),
              c.result);
  // Without an opener on the path.
  setenv("PATH", (dir.Path() / "empty").string().c_str(), 1);
  std::filesystem::remove(dir.Path() / "xdg-open");
  EXPECT_EQ(reinterpret_cast<intptr_t>(
                ShellExecuteA(nullptr, nullptr, "file.txt", nullptr, nullptr, SW_SHOWDEFAULT)),
            SE_ERR_FNF);
  setenv("PATH", old.c_str(), 1);
}

// The opener's process comes back on request: its exit code says whether it did its work.
// An opener that cannot be started is a failure with the system's reason.
TEST(ShellTest, OpenExGivesTheOpenersProcessAndTheReasonItCouldNotStart) {
  TempFolder dir;
  dir.Write("xdg-open", "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(dir.Path() / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::string old = path ? path : "";
  setenv("PATH", dir.Path().string().c_str(), 1);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = u"https://example.org/";
  ASSERT_TRUE(ShellExecuteExW(&info));
  EXPECT_GT(reinterpret_cast<intptr_t>(info.hInstApp), 32);
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(ShellOpenerExitMeaning(code), u"a program it needs was not found");
  CloseHandle(info.hProcess);
  // Without an opener on the path, and with one that may not be run.
  std::filesystem::permissions(dir.Path() / "xdg-open", std::filesystem::perms::owner_read);
  SHELLEXECUTEINFOW denied = info;
  SetLastError(0);
  EXPECT_FALSE(ShellExecuteExW(&denied));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(denied.hProcess, nullptr);
  std::filesystem::remove(dir.Path() / "xdg-open");
  SHELLEXECUTEINFOW missing = info;
  EXPECT_FALSE(ShellExecuteExW(&missing));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reinterpret_cast<intptr_t>(missing.hInstApp), SE_ERR_FNF);
  EXPECT_EQ(missing.hProcess, nullptr);
  setenv("PATH", old.c_str(), 1);
  EXPECT_EQ(ShellOpenerName(), u"xdg-open");
}

} // namespace
