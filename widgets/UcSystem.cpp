// Wide strings and code pages: the layer's UTF-7 codec, UTF-8 through the run-time,
// platform code pages, keyboard characters, byte-order swapping and the wide command line.
#include "widgets/UcSystem.h"

#include "platform/rtl/SysUtils.h"
#include "widgets/UcSysUtils.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace {

// Converts text between UTF-16 and byte code pages, and reads keyboard characters and command-line
// parameters as wide text. The two code page functions dispatch on the number: UTF-7 goes to the
// codec here, UTF-8 to the run-time, and the rest to the platform in a measuring call followed by
// a converting call. The UTF-7 text functions size a buffer, let the buffer routines advance a
// pointer through it and trim it to what was written; both directions share one set of read-only
// tables. WideParamStr finds a parameter by calling WideNextParam repeatedly with the same
// position.
const UINT gDefaultAnsiCodePage = GetACP();

// The fixed sets of RFC 2152 and the tables built from them.
struct Utf7Tables {
  static constexpr std::string_view Base64 =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static constexpr std::string_view Direct =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?";
  static constexpr std::string_view OptionalDirect = "!\"#$%&*;<=>@[]^_`{|}";
  static constexpr std::string_view Blanks = "\t\r\n ";

  // True marks an ASCII character that must go through base64. '+', backslash and '~' are in
  // neither direct set, so they stay true in both tables.
  std::array<bool, 128> strictShift{};
  std::array<bool, 128> relaxedShift{};
  // The value 0 to 63 of a base64 digit, or -1 for other characters; the decoder ends a run on a
  // negative entry.
  std::array<int16_t, 128> inverseBase64{};

  Utf7Tables() {
    strictShift.fill(true);
    inverseBase64.fill(-1);
    for (char c : Direct)
      strictShift[static_cast<size_t>(c)] = false;
    for (char c : Blanks)
      strictShift[static_cast<size_t>(c)] = false;
    // The copy must come after Direct and Blanks are cleared and before the optional set is, so
    // that the relaxed table differs from the strict one only by the optional characters.
    relaxedShift = strictShift;
    for (char c : OptionalDirect)
      relaxedShift[static_cast<size_t>(c)] = false;
    for (size_t i = 0; i < Base64.size(); ++i)
      inverseBase64[static_cast<size_t>(Base64[i])] = static_cast<int16_t>(i);
  }
};

const Utf7Tables& Tables() {
  // Built on the first call, and thereafter only read.
  static const Utf7Tables tables;
  return tables;
}

} // namespace

// ---------------------------------------------------------------------------
// Code pages

std::u16string CodePageTextToWide(std::string_view text, UINT codePage) {
  if (codePage == CP_UTF7) return DecodeUtf7Text(text);
  if (codePage == CP_UTF8) return DecodeUtf8Text(text);
  if (text.empty()) return std::u16string();
  // The explicit length means no terminating zero is needed or counted, so the result holds the
  // text alone. A length of 0 is an error to the platform, hence the earlier return.
  int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::u16string();
  std::u16string result(static_cast<size_t>(n), u'\0');
  n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          n);
  // A failed second call returns 0 and so yields an empty string instead of a block of zeros.
  result.resize(static_cast<size_t>(std::max(n, 0)));
  return result;
}

std::string WideToCodePageText(std::u16string_view text, UINT codePage) {
  if (codePage == CP_UTF7) return EncodeUtf7Text(text);
  if (codePage == CP_UTF8) return EncodeUtf8Text(text);
  if (text.empty()) return std::string();
  // Measures first, since one UTF-16 unit may need more than one byte in a double-byte code page.
  int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string result(static_cast<size_t>(n), '\0');
  n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), n,
                          nullptr, nullptr);
  result.resize(static_cast<size_t>(std::max(n, 0)));
  return result;
}

// ---------------------------------------------------------------------------
// UTF-8

std::string EncodeUtf8Text(std::u16string_view text) {
  return UTF8Encode(text);
}

std::u16string DecodeUtf8Text(std::string_view text) {
  return UTF8Decode(text);
}

// ---------------------------------------------------------------------------
// UTF-7

int EncodeUtf7Buffer(const char16_t*& source, const char16_t* sourceEnd, char*& target,
                     const char* targetEnd, bool optionalDirect, bool alwaysTerminate) {
  const Utf7Tables& t = Tables();
  const std::array<bool, 128>& shiftTable = optionalDirect ? t.relaxedShift : t.strictShift;
  uint32_t bits = 0; // filled from the top
  int bitCount = 0;
  bool shifted = false;
  auto put = [&](char c) {
    if (target >= targetEnd) return false;
    *target++ = c;
    return true;
  };
  bool done;
  do {
    // The end of the source gets a pass of its own, in which no character is read but an open run
    // is still padded and closed.
    done = source >= sourceEnd;
    char16_t r = done ? 0 : *source++;
    bool needShift = !done && (r > 0x7F || shiftTable[r]);
    if (needShift && !shifted) {
      if (!put('+')) return Utf7TargetFull;
      // A plus sign outside a run is written as "+-" and opens no run; inside a run it is encoded
      // as base64 like other shifted characters.
      if (r == u'+') {
        if (!put('-')) return Utf7TargetFull;
      } else {
        shifted = true;
      }
    }
    if (shifted) {
      if (needShift) {
        // At most 4 bits are pending here, because the loop below drains whole groups of six, so
        // 20 bits at the most are in use and the shift stays positive.
        bits |= static_cast<uint32_t>(r) << (16 - bitCount);
        bitCount += 16;
      } else {
        // Rounds up to a whole digit: 4 pending bits become 6, the added ones being the zeros
        // already below them. 0 stays 0.
        bitCount = (bitCount + 5) / 6 * 6;
      }
      while (bitCount >= 6) {
        if (!put(Utf7Tables::Base64[bits >> 26])) return Utf7TargetFull;
        bits <<= 6;
        bitCount -= 6;
      }
      if (!needShift) {
        // Without a closing '-', a following base64 character would be read as part of the run,
        // and a following '-' would be swallowed as its terminator. Other direct characters end
        // the run by themselves.
        bool terminate =
            alwaysTerminate || (!done && (r == u'-' || (r < 0x80 && t.inverseBase64[r] >= 0)));
        if (terminate && !put('-')) return Utf7TargetFull;
        shifted = false;
        bits = 0;
        bitCount = 0;
      }
    }
    if (!needShift && !done && !put(static_cast<char>(r))) return Utf7TargetFull;
  } while (!done);
  return Utf7Done;
}

// For "+AKM-" the values 0, 10 and 12 land at shifts 26, 20 and 14; the top 16 of these 18 bits
// are 0x00A3, and the two left over are zero. An invalid sequence only sets the result and
// decoding goes on, whereas a full target returns at once.
int DecodeUtf7Buffer(const char*& source, const char* sourceEnd, char16_t*& target,
                     const char16_t* targetEnd) {
  const Utf7Tables& t = Tables();
  uint32_t bits = 0; // filled from the top
  int bitCount = 0;
  bool shifted = false, first = false, wrote = false;
  int result = Utf7Done;
  bool done;
  do {
    done = source >= sourceEnd;
    unsigned char c = done ? 0 : static_cast<unsigned char>(*source++);
    if (shifted) {
      // The end of the source, a byte above 0x7F and a character outside the base64 set all end a
      // run.
      bool ended = done || c > 0x7F || t.inverseBase64[c] < 0;
      if (!ended) {
        bits |= static_cast<uint32_t>(t.inverseBase64[c]) << (26 - bitCount);
        bitCount += 6;
        first = false;
      }
      while (bitCount >= 16) {
        if (target >= targetEnd) return Utf7TargetFull;
        *target++ = static_cast<char16_t>(bits >> 16);
        bits <<= 16;
        bitCount -= 16;
        wrote = true;
      }
      if (ended) {
        if (bits != 0) result = Utf7Invalid; // leftover bits must be zero
        bits = 0;
        bitCount = 0;
        shifted = false;
        // The '-' that ends a run is not text, so the next byte is fetched and handled below in
        // the same pass; it may itself be a '+' that opens a new run.
        if (!done && c == '-') {
          done = source >= sourceEnd;
          c = done ? 0 : static_cast<unsigned char>(*source++);
          // No digit came between '+' and '-', so the pair stands for a literal plus sign.
          if (first) {
            if (target >= targetEnd) return Utf7TargetFull;
            *target++ = u'+';
          } else if (!wrote) {
            result = Utf7Invalid;
          }
        } else if (!wrote) {
          result = Utf7Invalid;
        }
      }
    }
    if (!shifted && !done) {
      if (c == '+') {
        shifted = true;
        first = true;
        wrote = false;
      } else {
        if (target >= targetEnd) return Utf7TargetFull;
        *target++ = static_cast<char16_t>(c);
        if (c > 0x7F) result = Utf7Invalid;
      }
    }
  } while (!done);
  return result;
}

std::string EncodeUtf7Text(std::u16string_view text) {
  if (text.empty()) return std::string();
  // One unit costs at most five characters: '+', three digits and a closing '-'. Seven per unit
  // therefore always suffice.
  std::string out(text.size() * 7, '\0');
  const char16_t* source = text.data();
  char* target = out.data();
  if (EncodeUtf7Buffer(source, text.data() + text.size(), target, out.data() + out.size(), true,
                       false) == Utf7TargetFull)
    throw EUcInternalError("Buffer overflow");
  out.resize(static_cast<size_t>(target - out.data()));
  return out;
}

std::u16string DecodeUtf7Text(std::string_view text) {
  if (text.empty()) return std::u16string();
  // One unit per byte is enough: a direct byte gives one unit, "+-" gives one from two bytes, and
  // a base64 unit takes at least three digits.
  std::u16string out(text.size(), u'\0');
  const char* source = text.data();
  char16_t* target = out.data();
  int result = DecodeUtf7Buffer(source, text.data() + text.size(), target, out.data() + out.size());
  if (result == Utf7Invalid) throw EUcGeneralError("Invalid UTF7");
  if (result == Utf7TargetFull) throw EUcInternalError("Buffer overflow");
  out.resize(static_cast<size_t>(target - out.data()));
  return out;
}

// ---------------------------------------------------------------------------
// Code pages of the system and the keyboard

UINT DefaultAnsiCodePage() {
  // The value taken at start-up, whereas the fallback in CodePageOfLocale asks GetACP anew.
  return gDefaultAnsiCodePage;
}

UINT CodePageOfLocale(LCID locale) {
  char buffer[6] = {};
  // The count returned includes the terminating zero: "1252" gives 5, so 4 characters are kept. A
  // failure gives 0 and an empty text, which leads to GetACP.
  int n = GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, buffer, sizeof buffer);
  std::string text(buffer, n > 0 ? static_cast<size_t>(n - 1) : 0);
  int32_t cp = StrToIntDef(text, -1);
  bool decimal = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  return decimal && cp >= 0 ? static_cast<UINT>(cp) : GetACP();
}

// The low word of the calling thread's keyboard layout handle is its language identifier, which
// serves as a locale with the default sort order.
UINT CodePageOfKeyboard() {
  return CodePageOfLocale(
      static_cast<LCID>(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)) & 0xFFFF));
}

char16_t WideCharFromKeyboard(uint16_t code) {
  if (code >= 256) return code;
  char byte = static_cast<char>(code);
  char16_t result;
  // Room for exactly one unit. In code page 1251, for example, byte 0xE4 becomes U+0434.
  if (MultiByteToWideChar(CodePageOfKeyboard(), MB_USEGLYPHCHARS, &byte, 1, &result, 1) == 1)
    return result;
  return code;
}

// 0x0041 becomes 0x4100, and a second call restores it. The text must end in a zero unit, which is
// the only thing that stops the loop.
void SwapUtf16ByteOrder(char16_t* text) {
  for (; *text; ++text)
    *text = static_cast<char16_t>((*text >> 8) | (*text << 8));
}

// ---------------------------------------------------------------------------
// The command line

std::u16string WideNextParam(std::u16string_view line, size_t& position) {
  size_t i = position;
  for (;;) {
    while (i < line.size() && line[i] >= 1 && line[i] <= 32)
      ++i;
    // Pairs are skipped only ahead of a parameter; inside one, as in a""b, the two quotes open and
    // close an empty stretch and the result is ab.
    if (i + 1 < line.size() && line[i] == u'"' && line[i + 1] == u'"') {
      i += 2;
      continue;
    }
    break;
  }
  std::u16string param;
  bool quoted = false;
  // An unclosed quote lets the parameter run to the end of the line. A zero unit stops it even
  // inside quotes, and position then stays on that zero.
  while (i < line.size() && line[i] != 0 && (quoted || line[i] > 32)) {
    char16_t c = line[i];
    if (c == u'\\') {
      size_t run = 0;
      while (i < line.size() && line[i] == u'\\') {
        ++run;
        ++i;
      }
      bool beforeQuote = i < line.size() && line[i] == u'"';
      // Three backslashes before a quote give one backslash and a literal quote. With two, one
      // backslash is added and the quote is left for the next pass, which toggles quoted.
      param.append(beforeQuote ? run / 2 : run, u'\\');
      if (beforeQuote && run % 2 == 1) {
        param += u'"';
        ++i;
      }
    } else if (c == u'"') {
      quoted = !quoted;
      ++i;
    } else {
      param += c;
      ++i;
    }
  }
  position = i;
  return param;
}

std::u16string WideParamStr(int32_t index) {
  if (index == 0) return WideModuleFileName(nullptr);
  if (index < 0) return std::u16string();
  std::u16string_view line = GetCommandLineW();
  size_t position = 0;
  WideNextParam(line, position); // the program name as typed
  std::u16string param;
  for (int32_t i = 1; i <= index; ++i) {
    param = WideNextParam(line, position);
    // An empty parameter means the line is used up, so a large index does not keep looping.
    if (param.empty()) return param;
  }
  return param;
}
