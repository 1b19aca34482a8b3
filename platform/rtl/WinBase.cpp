// Kernel services: errors, clock, code pages over iconv, file functions, version.
#include "platform/rtl/WinBase.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits>
#include <link.h>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <wctype.h>

// ---------------------------------------------------------------------------
// Errors

namespace {
thread_local DWORD gLastError = 0;
}

DWORD GetLastError() { return gLastError; }
void SetLastError(DWORD code) { gLastError = code; }

DWORD ErrnoToWinError(int err) {
  switch (err) {
  case 0: return ERROR_SUCCESS;
  case ENOENT: return ERROR_FILE_NOT_FOUND;
  case ENOTDIR: return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR: return ERROR_ACCESS_DENIED;
  case EBADF: return ERROR_INVALID_HANDLE;
  case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
  case EEXIST: return ERROR_FILE_EXISTS;
  case EBUSY: return ERROR_SHARING_VIOLATION;
  case ENOSPC: return ERROR_DISK_FULL;
  case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
  case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
  case EPIPE: return ERROR_BROKEN_PIPE;
  default: return ERROR_INVALID_PARAMETER;
  }
}

// ---------------------------------------------------------------------------
// Time

namespace {
std::mutex gClockMutex;
std::function<ULONGLONG()> gTickSource;

ULONGLONG RealTicks() {
  using namespace std::chrono;
  return static_cast<ULONGLONG>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

void SetTickCountSource(std::function<ULONGLONG()> source) {
  std::lock_guard<std::mutex> lock(gClockMutex);
  gTickSource = std::move(source);
}

ULONGLONG GetTickCount64() {
  std::function<ULONGLONG()> source;
  {
    std::lock_guard<std::mutex> lock(gClockMutex);
    source = gTickSource;
  }
  return source ? source() : RealTicks();
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
DWORD timeGetTime() { return GetTickCount(); }

void Sleep(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---------------------------------------------------------------------------
// Code pages

namespace {

std::atomic<UINT> gACP{0};

UINT ReadACP() {
  UINT cp = gACP.load();
  if (cp != 0) return cp;
  cp = CP_UTF8;
  if (const char* env = std::getenv("VELLUMOR_ACP")) {
    long v = std::strtol(env, nullptr, 10);
    if (v > 0 && v < 65536 && IsValidCodePage(static_cast<UINT>(v))) cp = static_cast<UINT>(v);
  }
  gACP.store(cp);
  return cp;
}

UINT Resolve(UINT cp) {
  switch (cp) {
  case CP_ACP:
  case CP_THREAD_ACP: return ReadACP();
  case CP_OEMCP: return GetOEMCP();
  case CP_MACCP: return 10000;
  default: return cp;
  }
}

// iconv's name for a Windows code page.
std::string IconvName(UINT cp) {
  switch (cp) {
  case 20127: return "ASCII";
  case 10000: return "MACINTOSH";
  case 20866: return "KOI8-R";
  case 21866: return "KOI8-U";
  case 20932: return "EUC-JP";
  case 51932: return "EUC-JP";
  case 51936: return "EUC-CN";
  case 51949: return "EUC-KR";
  case 50220: return "ISO-2022-JP";
  case 52936: return "HZ";
  case 54936: return "GB18030";
  case 65000: return "UTF-7";
  default:
    if (cp >= 28591 && cp <= 28606) return "ISO-8859-" + std::to_string(cp - 28590);
    return "CP" + std::to_string(cp);
  }
}

bool IsSingleByteName(UINT cp) {
  return cp == 20127 || cp == 10000 || cp == 20866 || cp == 21866 || (cp >= 28591 && cp <= 28606) ||
         cp == 437 || cp == 737 || cp == 775 || cp == 850 || cp == 852 || cp == 855 || cp == 857 ||
         cp == 860 || cp == 861 || cp == 862 || cp == 863 || cp == 864 || cp == 865 || cp == 866 ||
         cp == 869 || cp == 874 || (cp >= 1250 && cp <= 1258);
}

// A single-byte code page as two tables built once through iconv. A byte that iconv does
// not define maps to the code point of the same value, as Windows does for the holes of
// 1252, so every byte round-trips.
struct SingleByteTable {
  std::array<char16_t, 256> toWide{};
  std::unordered_map<char16_t, unsigned char> fromWide;
};

std::mutex gTableMutex;
// Built on first use: conversions run during other files' static initialisation (the
// framework's application object reads the program's name).
std::map<UINT, std::unique_ptr<SingleByteTable>>& Tables() {
  static std::map<UINT, std::unique_ptr<SingleByteTable>> tables;
  return tables;
}

const SingleByteTable* GetSingleByteTable(UINT cp) {
  std::lock_guard<std::mutex> lock(gTableMutex);
  auto it = Tables().find(cp);
  if (it != Tables().end()) return it->second.get();
  iconv_t cd = iconv_open("UTF-16LE", IconvName(cp).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    Tables()[cp] = nullptr;
    return nullptr;
  }
  auto table = std::make_unique<SingleByteTable>();
  for (int b = 255; b >= 0; --b) {
    char in = static_cast<char>(b);
    char out[8];
    char* ip = &in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char16_t w = static_cast<char16_t>(b);
    if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == sizeof out - 2)
      w = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                (static_cast<unsigned char>(out[1]) << 8));
    table->toWide[static_cast<size_t>(b)] = w;
    table->fromWide[w] = static_cast<unsigned char>(b);  // lowest byte wins
  }
  iconv_close(cd);
  const SingleByteTable* result = table.get();
  Tables()[cp] = std::move(table);
  return result;
}

bool IconvAvailable(UINT cp) {
  iconv_t cd = iconv_open("UTF-16LE", IconvName(cp).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

char16_t DefaultUnicodeChar(UINT cp) { return cp == 932 ? u'\u30FB' : u'\uFFFD'; }

// Decodes s; sets *invalid when some input did not decode.
std::u16string Decode(UINT cp, std::string_view s, bool* invalid) {
  std::u16string w;
  if (cp == CP_UTF8) {
    // No character takes more units than it has bytes.
    w.resize(s.size());
    size_t i = 0, o = 0;
    while (i < s.size()) {
      if (static_cast<unsigned char>(s[i]) < 0x80) {
        w[o++] = static_cast<char16_t>(s[i++]);
        continue;
      }
      char32_t c;
      size_t used = Utf8Next(s.data() + i, s.size() - i, c);
      if (c == 0xFFFD && !(used == 3 && std::memcmp(s.data() + i, "\xEF\xBF\xBD", 3) == 0))
        *invalid = true;
      i += used;
      if (c >= 0x10000) {
        c -= 0x10000;
        w[o++] = static_cast<char16_t>(0xD800 + (c >> 10));
        w[o++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      } else {
        w[o++] = static_cast<char16_t>(c);
      }
    }
    w.resize(o);
    return w;
  }
  if (IsSingleByteName(cp)) {
    if (const SingleByteTable* t = GetSingleByteTable(cp)) {
      w.resize(s.size());
      for (size_t i = 0; i < s.size(); ++i) w[i] = t->toWide[static_cast<unsigned char>(s[i])];
      return w;
    }
  }
  iconv_t cd = iconv_open("UTF-16LE", IconvName(cp).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *invalid = true;
    return w;
  }
  std::vector<char> out(s.size() * 4 + 16);
  char* ip = const_cast<char*>(s.data());
  size_t il = s.size();
  while (il > 0) {
    char* op = out.data();
    size_t ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    for (char* p = out.data(); p + 1 < op; p += 2)
      w += static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                 (static_cast<unsigned char>(p[1]) << 8));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (truncated at the end): skip one byte
      *invalid = true;
      w += DefaultUnicodeChar(cp);
      ++ip;
      --il;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return w;
}

// Encodes w; sets *usedDefault when a character was replaced by def.
std::string Encode(UINT cp, std::u16string_view w, char def, bool* usedDefault) {
  std::string s;
  if (cp == CP_UTF8) {
    s.reserve(w.size() * 3);
    for (size_t i = 0; i < w.size(); ++i) {
      char32_t c = w[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
          w[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        *usedDefault = true;
      }
      AppendUtf8(s, c);
    }
    return s;
  }
  if (IsSingleByteName(cp)) {
    if (const SingleByteTable* t = GetSingleByteTable(cp)) {
      s.resize(w.size());
      for (size_t i = 0; i < w.size(); ++i) {
        auto it = t->fromWide.find(w[i]);
        if (it != t->fromWide.end()) {
          s[i] = static_cast<char>(it->second);
        } else {
          s[i] = def;
          *usedDefault = true;
        }
      }
      return s;
    }
  }
  iconv_t cd = iconv_open(IconvName(cp).c_str(), "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *usedDefault = !w.empty();
    return std::string(w.size(), def);
  }
  for (size_t i = 0; i < w.size(); ++i) {
    size_t units = 1;
    if (w[i] >= 0xD800 && w[i] <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
        w[i + 1] <= 0xDFFF)
      units = 2;
    char in[4];
    for (size_t k = 0; k < units; ++k) {
      in[2 * k] = static_cast<char>(w[i + k] & 0xFF);
      in[2 * k + 1] = static_cast<char>(w[i + k] >> 8);
    }
    char out[16];
    char* ip = in;
    char* op = out;
    size_t il = units * 2, ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      s += def;
      *usedDefault = true;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
      s.append(out, static_cast<size_t>(op - out));
    }
    i += units - 1;
  }
  // flush any shift state (stateful encodings)
  char out[16];
  char* op = out;
  size_t ol = sizeof out;
  iconv(cd, nullptr, nullptr, &op, &ol);
  s.append(out, static_cast<size_t>(op - out));
  iconv_close(cd);
  return s;
}

}  // namespace

UINT GetACP() { return ReadACP(); }

UINT GetOEMCP() {
  UINT acp = ReadACP();
  if (acp == CP_UTF8) return CP_UTF8;
  if (acp == 1251) return 866;
  return acp == 1252 ? 850 : 437;
}

void SetACPForTesting(UINT codePage) { gACP.store(codePage); }

BOOL IsValidCodePage(UINT codePage) {
  if (codePage == CP_UTF8 || codePage == CP_UTF7) return TRUE;
  if (codePage < 37) return FALSE;
  static std::mutex m;
  static std::map<UINT, bool> known;
  std::lock_guard<std::mutex> lock(m);
  auto it = known.find(codePage);
  if (it != known.end()) return it->second;
  bool ok = IconvAvailable(codePage);
  known[codePage] = ok;
  return ok;
}

BOOL GetCPInfo(UINT codePage, CPINFO* info) {
  UINT cp = Resolve(codePage);
  if (!info || !IsValidCodePage(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(info, 0, sizeof *info);
  info->DefaultChar[0] = '?';
  if (cp == CP_UTF8) info->MaxCharSize = 4;
  else if (cp == CP_UTF7) info->MaxCharSize = 5;
  else if (IsSingleByteName(cp)) info->MaxCharSize = 1;
  else {
    info->MaxCharSize = 2;
    // lead-byte ranges of the double-byte code pages
    const BYTE* ranges = nullptr;
    static const BYTE r932[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
    static const BYTE r936[] = {0x81, 0xFE, 0, 0};
    static const BYTE r949[] = {0x81, 0xFE, 0, 0};
    static const BYTE r950[] = {0x81, 0xFE, 0, 0};
    if (cp == 932) ranges = r932;
    else if (cp == 936 || cp == 54936) ranges = r936;
    else if (cp == 949) ranges = r949;
    else if (cp == 950) ranges = r950;
    for (size_t i = 0; ranges && ranges[i] && i + 1 < MAX_LEADBYTES; i += 2) {
      info->LeadByte[i] = ranges[i];
      info->LeadByte[i + 1] = ranges[i + 1];
    }
  }
  return TRUE;
}

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
  CPINFO info;
  if (!GetCPInfo(codePage, &info)) return FALSE;
  for (size_t i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
    if (testChar >= info.LeadByte[i] && testChar <= info.LeadByte[i + 1]) return TRUE;
  return FALSE;
}

std::u16string CodePageToWide(UINT codePage, std::string_view s) {
  bool invalid = false;
  return Decode(Resolve(codePage), s, &invalid);
}

std::string WideToCodePage(UINT codePage, std::u16string_view w, bool* usedDefault) {
  bool used = false;
  std::string s = Encode(Resolve(codePage), w, '?', &used);
  if (usedDefault) *usedDefault = used;
  return s;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst,
                        int dstLen) {
  UINT cp = Resolve(codePage);
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst) ||
      !IsValidCodePage(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  bool invalid = false;
  std::u16string w = Decode(cp, std::string_view(src, n), &invalid);
  if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (dstLen == 0) return static_cast<int>(w.size());
  if (w.size() > static_cast<size_t>(dstLen)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, w.data(), w.size() * sizeof(char16_t));
  return static_cast<int>(w.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst,
                        int dstLen, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  UINT cp = Resolve(codePage);
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst) ||
      !IsValidCodePage(cp) ||
      ((cp == CP_UTF8 || cp == CP_UTF7) && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (srcLen == -1) {
    while (src[n]) ++n;
    ++n;
  } else {
    n = static_cast<size_t>(srcLen);
  }
  bool used = false;
  std::string s = Encode(cp, std::u16string_view(src, n), defaultChar ? defaultChar[0] : '?', &used);
  if (cp == CP_UTF8 && used && (flags & WC_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  if (dstLen == 0) return static_cast<int>(s.size());
  if (s.size() > static_cast<size_t>(dstLen)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, s.data(), s.size());
  return static_cast<int>(s.size());
}

// ---------------------------------------------------------------------------
// Files

std::string WideNameToSystem(std::u16string_view name) { return UTF8Encode(name); }
std::u16string SystemNameToWide(std::string_view name) { return UTF8Decode(name); }

namespace {
std::u16string_view WideZ(LPCWSTR p) {
  size_t n = 0;
  if (p)
    while (p[n]) ++n;
  return std::u16string_view(p ? p : u"", n);
}

// The Windows attributes of an entry: directory, read-only when this process may not
// write it, hidden when its name begins with a dot ("." and ".." excepted), else archive
// for a regular file and normal for anything else.
DWORD AttributesFromStat(const struct stat& st, const std::string& path, std::string_view base) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (access(path.c_str(), W_OK) != 0) a |= FILE_ATTRIBUTE_READONLY;
  if (!base.empty() && base[0] == '.' && base != "." && base != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  if (a == 0) a = S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_NORMAL;
  return a;
}

DWORD AttributesOf(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    SetLastError(ErrnoToWinError(path.empty() ? ENOENT : errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  size_t slash = path.rfind('/');
  return AttributesFromStat(
      st, path, std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1));
}

BOOL DeletePath(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) {
    SetLastError(ErrnoToWinError(path.empty() ? ENOENT : errno));
    return FALSE;
  }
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
}  // namespace

BOOL DeleteFileW(LPCWSTR name) { return DeletePath(WideNameToSystem(WideZ(name))); }
BOOL DeleteFileA(LPCSTR name) { return DeletePath(AnsiNameToSystem(name ? name : "")); }
DWORD GetFileAttributesW(LPCWSTR name) { return AttributesOf(WideNameToSystem(WideZ(name))); }
DWORD GetFileAttributesA(LPCSTR name) { return AttributesOf(AnsiNameToSystem(name ? name : "")); }

DWORD GetFullPathNameW(LPCWSTR name, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  std::u16string_view in = WideZ(name);
  if (in.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string w = SystemNameToWide(ExpandSystemFileName(WideNameToSystem(in)));
  if (!buffer || bufferLength < w.size() + 1) return static_cast<DWORD>(w.size() + 1);
  std::memcpy(buffer, w.data(), w.size() * sizeof(char16_t));
  buffer[w.size()] = 0;
  if (filePart) {
    size_t slash = w.rfind(u'/');
    *filePart = (slash == std::u16string::npos || slash + 1 == w.size()) ? nullptr
                                                                        : buffer + slash + 1;
  }
  return static_cast<DWORD>(w.size());
}

// ---------------------------------------------------------------------------
// Version

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

// ---------------------------------------------------------------------------
// File handles and directory searches

namespace {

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

std::mutex gHandleMutex;
std::map<uintptr_t, KernelObject> gHandles;
uintptr_t gNextHandle = 0x100;

HANDLE NewHandle(KernelObject object) {
  uintptr_t h = gNextHandle;
  gNextHandle += 4;
  gHandles.emplace(h, std::move(object));
  return reinterpret_cast<HANDLE>(h);
}

// The file object behind a handle (the handle lock must be held), or null with
// ERROR_INVALID_HANDLE.
FileObject* FileOf(HANDLE handle) {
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
  std::lock_guard<std::mutex> lock(gHandleMutex);
  FileObject* f = FileOf(handle);
  if (!f) return -1;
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
    if (!f || f->dev != dev || f->ino != ino) continue;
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
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  std::string folder = path.substr(0, slash);
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                               : ERROR_PATH_NOT_FOUND;
}

HANDLE CreateSystemFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  if (path.empty() || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
    SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard<std::mutex> lock(gHandleMutex);
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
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
  if (exists && !SharingAllows(st.st_dev, st.st_ino, access, share)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
    flags |= O_RDWR;
  else if (access & GENERIC_WRITE)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  if (!exists) flags |= O_CREAT | (disposition == CREATE_NEW ? O_EXCL : 0);
  if (exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING))
    flags |= O_TRUNC;
  // A file created without write access still needs a descriptor that may create it.
  if (!exists && !(access & GENERIC_WRITE)) flags = (flags & ~O_ACCMODE) | O_RDWR;
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? MissingNameError(path) : ErrnoToWinError(errno));
    return INVALID_HANDLE_VALUE;
  }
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
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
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
  while (p < pattern.size() && pattern[p] == u'*')
    ++p;
  return p == pattern.size();
}

// Starts a search over the folder and pattern of a UTF-8 name.
HANDLE FindFirst(const std::string& name) {
  size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string pattern = name.substr(folder.size());
  auto search = std::make_unique<FindObject>();
  search->folder = folder;
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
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
    std::u16string widePattern = SystemNameToWide(pattern == "*.*" ? std::string("*") : pattern);
    while (dirent* entry = readdir(dir)) {
      std::string entryName = entry->d_name;
      if (WildcardMatch(widePattern, SystemNameToWide(entryName)))
        search->names.push_back(entryName);
    }
    closedir(dir);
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
  std::lock_guard<std::mutex> lock(gHandleMutex);
  KernelObject object;
  object.find = std::move(search);
  SetLastError(ERROR_SUCCESS);
  return NewHandle(std::move(object));
}

FILETIME FileTimeOf(const struct timespec& t) {
  // seconds between 1601-01-01 and 1970-01-01
  int64_t v = (static_cast<int64_t>(t.tv_sec) + 11644473600LL) * 10000000LL + t.tv_nsec / 100;
  if (v < 0) v = 0;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(static_cast<uint64_t>(v) >> 32)};
}

// The next entry of a search that still exists, as UTF-8 name and find record (name
// fields left to the caller); false with ERROR_NO_MORE_FILES after the last.
bool FindNext(HANDLE handle, std::string& name, WIN32_FIND_DATAW& data) {
  std::string path;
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
      name = search.names[search.next++];
      path = search.folder + name;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) continue; // gone since
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = AttributesFromStat(st, path, name);
    data.ftCreationTime = FileTimeOf(st.st_mtim);
    data.ftLastAccessTime = FileTimeOf(st.st_atim);
    data.ftLastWriteTime = FileTimeOf(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    return true;
  }
}

bool FindNextW(HANDLE handle, WIN32_FIND_DATAW* data) {
  std::string name;
  if (!data || !FindNext(handle, name, *data)) return false;
  std::u16string w = SystemNameToWide(name).substr(0, MAX_PATH - 1);
  std::memcpy(data->cFileName, w.data(), w.size() * sizeof(WCHAR));
  return true;
}

bool FindNextA(HANDLE handle, WIN32_FIND_DATAA* data) {
  WIN32_FIND_DATAW w;
  std::string name;
  if (!data || !FindNext(handle, name, w)) return false;
  std::memset(data, 0, sizeof *data);
  std::memcpy(data, &w, 44);
  std::string a = WideToAnsi(SystemNameToWide(name)).substr(0, MAX_PATH - 1);
  std::memcpy(data->cFileName, a.data(), a.size());
  return true;
}

} // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD, HANDLE) {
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
  if (moved) *moved = 0;
  if (overlapped || (!buffer && count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fd = DescriptorFor(file, right);
  if (fd < 0) return FALSE;
  bool reading = right == GENERIC_READ;
  bool pipe = false;
  {
    std::lock_guard<std::mutex> lock(gHandleMutex);
    if (FileObject* f = FileOf(file)) pipe = f->pipe;
  }
  DWORD done = 0;
  BOOL ok = TRUE;
  while (done < count) {
    ssize_t n = reading ? ::read(fd, buffer + done, count - done)
                        : ::write(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && reading && pipe) {
      // Every writer is gone and the data is read: the pipe has ended.
      SetLastError(ERROR_BROKEN_PIPE);
      ok = FALSE;
      break;
    }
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
  if (method > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  off_t base = method == FILE_BEGIN ? 0 : lseek(fd, 0, whence);
  if (base < 0) {
    SetLastError(ErrnoToWinError(errno));
    return FALSE;
  }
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
  LONGLONG d = distanceHigh
                   ? static_cast<LONGLONG>(
                         (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                         static_cast<uint32_t>(distance))
                   : distance;
  LONGLONG pos = 0;
  if (!SetFilePointerEx(file, d, &pos, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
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
  if (size) *size = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  LONGLONG size = 0;
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE file) {
  int fd = DescriptorFor(file, GENERIC_WRITE);
  if (fd < 0) return FALSE;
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
  if (fsync(fd) != 0) {
    SetLastError(ErrnoToWinError(errno));
    return FALSE;
  }
  return TRUE;
}

namespace {
// Collects the exit status of a process that nobody waits for any more, so that no
// finished child is left behind.
void ReapLater(std::shared_ptr<ProcessObject> process);
} // namespace

BOOL CloseHandle(HANDLE handle) {
  std::unique_ptr<FileObject> file;
  std::shared_ptr<ProcessObject> process;
  {
    std::lock_guard<std::mutex> lock(gHandleMutex);
    auto it = gHandles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == gHandles.end() || (!it->second.file && !it->second.process)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    file = std::move(it->second.file);
    process = std::move(it->second.process);
    gHandles.erase(it);
  }
  if (file) close(file->fd);
  if (process && process.use_count() == 1) ReapLater(std::move(process));
  return TRUE;
}

namespace {
// Starts a search of a UTF-8 name and fills data with its first entry through next.
template <class Data>
HANDLE StartSearch(const std::string& name, Data* data, bool (*next)(HANDLE, Data*)) {
  HANDLE h = FindFirst(name);
  if (h != INVALID_HANDLE_VALUE && !next(h, data)) {
    FindClose(h);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}
}  // namespace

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
  gHandles.erase(it);
  return TRUE;
}

namespace {
constexpr int64_t kTicksPerSecond = 10000000;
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
  time_t seconds = static_cast<time_t>(TicksOf(*time) / kTicksPerSecond - kUnixEpochSeconds);
  struct tm tm;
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

// ---------------------------------------------------------------------------
// Modules and the command line

HMODULE LoadLibraryW(LPCWSTR name) {
  std::string path = WideNameToSystem(WideZ(name));
  void* h = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW);
  if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
  return h;
}

HMODULE LoadLibraryA(LPCSTR name) {
  return LoadLibraryW(AnsiToWide(name ? std::string_view(name) : std::string_view()).c_str());
}

BOOL FreeLibrary(HMODULE module) {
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
      if (static_cast<size_t>(n) < buf.size()) {
        path.assign(buf.data(), static_cast<size_t>(n));
        return true;
      }
      buf.resize(buf.size() * 2);
    }
  }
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
  if (text.size() < size) {
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
  }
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
  return CopyCut(WideToAnsi(SystemNameToWide(path)), buffer, size);
}

std::u16string JoinCommandLine(const std::u16string* args, size_t count) {
  std::u16string line;
  for (size_t k = 0; k < count; ++k) {
    const std::u16string& arg = args[k];
    if (k > 0) line += u' ';
    bool quote = arg.empty() || std::any_of(arg.begin(), arg.end(),
                                            [](char16_t c) { return c <= 32 || c == u'"'; });
    if (!quote) {
      line += arg;
      continue;
    }
    line += u'"';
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
    line.append(2 * slashes, u'\\');
    line += u'"';
  }
  return line;
}

namespace {
const std::u16string& CommandLine() {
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
  static const std::string line = WideToAnsi(CommandLine());
  return line.c_str();
}

// ---------------------------------------------------------------------------
// Message texts

namespace {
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
  const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) && !(flags & FORMAT_MESSAGE_FROM_HMODULE)
                         ? SystemMessage(messageId)
                         : nullptr;
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::u16string w = UTF8Decode(text) + u"\r\n";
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
  std::vector<char16_t> w(1024);
  DWORD n = FormatMessageW(flags, source, messageId, languageId, w.data(),
                           static_cast<DWORD>(w.size()), arguments);
  if (n == 0) return 0;
  std::string a = WideToAnsi(std::u16string_view(w.data(), n));
  if (!buffer || size <= a.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, a.data(), a.size());
  buffer[a.size()] = 0;
  return static_cast<DWORD>(a.size());
}

// ---------------------------------------------------------------------------
// Locale services

int GetLocaleInfoA(LCID locale, DWORD type, LPSTR data, int size) {
  if (type != LOCALE_IDEFAULTANSICODEPAGE || size < 0 || (size > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp;
  switch (locale & 0x3FF) { // the primary language
  case 0x00:
    cp = GetACP();
    break; // the user's and the system's default locale
  case 0x05:
  case 0x0E:
  case 0x15:
  case 0x18:
  case 0x1A:
  case 0x1B:
  case 0x24:
    cp = 1250;
    break;
  case 0x02:
  case 0x19:
  case 0x22:
  case 0x23:
  case 0x2F:
    cp = 1251;
    break;
  case 0x08:
    cp = 1253;
    break;
  case 0x1F:
    cp = 1254;
    break;
  case 0x0D:
    cp = 1255;
    break;
  case 0x01:
  case 0x20:
  case 0x29:
    cp = 1256;
    break;
  case 0x25:
  case 0x26:
  case 0x27:
    cp = 1257;
    break;
  case 0x2A:
    cp = 1258;
    break;
  case 0x1E:
    cp = 874;
    break;
  case 0x11:
    cp = 932;
    break;
  case 0x12:
    cp = 949;
    break;
  case 0x04:
    cp = (locale & 0xFFFF) == 0x0404 || (locale & 0xFFFF) == 0x0C04 ? 950 : 936;
    break;
  default:
    cp = 1252;
    break;
  }
  std::string text = std::to_string(cp);
  int needed = static_cast<int>(text.size()) + 1;
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, text.c_str(), static_cast<size_t>(needed));
  return needed;
}

namespace {
std::atomic<uintptr_t> gKeyboardLayout{0x04090409};
} // namespace

HKL GetKeyboardLayout(DWORD) {
  return reinterpret_cast<HKL>(gKeyboardLayout.load());
}

HKL ActivateKeyboardLayout(HKL layout, UINT) {
  if (!layout) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<HKL>(gKeyboardLayout.exchange(reinterpret_cast<uintptr_t>(layout)));
}

namespace {
locale_t Utf8Locale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// One character of a UTF-16 text at i (a surrogate pair counts as one); i moves past it.
char32_t NextChar(const char16_t* s, size_t n, size_t& i) {
  char32_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
    c = 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
  return c;
}

char32_t LowerChar(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  locale_t l = Utf8Locale();
  return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}

char32_t UpperChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  locale_t l = Utf8Locale();
  return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l)) : c;
}

// The letter a Latin letter with a diacritic sorts with (lower case), for U+00C0 to
// U+017F; "." where the character is no such letter.
constexpr std::string_view kLatinBases = "aaaaaaaceeeeiiiidnooooo.ouuuuy.s"  // U+00C0
                                         "aaaaaaaceeeeiiiidnooooo.ouuuuy.y"  // U+00E0
                                         "aaaaaaccccccccddddeeeeeeeeeegggg"  // U+0100
                                         "gggghhhhiiiiiiiiiiiijjkkklllllll"  // U+0120
                                         "lllnnnnnnnnnoooooooorrrrrrssssss"  // U+0140
                                         "ssttttttuuuuuuuuuuuuwwyyyzzzzzzs"; // U+0160

// The three levels of a character's sort weight: the base letter (blanks and
// punctuation, then digits, then letters and the rest), the diacritic, the letter case.
struct SortWeight {
  uint64_t primary;
  char32_t secondary;
  bool upper;
};

SortWeight WeightOf(char32_t c) {
  char32_t lower = LowerChar(c);
  char32_t base = lower;
  if (lower >= 0xC0 && lower <= 0x17F && kLatinBases[lower - 0xC0] != '.')
    base = static_cast<char32_t>(kLatinBases[lower - 0xC0]);
  uint64_t group = (c < 0x80 && !std::isalnum(static_cast<int>(c))) ? 0
                   : (c >= '0' && c <= '9')                         ? 1
                                                                    : 2;
  return SortWeight{(group << 32) | base, lower, lower != c};
}

// Maps length characters in place; a character whose mapping leaves the Basic
// Multilingual Plane or the surrogates stays as it is, so the length never changes.
DWORD MapCase(LPWSTR text, DWORD length, char32_t (*map)(char32_t)) {
  if (!text) return 0;
  size_t i = 0;
  while (i < length) {
    size_t start = i;
    char32_t c = NextChar(text, length, i);
    char32_t m = map(c);
    if (i - start == 1 && m < 0x10000 && !(m >= 0xD800 && m <= 0xDFFF))
      text[start] = static_cast<char16_t>(m);
    else if (i - start == 2 && m >= 0x10000) {
      text[start] = static_cast<char16_t>(0xD800 + ((m - 0x10000) >> 10));
      text[start + 1] = static_cast<char16_t>(0xDC00 + ((m - 0x10000) & 0x3FF));
    }
  }
  return length;
}
} // namespace

int CompareStringW(LCID, DWORD flags, LPCWSTR a, int aLen, LPCWSTR b, int bLen) {
  if (!a || !b || aLen < -1 || bLen < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t na = aLen == -1 ? WideZ(a).size() : static_cast<size_t>(aLen);
  size_t nb = bLen == -1 ? WideZ(b).size() : static_cast<size_t>(bLen);
  int accentOrder = 0, caseOrder = 0; // the first differences on the lower levels
  size_t i = 0, j = 0;
  while (i < na && j < nb) {
    char32_t ca = NextChar(a, na, i), cb = NextChar(b, nb, j);
    if (ca == cb) continue;
    SortWeight wa = WeightOf(ca), wb = WeightOf(cb);
    if (wa.primary != wb.primary)
      return wa.primary < wb.primary ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    if (accentOrder == 0 && wa.secondary != wb.secondary)
      accentOrder = wa.secondary < wb.secondary ? -1 : 1;
    if (caseOrder == 0 && wa.upper != wb.upper) caseOrder = wa.upper ? 1 : -1;
  }
  if (i < na) return CSTR_GREATER_THAN;
  if (j < nb) return CSTR_LESS_THAN;
  int order = accentOrder != 0 ? accentOrder : (flags & NORM_IGNORECASE) ? 0 : caseOrder;
  return order < 0 ? CSTR_LESS_THAN : order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
  return MapCase(text, length, UpperChar);
}
DWORD CharLowerBuffW(LPWSTR text, DWORD length) {
  return MapCase(text, length, LowerChar);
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
    if (end == colon + 1) continue;
    counters[std::string(line, static_cast<size_t>(colon - line))] = static_cast<uint64_t>(value) * 1024;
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
  errno = 0;
  std::map<std::string, uint64_t> memory = ReadKiloByteCounters("/proc/meminfo");
  if (memory.count("MemTotal") == 0) {
    SetLastError(errno != 0 ? ErrnoToWinError(errno) : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t total = memory["MemTotal"];
  uint64_t available = memory.count("MemAvailable") != 0
                           ? memory["MemAvailable"]
                           : memory["MemFree"] + memory["Buffers"] + memory["Cached"];
  available = std::min(available, total);
  const uint64_t used = ReadKiloByteCounters("/proc/self/status")["VmSize"];
  status->dwMemoryLoad = total == 0 ? 0 : static_cast<DWORD>((total - available) * 100 / total);
  status->ullTotalPhys = total;
  status->ullAvailPhys = available;
  status->ullTotalPageFile = total + memory["SwapTotal"];
  status->ullAvailPageFile = available + std::min(memory["SwapFree"], memory["SwapTotal"]);
  status->ullTotalVirtual = UserAddressSpace;
  status->ullAvailVirtual = used < UserAddressSpace ? UserAddressSpace - used : 0;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Processes and pipes

extern char** environ;

namespace {

void IgnoreBrokenPipes() {
  // A write to a pipe nobody reads fails with EPIPE instead of ending the process.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGPIPE, &ignore, nullptr);
    }
  });
}

void ReapLater(std::shared_ptr<ProcessObject> process) {
  {
    std::lock_guard<std::mutex> lock(process->mutex);
    if (process->done) return;
  }
  std::thread([process] {
    int status = 0;
    while (waitpid(process->pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::shared_ptr<ProcessObject> ProcessOf(HANDLE handle) {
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
  if (p.done) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(p.pid, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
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
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program file for a name: a name with a folder as it stands, one without in the
// program's folder, the current folder and the folders of PATH; each name is also tried
// without a ".exe" ending and in lower case. Empty when none is found.
std::string FindProgram(const std::string& name) {
  std::vector<std::string> names{name};
  std::string base = name;
  if (base.size() > 4) {
    std::string end = base.substr(base.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    if (end == ".exe") base.resize(base.size() - 4);
  }
  std::string lower = base;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const std::string& n : {base, lower})
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  if (name.find('/') != std::string::npos) {
    for (const std::string& n : names)
      if (IsProgram(n)) return n;
    return "";
  }
  std::vector<std::string> folders;
  std::string self;
  if (ModulePath(nullptr, self)) folders.push_back(self.substr(0, self.rfind('/') + 1));
  folders.push_back("./");
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    for (size_t at = 0; at <= all.size();) {
      size_t colon = all.find(':', at);
      if (colon == std::string::npos) colon = all.size();
      std::string folder = all.substr(at, colon - at);
      folders.push_back(folder.empty() ? "./" : folder + "/");
      at = colon + 1;
    }
  }
  for (const std::string& folder : folders)
    for (const std::string& n : names)
      if (IsProgram(folder + n)) return folder + n;
  return "";
}

// An environment block: "NAME=value" texts each ended by a zero, the block by another.
template <class Char>
std::vector<std::string> EnvironmentOf(const Char* block) {
  std::vector<std::string> env;
  for (const Char* p = block; *p;) {
    const Char* end = p;
    while (*end) ++end;
    if constexpr (sizeof(Char) == 2)
      env.push_back(UTF8Encode(std::u16string_view(reinterpret_cast<const char16_t*>(p),
                                                   static_cast<size_t>(end - p))));
    else
      env.push_back(UTF8Encode(AnsiToWide(std::string_view(p, static_cast<size_t>(end - p)))));
    p = end + 1;
  }
  return env;
}

HANDLE AddProcessHandle(const std::shared_ptr<ProcessObject>& process) {
  std::lock_guard<std::mutex> lock(gHandleMutex);
  KernelObject object;
  object.process = process;
  return NewHandle(std::move(object));
}

struct SpawnRequest {
  std::u16string app;
  std::u16string commandLine;
  std::u16string folder;
  bool hasFolder = false;
  std::vector<std::string> environment; // empty: the caller's
  bool customEnvironment = false;
  bool stdHandles = false;
  HANDLE std[3]{};
};

BOOL Spawn(const SpawnRequest& r, PROCESS_INFORMATION* info) {
  std::vector<std::u16string> args = SplitCommandLine(r.commandLine);
  if (args.empty() && r.app.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string program = FindProgram(WideNameToSystem(r.app.empty() ? args[0] : r.app));
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (args.empty()) args.push_back(r.app);
  std::vector<std::string> argStore;
  for (const auto& a : args) argStore.push_back(UTF8Encode(a));
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = r.environment;
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (r.stdHandles) {
    for (int n = 0; n < 3; ++n) {
      int fd = -1;
      if (r.std[n] && r.std[n] != INVALID_HANDLE_VALUE) {
        std::lock_guard<std::mutex> lock(gHandleMutex);
        auto it = gHandles.find(reinterpret_cast<uintptr_t>(r.std[n]));
        if (it != gHandles.end() && it->second.file) fd = it->second.file->fd;
      }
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
  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                        r.customEnvironment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    SetLastError(ErrnoToWinError(err));
    return FALSE;
  }
  auto process = std::make_shared<ProcessObject>();
  process->pid = pid;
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
  IgnoreBrokenPipes();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    SetLastError(ErrnoToWinError(errno));
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(gHandleMutex);
  HANDLE ends[2];
  for (int i = 0; i < 2; ++i) {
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
    while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    while (i < n && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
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
  r.hasFolder = folder && *folder;
  r.folder = std::u16string(WideZ(folder));
  if (environment) {
    r.customEnvironment = true;
    r.environment = (flags & CREATE_UNICODE_ENVIRONMENT)
                        ? EnvironmentOf(static_cast<const char16_t*>(environment))
                        : EnvironmentOf(static_cast<const char*>(environment));
  }
  TakeStartup(r, startup);
  return Spawn(r, info);
}

BOOL CreateProcessA(LPCSTR appName, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD flags, LPVOID environment, LPCSTR folder,
                    STARTUPINFOA* startup, PROCESS_INFORMATION* info) {
  SpawnRequest r;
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
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(p->mutex);
      if (Collect(*p, milliseconds == INFINITE)) return WAIT_OBJECT_0;
    }
    if (std::chrono::steady_clock::now() >= until) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  std::shared_ptr<ProcessObject> p = ProcessOf(process);
  if (!p || !exitCode) {
    if (p) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(p->mutex);
  *exitCode = Collect(*p, false) ? p->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  std::shared_ptr<ProcessObject> p = ProcessOf(process);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> lock(p->mutex);
  if (Collect(*p, false)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  p->terminated = true;
  p->terminateCode = exitCode;
  kill(p->pid, SIGKILL);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Character types

LPSTR CharNextExA(WORD codePage, LPCSTR p, DWORD) {
  if (!p || !*p) return const_cast<LPSTR>(p);
  UINT cp = codePage == CP_ACP ? GetACP() : codePage;
  auto b = static_cast<unsigned char>(*p);
  size_t len = 1;
  if (cp == CP_UTF8) {
    len = b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 && b <= 0xDF ? 2 : 1;
    if (b >= 0xF8) len = 1;
    // Only as far as the continuation bytes go.
    size_t n = 1;
    while (n < len && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
    len = n;
  } else if (IsDBCSLeadByteEx(cp, b) && p[1]) {
    len = 2;
  }
  return const_cast<LPSTR>(p + len);
}

namespace {

bool InRanges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  for (const auto& [lo, hi] : ranges)
    if (c >= lo && c <= hi) return true;
  return false;
}

bool IsRightToLeft(char32_t c) {
  return InRanges(c, {{0x0590, 0x05FF}, {0x0600, 0x065F}, {0x066A, 0x06FF}, {0x0700, 0x08FF},
                      {0xFB1D, 0xFDFF}, {0xFE70, 0xFEFF}});
}

bool IsNonSpacing(char32_t c) {
  return InRanges(c, {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},
                      {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},
                      {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
                      {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
                      {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF},
                      {0xFE20, 0xFE2F}});
}

WORD Type1(char32_t c) {
  locale_t l = Utf8Locale();
  auto w = static_cast<wint_t>(c);
  WORD t = 0;
  if (iswupper_l(w, l)) t |= C1_UPPER;
  if (iswlower_l(w, l)) t |= C1_LOWER;
  if (c >= '0' && c <= '9') t |= C1_DIGIT;
  if (iswspace_l(w, l)) t |= C1_SPACE;
  if (iswpunct_l(w, l) && !iswalnum_l(w, l)) t |= C1_PUNCT;
  if (iswcntrl_l(w, l)) t |= C1_CNTRL;
  if (c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000) t |= C1_BLANK;
  if (iswxdigit_l(w, l)) t |= C1_XDIGIT;
  if (iswalpha_l(w, l) && !(t & C1_DIGIT)) t |= C1_ALPHA;
  if (t || iswprint_l(w, l) || IsNonSpacing(c)) t |= C1_DEFINED;
  return t;
}

WORD Type2(char32_t c) {
  if (c >= '0' && c <= '9') return C2_EUROPENUMBER;
  if (c == '+' || c == '-') return C2_EUROPESEPARATOR;
  if (c == '#' || c == '$' || c == '%' || (c >= 0xA2 && c <= 0xA5) || c == 0xB0 || c == 0x20AC)
    return C2_EUROPETERMINATOR;
  if ((c >= 0x0660 && c <= 0x0669) || c == 0x066B || c == 0x066C) return C2_ARABICNUMBER;
  if (c == ',' || c == '.' || c == ':' || c == '/' || c == 0xA0) return C2_COMMONSEPARATOR;
  if (c == '\n' || c == '\r' || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 || c == 0x2029)
    return C2_BLOCKSEPARATOR;
  if (c == '\t' || c == 0x0B || c == 0x1F) return C2_SEGMENTSEPARATOR;
  if (c == ' ' || c == 0x0C || c == 0x2028 || (c >= 0x2000 && c <= 0x200A) || c == 0x3000)
    return C2_WHITESPACE;
  if (IsRightToLeft(c) && !IsNonSpacing(c)) return C2_RIGHTTOLEFT;
  WORD t1 = Type1(c);
  if (t1 & C1_ALPHA) return C2_LEFTTORIGHT;
  if ((t1 & C1_CNTRL) || IsNonSpacing(c) || !(t1 & C1_DEFINED)) return C2_NOTAPPLICABLE;
  return C2_OTHERNEUTRAL;
}

WORD Type3(char32_t c) {
  WORD t = 0;
  if (IsNonSpacing(c)) t |= C3_NONSPACING;
  if (c >= 0x0300 && c <= 0x036F) t |= C3_DIACRITIC;
  WORD t1 = Type1(c);
  if ((t1 & C1_PUNCT) && !(t1 & C1_ALPHA) && !(t & C3_NONSPACING)) t |= C3_SYMBOL;
  if (c >= 0x30A0 && c <= 0x30FF) t |= C3_KATAKANA;
  if (c >= 0x3040 && c <= 0x309F) t |= C3_HIRAGANA;
  if (c < 0x7F || (c >= 0xFF61 && c <= 0xFFDC)) t |= C3_HALFWIDTH;
  if ((c >= 0xFF01 && c <= 0xFF60) || (c >= 0x3000 && c <= 0x303F)) t |= C3_FULLWIDTH;
  if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
      (c >= 0x20000 && c <= 0x2FFFF))
    t |= C3_IDEOGRAPH | C3_FULLWIDTH;
  if (c == 0x0640) t |= C3_KASHIDA;
  if (t1 & C1_ALPHA) t |= C3_ALPHA;
  return t;
}

} // namespace

BOOL GetStringTypeExW(LCID, DWORD infoType, LPCWSTR text, int count, WORD* types) {
  if (!text || !types || count < -1 || !Utf8Locale() ||
      (infoType != CT_CTYPE1 && infoType != CT_CTYPE2 && infoType != CT_CTYPE3)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t n = count == -1 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(count);
  for (size_t i = 0; i < n;) {
    size_t at = i;
    char32_t c = NextChar(text, n, i);
    WORD t = infoType == CT_CTYPE1 ? Type1(c) : infoType == CT_CTYPE2 ? Type2(c) : Type3(c);
    for (size_t k = at; k < i; ++k) types[k] = t;
  }
  return TRUE;
}

BOOL GetStringTypeExA(LCID locale, DWORD infoType, LPCSTR text, int count, WORD* types) {
  if (!text || !types || count < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t n = count == -1 ? std::strlen(text) : static_cast<size_t>(count);
  // Each character's flags go to every byte it is made of.
  for (size_t i = 0; i < n;) {
    const char* next = CharNextExA(CP_ACP, text + i, 0);
    size_t len = std::max<size_t>(1, static_cast<size_t>(next - (text + i)));
    len = std::min(len, n - i);
    std::u16string w = AnsiToWide(std::string_view(text + i, len));
    WORD t = 0;
    if (!w.empty()) {
      std::vector<WORD> wt(w.size());
      if (!GetStringTypeExW(locale, infoType, w.c_str(), static_cast<int>(w.size()), wt.data()))
        return FALSE;
      t = wt[0];
    }
    for (size_t k = 0; k < len; ++k) types[i + k] = t;
    i += len;
  }
  return TRUE;
}
