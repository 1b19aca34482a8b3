// Tests of the layer's codecs, code pages, byte-order swapping and command line.
#include "widgets/UcSystem.h"
#include "widgets/UcSysUtils.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Checks the codecs by turning text both ways through tables of wide and byte forms, and the
// command line by starting the test program again as its own child. The child is the
// CommandLineChild test: it stays idle unless an environment variable names an output file, and
// then writes back the parameters it received. The parent passes the arguments through
// posix_spawn, waits for the child and compares the file with what it sent. SplitLine covers the
// same splitting rules without a process.
extern char** environ;

namespace {

// One text in both forms. The test encodes the first into the second and decodes the second back,
// so a row must hold in both directions.
struct Utf7Case {
  std::u16string wide;
  std::string utf7;
};

// Encodings from RFC 2152 and the layer's own rules ("+" as "+-", "-" after a run that a
// base64 character or "-" follows, no "-" at the end of the text).
const Utf7Case kUtf7Encodings[] = {
    {u"A\u2262\u0391.", "A+ImIDkQ."},
    {u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--!"},
    {u"\u65E5\u672C\u8A9E", "+ZeVnLIqe"},
    {u"Item 3 is \u00A31.", "Item 3 is +AKM-1."},
    {u"A+B", "A+-B"},
    {u"+", "+-"},
    {u"\u00E9", "+AOk"},
    {u"\u00E9a", "+AOk-a"},
    {u"\u00E9.", "+AOk."},
    {u"\u00E9-", "+AOk--"},
    {u"a~b", "a+AH4-b"},
    {u"a\\b", "a+AFw-b"},
    {u"x!\"#$%&*;<=>@[]^_`{|}y", "x!\"#$%&*;<=>@[]^_`{|}y"},
    {u"tab\tcr\rlf\n", "tab\tcr\rlf\n"},
    {u"\U0001F600", "+2D3eAA"},
    {u"", ""},
};

TEST(Utf7, EncodesAsTheRfcAndRoundTrips) {
  for (const auto& c : kUtf7Encodings) {
    EXPECT_EQ(EncodeUtf7Text(c.wide), c.utf7);
    EXPECT_EQ(DecodeUtf7Text(c.utf7), c.wide) << c.utf7;
  }
}

TEST(Utf7, StrictEncodingShiftsOptionalCharactersAndRoundTrips) {
  // Includes a lone surrogate, which UTF-7 can carry because it encodes 16-bit units and not
  // characters.
  const std::u16string texts[] = {u"a!b",
                                  u"\u00E9\u00E9\u00E9-+x",
                                  u"~~~",
                                  std::u16string(1, char16_t(0xD800)),
                                  u"1+2=3 \u2260 4",
                                  u"-+-+-"};
  for (const auto& w : texts) {
    for (bool terminate : {false, true}) {
      // The longest form of a single unit is "+", three base64 characters and "-", five bytes in
      // all, so seven for each unit cannot run out.
      std::string out(w.size() * 7, '\0');
      const char16_t* s = w.data();
      char* t = out.data();
      // Both pointers are moved by the call. Afterwards t marks the end of the output, which is
      // where the string is cut.
      ASSERT_EQ(
          EncodeUtf7Buffer(s, w.data() + w.size(), t, out.data() + out.size(), false, terminate),
          Utf7Done);
      out.resize(static_cast<size_t>(t - out.data()));
      // With the direct-characters argument false, these optional characters may appear only
      // inside a run, in base64 form.
      EXPECT_EQ(out.find_first_of("!=~"), std::string::npos) << out;
      EXPECT_EQ(DecodeUtf7Text(out), w) << out;
    }
  }
}

TEST(Utf7, DecodesRunsAndRejectsInvalidText) {
  EXPECT_EQ(DecodeUtf7Text("+ZeVnLIqe-"), u"\u65E5\u672C\u8A9E");
  EXPECT_EQ(DecodeUtf7Text("+AOk-"), u"\u00E9");
  // Outside a run "-" is an ordinary character, and "+-" is the way to write a single plus sign.
  EXPECT_EQ(DecodeUtf7Text("-+-"), u"-+");
  EXPECT_EQ(DecodeUtf7Text("+AOk-a"), u"\u00E9a");
  // In "+AOl" the three characters carry 18 bits: one unit and two bits left over. "k" leaves
  // these at zero, but "l" sets one of them, so the text is invalid. "+AA-" has 12 bits, too few
  // for a unit. In "+AOk+-x" the second "+" is still a base64 character of the open run and leaves
  // eight bits over.
  const char* invalid[] = {"+", "++", "a+b", "+AOl", "+AOk+-x", "\xC3\xA9", "+AA-", "+!"};
  for (const char* s : invalid) {
    try {
      DecodeUtf7Text(s);
      // Reached only when no exception was thrown, so accepted text counts as a failure.
      ADD_FAILURE() << "accepted " << s;
    } catch (const EUcGeneralError& e) {
      EXPECT_EQ(e.GetMessage(), "Invalid UTF7");
    }
  }
}

TEST(Utf7, BufferRoutinesStopAtAFullTarget) {
  std::u16string w = u"\u65E5\u672C";
  char out[3];
  const char16_t* s = w.data();
  char* t = out;
  // The run needs more than three bytes. The routine fills the target to its last byte and reports
  // that it is full, without writing past the end.
  EXPECT_EQ(EncodeUtf7Buffer(s, w.data() + w.size(), t, out + sizeof out, true, false),
            Utf7TargetFull);
  EXPECT_EQ(t, out + sizeof out);
  std::string in = "abc";
  char16_t units[2];
  const char* src = in.data();
  char16_t* dst = units;
  // The same holds for decoding: two of the three characters fit, and those two remain in the
  // target.
  EXPECT_EQ(DecodeUtf7Buffer(src, in.data() + in.size(), dst, units + 2), Utf7TargetFull);
  EXPECT_EQ(std::u16string(units, 2), u"ab");
}

TEST(Utf8, FollowsTheRunTimesRuleForPairsAndMalformedText) {
  struct Case {
    std::u16string wide;
    std::string bytes;
  } both[] = {
      {u"", ""},
      {u"A\u00E9\u20AC\u07FF\u0800\uFFFF", "A\xC3\xA9\xE2\x82\xAC\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      // a surrogate pair is one four-byte sequence
      {u"\U0001F600!", "\xF0\x9F\x98\x80!"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {u"\uFFFD", "\xEF\xBF\xBD"},
  };
  for (const auto& c : both) {
    EXPECT_EQ(EncodeUtf8Text(c.wide), c.bytes);
    EXPECT_EQ(DecodeUtf8Text(c.bytes), c.wide);
  }
  // A lone surrogate is written as U+FFFD.
  EXPECT_EQ(EncodeUtf8Text(std::u16string{0xDC00}), "\xEF\xBF\xBD");
  // The high surrogate is replaced by itself, and the "x" behind it is kept instead of being taken
  // as the missing half.
  EXPECT_EQ(EncodeUtf8Text(std::u16string{0xD83D, u'x'}), "\xEF\xBF\xBDx");
  // Each maximal ill-formed part is one U+FFFD.
  struct Decode {
    std::string bytes;
    std::u16string wide;
  } decodes[] = {
      {"\xE2\x82", u"\uFFFD"}, // truncated
      {"\xE2\x82z", u"\uFFFDz"},
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"a\x80z", u"a\uFFFDz"},       // stray continuation byte
      {"\x80\xBF", u"\uFFFD\uFFFD"}, // one for each stray continuation byte
      {"\xC3(", u"\uFFFD("},         // missing continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"}, // overlong "/"
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},                    // an encoded surrogate
      {"\xED\xA0\xBD\xED\xB8\x80", std::u16string(6, u'\uFFFD')}, // a pair encoded unit by unit
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},          // above U+10FFFF
      {"\xFF\xFEx", u"\uFFFD\uFFFDx"},
  };
  // Decoding alone is tested here, since replaced bytes cannot be restored. "E2 82" is a proper
  // beginning of a sequence and gives one replacement, while in "E0 80 AF" the 80 may not follow
  // E0, so each of the three bytes gets its own.
  for (const auto& c : decodes)
    EXPECT_EQ(DecodeUtf8Text(c.bytes), c.wide);
}

TEST(CodePages, ConvertThroughCodecsAndPlatform) {
  struct Case {
    UINT cp;
    std::u16string wide;
    std::string bytes;
  } cases[] = {
      {1252, u"caf\u00E9 \u20AC", "caf\xE9 \x80"},
      {1251, u"\u0416\u0443\u043A", "\xC6\xF3\xEA"},
      {932, u"\u3042", "\x82\xA0"},
      {65001, u"\u00E9", "\xC3\xA9"},
      {65000, u"\u00E9", "+AOk"},
      {1252, u"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodePageTextToWide(c.bytes, c.cp), c.wide) << c.cp;
    EXPECT_EQ(WideToCodePageText(c.wide, c.cp), c.bytes) << c.cp;
  }
  // characters a code page lacks become its default character
  EXPECT_EQ(WideToCodePageText(u"a\u4E2D\u0416b", 1252), "a??b");
  // The accented letter is missing from this code page and gives one mark. The emoji is two units
  // and gives two, three in all.
  EXPECT_EQ(WideToCodePageText(u"\u00E9\U0001F600", 1251), "???"); // one per unit
  // an unknown code page gives nothing
  EXPECT_EQ(CodePageTextToWide("abc", 12345), u"");
  // An unknown code page returns an empty text in this direction too, without an exception.
  EXPECT_EQ(WideToCodePageText(u"abc", 12345), "");
  // pure ASCII is the same in UTF-8 and an ordinary code page
  EXPECT_EQ(CodePageTextToWide("Plain text 123", 65001),
            CodePageTextToWide("Plain text 123", 1252));
}

TEST(CodePages, KeyboardAndLocale) {
  EXPECT_EQ(CodePageOfLocale(0x0409), 1252u);
  EXPECT_EQ(CodePageOfLocale(0x0419), 1251u);
  EXPECT_EQ(CodePageOfLocale(0x0411), 932u);
  EXPECT_EQ(CodePageOfLocale(LOCALE_USER_DEFAULT), GetACP());
  // The two checks below this one rely on it: they expect 0xE9 and 0x80 to be read as characters
  // of code page 1252.
  EXPECT_EQ(CodePageOfKeyboard(), 1252u);
  EXPECT_EQ(WideCharFromKeyboard(0xE9), u'\u00E9');
  EXPECT_EQ(WideCharFromKeyboard(0x80), u'\u20AC');
  EXPECT_EQ(WideCharFromKeyboard(u'a'), u'a');
  // A value above 0xFF is already a wide character and passes through unchanged.
  EXPECT_EQ(WideCharFromKeyboard(0x0416), u'\u0416');
}

// The swap works in place: 0x4100 becomes 0x0041, and the unit behind the zero keeps its bytes.
// The buffer therefore has to contain a zero unit.
TEST(ByteOrder, SwapsUpToTheFirstZeroUnit) {
  std::u16string text = {0x4100, 0xE900, 0x0000, 0x4200};
  SwapUtf16ByteOrder(text.data());
  EXPECT_EQ(text, (std::u16string{0x0041, 0x00E9, 0x0000, 0x4200}));
}

// Collects parameters until WideNextParam returns an empty one, which is its sign for the end of
// the line. An empty pair of quotes must not look like that end, and the table below expects it to
// be skipped.
std::vector<std::u16string> SplitLine(std::u16string_view line) {
  std::vector<std::u16string> params;
  size_t position = 0;
  for (;;) {
    std::u16string p = WideNextParam(line, position);
    if (p.empty()) return params;
    params.push_back(p);
  }
}

TEST(CommandLine, SplitsParameters) {
  // Backslashes are ordinary characters unless a quote follows them. Before a quote each pair
  // gives one backslash, and an odd one left over makes the quote literal: three backslashes and a
  // quote become one backslash and a quote, while two and a quote become one backslash and the end
  // of the quoted part.
  struct Case {
    std::u16string line;
    std::vector<std::u16string> params;
  } cases[] = {
      {u"prog \"a b\" c", {u"prog", u"a b", u"c"}},
      {u"prog \"\" x", {u"prog", u"x"}},
      {u"prog a\"b c\"d", {u"prog", u"ab cd"}},
      {u"prog a\"\"b", {u"prog", u"ab"}},
      {u"prog \"open to the end", {u"prog", u"open to the end"}},
      {u"prog  \t\r\n x\ty", {u"prog", u"x", u"y"}},
      {u"prog \\\\server\\share\\ c:\\x\\", {u"prog", u"\\\\server\\share\\", u"c:\\x\\"}},
      {u"prog \"a\\\"b\" \\\"c", {u"prog", u"a\"b", u"\"c"}},
      {u"prog \"d\\\\\" e", {u"prog", u"d\\", u"e"}},
      {u"prog a\\\\\\\"b", {u"prog", u"a\\\"b"}},
      {u"\"C:\\Program Files\\v.exe\" \u0416\u0443\u043A",
       {u"C:\\Program Files\\v.exe", u"\u0416\u0443\u043A"}},
      {u"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitLine(c.line), c.params);
  std::u16string line = u"prog \"\" x";
  size_t position = 0;
  WideNextParam(line, position);
  WideNextParam(line, position);
  // The second call passes over the empty quotes and returns "x", so the position is already at
  // the end of the line.
  EXPECT_EQ(position, line.size());
  EXPECT_EQ(WideNextParam(line, position), u"");
}

// The child half of the round trip below: writes every parameter from 2 on.
TEST(CommandLineChild, WritesItsParameters) {
  const char* out = std::getenv("VELLUMOR_PARAM_OUT");
  if (!out) GTEST_SKIP() << "run by CommandLine.ArgumentsComeBackUnchanged";
  std::ofstream f(out, std::ios::binary);
  // Parameter 0 is written first, as a line of its own. Parameter 1 is the test filter and is left
  // out.
  f << UTF8Encode(WideParamStr(0)) << '\n';
  for (int i = 2; !WideParamStr(i).empty(); ++i)
    f << UTF8Encode(WideParamStr(i)) << '\n';
}

TEST(CommandLine, ArgumentsComeBackUnchanged) {
  // No argument may be empty or contain a line feed: the child stops at the first empty parameter,
  // and the parent reads one argument from each line.
  const std::vector<std::string> args = {"plain",
                                         "with blank",
                                         "quote\"inside",
                                         "\"leading",
                                         "trailing\\",
                                         "two\\\\",
                                         "blank and trailing\\",
                                         "a\\\"b",
                                         "\\\\\"",
                                         "\xD0\x96\xD1\x83\xD0\xBA \xE6\x97\xA5\xF0\x9F\x98\x80",
                                         "tab\there",
                                         "''"};
  const TempFolder temp;
  const std::string out = (temp.Path() / "params.txt").string();
  std::string self(4096, '\0');
  self.resize(static_cast<size_t>(readlink("/proc/self/exe", self.data(), self.size())));
  std::vector<std::string> argv = {self, "--gtest_filter=CommandLineChild.*"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Holds pointers into the strings of argv, so argv must not change from here until the spawn.
  std::vector<char*> cargv;
  for (auto& a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);
  // Put before the copied environment, so that a search from the front meets this value first.
  std::vector<std::string> env = {"VELLUMOR_PARAM_OUT=" + out};
  for (char** e = environ; *e; ++e)
    env.push_back(*e);
  // Filled after env is complete, because a growing vector would move its strings and leave these
  // pointers stale.
  std::vector<char*> cenv;
  for (auto& e : env)
    cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the child's test report to the null device so that it does not mix with the parent's own
  // output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, cargv.data(), cenv.data());
  // Destroyed before the check, so a failed spawn releases the actions as well.
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, with 0 for success.
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream f(out, std::ios::binary);
  std::vector<std::string> got;
  for (std::string line; std::getline(f, line);)
    got.push_back(line);
  // A child that skipped its test also exits with 0, so the exit code alone does not prove that it
  // wrote anything.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), self); // parameter 0: the module file name
  // Without parameter 0 the lines match the arguments one to one, in order.
  got.erase(got.begin());
  EXPECT_EQ(got, args);
  EXPECT_EQ(UTF8Encode(WideParamStr(0)), self);
}

} // namespace
