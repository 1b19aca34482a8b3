// The one rule for malformed input of the run-time's conversions, case by case: each maximal
// ill-formed part of UTF-8 and each lone surrogate becomes one U+FFFD.
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf16.h"
#include "platform/rtl/WinBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Tables of malformed and well-formed text run through the conversions in both directions, and
// whole results are compared. The UTF-8 table goes through UTF8Decode and again through
// MultiByteToWideChar, so the two have to agree; the UTF-16 table goes through UTF8Encode and
// then, character by character, through Utf16Next and AppendUtf16. The last test takes single code
// points through PutUtf16 and reads the units back. The cases share no state, and a failure prints
// the case's name or its code point in hex.
struct TUtf8Case {
  const char* Name;
  std::string Bytes;
  std::u16string Wide;
};

// A part ends before the first byte that cannot continue it, and that byte is then judged afresh.
// E2 82 is a proper beginning and gives one U+FFFD, but E0 80 80 gives three: 80 may not follow
// E0, so each byte stands alone.
TEST(UtfConversion, EachMaximalIllFormedPartOfUtf8IsOneReplacement) {
  const TUtf8Case cases[] = {
      {"lone continuation", "\x80", u"\uFFFD"},
      {"two continuations", "\x80\xBF", u"\uFFFD\uFFFD"},
      {"overlong two-byte lead C0", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong two-byte lead C1", "\xC1\xBF", u"\uFFFD\uFFFD"},
      {"truncated two-byte", "\xC2", u"\uFFFD"},
      {"two-byte cut by ASCII", "\xC2\x41", u"\uFFFDA"},
      {"overlong three-byte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong three-byte at the top", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"truncated three-byte after E0", "\xE0\xA0", u"\uFFFD"},
      {"truncated three-byte", "\xE2\x82", u"\uFFFD"},
      {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded low surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", std::u16string(6, u'\uFFFD')},
      {"overlong four-byte", "\xF0\x80\x80\x80", std::u16string(4, u'\uFFFD')},
      {"overlong four-byte at the top", "\xF0\x8F\xBF\xBF", std::u16string(4, u'\uFFFD')},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::u16string(4, u'\uFFFD')},
      {"lead F5", "\xF5\x80\x80\x80", std::u16string(4, u'\uFFFD')},
      {"five-byte form", "\xF8\x88\x80\x80\x80", std::u16string(5, u'\uFFFD')},
      {"lead FE and FF", "\xFE\xFF", u"\uFFFD\uFFFD"},
      {"truncated four-byte", "\xF0\x9F\x98", u"\uFFFD"},
      {"four-byte cut by ASCII", "\xF0\x9F\x98\x41", u"\uFFFDA"},
      {"mixed",
       "a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      {"well-formed at each length", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       u"A\u00E9\u20AC\U0001F600\U0010FFFF"},
      {"the replacement character itself", "\xEF\xBF\xBD", u"\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTF8Decode(c.Bytes), c.Wide) << c.Name;
    // The same text read through the code-page layer.
    const int n = MultiByteToWideChar(CP_UTF8, 0, c.Bytes.data(), static_cast<int>(c.Bytes.size()),
                                      nullptr, 0);
    // The call without a buffer returned the number of units needed. As the byte count was passed
    // explicitly, it includes no closing zero, and a string of exactly this size can be compared
    // whole.
    std::u16string viaCodePage(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, c.Bytes.data(), static_cast<int>(c.Bytes.size()),
                        viaCodePage.data(), n);
    EXPECT_EQ(viaCodePage, c.Wide) << c.Name;
  }
}

struct TUtf16Case {
  const char* Name;
  std::u16string Wide;
  std::string Bytes;
};

// A high surrogate pairs only with a low one directly after it: D800 D800 DC00 is one replacement
// for the first unit, then U+10000 as F0 90 80 80.
TEST(UtfConversion, EachLoneSurrogateIsOneReplacement) {
  const TUtf16Case cases[] = {
      {"lone high", {0xD800}, "\xEF\xBF\xBD"},
      {"lone low", {0xDC00}, "\xEF\xBF\xBD"},
      {"high before a letter", {0xD83D, u'x'}, "\xEF\xBF\xBDx"},
      {"two highs then a low", {0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {"low before high", {0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"the last pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTF8Encode(c.Wide), c.Bytes) << c.Name;
    std::u16string appended;
    size_t i = 0;
    while (i < c.Wide.size()) {
      char32_t cp;
      // The return value is the number of units consumed, 2 for a pair, so the loop moves on by
      // whole characters.
      i += Utf16Next(c.Wide.data() + i, c.Wide.size() - i, cp);
      AppendUtf16(appended, cp);
    }
    // The expected bytes already hold EF BF BD for each lone surrogate, so decoding them gives the
    // repaired text, not the original units.
    EXPECT_EQ(appended, UTF8Decode(c.Bytes)) << c.Name;
  }
}

// Above FFFF, 10000 is subtracted and the remaining 20 bits are split: 1F600 leaves F600, whose
// upper ten bits 3D make D83D and whose lower ten 200 make DE00. Surrogate values and numbers
// beyond 10FFFF become one U+FFFD.
TEST(UtfConversion, CharactersBecomeOneOrTwoUnits) {
  const struct {
    char32_t CodePoint;
    std::u16string Units;
  } cases[] = {
      {U'A', u"A"},
      {0xFFFF, {0xFFFF}},
      {0x10000, {0xD800, 0xDC00}},
      {0x1F600, {0xD83D, 0xDE00}},
      {0x10FFFF, {0xDBFF, 0xDFFF}},
      {0xD800, u"\uFFFD"},
      {0xDFFF, u"\uFFFD"},
      {0x110000, u"\uFFFD"},
      {0xFFFFFFFF, u"\uFFFD"},
  };
  for (const auto& c : cases) {
    char16_t units[2] = {};
    const size_t n = PutUtf16(c.CodePoint, units);
    EXPECT_EQ(std::u16string(units, n), c.Units) << std::hex << static_cast<uint32_t>(c.CodePoint);
    // The text already there shows that the units are added to the string and do not replace it.
    std::u16string appended = u"x";
    AppendUtf16(appended, c.CodePoint);
    EXPECT_EQ(appended, u"x" + c.Units) << std::hex << static_cast<uint32_t>(c.CodePoint);
    // The units read back give the character, or the replacement that stood for it.
    char32_t back;
    EXPECT_EQ(Utf16Next(units, n, back), n);
    EXPECT_EQ(back, c.Units == u"\uFFFD" ? U'\uFFFD' : c.CodePoint);
  }
}

} // namespace
