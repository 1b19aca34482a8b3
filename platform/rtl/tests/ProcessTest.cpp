// Programs started with argument vectors split from Windows command lines, their output
// read through pipes, their exit codes, waiting and termination, the program search, and the
// signals they start with.
#include "platform/rtl/WinBase.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>

namespace {

struct SplitCase {
  std::u16string line;
  std::vector<std::u16string> args;
};

TEST(ProcessTest, CommandLinesSplitByTheWindowsRules) {
  const SplitCase cases[] = {
      {u"", {}},
      {u"  a\tb  ", {u"a", u"b"}},
      {u"MimeTex.exe -d \"x^2 + y\"", {u"MimeTex.exe", u"-d", u"x^2 + y"}},
      {u"a\"b c\"d", {u"ab cd"}},
      {u"\"\"", {u""}},
      {u"a\\\\b \\\"q\\\" c\\\\\\\\\"d e\"", {u"a\\\\b", u"\"q\"", u"c\\\\d e"}},
      {u"\"\\frac{1}{2}\"", {u"\\frac{1}{2}"}},
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
      {u"\"open", {u"open"}},
  };
  for (const SplitCase& c : cases)
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << UTF8Encode(c.line);
  // Joining and splitting again gives the arguments back.
  const std::u16string args[] = {u"", u"a b", u"q\"uote", u"end\\", u"x\\\"y", u"plain"};
  EXPECT_EQ(SplitCommandLine(JoinCommandLine(args, 6)),
            std::vector<std::u16string>(std::begin(args), std::end(args)));
}

// Runs a command line with its standard output in a pipe; answers the exit code (-1 when
// it did not start) and the output.
int RunCaptured(const std::string& commandLine, std::string& out) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 4096)) return -2;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.wShowWindow = 0;
  si.hStdOutput = writeEnd;
  PROCESS_INFORMATION pi{};
  std::string line = commandLine;
  BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                                nullptr, nullptr, &si, &pi);
  CloseHandle(writeEnd);
  int result = -1;
  out.clear();
  if (started) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0)
      out.append(buf, n);
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    result = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(readEnd);
  return result;
}

class ProcessRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    FOldPath = path ? path : "";
    setenv("PATH", (FDir.Path().string() + ":" + FOldPath).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", FOldPath.c_str(), 1); }
  void Script(const std::string& name, const std::string& body) {
    FDir.Write(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(FDir.Path() / name, std::filesystem::perms::owner_all);
  }
  TempFolder FDir;
  std::string FOldPath;
};

TEST_F(ProcessRunTest, OutputComesThroughThePipeWithTheExitCode) {
  // A Windows program name is found without its ending and in lower case; a quoted
  // argument with blanks arrives as one.
  Script("mimetool", "printf '%s|' \"$#\" \"$@\"\nexit 3\n");
  std::string out;
  EXPECT_EQ(RunCaptured("MimeTool.exe -d \"a b\\\\c\"", out), 3);
  EXPECT_EQ(out, "2|-d|a b\\\\c|");
  // More output than the pipe holds arrives whole; standard error is not captured.
  Script("big", "head -c 300000 /dev/zero\necho noise >&2\n");
  EXPECT_EQ(RunCaptured("big", out), 0);
  EXPECT_EQ(out.size(), 300000u);
  // An empty output with exit code 0.
  Script("quiet", "exit 0\n");
  EXPECT_EQ(RunCaptured("quiet", out), 0);
  EXPECT_TRUE(out.empty());
}

TEST_F(ProcessRunTest, MissingProgramsFailAndRunningOnesCanBeEnded) {
  std::string out;
  EXPECT_EQ(RunCaptured("no-such-program-here", out), -1);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::string empty;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessA(nullptr, empty.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &si, &pi));

  // exec: the process ended below is the sleep itself, so that no orphaned child keeps the
  // test's output open (and its runner waiting) for half a minute.
  Script("slow", "exec sleep 30\n");
  std::string line = "slow";
  ASSERT_TRUE(
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 1223));
  EXPECT_EQ(WaitForSingleObject(pi.hThread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 1223u);
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);
}

TEST_F(ProcessRunTest, AProgramStartsWithSigpipeAtItsDefaultWhileThisProcessIgnoresIt) {
  // As a window program does from its start.
  struct sigaction ignore {
  }, former{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &former), 0);
  // The ignored signals of the started program itself (exec: no shell between).
  Script("ignored", "exec grep '^SigIgn:' /proc/self/status\n");
  std::string out;
  EXPECT_EQ(RunCaptured("ignored", out), 0);
  sigaction(SIGPIPE, &former, nullptr);
  ASSERT_EQ(out.rfind("SigIgn:", 0), 0u) << out;
  const unsigned long long mask = std::stoull(out.substr(7), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << out;
}

TEST(ProcessTest, PipesReportTheirEndsInsteadOfBlockingOrCrashing) {
  HANDLE r = nullptr, w = nullptr;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(w, "abc", 3, &n, nullptr));
  char buf[16];
  // A read returns what has arrived, without waiting for the whole buffer.
  EXPECT_TRUE(ReadFile(r, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 3u);
  CloseHandle(w);
  EXPECT_FALSE(ReadFile(r, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_EQ(n, 0u);
  CloseHandle(r);
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  CloseHandle(r);
  EXPECT_FALSE(WriteFile(w, "abc", 3, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  CloseHandle(w);
}

} // namespace
