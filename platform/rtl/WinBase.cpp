// Kernel services: the last error and the texts of its codes, the clock and Sleep, the
// system's version and its memory status.
#include "platform/rtl/WinBase.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------
// Errors

namespace {
// One value per thread, so a failure on one thread cannot overwrite the code another is about to
// read.
thread_local DWORD gLastError = 0;
}

DWORD GetLastError() {
  return gLastError;
}
void SetLastError(DWORD code) {
  gLastError = code;
}

DWORD ErrnoToWinError(int err) {
  switch (err) {
  case 0:
    return ERROR_SUCCESS;
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  // Several errno values share one code here, so the original errno cannot be recovered from the
  // result.
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR:
    return ERROR_ACCESS_DENIED;
  case EBADF:
    return ERROR_INVALID_HANDLE;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case EEXIST:
    return ERROR_FILE_EXISTS;
  case EBUSY:
    return ERROR_SHARING_VIOLATION;
  case ENOSPC:
    return ERROR_DISK_FULL;
  case ENAMETOOLONG:
    return ERROR_FILENAME_EXCED_RANGE;
  case ENOTEMPTY:
    return ERROR_DIR_NOT_EMPTY;
  case EPIPE:
    return ERROR_BROKEN_PIPE;
  // An errno without a counterpart above still yields a failure code, never ERROR_SUCCESS.
  default:
    return ERROR_INVALID_PARAMETER;
  }
}

// ---------------------------------------------------------------------------
// Time

namespace {
std::mutex gClockMutex;
// While this is empty, GetTickCount64 reads the real clock; guarded by gClockMutex.
std::function<ULONGLONG()> gTickSource;

ULONGLONG RealTicks() {
  using namespace std::chrono;
  // The steady clock does not jump when the wall clock is set, so differences between two readings
  // stay meaningful.
  return static_cast<ULONGLONG>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

void SetTickCountSource(std::function<ULONGLONG()> source) {
  std::lock_guard<std::mutex> lock(gClockMutex);
  gTickSource = std::move(source);
}

ULONGLONG GetTickCount64() {
  std::function<ULONGLONG()> source;
  {
    std::lock_guard<std::mutex> lock(gClockMutex);
    // The source is copied under the lock but called after its release, so it may itself call
    // SetTickCountSource without deadlock. In turn, a source just replaced can still be running on
    // another thread.
    source = gTickSource;
  }
  return source ? source() : RealTicks();
}

DWORD GetTickCount() {
  // Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days: tick 4294967301
  // reads as 5. Unsigned subtraction of two readings still gives the right interval if less than
  // one wrap lies between them.
  return static_cast<DWORD>(GetTickCount64());
}
DWORD timeGetTime() {
  return GetTickCount();
}

void Sleep(DWORD milliseconds) {
  // Waits in real time, whatever source SetTickCountSource has installed.
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---------------------------------------------------------------------------
// Version

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  // The caller must set dwOSVersionInfoSize before the call; on a mismatch nothing in the
  // structure is written.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The version reported is fixed and does not depend on the host system.
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Message texts

namespace {
// The texts carry no line break, which FormatMessageW adds; nullptr for an unlisted code becomes
// its ERROR_MR_MID_NOT_FOUND.
const char* SystemMessage(DWORD code) {
  switch (code) {
  case ERROR_SUCCESS:
    return "The operation completed successfully.";
  case ERROR_FILE_NOT_FOUND:
    return "The system cannot find the file specified.";
  case ERROR_PATH_NOT_FOUND:
    return "The system cannot find the path specified.";
  case ERROR_ACCESS_DENIED:
    return "Access is denied.";
  case ERROR_INVALID_HANDLE:
    return "The handle is invalid.";
  case ERROR_NOT_ENOUGH_MEMORY:
    return "Not enough storage is available to process this command.";
  case ERROR_NO_MORE_FILES:
    return "There are no more files.";
  case ERROR_SHARING_VIOLATION:
    return "The process cannot access the file because it is being used by another process.";
  case ERROR_HANDLE_EOF:
    return "Reached the end of the file.";
  case ERROR_FILE_EXISTS:
    return "The file exists.";
  case ERROR_INVALID_PARAMETER:
    return "The parameter is incorrect.";
  case ERROR_DISK_FULL:
    return "There is not enough space on the disk.";
  case ERROR_INSUFFICIENT_BUFFER:
    return "The data area passed to a system call is too small.";
  case ERROR_MOD_NOT_FOUND:
    return "The specified module could not be found.";
  case ERROR_NEGATIVE_SEEK:
    return "An attempt was made to move the file pointer before the beginning of the file.";
  case ERROR_DIR_NOT_EMPTY:
    return "The directory is not empty.";
  case ERROR_ALREADY_EXISTS:
    return "Cannot create a file when that file already exists.";
  case ERROR_FILENAME_EXCED_RANGE:
    return "The filename or extension is too long.";
  case ERROR_DIRECTORY:
    return "The directory name is invalid.";
  case ERROR_NO_UNICODE_TRANSLATION:
    return "No mapping for the Unicode character exists in the target multi-byte code page.";
  default:
    return nullptr;
  }
}
} // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     void*) {
  // Only the built-in table is searched: FORMAT_MESSAGE_FROM_HMODULE rules it out even when the
  // system flag is set too. Source, language and arguments are ignored.
  const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) && !(flags & FORMAT_MESSAGE_FROM_HMODULE)
                         ? SystemMessage(messageId)
                         : nullptr;
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::u16string w = UTF8Decode(text) + u"\r\n";
  // size counts UTF-16 units and must leave room for the terminating zero, which the result
  // excludes. "Access is denied." has 17 characters, 19 with the line break, so it needs a size of
  // 20 and returns 19.
  if (!buffer || size <= w.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(w.begin(), w.end(), buffer);
  buffer[w.size()] = 0;
  return static_cast<DWORD>(w.size());
}

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, void* arguments) {
  // Longer than every text in SystemMessage, so the inner call cannot fail for lack of room; the
  // caller's buffer is checked separately below.
  std::vector<char16_t> w(1024);
  DWORD n = FormatMessageW(flags, source, messageId, languageId, w.data(),
                           static_cast<DWORD>(w.size()), arguments);
  // FormatMessageW has already set the last error.
  if (n == 0) return 0;
  std::string a = WideToAnsi(std::u16string_view(w.data(), n));
  // Here size counts bytes of the converted text, again with one more for the zero.
  if (!buffer || size <= a.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, a.data(), a.size());
  buffer[a.size()] = 0;
  return static_cast<DWORD>(a.size());
}

// ---------------------------------------------------------------------------
// Memory status

namespace {

// The "Name: <n> kB" lines of a /proc file that the caller asks for, in bytes. Names not
// found stay absent from the map.
std::map<std::string, uint64_t> ReadKiloByteCounters(const char* path) {
  std::map<std::string, uint64_t> counters;
  FILE* file = fopen(path, "r");
  if (file == nullptr) return counters;
  char line[256];
  while (fgets(line, sizeof line, file) != nullptr) {
    const char* colon = strchr(line, ':');
    if (colon == nullptr) continue;
    char* end = nullptr;
    const unsigned long long value = strtoull(colon + 1, &end, 10);
    // No digits followed the colon, so the line holds text rather than a counter and is skipped.
    if (end == colon + 1) continue;
    // Every line with a number is stored, and its unit is not looked at: "MemTotal: 2048 kB" gives
    // 2097152, but a plain count is multiplied as well. Callers should look up only names whose
    // values are in kB.
    counters[std::string(line, static_cast<size_t>(colon - line))] =
        static_cast<uint64_t>(value) * 1024;
  }
  fclose(file);
  return counters;
}

// The size of the user address space of a 64-bit process (47 bits on x86-64 and on the
// common AArch64 configurations).
constexpr uint64_t UserAddressSpace = uint64_t(1) << 47;

} // namespace

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared so that a value left by some earlier call is not taken for the reason MemTotal is
  // absent below.
  errno = 0;
  std::map<std::string, uint64_t> memory = ReadKiloByteCounters("/proc/meminfo");
  if (memory.count("MemTotal") == 0) {
    // errno can still be 0 when the file was read but had no such line; the fallback keeps the
    // failure from being reported as ERROR_SUCCESS.
    SetLastError(errno != 0 ? ErrnoToWinError(errno) : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t total = memory["MemTotal"];
  // Without MemAvailable the sum of free, buffer and cache memory stands in for it; operator[]
  // gives 0 for a name that is absent.
  uint64_t available = memory.count("MemAvailable") != 0
                           ? memory["MemAvailable"]
                           : memory["MemFree"] + memory["Buffers"] + memory["Cached"];
  // Keeps the unsigned total - available below from wrapping, and the load within 0 to 100.
  available = std::min(available, total);
  // If the file or the entry is missing this is 0, and the whole address space is then reported as
  // available.
  const uint64_t used = ReadKiloByteCounters("/proc/self/status")["VmSize"];
  // A percentage rounded down: with 8000 total and 2000 available, 6000 * 100 / 8000 gives 75.
  status->dwMemoryLoad = total == 0 ? 0 : static_cast<DWORD>((total - available) * 100 / total);
  status->ullTotalPhys = total;
  status->ullAvailPhys = available;
  // The page file figures count physical memory plus swap; a system without swap entries adds 0.
  status->ullTotalPageFile = total + memory["SwapTotal"];
  status->ullAvailPageFile = available + std::min(memory["SwapFree"], memory["SwapTotal"]);
  status->ullTotalVirtual = UserAddressSpace;
  // The comparison prevents an unsigned wrap to a huge value if more than the assumed 47 bits are
  // in use.
  status->ullAvailVirtual = used < UserAddressSpace ? UserAddressSpace - used : 0;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}
