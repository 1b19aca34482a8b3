// Run-time core: Format, number and string helpers, UTF conversions, files, dates.
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Utf16.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------
// System errors

std::string SysErrorMessage(uint32_t errorCode) {
  // A failed FormatMessageA returns a length of 0, so the text comes out empty and the
  // uninitialised buffer is not read. IGNORE_INSERTS leaves "%1" and the like in a message as they
  // stand, since no arguments are passed for them.
  char buffer[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, errorCode, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  // System messages usually end in a full stop and a line break; these go so that the text can
  // stand inside another message. The cast keeps bytes from 0x80 up, which are negative where char
  // is signed, from passing for blanks.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}

void RaiseLastOSError() {
  // Read before anything else is called, since a later system call may replace the code. Both ways
  // out of this function throw.
  DWORD code = GetLastError();
  if (code == 0) throw EOSError("A call to an OS function failed");
  throw EOSError(Format("System Error.  Code: %d.\r\n%s", {code, SysErrorMessage(code)}));
}

// ---------------------------------------------------------------------------
// Format

namespace {

// Being noreturn lets the callers go on without a return or a value after it: the float case in
// Format leaves v unset on the branch that ends here.
[[noreturn]] void FormatError(std::string_view fmt) {
  throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

// A comma goes in wherever a multiple of three integer digits is still to come: "-1234567.89" has
// 6 digits left after the "1" and 3 after the "4", which gives "-1,234,567.89". The sign is copied
// first and not counted, so "-123" gets no comma after the minus.
std::string GroupThousands(const std::string& digits) {
  // digits: optional '-' then decimal digits, maybe followed by ".fraction"
  size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  size_t dot = digits.find('.');
  size_t intEnd = dot == std::string::npos ? digits.size() : dot;
  std::string out = digits.substr(0, start);
  for (size_t i = start; i < intEnd; ++i) {
    out += digits[i];
    size_t left = intEnd - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  out += digits.substr(intEnd);
  return out;
}

} // namespace

// Each specifier is read as %[index:][-][width][.precision]type and takes the argument at next,
// which then moves on by one. Arguments left over at the end are ignored; a missing one, or one of
// the wrong kind, raises EConvertError.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string out;
  const FormatArg* argv = args.begin();
  size_t argc = args.size();
  size_t next = 0;
  size_t i = 0;
  // Takes the argument behind a "*". It comes before the value itself in the list: "%*.*f" with 8,
  // 3, 1.5 gives width 8, precision 3 and the text "   1.500".
  auto takeInt = [&]() -> int64_t {
    if (next >= argc || argv[next].GetKind() == FormatArg::Kind::Float ||
        argv[next].GetKind() == FormatArg::Kind::Str)
      FormatError(fmt);
    return argv[next++].AsInt();
  };
  while (i < fmt.size()) {
    char c = fmt[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= fmt.size()) FormatError(fmt);
    if (fmt[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // [index:]
    size_t save = i;
    // Digits here may be an index or already the width; only the ":" after them tells. Without it,
    // i goes back to save and the same digits are read again below, as with the 5 of "%5d".
    int64_t num = -1;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
      num = (num < 0 ? 0 : num) * 10 + (fmt[i] - '0');
      // The bound keeps a long run of digits from overflowing num.
      if (num > 1000000) FormatError(fmt);
      ++i;
    }
    if (i < fmt.size() && fmt[i] == ':' && num >= 0) {
      // An index also moves the place from which later specifiers count: after "%0:d" a plain "%d"
      // takes argument 1. Whether the index exists is tested when the argument is taken.
      next = static_cast<size_t>(num);
      ++i;
    } else {
      i = save;
    }
    bool left = false;
    if (i < fmt.size() && fmt[i] == '-') {
      left = true;
      ++i;
    }
    int64_t width = -1, prec = -1;
    if (i < fmt.size() && fmt[i] == '*') {
      width = takeInt();
      ++i;
    } else {
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        width = (width < 0 ? 0 : width) * 10 + (fmt[i++] - '0');
        if (width > 1000000) FormatError(fmt);
      }
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      // A "." with no digits after it means precision 0, which differs from no precision (-1):
      // "%.f" shows no decimals, "%f" shows two.
      prec = 0;
      if (i < fmt.size() && fmt[i] == '*') {
        prec = takeInt();
        ++i;
      } else {
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
          prec = prec * 10 + (fmt[i++] - '0');
          if (prec > 1000000) FormatError(fmt);
        }
      }
    }
    if (i >= fmt.size() || next >= argc) FormatError(fmt);
    // Setting bit 0x20 folds a letter to lower case, so "%D" and "%d" are the same.
    char type = static_cast<char>(fmt[i++] | 0x20);
    const FormatArg& a = argv[next++];
    std::string piece;
    char buf[128];
    switch (type) {
    case 'd':
    case 'u': {
      if (a.GetKind() == FormatArg::Kind::Float || a.GetKind() == FormatArg::Kind::Str)
        FormatError(fmt);
      bool neg = false;
      std::string digits;
      if (type == 'd' && a.GetKind() == FormatArg::Kind::Int) {
        int64_t v = a.AsInt();
        neg = v < 0;
        // Negated as unsigned, because the magnitude of INT64_MIN does not fit in an int64_t.
        uint64_t mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        digits = std::to_string(mag);
      } else {
        // "%u" shows a signed argument as its low 32 bits, so -1 prints as 4294967295. Integers of
        // another kind print unsigned, under "%d" too.
        digits = std::to_string(type == 'u' && a.GetKind() == FormatArg::Kind::Int
                                    ? static_cast<uint64_t>(static_cast<uint32_t>(a.AsInt()))
                                    : a.AsUInt());
      }
      // For integers the precision is the least number of digits, with the sign not counted:
      // "%.3d" of -5 gives "-005".
      if (prec > 0 && static_cast<int64_t>(digits.size()) < prec)
        digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
      piece = (neg ? "-" : "") + digits;
      break;
    }
    case 'x': {
      if (a.GetKind() == FormatArg::Kind::Float || a.GetKind() == FormatArg::Kind::Str)
        FormatError(fmt);
      uint64_t v = a.AsUInt();
      // A signed value within the int32_t range is shown as 32 bits, so -1 gives "FFFFFFFF" and
      // not sixteen digits.
      if (a.GetKind() == FormatArg::Kind::Int && a.AsInt() >= INT32_MIN && a.AsInt() <= INT32_MAX)
        v = static_cast<uint32_t>(a.AsInt());
      std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
      piece = buf;
      if (prec > 0 && static_cast<int64_t>(piece.size()) < prec)
        piece.insert(0, static_cast<size_t>(prec) - piece.size(), '0');
      break;
    }
    case 'e':
    case 'f':
    case 'g':
    case 'n': {
      long double v;
      if (a.GetKind() == FormatArg::Kind::Float)
        v = a.AsFloat();
      else if (a.GetKind() == FormatArg::Kind::Str)
        FormatError(fmt);
      else
        v = static_cast<long double>(a.AsInt());
      int p = static_cast<int>(prec < 0 ? (type == 'g' ? 15 : (type == 'e' ? 15 : 2)) : prec);
      if (p > 100) p = 100;
      // NaN and infinity are spelled out here, so that GroupThousands is handed digits only.
      if (std::isnan(v))
        piece = "NAN";
      else if (std::isinf(v))
        piece = v < 0 ? "-INF" : "INF";
      else if (type == 'e') {
        // The precision of "%e" counts all significant digits, while that of snprintf counts those
        // after the point, hence p - 1: "%.3e" of 1234.5 gives "1.23E+03".
        std::snprintf(buf, sizeof buf, "%.*LE", p > 0 ? p - 1 : 0, v);
        piece = buf;
      } else if (type == 'g') {
        std::snprintf(buf, sizeof buf, "%.*LG", p, v);
        piece = buf;
      } else {
        std::snprintf(buf, sizeof buf, "%.*Lf", p, v);
        piece = type == 'n' ? GroupThousands(buf) : std::string(buf);
      }
      break;
    }
    case 's':
      if (a.GetKind() != FormatArg::Kind::Str) FormatError(fmt);
      piece = std::string(a.AsStr());
      // For strings the precision is the greatest length, counted in bytes and not in characters.
      if (prec >= 0 && static_cast<int64_t>(piece.size()) > prec)
        piece.resize(static_cast<size_t>(prec));
      break;
    default:
      FormatError(fmt);
    }
    // The width pads but does not cut. It pads with blanks even when written with a leading zero:
    // "%05d" of 7 gives four blanks and "7". Leading zeros come from the precision.
    if (width > static_cast<int64_t>(piece.size())) {
      size_t pad = static_cast<size_t>(width) - piece.size();
      if (left)
        piece.append(pad, ' ');
      else
        piece.insert(0, pad, ' ');
    }
    out += piece;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Numbers and byte strings

std::string IntToStr(int64_t value) {
  return std::to_string(value);
}

std::string IntToHex(uint64_t value, int digits) {
  char buf[32];
  // The digits argument is a least width, so a larger value is shown whole: 0x1234 with 2 digits
  // gives "1234". With the bound of 16 the result fits buf.
  std::snprintf(buf, sizeof buf, "%0*llX", digits < 0 ? 0 : (digits > 16 ? 16 : digits),
                static_cast<unsigned long long>(value));
  return buf;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Leading blanks and a sign are accepted, trailing blanks are not. A sign or prefix with no digits
// after it fails. On failure value is left as it was, so callers must look at the result first.
bool TryStrToInt64(const std::string& s, int64_t& value) {
  size_t i = 0, n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t'))
    ++i;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  if (i < n && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= n) return false;
  // The negative side reaches one further, so that -9223372036854775808 can be read.
  uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  uint64_t v = 0;
  for (; i < n; ++i) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // Tests before multiplying that v * base + d stays within limit. With v = 922337203685477580
    // in decimal, a positive number may still take the digit 7 but not 8; a negative one may take
    // 8.
    if (v > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  value = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

int64_t StrToInt64(const std::string& s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) throw EConvertError("'" + s + "' is not a valid integer value");
  return v;
}

int32_t StrToInt(const std::string& s) {
  int64_t v = StrToInt64(s);
  // Hexadecimal input is held to the same signed range: "$FFFFFFFF" is read as 4294967295 and
  // refused, not taken as -1.
  if (v < INT32_MIN || v > INT32_MAX)
    throw EConvertError("'" + s + "' is not a valid integer value");
  return static_cast<int32_t>(v);
}

int64_t StrToInt64Def(const std::string& s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

int32_t StrToIntDef(const std::string& s, int32_t def) {
  int64_t v;
  if (!TryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int32_t>(v);
}

std::string TrimLeft(const std::string& s) {
  size_t b = 0;
  // Control characters such as tab and line break count as blanks too. The cast keeps bytes from
  // 0x80 up.
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ')
    ++b;
  return s.substr(b);
}

std::string TrimRight(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ')
    --e;
  return s.substr(0, e);
}

std::string Trim(const std::string& s) {
  return TrimLeft(TrimRight(s));
}

std::string UpperCase(const std::string& s) {
  std::string r = s;
  // Only ASCII letters change; bytes from 0x80 up stay, so UTF-8 text remains valid.
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

int CompareStr(const std::string& a, const std::string& b) {
  int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Compares byte by byte with ASCII letters folded to upper case, in place: called for
// every style and font look-up, so it makes no copies.
int CompareText(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    // Folding to upper case settles the order against the characters between "Z" and "a": "_"
    // sorts after every letter.
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool SameText(const std::string& a, const std::string& b) {
  // Folding does not change a length, so texts of different length are told apart without looking
  // at their bytes.
  return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string StringReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
  // An empty from would be found at pos again and again without moving on, and the loop would not
  // end.
  if (from.empty()) return s;
  std::string r;
  size_t pos = 0;
  for (;;) {
    size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    r.append(s, pos, hit - pos);
    r += to;
    // The search goes on behind the match in s, so inserted text is not searched again: replacing
    // "aa" by "b" in "aaa" gives "ba".
    pos = hit + from.size();
  }
  r.append(s, pos, std::string::npos);
  return r;
}

// ---------------------------------------------------------------------------
// UTF conversions

size_t Utf8Next(const char* p, size_t n, char32_t& cp) {
  // Decodes one character and returns the bytes used, at least 1, so a caller's loop moves on even
  // through malformed input. n must be at least 1, as the first byte is read without a test. E2 82
  // AC gives 0x2, then 0x82, then 0x20AC.
  auto b = [&](size_t i) { return static_cast<unsigned char>(p[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  // The sequence's length, the bits of its lead byte, and the range its second byte must
  // be in: narrower after E0 and F0 (no overlong form), ED (no surrogate) and F4 (nothing
  // beyond U+10FFFF).
  size_t len;
  char32_t v;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, v = c & 0x0F;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, v = c & 0x07;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    cp = 0xFFFD;
    return 1;
  }
  for (size_t i = 1; i < len; ++i) {
    if (i >= n || b(i) < low || b(i) > high) {
      cp = 0xFFFD;
      // Only the bytes that fitted are used up; the offending one starts the next character. E2 82
      // 41 gives U+FFFD for two bytes, then "A".
      return i;
    }
    v = (v << 6) | (b(i) & 0x3F);
    low = 0x80, high = 0xBF;
  }
  cp = v;
  return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (IsSurrogate(cp) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

WideString UTF8Decode(std::string_view s) {
  WideString w;
  w.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    i += Utf8Next(s.data() + i, s.size() - i, cp);
    AppendUtf16(w, cp);
  }
  return w;
}

std::string UTF8Encode(std::u16string_view w) {
  std::string s;
  // A UTF-16 unit needs at most 3 bytes; a surrogate pair takes 4 for its two units.
  s.reserve(w.size() * 3);
  size_t i = 0;
  while (i < w.size()) {
    char32_t cp;
    i += Utf16Next(w.data() + i, w.size() - i, cp);
    AppendUtf8(s, cp);
  }
  return s;
}

WideString AnsiToWide(std::string_view s) {
  return CodePageToWide(CP_ACP, s);
}

std::string WideToAnsi(std::u16string_view w) {
  return WideToCodePage(CP_ACP, w);
}

std::string AnsiToUtf8(std::string_view s) {
  if (GetACP() == CP_UTF8) return std::string(s);
  return UTF8Encode(AnsiToWide(s));
}

std::string Utf8ToAnsi(std::string_view s) {
  if (GetACP() == CP_UTF8) return std::string(s);
  return WideToAnsi(UTF8Decode(s));
}

// ---------------------------------------------------------------------------
// Files and paths

std::string AnsiNameToSystem(const std::string& name) {
  // File names are held in the ANSI code page, while the system calls here are given UTF-8.
  return AnsiToUtf8(name);
}

bool FileExists(const std::string& name) {
  struct stat st;
  // stat follows symbolic links, so a link whose target is gone does not exist here. Anything
  // other than a directory counts as a file.
  return !name.empty() && stat(AnsiNameToSystem(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& name) {
  struct stat st;
  return !name.empty() && stat(AnsiNameToSystem(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& name) {
  return unlink(AnsiNameToSystem(name).c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return std::rename(AnsiNameToSystem(from).c_str(), AnsiNameToSystem(to).c_str()) == 0;
}

bool CreateDir(const std::string& name) {
  return mkdir(AnsiNameToSystem(name).c_str(), 0777) == 0;
}

bool ForceDirectories(const std::string& name) {
  // The absolute path makes the recursion over the parents end, at "/" at the latest.
  std::string dir = ExcludeTrailingPathDelimiter(ExpandFileName(name));
  if (dir.empty() || DirectoryExists(dir)) return true;
  std::string parent = ExtractFileDir(dir);
  if (parent != dir && !ForceDirectories(parent)) return false;
  // The second test covers a directory that someone else made in the meantime.
  return CreateDir(dir) || DirectoryExists(dir);
}

namespace {
std::string SystemCurrentDir() {
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return buf.data();
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
}
} // namespace

std::string GetCurrentDir() {
  return Utf8ToAnsi(SystemCurrentDir());
}

// Works on the text alone: links are not resolved and the path need not exist. "../a/./b" under
// "/home/u" gives "/home/a/b", and ".." at the root stays there. Takes and returns the system's
// encoding, unlike ExpandFileName.
std::string ExpandSystemFileName(const std::string& name) {
  std::string path = name;
  if (path.empty() || path[0] != '/')
    path = IncludeTrailingPathDelimiter(SystemCurrentDir()) + path;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts)
    out += "/" + p;
  if (out.empty()) out = "/";
  // keep a trailing delimiter that the caller gave
  if (path.size() > 1 && path.back() == '/' && out.back() != '/') out += '/';
  return out;
}

std::string ExpandFileName(const std::string& name) {
  return Utf8ToAnsi(ExpandSystemFileName(AnsiNameToSystem(name)));
}

std::string ExtractFilePath(const std::string& name) {
  size_t p = name.rfind('/');
  return p == std::string::npos ? std::string() : name.substr(0, p + 1);
}

std::string ExtractFileDir(const std::string& name) {
  size_t p = name.rfind('/');
  if (p == std::string::npos) return std::string();
  if (p == 0) return "/";
  return name.substr(0, p);
}

std::string ExtractFileName(const std::string& name) {
  size_t p = name.rfind('/');
  return p == std::string::npos ? name : name.substr(p + 1);
}

std::string ExtractFileExt(const std::string& name) {
  size_t p = name.rfind('.');
  size_t d = name.rfind('/');
  // A dot in a directory name is no extension: "/a.d/file" has none. The result includes its dot,
  // so ChangeFileExt needs ext with one as well.
  if (p == std::string::npos || (d != std::string::npos && p < d)) return std::string();
  return name.substr(p);
}

std::string ChangeFileExt(const std::string& name, const std::string& ext) {
  std::string old = ExtractFileExt(name);
  return name.substr(0, name.size() - old.size()) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& name) {
  // An empty name becomes "/", the root, and not the current directory.
  return (!name.empty() && name.back() == '/') ? name : name + "/";
}

std::string ExcludeTrailingPathDelimiter(const std::string& name) {
  return (name.size() > 1 && name.back() == '/') ? name.substr(0, name.size() - 1) : name;
}

int64_t FileSizeOf(const std::string& name) {
  struct stat st;
  if (stat(AnsiNameToSystem(name).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// ---------------------------------------------------------------------------
// Dates

namespace {

// Days from 0001-01-01 (proleptic Gregorian) for year/month/day.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count to the year before, so that years begin in March and a leap day
  // falls at the end. An era is 400 years, or 146097 days. 2000-03-01 gives era 5 with doe 0, and
  // 5 * 146097 - 719468 = 11017.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468; // days since 1970-01-01
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // The corrections take out the leap days, so that the last day of a leap year does not open the
  // next one. 2000-02-29 has doe 146096: (146096 - 100 + 4 - 1) / 365 = 399, where a plain
  // division would give 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

constexpr int64_t kUnixEpochAsDateTime = 25569; // 1970-01-01 as TDateTime

} // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

TDateTime EncodeDate(int year, int month, int day) {
  // month must be 1 to 12. A day past the end of its month runs on into the next: April 31 gives
  // May 1.
  return static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochAsDateTime);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  // Truncation goes towards zero, and DecodeTime takes the fraction without its sign: -1.25 is
  // 06:00 on 1899-12-29, the day before day 0.
  CivilFromDays(static_cast<int64_t>(std::trunc(dt)) - kUnixEpochAsDateTime, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
  double frac = std::fabs(dt - std::trunc(dt));
  // Rounded, since most times have no exact binary fraction and cutting off could lose a
  // millisecond.
  int64_t ms = static_cast<int64_t>(std::nearbyint(frac * 86400000.0));
  // Rounding up to a full day would give hour 24, and DecodeDate would not move to the next date
  // with it.
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

TDateTime Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t t = ts.tv_sec;
  struct tm lt;
  localtime_r(&t, &lt);
  // Local time. tm_year counts from 1900 and tm_mon from 0; the milliseconds come from the same
  // clock reading as the seconds.
  return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
         EncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}
