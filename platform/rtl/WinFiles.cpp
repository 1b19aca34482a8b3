// Files: wide and system names, attributes, paths, file handles with Windows sharing
// rules, reading and writing, directory searches and file times. The handle table it
// keeps is shared with the processes and pipes (WinProcesses.cpp).
#include "platform/rtl/WinBase.h"
#include "platform/rtl/WinBaseInternal.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace winbase_detail;

// ---------------------------------------------------------------------------
// Files

std::string WideNameToSystem(std::u16string_view name) {
  return UTF8Encode(name);
}
std::u16string SystemNameToWide(std::string_view name) {
  return UTF8Decode(name);
}

namespace {

// The Windows attributes of an entry: directory, read-only when this process may not
// write it, hidden when its name begins with a dot ("." and ".." excepted), else archive
// for a regular file and normal for anything else.
DWORD AttributesFromStat(const struct stat& st, const std::string& path, std::string_view base) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  // Any failure of access counts as read-only. A link whose target is gone therefore gets this
  // attribute as well.
  if (access(path.c_str(), W_OK) != 0) a |= FILE_ATTRIBUTE_READONLY;
  if (!base.empty() && base[0] == '.' && base != "." && base != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  // Archive and normal apply only when nothing else was set: a writable "a.txt" is ARCHIVE, while
  // a writable ".profile" is HIDDEN alone.
  if (a == 0) a = S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_NORMAL;
  return a;
}

DWORD AttributesOf(const std::string& path) {
  struct stat st;
  // An empty path never reaches stat, so errno would be stale. ENOENT is supplied in its place.
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    SetLastError(ErrnoToWinError(path.empty() ? ENOENT : errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  // The base name is what follows the last slash, so "/home/u/.cfg" is hidden. A path with a
  // trailing slash has an empty base and is not.
  size_t slash = path.rfind('/');
  return AttributesFromStat(
      st, path, std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1));
}

BOOL DeletePath(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a symbolic link to a directory is deleted as a link and not
  // refused as a directory.
  if (path.empty() || lstat(path.c_str(), &st) != 0) {
    SetLastError(ErrnoToWinError(path.empty() ? ENOENT : errno));
    return FALSE;
  }
  // Directories are refused before unlink, so the caller gets ERROR_ACCESS_DENIED whatever errno
  // unlink would have given.
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    SetLastError(ErrnoToWinError(errno));
    return FALSE;
  }
  return TRUE;
}
} // namespace

BOOL DeleteFileW(LPCWSTR name) {
  return DeletePath(WideNameToSystem(WideZ(name)));
}
BOOL DeleteFileA(LPCSTR name) {
  return DeletePath(AnsiNameToSystem(name ? name : ""));
}
DWORD GetFileAttributesW(LPCWSTR name) {
  return AttributesOf(WideNameToSystem(WideZ(name)));
}
DWORD GetFileAttributesA(LPCSTR name) {
  return AttributesOf(AnsiNameToSystem(name ? name : ""));
}

DWORD GetFullPathNameW(LPCWSTR name, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  std::u16string_view in = WideZ(name);
  if (in.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string w = SystemNameToWide(ExpandSystemFileName(WideNameToSystem(in)));
  // The two results count differently: the size needed includes the terminator, the length on
  // success does not. For "/tmp/a" a short buffer returns 7 and a sufficient one returns 6. A
  // short buffer leaves filePart unset.
  if (!buffer || bufferLength < w.size() + 1) return static_cast<DWORD>(w.size() + 1);
  std::memcpy(buffer, w.data(), w.size() * sizeof(char16_t));
  buffer[w.size()] = 0;
  if (filePart) {
    // In "/tmp/a" the last slash is at 4, so filePart points at buffer + 5. A path that ends in a
    // slash has no file part and gives null.
    size_t slash = w.rfind(u'/');
    *filePart =
        (slash == std::u16string::npos || slash + 1 == w.size()) ? nullptr : buffer + slash + 1;
  }
  return static_cast<DWORD>(w.size());
}

// ---------------------------------------------------------------------------
// File handles and directory searches

namespace {

// The file object behind a handle (the handle lock must be held), or null with
// ERROR_INVALID_HANDLE.
FileObject* FileOf(HANDLE handle) {
  // The table also holds searches and processes. Their entries have no file and are rejected here
  // like unknown handles.
  auto it = gHandles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == gHandles.end() || !it->second.file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.file.get();
}

// The descriptor of a file handle opened with the given access right, or -1 with the
// last error set.
int DescriptorFor(HANDLE handle, DWORD right) {
  // The lock is released on return, so the handle must stay open for as long as the caller uses
  // the descriptor.
  std::lock_guard<std::mutex> lock(gHandleMutex);
  FileObject* f = FileOf(handle);
  if (!f) return -1;
  // A right of 0 skips the access check, as seeking and size queries need. The check uses the
  // access asked for at opening, which can be narrower than what the descriptor permits.
  if (right && !(f->access & right)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  return f->fd;
}

// Whether a new open with access and share may coexist with every open handle of the
// same file (the handle lock must be held).
bool SharingAllows(dev_t dev, ino_t ino, DWORD access, DWORD share) {
  for (const auto& [h, object] : gHandles) {
    const FileObject* f = object.file.get();
    // Files are compared by device and inode, not by name, so two hard links or a symbolic link
    // and its target count as the same file.
    if (!f || f->dev != dev || f->ino != ino) continue;
    // Both directions must agree: the new access against what each open handle shares, then each
    // handle's access against what the new open shares. With a writer open, a new reader passing
    // only FILE_SHARE_READ is refused, even if the writer shares reading. The table belongs to
    // this process, so opens made by other processes are not seen.
    if ((access & GENERIC_READ) && !(f->share & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(f->share & FILE_SHARE_WRITE)) return false;
    if ((f->access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((f->access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
  }
  return true;
}

// The Windows error for a name that does not exist: a missing folder on its way is
// ERROR_PATH_NOT_FOUND, a missing last component ERROR_FILE_NOT_FOUND.
DWORD MissingNameError(const std::string& path) {
  size_t slash = path.rfind('/');
  // A bare name or one directly under the root has no folder that could be missing.
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  std::string folder = path.substr(0, slash);
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                               : ERROR_PATH_NOT_FOUND;
}

HANDLE CreateSystemFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  // The range test relies on the disposition constants being consecutive from CREATE_NEW to
  // TRUNCATE_EXISTING.
  if (path.empty() || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
    SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Held from the first stat until the handle is in the table. Otherwise two threads could both
  // pass the sharing check before either open was recorded.
  std::lock_guard<std::mutex> lock(gHandleMutex);
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  // Only ENOENT means the file may be created. Other failures, such as a folder that may not be
  // searched, are reported as they are.
  if (!exists && errno != ENOENT) {
    SetLastError(ErrnoToWinError(errno));
    return INVALID_HANDLE_VALUE;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (exists && disposition == CREATE_NEW) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
    SetLastError(MissingNameError(path));
    return INVALID_HANDLE_VALUE;
  }
  // Checked before open, because O_TRUNC would already have emptied a file that another handle
  // protects.
  if (exists && !SharingAllows(st.st_dev, st.st_ino, access, share)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // O_CLOEXEC keeps the descriptor from passing to programs this process starts.
  int flags = O_CLOEXEC;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
    flags |= O_RDWR;
  else if (access & GENERIC_WRITE)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  // O_EXCL makes CREATE_NEW fail if another process creates the file after the stat above. The
  // other dispositions then open that file.
  if (!exists) flags |= O_CREAT | (disposition == CREATE_NEW ? O_EXCL : 0);
  if (exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING))
    flags |= O_TRUNC;
  // A file created without write access still needs a descriptor that may create it.
  if (!exists && !(access & GENERIC_WRITE)) flags = (flags & ~O_ACCMODE) | O_RDWR;
  // The process umask is applied to 0666, so the new file's actual permissions may be narrower.
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? MissingNameError(path) : ErrnoToWinError(errno));
    return INVALID_HANDLE_VALUE;
  }
  // For a new file st holds nothing useful yet. Reading it from the descriptor gives the device
  // and inode that later sharing checks compare.
  if (fstat(fd, &st) != 0) {
    SetLastError(ErrnoToWinError(errno));
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  KernelObject object;
  object.file.reset(new FileObject{fd, access, share, st.st_dev, st.st_ino});
  // Windows reports an existing file that was opened anyway through ERROR_ALREADY_EXISTS.
  SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return NewHandle(std::move(object));
}

// Windows file-name matching of one component: "*" any run, "?" one character, letters
// without regard to case (compared as UTF-16 units of the lower-cased text).
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  // Only the latest "*" is remembered. On a mismatch it takes in one more character and matching
  // restarts just after it. For "*.txt" and "a.b.txt", the first dot matches but "b" does not fit
  // "t", so the star grows until it covers "a.b" and the rest matches.
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  // The parameters are copies, so lowering them leaves the pattern and name unchanged.
  auto same = [](char16_t a, char16_t b) {
    CharLowerBuffW(&a, 1);
    CharLowerBuffW(&b, 1);
    return a == b;
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // Stars left at the end match an empty run. Any other leftover pattern character means the name
  // was too short.
  while (p < pattern.size() && pattern[p] == u'*')
    ++p;
  return p == pattern.size();
}

// Starts a search over the folder and pattern of a UTF-8 name.
HANDLE FindFirst(const std::string& name) {
  size_t slash = name.rfind('/');
  // The folder keeps its slash so that FindNext can join it directly with an entry name:
  // "logs/a*.txt" splits into "logs/" and "a*.txt".
  std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string pattern = name.substr(folder.size());
  auto search = std::make_unique<FindObject>();
  search->folder = folder;
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Without wildcards no directory is read. The lstat fallback lets a link with a missing target
  // still be found.
  if (pattern.find_first_of("*?") == std::string::npos) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0 && lstat(name.c_str(), &st) != 0) {
      SetLastError(ErrnoToWinError(errno));
      return INVALID_HANDLE_VALUE;
    }
    search->names.push_back(pattern);
  } else {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
      SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToWinError(errno));
      return INVALID_HANDLE_VALUE;
    }
    // "*.*" matches every name, including those without a dot, so it is turned into "*".
    std::u16string widePattern = SystemNameToWide(pattern == "*.*" ? std::string("*") : pattern);
    // All matching names are collected now, so entries created later do not show up in the search.
    while (dirent* entry = readdir(dir)) {
      std::string entryName = entry->d_name;
      if (WildcardMatch(widePattern, SystemNameToWide(entryName)))
        search->names.push_back(entryName);
    }
    closedir(dir);
    // "." and ".." come first, and the rest follow in byte order, because readdir promises no
    // order.
    auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
    std::sort(search->names.begin(), search->names.end(),
              [&](const std::string& a, const std::string& b) {
                return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
              });
    if (search->names.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  // Taken only now, so reading a large directory does not block other handle operations.
  std::lock_guard<std::mutex> lock(gHandleMutex);
  KernelObject object;
  object.find = std::move(search);
  SetLastError(ERROR_SUCCESS);
  return NewHandle(std::move(object));
}

FILETIME FileTimeOf(const struct timespec& t) {
  // seconds between 1601-01-01 and 1970-01-01
  int64_t v = (static_cast<int64_t>(t.tv_sec) + 11644473600LL) * 10000000LL + t.tv_nsec / 100;
  // Times before 1601 would be negative and are held at zero.
  if (v < 0) v = 0;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(static_cast<uint64_t>(v) >> 32)};
}

// The next entry of a search that still exists, as UTF-8 name and find record (name
// fields left to the caller); false with ERROR_NO_MORE_FILES after the last.
bool FindNext(HANDLE handle, std::string& name, WIN32_FIND_DATAW& data) {
  std::string path;
  // Each round takes one name under the lock and examines it after releasing the lock. Entries
  // deleted since the search began are passed over, and the loop ends when the names run out.
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(gHandleMutex);
      auto it = gHandles.find(reinterpret_cast<uintptr_t>(handle));
      if (it == gHandles.end() || !it->second.find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
      }
      FindObject& search = *it->second.find;
      if (search.next >= search.names.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
      }
      // The position advances under the lock, so two threads using one search get different
      // entries.
      name = search.names[search.next++];
      path = search.folder + name;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) continue; // gone since
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = AttributesFromStat(st, path, name);
    // The modification time stands in for the creation time.
    data.ftCreationTime = FileTimeOf(st.st_mtim);
    data.ftLastAccessTime = FileTimeOf(st.st_atim);
    data.ftLastWriteTime = FileTimeOf(st.st_mtim);
    // A directory reports size 0. A file of 5 GiB is split into a high part of 1 and a low part of
    // 0x40000000.
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    return true;
  }
}

bool FindNextW(HANDLE handle, WIN32_FIND_DATAW* data) {
  std::string name;
  if (!data || !FindNext(handle, name, *data)) return false;
  // Cutting at MAX_PATH - 1 leaves at least one of the zeros set by FindNext as the terminator.
  std::u16string w = SystemNameToWide(name).substr(0, MAX_PATH - 1);
  std::memcpy(data->cFileName, w.data(), w.size() * sizeof(WCHAR));
  return true;
}

bool FindNextA(HANDLE handle, WIN32_FIND_DATAA* data) {
  WIN32_FIND_DATAW w;
  std::string name;
  if (!data || !FindNext(handle, name, w)) return false;
  std::memset(data, 0, sizeof *data);
  // The first 44 bytes are the fields before the name, laid out alike in both records: attributes
  // 4, three times 24, size 8, reserved 8. Any change to either structure must keep this true.
  std::memcpy(data, &w, 44);
  std::string a = WideToAnsi(SystemNameToWide(name)).substr(0, MAX_PATH - 1);
  std::memcpy(data->cFileName, a.data(), a.size());
  return true;
}

} // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD, HANDLE) {
  // The security attributes, the flags word and the template handle are not used, so they have no
  // effect on the result.
  return CreateSystemFile(WideNameToSystem(WideZ(name)), access, shareMode, disposition);
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD, HANDLE) {
  return CreateSystemFile(AnsiNameToSystem(name ? name : ""), access, shareMode, disposition);
}

namespace {
// Moves count bytes between a file handle opened with right and buffer: reading stops
// early only at the end of the file, writing fails when the disk takes no more.
BOOL Transfer(HANDLE file, DWORD right, char* buffer, DWORD count, DWORD* moved,
              LPVOID overlapped) {
  // Cleared first, so a caller that ignores the result still sees a count of 0 when the arguments
  // or the handle are refused.
  if (moved) *moved = 0;
  if (overlapped || (!buffer && count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fd = DescriptorFor(file, right);
  if (fd < 0) return FALSE;
  // The access right doubles as the direction of the transfer.
  bool reading = right == GENERIC_READ;
  bool pipe = false;
  {
    // FileOf needs the lock, and DescriptorFor has already released it.
    std::lock_guard<std::mutex> lock(gHandleMutex);
    if (FileObject* f = FileOf(file)) pipe = f->pipe;
  }
  DWORD done = 0;
  BOOL ok = TRUE;
  // The system may move fewer bytes than asked, so the loop carries on from done. A count of 0
  // skips it and succeeds once the handle has been checked.
  while (done < count) {
    ssize_t n = reading ? ::read(fd, buffer + done, count - done)
                        : ::write(fd, buffer + done, count - done);
    // A signal arrived before any byte was moved, so the call is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && reading && pipe) {
      // Every writer is gone and the data is read: the pipe has ended.
      SetLastError(ERROR_BROKEN_PIPE);
      ok = FALSE;
      break;
    }
    // The end of a file is not an error: asking for 100 bytes with 30 left succeeds with 30, and
    // the next read succeeds with 0.
    if (n == 0 && reading) break;
    if (n > 0 && reading && pipe) {
      // A pipe read returns what has arrived.
      done += static_cast<DWORD>(n);
      break;
    }
    if (n <= 0) {
      SetLastError(n == 0 ? ERROR_DISK_FULL : ErrnoToWinError(errno));
      ok = FALSE;
      break;
    }
    done += static_cast<DWORD>(n);
  }
  // Also stored on failure, so the caller learns how much was moved before the error.
  if (moved) *moved = done;
  return ok;
}
} // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* read, LPVOID overlapped) {
  return Transfer(file, GENERIC_READ, static_cast<char*>(buffer), count, read, overlapped);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* written, LPVOID overlapped) {
  // the buffer is only read from when writing
  return Transfer(file, GENERIC_WRITE, const_cast<char*>(static_cast<const char*>(buffer)), count,
                  written, overlapped);
}

BOOL SetFilePointerEx(HANDLE file, LONGLONG distance, LONGLONG* newPosition, DWORD method) {
  int fd = DescriptorFor(file, 0);
  if (fd < 0) return FALSE;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  // A method above FILE_END gets SEEK_END from the line above, but is turned away here before that
  // value is used.
  if (method > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  off_t base = method == FILE_BEGIN ? 0 : lseek(fd, 0, whence);
  if (base < 0) {
    SetLastError(ErrnoToWinError(errno));
    return FALSE;
  }
  // The target is checked before it is used. In a file of 100 bytes, -100 from the end gives
  // position 0, while -101 gives -1 and ERROR_NEGATIVE_SEEK. The second test subtracts from the
  // maximum so that the sum itself cannot overflow.
  if ((distance < 0 && base + distance < 0) ||
      (distance > 0 && base > std::numeric_limits<off_t>::max() - distance)) {
    SetLastError(distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  off_t pos = lseek(fd, base + distance, SEEK_SET);
  if (pos < 0) {
    SetLastError(ErrnoToWinError(errno));
    return FALSE;
  }
  if (newPosition) *newPosition = pos;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  // With a high part, the low part is taken as unsigned so that its sign does not spill into the
  // upper half: high -1 and low -10 join to -10, and high 1 with low 0 is 4294967296. Without it,
  // distance keeps its own sign.
  LONGLONG d = distanceHigh
                   ? static_cast<LONGLONG>(
                         (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                         static_cast<uint32_t>(distance))
                   : distance;
  LONGLONG pos = 0;
  if (!SetFilePointerEx(file, d, &pos, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  // A valid position can have the same low 32 bits as INVALID_SET_FILE_POINTER. Clearing the last
  // error lets the caller tell the two apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(pos);
}

BOOL GetFileSizeEx(HANDLE file, LONGLONG* size) {
  int fd = DescriptorFor(file, 0);
  if (fd < 0) return FALSE;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    SetLastError(ErrnoToWinError(errno));
    return FALSE;
  }
  // A null size is accepted, and the call then only checks the handle.
  if (size) *size = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  LONGLONG size = 0;
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size) >> 32);
  // As with SetFilePointer, a size whose low half equals INVALID_FILE_SIZE is told from a failure
  // by the cleared last error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE file) {
  int fd = DescriptorFor(file, GENERIC_WRITE);
  if (fd < 0) return FALSE;
  // The current position becomes the new length. If it lies beyond the end, ftruncate extends the
  // file with zeros.
  off_t pos = lseek(fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(fd, pos) != 0) {
    SetLastError(ErrnoToWinError(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  int fd = DescriptorFor(file, GENERIC_WRITE);
  if (fd < 0) return FALSE;
  // Returns once the system reports the file's data as written to the device. A handle opened
  // without GENERIC_WRITE was already refused.
  if (fsync(fd) != 0) {
    SetLastError(ErrnoToWinError(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  // The objects are moved out under the lock and released after it, so a slow close does not hold
  // up other handle operations.
  std::unique_ptr<FileObject> file;
  std::shared_ptr<ProcessObject> process;
  {
    std::lock_guard<std::mutex> lock(gHandleMutex);
    auto it = gHandles.find(reinterpret_cast<uintptr_t>(handle));
    // Search handles are refused here, as they are closed with FindClose.
    if (it == gHandles.end() || (!it->second.file && !it->second.process)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    file = std::move(it->second.file);
    process = std::move(it->second.process);
    // From here on the file no longer counts in SharingAllows.
    gHandles.erase(it);
  }
  if (file) close(file->fd);
  // A count of 1 means that nobody else holds the process object. Otherwise this reference is just
  // dropped.
  if (process && process.use_count() == 1) ReapLater(std::move(process));
  return TRUE;
}

namespace {
// Starts a search of a UTF-8 name and fills data with its first entry through next.
template <class Data>
HANDLE StartSearch(const std::string& name, Data* data, bool (*next)(HANDLE, Data*)) {
  HANDLE h = FindFirst(name);
  // The entry found by FindFirst may vanish before it is examined, so even a successful start can
  // have nothing to return. The error is set after FindClose, replacing the ERROR_NO_MORE_FILES
  // left by the search.
  if (h != INVALID_HANDLE_VALUE && !next(h, data)) {
    FindClose(h);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}
} // namespace

HANDLE FindFirstFileW(LPCWSTR name, WIN32_FIND_DATAW* data) {
  return StartSearch(WideNameToSystem(WideZ(name)), data, FindNextW);
}

HANDLE FindFirstFileA(LPCSTR name, WIN32_FIND_DATAA* data) {
  return StartSearch(AnsiNameToSystem(name ? name : ""), data, FindNextA);
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data) {
  return FindNextW(search, data);
}
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data) {
  return FindNextA(search, data);
}

BOOL FindClose(HANDLE search) {
  std::lock_guard<std::mutex> lock(gHandleMutex);
  auto it = gHandles.find(reinterpret_cast<uintptr_t>(search));
  if (it == gHandles.end() || !it->second.find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Erasing the entry frees the list of names. No directory is open at this point, since FindFirst
  // read it to the end and closed it.
  gHandles.erase(it);
  return TRUE;
}

namespace {
// A FILETIME counts in steps of 100 nanoseconds.
constexpr int64_t kTicksPerSecond = 10000000;
// Must equal the offset used in FileTimeOf, or times from a search would shift when converted
// here.
constexpr int64_t kUnixEpochSeconds = 11644473600LL;

int64_t TicksOf(const FILETIME& t) {
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}
} // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t ticks = TicksOf(*utc);
  time_t seconds = static_cast<time_t>(ticks / kTicksPerSecond - kUnixEpochSeconds);
  struct tm tm;
  // The offset is the one in force at the given moment, including daylight saving time. At UTC+2
  // it is 7200 seconds, which adds 72000000000 ticks. If the time cannot be converted, the offset
  // is 0.
  int64_t offset = localtime_r(&seconds, &tm) ? tm.tm_gmtoff : 0;
  int64_t v = ticks + offset * kTicksPerSecond;
  if (v < 0) v = 0;
  *local = FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(static_cast<uint64_t>(v) >> 32)};
  return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* dosDate, WORD* dosTime) {
  if (!time || !dosDate || !dosTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The time is split up as it stands, without a time zone. A caller who wants local time must
  // apply FileTimeToLocalFileTime first.
  time_t seconds = static_cast<time_t>(TicksOf(*time) / kTicksPerSecond - kUnixEpochSeconds);
  struct tm tm;
  // The year field has seven bits counted from 1980, so it reaches from 1980 to 2107. For example,
  // 2024-03-15 13:45:31 packs into date 0x586F and time 0x6DAF, whose seconds field of 15 stands
  // for 30 because it counts in twos.
  if (!gmtime_r(&seconds, &tm) || tm.tm_year < 80 || tm.tm_year > 207) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *dosDate = static_cast<WORD>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *dosTime = static_cast<WORD>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return TRUE;
}

DWORD GetFullPathNameA(LPCSTR name, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string a = ExpandFileName(name);
  // Lengths are in bytes here, with the same rule as the wide form: the terminator is counted only
  // when the buffer is missing or too small.
  if (!buffer || bufferLength < a.size() + 1) return static_cast<DWORD>(a.size() + 1);
  std::memcpy(buffer, a.data(), a.size());
  buffer[a.size()] = 0;
  if (filePart) {
    size_t slash = a.rfind('/');
    *filePart =
        (slash == std::string::npos || slash + 1 == a.size()) ? nullptr : buffer + slash + 1;
  }
  return static_cast<DWORD>(a.size());
}

namespace winbase_detail {

// Guards the table and the next handle value. It is not recursive, so FileOf, SharingAllows and
// NewHandle expect it to be held and must not lock it themselves.
std::mutex gHandleMutex;
std::map<uintptr_t, KernelObject> gHandles;
uintptr_t gNextHandle = 0x100;

// The caller must hold gHandleMutex. Values go up by 4 from 0x100 and are not reused after
// closing, so a stale handle is found missing and does not reach a newer object.
HANDLE NewHandle(KernelObject object) {
  uintptr_t h = gNextHandle;
  gNextHandle += 4;
  gHandles.emplace(h, std::move(object));
  return reinterpret_cast<HANDLE>(h);
}

} // namespace winbase_detail
