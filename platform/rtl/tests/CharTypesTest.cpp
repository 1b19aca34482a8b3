// Character type flags of wide and ANSI texts, and stepping through multi-byte texts.
#include "platform/rtl/WinBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TypeCase {
  char16_t c;
  DWORD info;
  WORD flags;
};

TEST(CharTypesTest, FlagsOfCharactersByInfoType) {
  const TypeCase cases[] = {
      {u'A', CT_CTYPE1, C1_UPPER | C1_ALPHA | C1_XDIGIT | C1_DEFINED},
      {u'z', CT_CTYPE1, C1_LOWER | C1_ALPHA | C1_DEFINED},
      {u'7', CT_CTYPE1, C1_DIGIT | C1_XDIGIT | C1_DEFINED},
      {u' ', CT_CTYPE1, C1_SPACE | C1_BLANK | C1_DEFINED},
      {u'\t', CT_CTYPE1, C1_SPACE | C1_CNTRL | C1_BLANK | C1_DEFINED},
      {u'!', CT_CTYPE1, C1_PUNCT | C1_DEFINED},
      {u'\u00E9', CT_CTYPE1, C1_LOWER | C1_ALPHA | C1_DEFINED},
      {u'\u05D0', CT_CTYPE1, C1_ALPHA | C1_DEFINED},
      {u'a', CT_CTYPE2, C2_LEFTTORIGHT},
      {u'\u05D0', CT_CTYPE2, C2_RIGHTTOLEFT},
      {u'\u0628', CT_CTYPE2, C2_RIGHTTOLEFT},
      {u'5', CT_CTYPE2, C2_EUROPENUMBER},
      {u'\u0663', CT_CTYPE2, C2_ARABICNUMBER},
      {u' ', CT_CTYPE2, C2_WHITESPACE},
      {u',', CT_CTYPE2, C2_COMMONSEPARATOR},
      {u'(', CT_CTYPE2, C2_OTHERNEUTRAL},
      {u'\n', CT_CTYPE2, C2_BLOCKSEPARATOR},
      {u'\u0301', CT_CTYPE3, C3_NONSPACING | C3_DIACRITIC},
      {u'\u4E2D', CT_CTYPE3, C3_IDEOGRAPH | C3_FULLWIDTH | C3_ALPHA},
      {u'\u30AB', CT_CTYPE3, C3_KATAKANA | C3_ALPHA},
      {u'a', CT_CTYPE3, C3_HALFWIDTH | C3_ALPHA},
      {u'\u0640', CT_CTYPE3, C3_KASHIDA | C3_ALPHA},
  };
  for (const TypeCase& c : cases) {
    WORD t = 0xFFFF;
    ASSERT_TRUE(GetStringTypeExW(LOCALE_USER_DEFAULT, c.info, &c.c, 1, &t));
    EXPECT_EQ(t, c.flags) << std::hex << static_cast<int>(c.c) << " " << c.info;
  }
  // A surrogate pair gives both units its character's flags; -1 counts to the zero.
  const char16_t text[] = u"a\U00020000";
  WORD t[3] = {};
  ASSERT_TRUE(GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE3, text, -1, t));
  EXPECT_EQ(t[1], t[2]);
  EXPECT_TRUE(t[1] & C3_IDEOGRAPH);
  EXPECT_FALSE(GetStringTypeExW(LOCALE_USER_DEFAULT, 8, text, 1, t));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE1, nullptr, 1, t));
  // The ANSI form: the UTF-8 bytes of one character share its flags.
  const char ansi[] = "x\xC3\xA9";
  WORD a[3] = {};
  ASSERT_TRUE(GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, ansi, 3, a));
  EXPECT_EQ(a[1], a[2]);
  EXPECT_TRUE(a[1] & C1_LOWER);
}

TEST(CharTypesTest, CharNextStepsOverWholeCharacters) {
  struct Case {
    WORD cp;
    std::string text;
    std::vector<size_t> steps;
  };
  const Case cases[] = {
      {CP_UTF8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {1, 2, 3, 4}},
      {CP_UTF8,
       "\xE2\x82"
       "b",
       {2, 1}},                      // a cut sequence ends where its bytes end
      {CP_UTF8, "\x80\xFF", {1, 1}}, // stray bytes are one each
      {1252, "\xE9t\xE9", {1, 1, 1}},
      {932,
       "\x82\xA0"
       "a\x82",
       {2, 1, 1}}, // a lead byte at the end stands alone
  };
  for (const Case& c : cases) {
    const char* p = c.text.c_str();
    std::vector<size_t> steps;
    while (*p) {
      const char* next = CharNextExA(c.cp, p, 0);
      steps.push_back(static_cast<size_t>(next - p));
      p = next;
    }
    EXPECT_EQ(steps, c.steps) << c.cp;
    EXPECT_EQ(CharNextExA(c.cp, p, 0), p); // at the end it stays
  }
}

} // namespace
