// What the file and process services share inside the run-time: the kernel objects that
// handles stand for and the one table of open handles. Not part of the interface.
#pragma once

#include "platform/rtl/WinBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace winbase_detail {

// An open file: its descriptor and what it was opened for, so that later opens of the
// same file can be checked against its sharing mode.
struct FileObject {
  int fd;
  DWORD access;
  DWORD share;
  dev_t dev;
  ino_t ino;
  bool pipe = false; // an end of an anonymous pipe
};

// A started program: its process id and, once it has ended, its exit code. Shared by its
// process and thread handles.
struct ProcessObject {
  pid_t pid = 0;
  std::mutex mutex;
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
  bool terminated = false;
  DWORD terminateCode = 0;
};

// A directory search: every matching entry, read when the search began.
struct FindObject {
  std::string folder; // with its trailing "/" ("" for the current folder)
  std::vector<std::string> names;
  size_t next = 0;
};

struct KernelObject {
  std::unique_ptr<FileObject> file;
  std::unique_ptr<FindObject> find;
  std::shared_ptr<ProcessObject> process;
};

// The handle table; gHandleMutex guards gHandles and NewHandle.
extern std::mutex gHandleMutex;
extern std::map<uintptr_t, KernelObject> gHandles;
// Adds an object to the table under a new handle (the lock must be held).
HANDLE NewHandle(KernelObject object);

// Collects the exit status of a process that nobody waits for any more, so that no
// finished child is left behind.
void ReapLater(std::shared_ptr<ProcessObject> process);

// A zero-ended wide text as a view ("" for null).
inline std::u16string_view WideZ(LPCWSTR p) {
  size_t n = 0;
  if (p)
    while (p[n])
      ++n;
  return std::u16string_view(p ? p : u"", n);
}

} // namespace winbase_detail
