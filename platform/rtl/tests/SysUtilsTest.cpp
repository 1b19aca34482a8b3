/*
 * Checks the basic routines for formatting, number parsing, text comparison, encodings, file
 * names, dates and the tick clock, mostly by comparing results with literal values. Failures show
 * in two ways: the Pascal-style routines raise exceptions, while the Windows-style calls return 0
 * or FALSE and leave a code for GetLastError, which must be read before another call replaces it.
 * The ANSI code page and the tick source are settings of the whole process, so a test that changes
 * one puts it back before it ends.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/WinBase.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

TEST(Format, Specifiers) {
  // The results are computed while the array is built, so a Format call that raises ends the test
  // before the first comparison. Among the cases, "%*d" takes its width 4 from the arguments,
  // "%1:s" picks an argument by index, and "%u" shows -1 as 2^32 - 1.
  struct Case {
    std::string got, want;
  } cases[] = {
      {Format("SQLite Error %d - %s", {26, "file is not a database"}),
       "SQLite Error 26 - file is not a database"},
      {Format("%s: %s", {"db", "Empty SQL Statement"}), "db: Empty SQL Statement"},
      {Format("%5d|%-5d|%.3d", {42, 42, 7}), "   42|42   |007"},
      {Format("%x %.4x", {255, 10}), "FF 000A"},
      {Format("%d", {int64_t(-9223372036854775807LL - 1)}), "-9223372036854775808"},
      {Format("%u", {-1}), "4294967295"},
      {Format("%.2f %n", {3.14159, 1234567.5}), "3.14 1,234,567.50"},
      {Format("%g", {0.1}), "0.1"},
      {Format("%1:s %0:s", {"a", "b"}), "b a"},
      {Format("%*d", {4, 1}), "   1"},
      {Format("100%%", {}), "100%"},
      {Format("%.2s", {"abc"}), "ab"},
      {Format("%s", {std::string("a\0b", 3)}), std::string("a\0b", 3)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.want);
}

// In order: text for a number, a number for text, too few arguments, and a percent sign with
// nothing after it.
TEST(Format, BadSpecifiersRaise) {
  EXPECT_THROW(Format("%d", {"x"}), EConvertError);
  EXPECT_THROW(Format("%s", {1}), EConvertError);
  EXPECT_THROW(Format("%d %d", {1}), EConvertError);
  EXPECT_THROW(Format("%", {}), EConvertError);
  try {
    Format("%q", {1});
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.GetMessage(), "Format '%q' invalid or incompatible with argument");
  }
}

TEST(Numbers, StrToInt) {
  EXPECT_EQ(StrToInt("  -12"), -12);
  EXPECT_EQ(StrToInt("$1F"), 31);
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  // One above the largest 64-bit value: the default is returned instead of a wrapped number. The
  // next line does the same just past 32 bits.
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
  EXPECT_EQ(StrToIntDef("2147483648", -1), -1);
  EXPECT_THROW(StrToInt("12a"), EConvertError);
  EXPECT_EQ(IntToHex(255, 4), "00FF");
}

// Letters fold to upper case, which decides the order against "_" (0x5F): "a" counts as 0x41 and
// sorts before it, though 0x61 would sort after. Bytes above 0x7F compare unsigned and unfolded,
// so E9 and C9 differ. Results are exactly -1, 0 or 1.
TEST(Strings, CompareTextFoldsAsciiLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"Arial", "ARIAL", 0}, {"arial", "arial black", -1},
      {"Times", "arial", 1}, {"", "", 0},
      {"", "a", -1},         {"_", "a", 1},
      {"\xE9", "\xC9", 1},   {"a\xFF", "A\x01", 1},
      {"Z", "a", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareText(c.a, c.b), c.want) << c.a << " / " << c.b;
    // Swapping the arguments must negate the result, as a sort relies on.
    EXPECT_EQ(CompareText(c.b, c.a), -c.want) << c.b << " / " << c.a;
    EXPECT_EQ(SameText(c.a, c.b), c.want == 0) << c.a << " / " << c.b;
  }
}

TEST(Utf, RoundTripsWithSurrogatePairs) {
  std::string s = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  WideString w = UTF8Decode(s);
  // The last character, U+1F600, needs a pair: less 0x10000 it is 0xF600, whose upper ten bits
  // 0x3D give D83D and lower ten 0x200 give DE00.
  ASSERT_EQ(w, (WideString{u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(UTF8Encode(w), s);
  // malformed input and lone surrogates become U+FFFD
  EXPECT_EQ(UTF8Decode("\xC0\x80"), WideString(u"\uFFFD\uFFFD")); // each byte is malformed
  // A sequence cut short is replaced as a whole: two bytes, one U+FFFD.
  EXPECT_EQ(UTF8Decode("\xE2\x82"), WideString(u"\uFFFD"));
  EXPECT_EQ(UTF8Encode(WideString{0xD800, u'x'}), "\xEF\xBF\xBDx");
}

TEST(CodePages, AnsiPathsUnder1252) {
  // The code page is set here because the expected bytes hold for 1252 only: the euro sign is
  // 0x80, and the Chinese character has no place and becomes "?".
  SetACPForTesting(1252);
  EXPECT_EQ(WideToAnsi(u"caf\u00E9 \u20AC \u4E2D"), "caf\xE9 \x80 ?");
  EXPECT_EQ(AnsiToWide("\x80\x81\xE9"), WideString(u"\u20AC\u0081\u00E9"));
  BOOL used = FALSE;
  char buf[8];
  int n = WideCharToMultiByte(CP_ACP, 0, u"\u4E2Da", 2, buf, sizeof buf, nullptr, &used);
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(used);
  // Restores UTF-8 for the tests that follow; the same character now converts without loss.
  SetACPForTesting(CP_UTF8);
  EXPECT_EQ(WideToAnsi(u"\u4E2D"), "\xE4\xB8\xAD");
}

TEST(CodePages, WindowsCallSemantics) {
  // size query, zero-terminated input, too-small buffer, invalid bytes
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
  char16_t small[1];
  // Two units do not fit into one: the call answers 0, not a partial count.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", 2, small, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(CodePageToWide(932, "\x82\xA0"), WideString(u"\u3042"));
  // 1251 has the Cyrillic letter at 0xC6 but no accented e, which becomes "?".
  EXPECT_EQ(WideToCodePage(1251, u"\u0416x\u00E9"), "\xC6x?");
  EXPECT_FALSE(IsValidCodePage(12345));
}

TEST(Files, PathsAndWideFunctions) {
  EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
  EXPECT_EQ(ExtractFileName("/x/y.txt"), "y.txt");
  EXPECT_EQ(ExtractFilePath("/x/y.txt"), "/x/");
  EXPECT_EQ(ExtractFileExt("/x.d/y"), "");
  EXPECT_EQ(ChangeFileExt("/x/y.dorv", ".css"), "/x/y.css");
  // Backslash and colon are ordinary characters in a name here; only "/" separates folders.
  EXPECT_EQ(ExtractFileName("a\\b:c"), "a\\b:c");

  const TempFolder temp;
  const std::string dir = (temp.Path() / "new").string();
  ASSERT_TRUE(ForceDirectories(dir + "/sub"));
  std::u16string wname = UTF8Decode(dir + "/\xD0\x96\xF0\x9F\x98\x80.txt");
  std::string sys = WideNameToSystem(wname);
  // The file is made through the C library, so the wide functions below find it only if both name
  // conversions agree.
  FILE* f = std::fopen(sys.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_NE(GetFileAttributesW(wname.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(GetFileAttributesW(UTF8Decode(dir).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  char16_t buf[512];
  // The returned length leaves out the terminating zero, so it can serve as the string's length.
  // The path is already absolute and comes back unchanged.
  DWORD n = GetFullPathNameW(wname.c_str(), 512, buf, nullptr);
  EXPECT_EQ(std::u16string(buf, n), wname);
  EXPECT_TRUE(DeleteFileW(wname.c_str()));
  EXPECT_FALSE(DeleteFileW(wname.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Dates, EncodeDecode) {
  // Dates count days from 30 December 1899, so the Unix epoch is day 25569.
  EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  int y, m, d;
  DecodeDate(EncodeDate(2024, 2, 29), y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
  int h, mi, s, ms;
  DecodeTime(EncodeTime(13, 45, 30, 250), h, mi, s, ms);
  // The four parts are packed into one number, so one comparison covers them: 130000000 + 4500000
  // + 30000 + 250.
  EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms, 134530250);
}

TEST(Clock, TickSourceCanBeReplaced) {
  // The value lies just above 32 bits, so GetTickCount must keep only the low half, 5.
  SetTickCountSource([] { return ULONGLONG(0x100000005ULL); });
  EXPECT_EQ(GetTickCount(), 5u);
  EXPECT_EQ(GetTickCount64(), 0x100000005ULL);
  // A null source brings back the real clock.
  SetTickCountSource(nullptr);
  EXPECT_GT(GetTickCount64(), 0u);
}

TEST(Exceptions, FileErrorsCarryTheirText) {
  try {
    throw EFOpenError(Format(SFOpenError, {"/x/y.dorv"}));
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.GetMessage(), "Cannot open file /x/y.dorv");
  }
}
