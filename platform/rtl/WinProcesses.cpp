// Modules, the command line, and processes: loading libraries, module file names,
// splitting and joining command lines, starting programs with an argument vector
// (posix_spawn, never a shell), anonymous pipes, waiting for and ending processes.
#include "platform/rtl/WinBase.h"
#include "platform/rtl/WinBaseInternal.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <memory>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace winbase_detail;

// ---------------------------------------------------------------------------
// Modules and the command line

HMODULE LoadLibraryW(LPCWSTR name) {
  std::string path = WideNameToSystem(WideZ(name));
  // An empty name fails without reaching dlopen. RTLD_NOW resolves symbols at once, so a library
  // with a missing function fails here and not at some later call.
  void* h = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW);
  if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
  return h;
}

HMODULE LoadLibraryA(LPCSTR name) {
  // A null name becomes an empty one, which LoadLibraryW turns into ERROR_MOD_NOT_FOUND.
  return LoadLibraryW(AnsiToWide(name ? std::string_view(name) : std::string_view()).c_str());
}

BOOL FreeLibrary(HMODULE module) {
  // The handle is the one dlopen gave. The loader counts loads, so each successful load needs its
  // own FreeLibrary.
  if (!module || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

namespace {
// The file name of a module as UTF-8; false with the last error set.
bool ModulePath(HMODULE module, std::string& path) {
  if (!module) {
    std::vector<char> buf(256);
    for (;;) {
      ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
      if (n < 0) {
        SetLastError(ErrnoToWinError(errno));
        return false;
      }
      // readlink adds no closing zero and cuts silently, so a result that fills the buffer may be
      // incomplete. The buffer is doubled, from 256 to 512 and on, until there is room to spare.
      if (static_cast<size_t>(n) < buf.size()) {
        path.assign(buf.data(), static_cast<size_t>(n));
        return true;
      }
      buf.resize(buf.size() * 2);
    }
  }
  // A module handle comes from dlopen, so the loader's own record of the library holds its path.
  struct link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  path = map->l_name;
  return true;
}

// Copies text into a buffer of size characters the way GetModuleFileName does.
template <class Char>
DWORD CopyCut(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less, because the closing zero needs a place too: with size 4, "abc" fits and returns
  // 3.
  if (text.size() < size) {
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
  }
  // A cut text is still closed with a zero and returns the full size, which tells it from a fit:
  // "abcdef" with size 4 leaves "abc" and returns 4.
  std::copy(text.begin(), text.begin() + (size - 1), buffer);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
} // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::string path;
  if (!ModulePath(module, path)) return 0;
  return CopyCut(SystemNameToWide(path), buffer, size);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  std::string path;
  if (!ModulePath(module, path)) return 0;
  // Converted before it is cut, so size and the result count ANSI bytes, not UTF-16 units.
  return CopyCut(WideToAnsi(SystemNameToWide(path)), buffer, size);
}

// The reverse of SplitCommandLine: an argument quoted here is read back there as the same text, so
// the quoting rules of the two must change together.
std::u16string JoinCommandLine(const std::u16string* args, size_t count) {
  std::u16string line;
  for (size_t k = 0; k < count; ++k) {
    const std::u16string& arg = args[k];
    if (k > 0) line += u' ';
    // An empty argument needs quotes or it would vanish. Backslashes alone do not call for them,
    // since they are special only in front of a quote.
    bool quote = arg.empty() || std::any_of(arg.begin(), arg.end(),
                                            [](char16_t c) { return c <= 32 || c == u'"'; });
    if (!quote) {
      line += arg;
      continue;
    }
    line += u'"';
    // Backslashes are held back until the next character shows whether they must be doubled. One
    // backslash and a quote become three backslashes and a quote: two for the backslash, one to
    // escape the quote.
    size_t slashes = 0;
    for (char16_t c : arg) {
      if (c == u'\\') {
        ++slashes;
        continue;
      }
      // backslashes before a quote are doubled, and the quote itself escaped
      line.append(c == u'"' ? 2 * slashes + 1 : slashes, u'\\');
      slashes = 0;
      line += c;
    }
    // Backslashes at the end stand before the closing quote, so they are doubled as well;
    // otherwise the last one would escape that quote and the argument would run on.
    line.append(2 * slashes, u'\\');
    line += u'"';
  }
  return line;
}

namespace {
const std::u16string& CommandLine() {
  // Built once and kept for the life of the process, so the pointer GetCommandLineW hands out
  // stays valid. If the file cannot be opened, the line is empty.
  static const std::u16string line = [] {
    std::vector<std::u16string> args;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
      std::string all;
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        all.append(buf, n);
      std::fclose(f);
      size_t i = 0;
      while (i < all.size()) {
        size_t z = all.find('\0', i);
        // Each argument ends with a zero. Two zeros in a row give an empty argument, which is
        // kept, and a last one without a zero runs to the end.
        if (z == std::string::npos) z = all.size();
        args.push_back(SystemNameToWide(all.substr(i, z - i)));
        i = z + 1;
      }
    }
    return JoinCommandLine(args.data(), args.size());
  }();
  return line;
}
} // namespace

LPCWSTR GetCommandLineW() {
  return CommandLine().c_str();
}

LPCSTR GetCommandLineA() {
  // A separate static copy, so that this pointer too outlives the call.
  static const std::string line = WideToAnsi(CommandLine());
  return line.c_str();
}

// ---------------------------------------------------------------------------
// Processes and pipes

extern char** environ;

namespace winbase_detail {

void ReapLater(std::shared_ptr<ProcessObject> process) {
  {
    // The lock covers only the look at done. A process already collected must not be waited for
    // again, as its id may since belong to another one.
    std::lock_guard<std::mutex> lock(process->mutex);
    if (process->done) return;
  }
  // A child nobody waits for stays as a zombie, so a detached thread waits for it. The thread
  // holds its own reference to the object, and the status it reads is thrown away, so this suits
  // only a process whose result nobody will ask for.
  std::thread([process] {
    int status = 0;
    while (waitpid(process->pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

} // namespace winbase_detail

namespace {

void IgnoreBrokenPipes() {
  // A write to a pipe nobody reads fails with EPIPE instead of ending the process.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    // Only the default action is replaced; a handler the program has set itself stays in place.
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGPIPE, &ignore, nullptr);
    }
  });
}

std::shared_ptr<ProcessObject> ProcessOf(HANDLE handle) {
  // The lock is released on return, and the shared pointer keeps the object alive even if the
  // handle is closed meanwhile. Callers then lock the process's own mutex without holding this
  // one.
  std::lock_guard<std::mutex> lock(gHandleMutex);
  auto it = gHandles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == gHandles.end() || !it->second.process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.process;
}

// Collects the process's status when it has ended (waiting for it when block is set);
// true when it has ended. The process's mutex must be held.
bool Collect(ProcessObject& p, bool block) {
  // A status can be collected only once, so the result is kept in the object and later calls
  // answer from it.
  if (p.done) return true;
  int status = 0;
  pid_t r;
  do {
    // With WNOHANG, 0 means the process is still running. A signal that interrupts the wait only
    // repeats it.
    r = waitpid(p.pid, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  // A code given to TerminateProcess wins over the real status. Otherwise exit(3) gives 3 and an
  // end by signal 15 gives 143. When the status cannot be had, the code is 0.
  p.done = true;
  if (r < 0)
    p.exitCode = p.terminated ? p.terminateCode : 0;
  else if (p.terminated)
    p.exitCode = p.terminateCode;
  else if (WIFEXITED(status))
    p.exitCode = static_cast<DWORD>(WEXITSTATUS(status));
  else
    p.exitCode = 128u + static_cast<DWORD>(WTERMSIG(status));
  return true;
}

bool IsProgram(const std::string& path) {
  struct stat st;
  // The test for a regular file matters because folders usually pass the execute test too.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program file for a name: a name with a folder as it stands, one without in the
// program's folder, the current folder and the folders of PATH; each name is also tried
// without a ".exe" ending and in lower case. Empty when none is found.
std::string FindProgram(const std::string& name) {
  // The names are tried in order and without repeats: "Tool.EXE" gives "Tool.EXE", "Tool" and
  // "tool". A name that is just ".exe" is not shortened, as nothing would remain.
  std::vector<std::string> names{name};
  std::string base = name;
  if (base.size() > 4) {
    std::string end = base.substr(base.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (end == ".exe") base.resize(base.size() - 4);
  }
  std::string lower = base;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  for (const std::string& n : {base, lower})
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  if (name.find('/') != std::string::npos) {
    for (const std::string& n : names)
      if (IsProgram(n)) return n;
    return "";
  }
  std::vector<std::string> folders;
  std::string self;
  // Cut after the last slash, so the folder keeps it and a name can simply be appended.
  if (ModulePath(nullptr, self)) folders.push_back(self.substr(0, self.rfind('/') + 1));
  folders.push_back("./");
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    // The test is "<=" so that a colon at the end still yields a last, empty entry, which stands
    // for the current folder: "/bin:" gives "/bin/" and "./".
    for (size_t at = 0; at <= all.size();) {
      size_t colon = all.find(':', at);
      if (colon == std::string::npos) colon = all.size();
      std::string folder = all.substr(at, colon - at);
      folders.push_back(folder.empty() ? "./" : folder + "/");
      at = colon + 1;
    }
  }
  // Folders come before spellings: an earlier folder wins with any form of the name over a later
  // folder with the exact one.
  for (const std::string& folder : folders)
    for (const std::string& n : names)
      if (IsProgram(folder + n)) return folder + n;
  return "";
}

// An environment block: "NAME=value" texts each ended by a zero, the block by another.
template <class Char>
std::vector<std::string> EnvironmentOf(const Char* block) {
  std::vector<std::string> env;
  // A block that begins with its closing zero gives an empty list.
  for (const Char* p = block; *p;) {
    const Char* end = p;
    while (*end)
      ++end;
    // Two-byte characters are taken as UTF-16 and single bytes as ANSI. Both end as UTF-8, the
    // form in which the program receives them.
    if constexpr (sizeof(Char) == 2)
      env.push_back(UTF8Encode(
          std::u16string_view(reinterpret_cast<const char16_t*>(p), static_cast<size_t>(end - p))));
    else
      env.push_back(UTF8Encode(AnsiToWide(std::string_view(p, static_cast<size_t>(end - p)))));
    p = end + 1;
  }
  return env;
}

HANDLE AddProcessHandle(const std::shared_ptr<ProcessObject>& process) {
  std::lock_guard<std::mutex> lock(gHandleMutex);
  KernelObject object;
  // Each call makes a new handle to the same object, so handles can be closed separately while the
  // process's state stays shared. NewHandle is called with gHandleMutex held.
  object.process = process;
  return NewHandle(std::move(object));
}

// The common form of both CreateProcess calls: names as UTF-16, the environment already as UTF-8.
struct SpawnRequest {
  std::u16string app;
  std::u16string commandLine;
  std::u16string folder;
  bool hasFolder = false;
  std::vector<std::string> environment; // empty: the caller's
  // This flag, not the list's being empty, decides whose environment is used: set with an empty
  // list, the program starts with no variables.
  bool customEnvironment = false;
  bool stdHandles = false;
  // Read only when stdHandles is set, in the order input, output, error.
  HANDLE std[3]{};
};

BOOL Spawn(const SpawnRequest& r, PROCESS_INFORMATION* info) {
  std::vector<std::u16string> args = SplitCommandLine(r.commandLine);
  if (args.empty() && r.app.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // When an application name is given it alone picks the file, and the first word of the command
  // line is merely what the program sees as its own name.
  std::string program = FindProgram(WideNameToSystem(r.app.empty() ? args[0] : r.app));
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (args.empty()) args.push_back(r.app);
  // The texts are all stored before any pointer is taken, because a growing vector moves its
  // strings and would leave earlier pointers dangling. The environment below is built the same
  // way.
  std::vector<std::string> argStore;
  for (const auto& a : args)
    argStore.push_back(UTF8Encode(a));
  std::vector<char*> argv;
  for (auto& a : argStore)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = r.environment;
  std::vector<char*> envp;
  for (auto& e : envStore)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Without this flag the program simply inherits the caller's descriptors 0 to 2.
  if (r.stdHandles) {
    for (int n = 0; n < 3; ++n) {
      int fd = -1;
      if (r.std[n] && r.std[n] != INVALID_HANDLE_VALUE) {
        std::lock_guard<std::mutex> lock(gHandleMutex);
        auto it = gHandles.find(reinterpret_cast<uintptr_t>(r.std[n]));
        if (it != gHandles.end() && it->second.file) fd = it->second.file->fd;
      }
      // The copy made by dup2 stays open across the start, although the pipe end it comes from is
      // marked close-on-exec. A handle that is missing or is no file gives /dev/null instead, so
      // descriptors 0 to 2 are never left closed.
      if (fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd, n);
      else
        posix_spawn_file_actions_addopen(&actions, n, "/dev/null", O_RDWR, 0);
    }
  }
  if (r.hasFolder) {
    std::string folder = WideNameToSystem(r.folder);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  // The program starts with SIGPIPE at its default, as from a shell, even though this
  // process ignores it (a window program does, so that a write to a lost display fails
  // rather than ending it): a filter whose reader has gone then ends as it expects to.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
                        r.customEnvironment ? envp.data() : environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number and need not set errno.
  if (err != 0) {
    SetLastError(ErrnoToWinError(err));
    return FALSE;
  }
  auto process = std::make_shared<ProcessObject>();
  process->pid = pid;
  // Both handles refer to the one process object, so waiting on the thread handle waits for the
  // process. Without info nobody could ever collect the status, so ReapLater does it.
  if (info) {
    info->hProcess = AddProcessHandle(process);
    info->hThread = AddProcessHandle(process);
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);
  } else {
    ReapLater(process);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

template <class Startup>
void TakeStartup(SpawnRequest& r, const Startup* startup) {
  // The handle fields count only when the flag is set. The template serves both the ANSI and the
  // wide structure, as it uses only fields they share.
  if (startup && (startup->dwFlags & STARTF_USESTDHANDLES)) {
    r.stdHandles = true;
    r.std[0] = startup->hStdInput;
    r.std[1] = startup->hStdOutput;
    r.std[2] = startup->hStdError;
  }
}

} // namespace

BOOL CreatePipe(HANDLE* readEnd, HANDLE* writeEnd, LPSECURITY_ATTRIBUTES, DWORD) {
  if (!readEnd || !writeEnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Done before the pipe exists, so that its first write is already covered.
  IgnoreBrokenPipes();
  int fds[2];
  // Close-on-exec keeps started programs from inheriting stray ends: a child that held the write
  // end open would keep the reader from ever seeing the end of the data.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    SetLastError(ErrnoToWinError(errno));
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(gHandleMutex);
  HANDLE ends[2];
  for (int i = 0; i < 2; ++i) {
    // The file object also records the device and inode numbers of its descriptor.
    struct stat st {};
    fstat(fds[i], &st);
    KernelObject object;
    object.file.reset(new FileObject{fds[i], i == 0 ? GENERIC_READ : GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, st.st_dev, st.st_ino,
                                     true});
    ends[i] = NewHandle(std::move(object));
  }
  *readEnd = ends[0];
  *writeEnd = ends[1];
  return TRUE;
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  size_t i = 0, n = line.size();
  while (true) {
    while (i < n && (line[i] == u' ' || line[i] == u'\t'))
      ++i;
    if (i >= n) break;
    std::u16string arg;
    // Quotes may open and close in the middle of an argument: they only switch whether blanks end
    // it. A lone pair of quotes gives an empty argument.
    bool quoted = false;
    while (i < n && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      // A run of backslashes is counted first, as its meaning depends on what follows. Before a
      // quote each pair gives one, and an odd one left over makes the quote literal; elsewhere
      // they all stand for themselves. So a\\"b c" gives the single argument a\b c.
      size_t slashes = 0;
      while (i < n && line[i] == u'\\') {
        ++slashes;
        ++i;
      }
      if (i < n && line[i] == u'"') {
        arg.append(slashes / 2, u'\\');
        if (slashes % 2) {
          arg += u'"';
        } else if (quoted && i + 1 < n && line[i + 1] == u'"') {
          // "" inside quotes is a literal quote
          arg += u'"';
          // Steps over the first quote of the pair, and the common step below over the second. The
          // quoted state stays on.
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, u'\\');
        if (i < n && (quoted || (line[i] != u' ' && line[i] != u'\t'))) arg += line[i++];
      }
    }
    // A missing closing quote is no error: the argument runs to the end of the line.
    args.push_back(std::move(arg));
  }
  return args;
}

BOOL CreateProcessW(LPCWSTR appName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD flags, LPVOID environment, LPCWSTR folder,
                    STARTUPINFOW* startup, PROCESS_INFORMATION* info) {
  SpawnRequest r;
  r.app = std::u16string(WideZ(appName));
  r.commandLine = std::u16string(WideZ(commandLine));
  // An empty folder name counts as none, and the program starts in the caller's current folder.
  r.hasFolder = folder && *folder;
  r.folder = std::u16string(WideZ(folder));
  if (environment) {
    r.customEnvironment = true;
    // The flag, not the kind of call, tells how wide the block's characters are, so an ANSI call
    // can carry a UTF-16 environment as well.
    r.environment = (flags & CREATE_UNICODE_ENVIRONMENT)
                        ? EnvironmentOf(static_cast<const char16_t*>(environment))
                        : EnvironmentOf(static_cast<const char*>(environment));
  }
  TakeStartup(r, startup);
  return Spawn(r, info);
}

BOOL CreateProcessA(LPCSTR appName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD flags, LPVOID environment, LPCSTR folder, STARTUPINFOA* startup,
                    PROCESS_INFORMATION* info) {
  SpawnRequest r;
  // Texts are widened here so that both calls share Spawn. The command line is copied, and the
  // caller's buffer is left unchanged.
  r.app = appName ? AnsiToWide(appName) : u"";
  r.commandLine = commandLine ? AnsiToWide(commandLine) : u"";
  r.hasFolder = folder && *folder;
  r.folder = folder ? AnsiToWide(folder) : u"";
  if (environment) {
    r.customEnvironment = true;
    r.environment = (flags & CREATE_UNICODE_ENVIRONMENT)
                        ? EnvironmentOf(static_cast<const char16_t*>(environment))
                        : EnvironmentOf(static_cast<const char*>(environment));
  }
  TakeStartup(r, startup);
  return Spawn(r, info);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  std::shared_ptr<ProcessObject> p = ProcessOf(handle);
  if (!p) return WAIT_FAILED;
  // A steady clock, so that setting the system time neither shortens nor stretches the wait. With
  // INFINITE the value is not used, since Collect then blocks until the process has ended.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(p->mutex);
      if (Collect(*p, milliseconds == INFINITE)) return WAIT_OBJECT_0;
    }
    // Tested after the first Collect, so a wait of 0 milliseconds still looks once and reports a
    // process that has already ended.
    if (std::chrono::steady_clock::now() >= until) return WAIT_TIMEOUT;
    // The process's mutex is free during the pause, so other calls on the same process get their
    // turn between two looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  std::shared_ptr<ProcessObject> p = ProcessOf(process);
  if (!p || !exitCode) {
    // For an unknown handle ProcessOf has already set the error, and it is kept.
    if (p) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Asking also collects: the first call after the end stores the code in the object, and until
  // then the answer is STILL_ACTIVE with TRUE.
  std::lock_guard<std::mutex> lock(p->mutex);
  *exitCode = Collect(*p, false) ? p->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  std::shared_ptr<ProcessObject> p = ProcessOf(process);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> lock(p->mutex);
  // An ended process is collected here and never signalled, since its id may be given to another
  // process. While the mutex is held no other Collect can free the id between this test and the
  // kill.
  if (Collect(*p, false)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Noted so that Collect reports the caller's code and not 137, which SIGKILL would give (128 +
  // 9).
  p->terminated = true;
  p->terminateCode = exitCode;
  // Returns without waiting; the status is collected by a later wait or exit code query.
  kill(p->pid, SIGKILL);
  return TRUE;
}
