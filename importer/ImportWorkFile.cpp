// The work file of an import: its name, the removal of work files whose process was
// killed, and the durable placement of the finished database under its name.
#include "importer/ImportWorkFile.h"

#include "database/KySQLite3Api.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"
#include "widgets/UcSysUtils.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr std::string_view WorkMark = ".import-";
// The longest suffix a work name gets: the mark and two decimal numbers of up to 20 digits
// (a process id and the import's number), with the dash between them.
constexpr size_t MaxWorkSuffix = WorkMark.size() + 20 + 1 + 20;

// A file descriptor closed with the object.
class TFileDescriptor {
public:
  explicit TFileDescriptor(int Fd) : FFd(Fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return FFd; }

private:
  int FFd;
};

// The folder part (with its trailing slash, "" for none) and the name part of a path.
std::pair<std::string, std::string> SplitPath(const std::string& Path) {
  const size_t slash = Path.rfind('/');
  if (slash == std::string::npos) return {std::string(), Path};
  return {Path.substr(0, slash + 1), Path.substr(slash + 1)};
}

// The longest name a file in Folder may have.
size_t NameLimit(const std::string& Folder) {
  const long limit = pathconf(Folder.empty() ? "." : Folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// The part of a target's file name that its work names begin with: the whole name when any
// suffix fits after it, else the name cut (at a character boundary of its UTF-8 bytes) to
// leave room for the longest suffix.
std::string WorkStem(const std::string& Name, size_t Limit) {
  if (Name.size() + MaxWorkSuffix <= Limit) return Name;
  size_t cut = Limit > MaxWorkSuffix ? Limit - MaxWorkSuffix : 0;
  while (cut > 0 && (static_cast<unsigned char>(Name[cut]) & 0xC0) == 0x80)
    --cut;
  return Name.substr(0, cut);
}

// The process id of the work file FileName of a target whose work names begin with Stem;
// 0 when FileName is no such work file.
pid_t WorkFileProcess(const std::string& FileName, const std::string& Stem) {
  const std::string head = Stem + std::string(WorkMark);
  if (!FileName.starts_with(head)) return 0;
  const std::string_view rest = std::string_view(FileName).substr(head.size());
  const size_t dash = rest.find('-');
  const auto digits = [](std::string_view Text) {
    return !Text.empty() && Text.size() <= 20 &&
           Text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) ||
      !digits(rest.substr(dash + 1)))
    return 0;
  const long long pid = std::stoll(std::string(rest.substr(0, dash)));
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// True while a process of that id exists (one we may not signal exists too).
bool ProcessExists(pid_t Process) {
  return kill(Process, 0) == 0 || errno != ESRCH;
}

[[noreturn]] void RaiseWriteError(const std::u16string& Target, int Error) {
  throw Exception(Format(SCannotWriteDatabase, {WideToUtf8(Target), std::strerror(Error)}));
}

// Renames From to To only while To does not exist; EEXIST when it does. File systems
// without such a rename make a second link and remove the first, which fails alike.
int RenameWithoutReplacing(const std::string& From, const std::string& To) {
  if (renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(From.c_str(), To.c_str()) != 0) return errno;
  unlink(From.c_str());
  return 0;
}

} // namespace

bool InMemoryDatabase(const std::u16string& Name) {
  return Name == u":memory:";
}

std::string ImportTargetProblem(const std::u16string& Dump, const std::u16string& Target) {
  if (InMemoryDatabase(Target)) return std::string();
  if (WideDirectoryExists(Target)) return Format(SDatabaseIsFolder, {WideToUtf8(Target)});
  const std::u16string dump = WideExpandFileName(Dump), target = WideExpandFileName(Target);
  std::error_code error;
  if ((!dump.empty() && dump == target) ||
      (std::filesystem::equivalent(WideNameToSystem(Dump), WideNameToSystem(Target), error) &&
       !error))
    return Format(SDumpIsDatabase, {WideToUtf8(Target)});
  return std::string();
}

std::u16string ImportWorkName(const std::u16string& Target) {
  static std::atomic<uint32_t> imports{0};
  const auto [folder, name] = SplitPath(WideNameToSystem(Target));
  return SystemNameToWide(folder + WorkStem(name, NameLimit(folder)) + std::string(WorkMark) +
                          std::to_string(getpid()) + "-" + std::to_string(++imports));
}

void RemoveAbandonedWorkFiles(const std::u16string& Target) {
  const auto [folder, name] = SplitPath(WideNameToSystem(Target));
  const std::string stem = WorkStem(name, NameLimit(folder));
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const pid_t process = WorkFileProcess(entry->d_name, stem);
    if (process != 0 && !ProcessExists(process)) unlink((folder + entry->d_name).c_str());
  }
  closedir(dir);
}

void PlaceDatabase(const std::u16string& WorkName, const std::u16string& Target, bool Replace) {
  const std::string work = WideNameToSystem(WorkName), target = WideNameToSystem(Target);
  {
    const TFileDescriptor file(open(work.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0 || fsync(file.Get()) != 0) RaiseWriteError(Target, errno);
  }
  const int renamed = Replace ? (rename(work.c_str(), target.c_str()) == 0 ? 0 : errno)
                              : RenameWithoutReplacing(work, target);
  if (renamed == EEXIST) throw Exception(Format(SDatabaseCreatedMeanwhile, {WideToUtf8(Target)}));
  if (renamed != 0) RaiseWriteError(Target, renamed);
  const std::string folder = SplitPath(target).first;
  const TFileDescriptor dir(
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A file system that cannot sync a folder (EINVAL) keeps its names by its own means.
  if (dir.Get() < 0 || (fsync(dir.Get()) != 0 && errno != EINVAL)) RaiseWriteError(Target, errno);
}
