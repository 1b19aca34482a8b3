// Locale services: the locale's code-page answers, keyboard layouts, case mapping and
// string comparison by Windows sort weights, and character types.
#include "platform/rtl/WinBase.h"
#include "platform/rtl/WinBaseInternal.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf16.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

using namespace winbase_detail;

// ---------------------------------------------------------------------------
// Locale services

int GetLocaleInfoA(LCID locale, DWORD type, LPSTR data, int size) {
  // Only the default ANSI code page can be asked for. A null buffer is accepted with size 0 alone,
  // which asks for the length.
  if (type != LOCALE_IDEFAULTANSICODEPAGE || size < 0 || (size > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp;
  // The low ten bits of the locale. The bits above them are dropped here, so 0x0419 gives 0x19 and
  // code page 1251, and 0x0409 gives 0x09, which falls to the default of 1252.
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
    // Chinese needs the whole language id, since its regions use different code pages: 0x0404 and
    // 0x0C04 give 950, while 0x0804 gives 936.
    cp = (locale & 0xFFFF) == 0x0404 || (locale & 0xFFFF) == 0x0C04 ? 950 : 936;
    break;
  default:
    cp = 1252;
    break;
  }
  // The answer is decimal text, and its length counts the closing zero: 1252 needs 5 characters,
  // 874 needs 4.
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
// One layout for the whole process, whatever thread is asked about. It is atomic because it is
// read and exchanged without a lock.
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
  // The exchange stores the new layout and fetches the old one in a single step, so of two threads
  // switching at once each gets back the layout it really replaced.
  return reinterpret_cast<HKL>(gKeyboardLayout.exchange(reinterpret_cast<uintptr_t>(layout)));
}

namespace {
// Made on first use and kept for the life of the process. It is null when the system has no
// C.UTF-8 locale: case mapping then leaves characters beyond ASCII alone, and GetStringTypeExW
// refuses to work.
locale_t Utf8Locale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// One character of a UTF-16 text at i (a surrogate pair counts as one); i moves past it.
char32_t NextChar(const char16_t* s, size_t n, size_t& i) {
  // i must be below n. A surrogate without its partner is returned as it is and counts as one
  // character. The units D83D DE00 give U+1F600 and move i by 2.
  char32_t c = s[i];
  if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
    c = CombineSurrogates(s[i], s[i + 1]);
    ++i;
  }
  ++i;
  return c;
}

char32_t LowerChar(char32_t c) {
  // ASCII is mapped by arithmetic, so it works even when the locale could not be made.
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
  // The group in the upper 32 bits, the base letter in the lower ones, so the group always
  // outranks the letter.
  uint64_t primary;
  // The lower-case character with its diacritic kept: e (0x65) comes before é (0xE9) although both
  // have the base e.
  char32_t secondary;
  bool upper;
};

SortWeight WeightOf(char32_t c) {
  char32_t lower = LowerChar(c);
  char32_t base = lower;
  // The table is indexed by the lower-case form: É becomes U+00E9, index 41, which holds e. The
  // multiplication sign U+00D7 meets a "." and keeps itself as its base.
  if (lower >= 0xC0 && lower <= 0x17F && kLatinBases[lower - 0xC0] != '.')
    base = static_cast<char32_t>(kLatinBases[lower - 0xC0]);
  // The group orders "_" before "7" before "a", whatever their codes. Only ASCII counts as
  // punctuation here; characters above it fall into the last group.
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
    // i has already moved past the character, so skipping it leaves its units untouched and goes
    // on with the next one.
    if (IsSurrogate(m) || m > 0x10FFFF) continue;
    std::u16string units;
    AppendUtf16(units, m);
    // Written back only when the mapped character takes as many units as the one read; otherwise
    // it would run over its neighbour or leave a gap.
    if (units.size() == i - start) std::copy(units.begin(), units.end(), text + start);
  }
  return length;
}
} // namespace

// One pass over both texts. A difference in base letters decides at once, while accent and case
// differences are only noted, because a later base letter outranks them: "Ab" against "áa" notes
// that a comes before á, then b against a makes the first text the greater.
int CompareStringW(LCID, DWORD flags, LPCWSTR a, int aLen, LPCWSTR b, int bLen) {
  if (!a || !b || aLen < -1 || bLen < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A count of -1 means the text ends at its zero. With any other count, zeros inside the text are
  // compared like other characters.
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
    // Lower case sorts first, so "a" is less than "A" when nothing else differs.
    if (caseOrder == 0 && wa.upper != wb.upper) caseOrder = wa.upper ? 1 : -1;
  }
  // One text ran out with all base letters equal so far. The longer one is greater, whatever
  // accent or case differences were noted.
  if (i < na) return CSTR_GREATER_THAN;
  if (j < nb) return CSTR_LESS_THAN;
  // An accent difference beats a case difference, and NORM_IGNORECASE drops only the latter: "e"
  // and "é" stay unequal with it.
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
// Character types

LPSTR CharNextExA(WORD codePage, LPCSTR p, DWORD) {
  // At the closing zero the pointer does not move, so a loop over the text must test for the end
  // itself.
  if (!p || !*p) return const_cast<LPSTR>(p);
  UINT cp = codePage == CP_ACP ? GetACP() : codePage;
  auto b = static_cast<unsigned char>(*p);
  size_t len = 1;
  if (cp == CP_UTF8) {
    // The length the lead byte promises. A stray continuation byte counts as one character, and
    // bytes from 0xF8 up, which the 0xE0 test also catches, are set back to 1 on the next line.
    len = b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 && b <= 0xDF ? 2 : 1;
    if (b >= 0xF8) len = 1;
    // Only as far as the continuation bytes go.
    size_t n = 1;
    // The closing zero is no continuation byte, so a sequence cut short cannot carry the pointer
    // past the end: E2 82 41 moves by 2, onto the 41.
    while (n < len && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80)
      ++n;
    len = n;
  } else if (IsDBCSLeadByteEx(cp, b) && p[1]) {
    // A lead byte right before the closing zero moves by one only, so the zero is still found.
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
  // The gap between the second and third ranges keeps the digits U+0660 to U+0669 out.
  return InRanges(c, {{0x0590, 0x05FF},
                      {0x0600, 0x065F},
                      {0x066A, 0x06FF},
                      {0x0700, 0x08FF},
                      {0xFB1D, 0xFDFF},
                      {0xFE70, 0xFEFF}});
}

bool IsNonSpacing(char32_t c) {
  return InRanges(c, {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},
                      {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},
                      {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
                      {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
                      {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF},
                      {0xFE20, 0xFE2F}});
}

// Flags add up: "A" gets upper, hexadecimal digit, alphabetic and defined. The locale must exist;
// GetStringTypeExW checks it before any character gets here.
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
  // Any earlier flag implies defined, so a result of 0 marks an unassigned character, which Type2
  // relies on.
  if (t || iswprint_l(w, l) || IsNonSpacing(c)) t |= C1_DEFINED;
  return t;
}

// Gives exactly one class, so the order of the tests matters. A tab is also a control character
// and would come out as not applicable if the Type1 tests ran first.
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
  // Combining marks inside the right-to-left ranges, such as U+05B0, are held back here and end as
  // not applicable.
  if (IsRightToLeft(c) && !IsNonSpacing(c)) return C2_RIGHTTOLEFT;
  WORD t1 = Type1(c);
  if (t1 & C1_ALPHA) return C2_LEFTTORIGHT;
  if ((t1 & C1_CNTRL) || IsNonSpacing(c) || !(t1 & C1_DEFINED)) return C2_NOTAPPLICABLE;
  return C2_OTHERNEUTRAL;
}

// Unlike Type2, the flags combine: U+4E00 is both an ideograph and full width.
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
  // The locale is tested once here because the Type functions use it unchecked. If it is missing,
  // the call fails as for a bad argument.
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
    // types has one entry per UTF-16 unit, not per character, so both halves of a surrogate pair
    // get the same flags.
    for (size_t k = at; k < i; ++k)
      types[k] = t;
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
    // CharNextExA stays put on a zero byte, which a text with an explicit count may contain;
    // without the minimum of 1 the loop would never end.
    size_t len = std::max<size_t>(1, static_cast<size_t>(next - (text + i)));
    // A character that the count cuts short is taken only up to the count, so types is not written
    // beyond n entries.
    len = std::min(len, n - i);
    std::u16string w = AnsiToWide(std::string_view(text + i, len));
    // Bytes that convert to nothing keep the value 0.
    WORD t = 0;
    if (!w.empty()) {
      std::vector<WORD> wt(w.size());
      if (!GetStringTypeExW(locale, infoType, w.c_str(), static_cast<int>(w.size()), wt.data()))
        return FALSE;
      // One character was converted, and GetStringTypeExW gives all its units the same flags, so
      // the first entry is enough.
      t = wt[0];
    }
    for (size_t k = 0; k < len; ++k)
      types[i + k] = t;
    i += len;
  }
  return TRUE;
}
