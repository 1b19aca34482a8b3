// The work file of an import: its exclusive making under a random name and its lock, the
// removal of work files whose import was killed, and the durable placement of the
// finished database under its name.
#include "importer/ImportWorkFile.h"

#include "database/KySQLite3Api.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"
#include "widgets/UcSysUtils.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view WorkMark = ".import-";
// The random part of a work name: 128 bits in hexadecimal digits, so that no two imports
// ever draw the same name, wherever they run.
constexpr size_t RandomDigits = 32;
// The suffix of every work name: the mark and the random digits.
constexpr size_t WorkSuffixSize = WorkMark.size() + RandomDigits;
// The longest suffix the database engine puts after a database's name for a file of its
// own beside it ("-journal"): a work name leaves room for it.
constexpr size_t EngineSuffixSize = std::string_view("-journal").size();
// Names drawn before giving up when each is met taken (which only a folder that claims
// every name exists, or a cleanup that keeps meeting them, can make happen).
constexpr int MaxNameDraws = 64;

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

// The part of a target's file name that its work names begin with: the whole name when the
// suffix and the engine's fit after it, else the name cut (at a character boundary of its
// UTF-8 bytes) to leave room for them.
std::string WorkStem(const std::string& Name, size_t Limit) {
  constexpr size_t room = WorkSuffixSize + EngineSuffixSize;
  if (Name.size() + room <= Limit) return Name;
  size_t cut = Limit > room ? Limit - room : 0;
  while (cut > 0 && (static_cast<unsigned char>(Name[cut]) & 0xC0) == 0x80)
    --cut;
  return Name.substr(0, cut);
}

// True for the name of a work file of a target whose work names begin with Stem.
bool IsWorkFileName(const std::string& FileName, const std::string& Stem) {
  const std::string head = Stem + std::string(WorkMark);
  return FileName.size() == head.size() + RandomDigits && FileName.starts_with(head) &&
         FileName.find_first_not_of("0123456789abcdef", head.size()) == std::string::npos;
}

// The suffixes of the files the database engine keeps beside a database while it works on
// it: its rollback journal, write-ahead log and shared-memory index.
constexpr std::string_view EngineSuffixes[] = {"-journal", "-wal", "-shm"};

// The work file name whose engine file FileName is (a work file name of Stem followed by
// one of EngineSuffixes), or empty.
std::string WorkFileOfEngineFile(const std::string& FileName, const std::string& Stem) {
  for (const std::string_view suffix : EngineSuffixes)
    if (FileName.ends_with(suffix)) {
      std::string work = FileName.substr(0, FileName.size() - suffix.size());
      if (IsWorkFileName(work, Stem)) return work;
    }
  return std::string();
}

// Deletes the engine's files beside the work file Path.
void RemoveEngineFiles(const std::string& Path) {
  for (const std::string_view suffix : EngineSuffixes)
    unlink((Path + std::string(suffix)).c_str());
}

// RandomDigits hexadecimal digits drawn from the system's random source.
std::string RandomSuffix() {
  static constexpr char Digits[] = "0123456789abcdef";
  std::random_device source;
  std::string suffix;
  while (suffix.size() < RandomDigits)
    for (uint32_t bits = source(), i = 0; i < 8; ++i, bits >>= 4)
      suffix += Digits[bits & 15];
  return suffix;
}

// Locks the open file Fd without waiting: 0, EWOULDBLOCK when another open file holds the
// lock, or the error of a file system that cannot lock.
int LockNow(int Fd) {
  while (flock(Fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

// True while Path names the file open as Fd.
bool NamesOpenFile(const std::string& Path, int Fd) {
  struct stat named {};
  struct stat open {};
  return stat(Path.c_str(), &named) == 0 && fstat(Fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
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

std::string ImportTargetProblem(const std::u16string& Dump, const std::u16string& Target) {
  if (IsMemoryName(Target)) return Format(SDatabaseInMemory, {WideToUtf8(Target)});
  if (WideDirectoryExists(Target)) return Format(SDatabaseIsFolder, {WideToUtf8(Target)});
  // A link that leads to no file takes the name: the finished import could only replace
  // the link, which the user set up to lead somewhere, or write where it leads, which the
  // user may not know of. Neither is done behind the user's back: refused before any work.
  struct stat link {};
  if (const std::string path = WideNameToSystem(Target);
      lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    struct stat led {};
    if (stat(path.c_str(), &led) != 0)
      return Format(SDatabaseIsBrokenLink, {WideToUtf8(Target), std::strerror(errno)});
  }
  const std::u16string dump = WideExpandFileName(Dump), target = WideExpandFileName(Target);
  std::error_code error;
  if ((!dump.empty() && dump == target) ||
      (std::filesystem::equivalent(WideNameToSystem(Dump), WideNameToSystem(Target), error) &&
       !error))
    return Format(SDumpIsDatabase, {WideToUtf8(Target)});
  // What the last steps would meet after all the work: a folder that cannot take the files
  // (missing, not a folder, not writable, read-only), or a name longer than the folder's
  // file system allows, for the target or for the work file's whole path.
  const std::string system = WideNameToSystem(Target);
  const auto [folder, name] = SplitPath(system);
  const char* const folderPath = folder.empty() ? "." : folder.c_str();
  if (faccessat(AT_FDCWD, folderPath, W_OK | X_OK, AT_EACCESS) != 0)
    return Format(SCannotWriteDatabase, {WideToUtf8(Target), std::strerror(errno)});
  const size_t nameLimit = NameLimit(folder);
  const long pathLimit = pathconf(folderPath, _PC_PATH_MAX);
  const size_t pathMax = pathLimit > 0 ? static_cast<size_t>(pathLimit) : PATH_MAX;
  const size_t workPath =
      folder.size() + WorkStem(name, nameLimit).size() + WorkSuffixSize + EngineSuffixSize;
  if (name.size() > nameLimit || std::max(system.size(), workPath) >= pathMax)
    return Format(SCannotWriteDatabase, {WideToUtf8(Target), std::strerror(ENAMETOOLONG)});
  return std::string();
}

std::u16string ImportWorkName(const std::u16string& Target) {
  const auto [folder, name] = SplitPath(WideNameToSystem(Target));
  return SystemNameToWide(folder + WorkStem(name, NameLimit(folder)) + std::string(WorkMark) +
                          RandomSuffix());
}

TWorkFileLock::~TWorkFileLock() {
  if (FFd >= 0) close(FFd);
}

std::u16string TWorkFileLock::Create(const std::u16string& Target) {
  assert(FFd < 0 && "one file per lock");
  for (int draw = 0; draw < MaxNameDraws; ++draw) {
    const std::u16string workName = ImportWorkName(Target);
    const std::string work = WideNameToSystem(workName);
    const int fd = open(work.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      RaiseWriteError(Target, errno);
    }
    if (const int error = LockNow(fd); error != 0) {
      close(fd);
      // Held by another import's cleanup, which met the new file before its lock and
      // removes it as abandoned: another name is drawn.
      if (error == EWOULDBLOCK) continue;
      unlink(work.c_str());
      RaiseWriteError(Target, error);
    }
    // Removed by such a cleanup before the lock was taken: the same.
    if (!NamesOpenFile(work, fd)) {
      close(fd);
      continue;
    }
    FFd = fd;
    // The engine writes its journal beside the database under this name, if at all.
    FAbruptEnd.emplace(std::vector<std::string>{work, work + "-journal"});
    return workName;
  }
  RaiseWriteError(Target, EEXIST);
}

void RemoveAbandonedWorkFiles(const std::u16string& Target) {
  const auto [folder, name] = SplitPath(WideNameToSystem(Target));
  const std::string stem = WorkStem(name, NameLimit(folder));
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    // An engine file whose work file is gone (its import was killed and its work file
    // removed, by this cleanup or an earlier one): nothing uses it any more. A work file
    // lives as long as its import holds it, and its engine files are made after it.
    if (const std::string work = WorkFileOfEngineFile(entry->d_name, stem); !work.empty()) {
      struct stat st {};
      if (lstat((folder + work).c_str(), &st) != 0 && errno == ENOENT)
        unlink((folder + entry->d_name).c_str());
      continue;
    }
    if (!IsWorkFileName(entry->d_name, stem)) continue;
    const std::string path = folder + entry->d_name;
    const TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // Removed while this lock is held, the file cannot be taken by its import meanwhile: an
    // import that locks it afterwards finds its name gone and writes under another. Its
    // engine files go first, so that none outlives it.
    if (file.Get() >= 0 && LockNow(file.Get()) == 0 && NamesOpenFile(path, file.Get())) {
      RemoveEngineFiles(path);
      unlink(path.c_str());
    }
  }
  closedir(dir);
}

std::string PlaceDatabase(const std::u16string& WorkName, const std::u16string& Target,
                          bool Replace) {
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
  if (dir.Get() < 0 || (fsync(dir.Get()) != 0 && errno != EINVAL))
    return Format(SFolderNotSynced, {WideToUtf8(Target), std::strerror(errno)});
  return std::string();
}
