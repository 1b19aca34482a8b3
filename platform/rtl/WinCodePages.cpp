// Code pages: the system ANSI code page, conversions between code pages and UTF-16 over
// iconv (single-byte pages through tables built once), and the code-page queries.
#include "platform/rtl/WinBase.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf16.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// ---------------------------------------------------------------------------
// Code pages

namespace {

// Zero means the page has not been read yet, so zero can never stand for a chosen page.
std::atomic<UINT> gACP{0};

// The environment is consulted only while gACP is zero. Two threads arriving together may both
// compute the value, which does no harm because they store the same result. IsValidCodePage never
// calls back into this function, so the check cannot recurse.
UINT ReadACP() {
  UINT cp = gACP.load();
  if (cp != 0) return cp;
  cp = CP_UTF8;
  if (const char* env = std::getenv("VELLUMOR_ACP")) {
    // Text that is not a number gives 0 and fails the range test, leaving UTF-8. A value of "1251"
    // is taken if iconv knows that page.
    long v = std::strtol(env, nullptr, 10);
    if (v > 0 && v < 65536 && IsValidCodePage(static_cast<UINT>(v))) cp = static_cast<UINT>(v);
  }
  gACP.store(cp);
  return cp;
}

// Turns the pseudo code pages into real ones. Callers do this before IsValidCodePage, which
// rejects the small pseudo values.
UINT Resolve(UINT cp) {
  switch (cp) {
  case CP_ACP:
  case CP_THREAD_ACP:
    return ReadACP();
  case CP_OEMCP:
    return GetOEMCP();
  case CP_MACCP:
    return 10000;
  default:
    return cp;
  }
}

// iconv's name for a Windows code page.
std::string IconvName(UINT cp) {
  switch (cp) {
  case 20127:
    return "ASCII";
  case 10000:
    return "MACINTOSH";
  case 20866:
    return "KOI8-R";
  case 21866:
    return "KOI8-U";
  case 20932:
    return "EUC-JP";
  case 51932:
    return "EUC-JP";
  case 51936:
    return "EUC-CN";
  case 51949:
    return "EUC-KR";
  case 50220:
    return "ISO-2022-JP";
  case 52936:
    return "HZ";
  case 54936:
    return "GB18030";
  case 65000:
    return "UTF-7";
  default:
    // The ISO pages are numbered in step with their parts: 28591 gives ISO-8859-1 and 28605 gives
    // ISO-8859-15.
    if (cp >= 28591 && cp <= 28606) return "ISO-8859-" + std::to_string(cp - 28590);
    return "CP" + std::to_string(cp);
  }
}

// Pages listed here go through the lookup tables and report a MaxCharSize of 1. A page belongs in
// the list only if each of its bytes stands alone as one character.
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

// The table is built under the lock and not changed afterwards, and entries are never erased, so
// the returned pointer can be read without the lock.
const SingleByteTable* GetSingleByteTable(UINT cp) {
  std::lock_guard<std::mutex> lock(gTableMutex);
  auto it = Tables().find(cp);
  if (it != Tables().end()) return it->second.get();
  iconv_t cd = iconv_open("UTF-16LE", IconvName(cp).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // The failure is remembered as a null entry, so iconv is not asked again. Decode and Encode
    // then fall through to their general iconv path.
    Tables()[cp] = nullptr;
    return nullptr;
  }
  auto table = std::make_unique<SingleByteTable>();
  // Counting down lets a lower byte overwrite a higher one in fromWide when both decode to the
  // same character.
  for (int b = 255; b >= 0; --b) {
    char in = static_cast<char>(b);
    char out[8];
    char* ip = &in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    // Returns the converter to its initial state, so that nothing left from the previous byte
    // affects this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char16_t w = static_cast<char16_t>(b);
    // Only a result of exactly one UTF-16 unit (two bytes) is accepted. Otherwise w keeps the
    // byte's own value, so byte 0x81 of 1252 becomes U+0081 when iconv leaves it undefined.
    if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == sizeof out - 2)
      w = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                (static_cast<unsigned char>(out[1]) << 8));
    table->toWide[static_cast<size_t>(b)] = w;
    table->fromWide[w] = static_cast<unsigned char>(b); // lowest byte wins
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

char16_t DefaultUnicodeChar(UINT cp) {
  return cp == 932 ? u'\u30FB' : u'\uFFFD';
}

// Decodes s; sets *invalid when some input did not decode.
std::u16string Decode(UINT cp, std::string_view s, bool* invalid) {
  std::u16string w;
  if (cp == CP_UTF8) {
    // No character takes more units than it has bytes.
    w.reserve(s.size());
    // The flag is only ever set here, never cleared, so the caller must start it as false.
    size_t i = 0;
    while (i < s.size()) {
      if (static_cast<unsigned char>(s[i]) < 0x80) {
        w += static_cast<char16_t>(s[i++]);
        continue;
      }
      char32_t c;
      size_t used = Utf8Next(s.data() + i, s.size() - i, c);
      // U+FFFD marks a malformed sequence, but it can also be real input. Only the exact three
      // bytes EF BF BD count as a valid U+FFFD.
      if (c == 0xFFFD && !(used == 3 && std::memcmp(s.data() + i, "\xEF\xBF\xBD", 3) == 0))
        *invalid = true;
      i += used;
      AppendUtf16(w, c);
    }
    return w;
  }
  if (IsSingleByteName(cp)) {
    if (const SingleByteTable* t = GetSingleByteTable(cp)) {
      w.resize(s.size());
      for (size_t i = 0; i < s.size(); ++i)
        w[i] = t->toWide[static_cast<unsigned char>(s[i])];
      return w;
    }
  }
  iconv_t cd = iconv_open("UTF-16LE", IconvName(cp).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *invalid = true;
    return w;
  }
  // The size only affects the number of rounds: when the buffer fills up, iconv reports E2BIG and
  // the loop carries on with the rest.
  std::vector<char> out(s.size() * 4 + 16);
  char* ip = const_cast<char*>(s.data());
  size_t il = s.size();
  while (il > 0) {
    // The output pointer starts afresh on each round, while ip and il keep their progress through
    // the input.
    char* op = out.data();
    size_t ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    // Whatever was decoded before an error is appended first, so the replacement character lands
    // in the right place.
    for (char* p = out.data(); p + 1 < op; p += 2)
      w += static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                 (static_cast<unsigned char>(p[1]) << 8));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (truncated at the end): skip one byte
      *invalid = true;
      w += DefaultUnicodeChar(cp);
      // Skipping a single byte lets decoding resume at the next one. A lone lead byte 0x81 at the
      // end of 932 text thus yields one U+30FB.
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
    // One unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two units.
    s.reserve(w.size() * 3);
    size_t i = 0;
    while (i < w.size()) {
      char32_t c;
      const size_t units = Utf16Next(w.data() + i, w.size() - i, c);
      // A surrogate that was consumed alone has no partner, so the text cannot be represented
      // faithfully.
      if (units == 1 && IsSurrogate(w[i])) *usedDefault = true;
      i += units;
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
  // One character is converted per call, so a failure replaces just that character and leaves its
  // neighbours alone.
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t c;
    const size_t units = Utf16Next(w.data() + i, w.size() - i, c);
    char in[4];
    for (size_t k = 0; k < units; ++k) {
      // The low byte goes first to match "UTF-16LE": U+3042 is passed as 0x42, 0x30.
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
    // The loop's own increment supplies the last step, so a pair advances i by two in total.
    i += units - 1;
  }
  // flush any shift state (stateful encodings)
  char out[16];
  // In 50220, text that ends in Japanese still needs the escape sequence back to ASCII. Stateless
  // pages add nothing here.
  char* op = out;
  size_t ol = sizeof out;
  iconv(cd, nullptr, nullptr, &op, &ol);
  s.append(out, static_cast<size_t>(op - out));
  iconv_close(cd);
  return s;
}

} // namespace

UINT GetACP() {
  return ReadACP();
}

// Derived from the ANSI page: 1251 pairs with 866, 1252 with 850, UTF-8 stays UTF-8, and the
// remaining pages get 437.
UINT GetOEMCP() {
  UINT acp = ReadACP();
  if (acp == CP_UTF8) return CP_UTF8;
  if (acp == 1251) return 866;
  return acp == 1252 ? 850 : 437;
}

// The page is stored unchecked. Storing 0 makes the next ReadACP read the environment again.
void SetACPForTesting(UINT codePage) {
  gACP.store(codePage);
}

BOOL IsValidCodePage(UINT codePage) {
  if (codePage == CP_UTF8 || codePage == CP_UTF7) return TRUE;
  // This also turns away CP_ACP and the other pseudo pages, which must be resolved first.
  if (codePage < 37) return FALSE;
  // Function-local statics are ready even when a conversion runs during another file's static
  // initialisation. The answer for each page is kept, so iconv_open is tried once per page.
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
  if (cp == CP_UTF8)
    info->MaxCharSize = 4;
  else if (cp == CP_UTF7)
    info->MaxCharSize = 5;
  else if (IsSingleByteName(cp))
    info->MaxCharSize = 1;
  else {
    info->MaxCharSize = 2;
    // lead-byte ranges of the double-byte code pages
    const BYTE* ranges = nullptr;
    static const BYTE r932[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
    static const BYTE r936[] = {0x81, 0xFE, 0, 0};
    static const BYTE r949[] = {0x81, 0xFE, 0, 0};
    static const BYTE r950[] = {0x81, 0xFE, 0, 0};
    if (cp == 932)
      ranges = r932;
    else if (cp == 936 || cp == 54936)
      ranges = r936;
    else if (cp == 949)
      ranges = r949;
    else if (cp == 950)
      ranges = r950;
    // The ranges are pairs of first and last byte ended by a zero. The earlier memset leaves the
    // unused part of LeadByte zero, which is the end mark IsDBCSLeadByteEx stops at.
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
  // For 932, 0x83 lies within 0x81 to 0x9F and is a lead byte, while 0xB1 falls between the two
  // ranges and is not.
  for (size_t i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
    if (testChar >= info.LeadByte[i] && testChar <= info.LeadByte[i + 1]) return TRUE;
  return FALSE;
}

// Undecodable input is replaced without notice. A page that iconv cannot open gives an empty
// string.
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
  // With -1 the terminator is converted and counted too, so "abc" gives 4. With an explicit length
  // nothing is added.
  size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  bool invalid = false;
  std::u16string w = Decode(cp, std::string_view(src, n), &invalid);
  // Without the flag, invalid input still succeeds and carries replacement characters.
  if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // A zero dstLen asks for the needed size, which is why dst may be null in that case.
  if (dstLen == 0) return static_cast<int>(w.size());
  // The length is checked before copying, so a short buffer is left untouched.
  if (w.size() > static_cast<size_t>(dstLen)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, w.data(), w.size() * sizeof(char16_t));
  return static_cast<int>(w.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
  UINT cp = Resolve(codePage);
  // UTF-8 and UTF-7 accept neither a default character nor a place to report its use, so passing
  // either one is an error.
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst) ||
      !IsValidCodePage(cp) ||
      ((cp == CP_UTF8 || cp == CP_UTF7) && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (srcLen == -1) {
    while (src[n])
      ++n;
    ++n;
  } else {
    n = static_cast<size_t>(srcLen);
  }
  bool used = false;
  std::string s =
      Encode(cp, std::u16string_view(src, n), defaultChar ? defaultChar[0] : '?', &used);
  if (cp == CP_UTF8 && used && (flags & WC_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // Set before the size is looked at, so a size query or a short buffer still reports whether a
  // replacement took place.
  if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  if (dstLen == 0) return static_cast<int>(s.size());
  if (s.size() > static_cast<size_t>(dstLen)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, s.data(), s.size());
  return static_cast<int>(s.size());
}
