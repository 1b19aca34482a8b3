// Running an outside program with its standard output captured into a stream.
#include "reader/RunProcess.h"

#include "platform/rtl/WinBase.h"
#include "platform/win/WinUser.h"

#include <array>

namespace {

constexpr DWORD PipeBufferSize = 4096;
constexpr UINT CancelledExitCode = 1223;

} // namespace

int32_t RunProcessToStream(const std::vector<std::u16string>& Args, TStream& Target, bool* Abort) {
  // Stands for every path that does not reach an exit code: no arguments, a failed start or a
  // failed wait.
  int32_t result = -1;
  if (Args.empty()) return result;
  // TRUE makes the pipe's handles inheritable; without it the child could not use the write end as
  // its output.
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &security, PipeBufferSize))
    return static_cast<int32_t>(GetLastError());

  // Kept in a string of its own because CreateProcessW may write into the command line it is
  // given.
  std::u16string commandLine = JoinCommandLine(Args.data(), Args.size());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = writeEnd;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                      NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &info);
  // Only the child keeps a write end, so the read end sees the end of the data when the
  // child ends.
  CloseHandle(writeEnd);
  if (started) {
    if (Abort) *Abort = false;
    std::array<char, PipeBufferSize> buffer;
    // Ends on the flag, on a failed read (what a pipe gives once its last write end is closed) or
    // on a read of no bytes.
    while (!(Abort && *Abort)) {
      DWORD count = 0;
      if (!ReadFile(readEnd, buffer.data(), PipeBufferSize, &count, nullptr) || count == 0) break;
      Target.Write(buffer.data(), static_cast<int32_t>(count));
    }
    if (Abort && *Abort) TerminateProcess(info.hProcess, CancelledExitCode);
    // TerminateProcess only asks for the end, so the wait is needed after it too; before the end
    // the exit code would read as 259, still active.
    if (WaitForSingleObject(info.hProcess, INFINITE) == WAIT_OBJECT_0) {
      DWORD exitCode = 0;
      result = GetExitCodeProcess(info.hProcess, &exitCode) ? static_cast<int32_t>(exitCode) : -1;
    }
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  CloseHandle(readEnd);
  return result;
}
