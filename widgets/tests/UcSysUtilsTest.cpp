// Tests of the wide path, file, listing and string routines.
#include "widgets/UcSysUtils.h"
#include "platform/rtl/Classes.h"
#include "widgets/UcWindows.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace {

// Checks the wide routines against the real file system and against tables of expected values.
// Tests that need files make their own TempFolder, whose Wide() ends in a delimiter, so names are
// appended to it directly. Listing tests go through ListFolder, which runs one search from first
// to close, and Names, which reduces the result to a comparable set. Handles are closed inside
// each test because an open one would change the sharing results that follow. Text positions are
// counted from 1, and 0 stands for "not found".
TEST(Paths, SplitAndJoinWithSlashAsTheOnlyDelimiter) {
  struct Case {
    std::u16string name, path, ext, changed; // changed: WideChangeFileExt(name, ".css")
  } cases[] = {
      {u"/a/b.txt", u"/a/", u".txt", u"/a/b.css"},
      {u"b.txt", u"", u".txt", u"b.css"},
      {u"/a/", u"/a/", u"", u"/a/.css"},
      {u"/a.b/c", u"/a.b/", u"", u"/a.b/c.css"},
      {u"/x/.profile", u"/x/", u".profile", u"/x/.css"},
      {u"a.tar.gz", u"", u".gz", u"a.tar.css"},
      {u"c.", u"", u".", u"c.css"},
      {u"C:\\dir\\f.txt", u"", u".txt", u"C:\\dir\\f.css"}, // "\" and ":" are name characters
      {u"/d:e/f\\g", u"/d:e/", u"", u"/d:e/f\\g.css"},
      {u"/\u0416\u0443\u043A/\u65E5\u672C.\u8A9E", u"/\u0416\u0443\u043A/", u".\u8A9E",
       u"/\u0416\u0443\u043A/\u65E5\u672C.css"},
      {u"", u"", u"", u".css"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideExtractFilePath(c.name), c.path);
    EXPECT_EQ(WideExtractFileExt(c.name), c.ext);
    EXPECT_EQ(WideChangeFileExt(c.name, u".css"), c.changed);
  }
  // An empty path gains a delimiter too and so becomes the root. A trailing "\" is a name
  // character, so "/" is still added after it.
  EXPECT_EQ(WideIncludeTrailingPathDelimiter(u""), u"/");
  EXPECT_EQ(WideIncludeTrailingPathDelimiter(u"/a"), u"/a/");
  EXPECT_EQ(WideIncludeTrailingPathDelimiter(u"/a/"), u"/a/");
  EXPECT_EQ(WideIncludeTrailingPathDelimiter(u"a\\"), u"a\\/");
  // Indexes count from 1: unit 2 of "a/b" is the slash.
  EXPECT_TRUE(WideIsPathDelimiter(u"a/b", 2));
  EXPECT_FALSE(WideIsPathDelimiter(u"a\\b", 2));
  // Index 0 lies before the text and index 3 behind the two units of "a/". Both must give false
  // even though each text does contain the delimiter.
  EXPECT_FALSE(WideIsDelimiter(u"/", u"/a", 0));
  EXPECT_FALSE(WideIsDelimiter(u"/", u"a/", 3));
  // The explicit length 8 keeps the zero unit inside the string. The "." at position 4 is the
  // answer, and the "/" at position 7, behind the zero, does not count.
  EXPECT_EQ(WideLastDelimiter(u"/.", std::u16string(u"a/b.c\0/d", 8)), 4);
  EXPECT_EQ(WideLastDelimiter(u"/", u"abc"), 0);
}

TEST(Paths, ExpandFileNameOfAnyLength) {
  EXPECT_EQ(WideExpandFileName(u"/a/./b/../c"), u"/a/c");
  EXPECT_EQ(WideExpandFileName(u""), u"");
  // The current folder arrives as UTF-8 bytes, so it is decoded before it is compared with a wide
  // result.
  std::u16string cwd = UTF8Decode(GetCurrentDir());
  EXPECT_EQ(WideExpandFileName(u"x\u0416.txt"),
            WideIncludeTrailingPathDelimiter(cwd) + u"x\u0416.txt");
  // Builds 1 + 10 * 8 + 30 * 9 + 8 = 359 units: the root, folders numbered 0 to 39, and the file
  // name. None of these folders is created here, so the expected results follow from the text of
  // the path alone.
  std::u16string longName = u"/";
  for (int i = 0; i < 40; ++i)
    longName += u"\u0444older" + UTF8Decode(std::to_string(i)) + u"/";
  longName += u"file.txt";
  ASSERT_GT(longName.size(), 300u);
  EXPECT_EQ(WideExpandFileName(longName), longName);
  // The ".." takes away "file.txt" as if it were a folder, which leaves the folder path with "x"
  // behind it.
  EXPECT_EQ(WideExpandFileName(longName + u"/../x"), WideExtractFilePath(longName) + u"x");
}

TEST(Files, CreateOpenAndExistenceTests) {
  TempFolder dir;
  // The name mixes CJK, Cyrillic, a blank and a surrogate pair, so a conversion that loses any
  // unit shows up as a missing or misnamed file.
  std::u16string name = dir.Wide() + u"\u65E5\u672C \u0416 \U0001F600.txt";
  HANDLE h = WideFileCreate(name);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "hello", 5, &written, nullptr));
  CloseHandle(h);
  EXPECT_EQ(dir.Read(name), "hello");
  EXPECT_TRUE(WideFileExists(name));
  EXPECT_FALSE(WideDirectoryExists(name));
  // The file test and the folder test exclude each other: a folder is no file here, just as the
  // file above is no folder.
  EXPECT_FALSE(WideFileExists(dir.Wide()));
  EXPECT_TRUE(WideDirectoryExists(dir.Wide()));
  EXPECT_EQ(WideFileGetAttr(dir.Wide() + u"missing"), INVALID_FILE_ATTRIBUTES);
  // wildcards are ordinary characters: they match nothing but a name that has them
  EXPECT_FALSE(WideFileExists(dir.Wide() + u"*.txt"));
  EXPECT_FALSE(WideFileExists(dir.Wide() + u"?*"));
  // A file whose name really has "*" and "?" in it must be found, which tells literal matching
  // from a plain refusal of wildcards.
  std::u16string star = dir.Write("star*?.txt", "");
  EXPECT_TRUE(WideFileExists(star));

  // a folder path longer than the old 260-character limit
  std::filesystem::path deep = dir.Path();
  // Twelve components of 30 letters and a slash make 372 units, and "/deep.txt" adds 9. That is
  // 381 on top of the temporary folder's own path, so the size check below holds wherever that
  // folder lies.
  for (int i = 0; i < 12; ++i)
    deep /= std::string(30, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  std::u16string deepName = UTF8Decode((deep / "deep.txt").string());
  ASSERT_GT(deepName.size(), 380u);
  h = WideFileCreate(deepName);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(WideFileExists(deepName));
  EXPECT_EQ(WideExpandFileName(deepName), deepName);

  // Opening never creates: a missing file in an existing folder is "file not found", while a
  // missing folder on the way, as in the create call below, is "path not found".
  h = WideFileOpen(dir.Wide() + u"missing", fmOpenRead);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  h = WideFileCreate(dir.Wide() + u"no/such/folder.txt");
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(WideFileOpen(name, 3), INVALID_HANDLE_VALUE); // no such access
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideFileOpen(name, 0x50), INVALID_HANDLE_VALUE); // no such sharing
}

TEST(Files, OpenModesShareAsTheFrameworkDoes) {
  TempFolder dir;
  std::u16string name = dir.Write("shared.txt", "data");
  // Two opens of one file, the second while the first is still held. The second succeeds when each
  // side's access is allowed by the other's sharing: a first open that denies writing admits a
  // second reader but no writer, and an exclusive second open fails because a reader is already
  // there.
  struct Case {
    uint16_t first, second;
    bool secondOpens;
  } cases[] = {
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareExclusive, false},
      {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenWrite | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
      {fmOpenWrite | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyNone, false},
  };
  for (const auto& c : cases) {
    // The first open has nothing to compete with, so it must succeed in every row. This depends on
    // both handles of the row before having been closed.
    HANDLE first = WideFileOpen(name, c.first);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = WideFileOpen(name, c.second);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens) << c.first << " " << c.second;
    if (second != INVALID_HANDLE_VALUE)
      CloseHandle(second);
    else
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(first);
  }
  // a file created by WideFileCreate is not shared until it is closed
  HANDLE created = WideFileCreate(name);
  EXPECT_EQ(WideFileOpen(name, fmOpenRead | fmShareDenyNone), INVALID_HANDLE_VALUE);
  CloseHandle(created);
  // The same open that was refused a moment ago must succeed now, which shows that closing the
  // handle lifts the lock.
  HANDLE reopened = WideFileOpen(name, fmOpenRead | fmShareDenyNone);
  EXPECT_NE(reopened, INVALID_HANDLE_VALUE);
  CloseHandle(reopened);
}

// Runs a whole search and returns its records by name. The result of the first call goes to
// firstResult when that is given, because an empty map alone cannot tell a missing folder from a
// pattern without matches.
std::map<std::u16string, TSearchRecW> ListFolder(const std::u16string& pattern, uint32_t attr,
                                                 int32_t* firstResult = nullptr) {
  std::map<std::u16string, TSearchRecW> found;
  TSearchRecW rec;
  int32_t r = WideFindFirst(pattern, attr, rec);
  if (firstResult) *firstResult = r;
  while (r == 0) {
    found[rec.Name] = rec;
    r = WideFindNext(rec);
  }
  // Once something was found, the search has to end with "no more files" and no other error. Empty
  // results are left to the callers, who check firstResult.
  EXPECT_TRUE(found.empty() || r == static_cast<int32_t>(ERROR_NO_MORE_FILES));
  // Closing is done after a failed first call as well, and has to leave the handle marked invalid
  // in both cases.
  WideFindClose(rec);
  EXPECT_EQ(rec.FindHandle, INVALID_HANDLE_VALUE);
  return found;
}

// Drops the records so that a listing can be compared with a set of expected names, whatever order
// the folder was read in.
std::set<std::u16string> Names(const std::map<std::u16string, TSearchRecW>& found) {
  std::set<std::u16string> names;
  for (const auto& [name, rec] : found)
    names.insert(name);
  return names;
}

TEST(Listing, NamesInSeveralScriptsAndAttributeFilters) {
  TempFolder dir;
  dir.Write("alpha.txt", "12345");
  dir.Write("\xD0\x96\xD1\x83\xD0\xBA.txt", "");         // Cyrillic
  dir.Write("\xE6\x97\xA5\xE6\x9C\xAC.TXT", "");         // CJK, upper-case extension
  dir.Write("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.txt", ""); // Hebrew
  dir.Write("\xF0\x9F\x98\x80.txt", "");                 // outside the BMP
  dir.Write("a\\b:c.txt", "");
  dir.Write(".hidden", "");
  dir.Write("note.md", "");
  std::filesystem::create_directory(dir.Path() / "sub");
  // The names expected with no attribute asked for: the hidden file and the folder are absent.
  const std::set<std::u16string> files = {u"alpha.txt",        u"\u0416\u0443\u043A.txt",
                                          u"\u65E5\u672C.TXT", u"\u05E9\u05DC\u05D5\u05DD.txt",
                                          u"\U0001F600.txt",   u"a\\b:c.txt",
                                          u"note.md"};
  auto plain = ListFolder(dir.Wide() + u"*", 0);
  EXPECT_EQ(Names(plain), files);
  EXPECT_EQ(plain[u"alpha.txt"].Size, 5);
  EXPECT_EQ(plain[u"alpha.txt"].Attr, FILE_ATTRIBUTE_ARCHIVE);
  // The time stamp is checked for being present, since its value depends on when the test runs.
  EXPECT_NE(plain[u"alpha.txt"].Time, 0);

  std::set<std::u16string> withFolders = files;
  // Asking for folders adds them to the ordinary files instead of replacing these, and brings in
  // "." and ".." as well.
  withFolders.insert({u".", u"..", u"sub"});
  auto folders = ListFolder(dir.Wide() + u"*", FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(Names(folders), withFolders);
  EXPECT_TRUE(folders[u"sub"].Attr & FILE_ATTRIBUTE_DIRECTORY);

  // "*.*" has to match names without a dot too, or "sub" would be missing from this set.
  withFolders.insert(u".hidden");
  EXPECT_EQ(
      Names(ListFolder(dir.Wide() + u"*.*", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)),
      withFolders);

  std::set<std::u16string> txt = files;
  txt.erase(u"note.md");
  EXPECT_EQ(Names(ListFolder(dir.Wide() + u"*.txt", 0)), txt); // without letter case
  // Each "?" stands for one character: "al?h?" takes "p" and "a" and so fits "alpha".
  EXPECT_EQ(Names(ListFolder(dir.Wide() + u"al?h?.txt", 0)),
            (std::set<std::u16string>{u"alpha.txt"}));

  int32_t r = 0;
  EXPECT_TRUE(ListFolder(dir.Wide() + u"*.none", 0, &r).empty());
  EXPECT_EQ(r, static_cast<int32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(ListFolder(dir.Wide() + u"no-folder/*", 0, &r).empty());
  EXPECT_EQ(r, static_cast<int32_t>(ERROR_PATH_NOT_FOUND));
  // only a folder matches: the first matching fails and the search is closed
  EXPECT_TRUE(ListFolder(dir.Wide() + u"su?", 0, &r).empty());
  EXPECT_EQ(r, static_cast<int32_t>(ERROR_NO_MORE_FILES));
}

TEST(Errors, SystemTextsAndModuleName) {
  EXPECT_EQ(WideSysErrorMessage(ERROR_FILE_NOT_FOUND),
            u"The system cannot find the file specified.\r\n");
  EXPECT_EQ(WideSysErrorMessage(ERROR_SHARING_VIOLATION),
            u"The process cannot access the file because it is being used by another process.\r\n");
  EXPECT_EQ(WideSysErrorMessage(12345), u"Unspecified error (12345) from system.");
  // The module handle is made up, so no message text can come from it and the fallback names the
  // module by the text passed in.
  EXPECT_EQ(WideModuleErrorMessage(u"mod.dll", reinterpret_cast<HMODULE>(1), 2),
            u"Unspecified error (2) from mod.dll.");
  std::string self(4096, '\0');
  // readlink writes no closing zero, so the string is cut to the count it returns.
  self.resize(static_cast<size_t>(readlink("/proc/self/exe", self.data(), self.size())));
  EXPECT_EQ(WideModuleFileName(), UTF8Decode(self));
  // Sets the error that the raising helper picks up. Nothing that might change the last error may
  // come between this line and the call.
  SetLastError(ERROR_ACCESS_DENIED);
  try {
    RaiseLastErrorIfZero(0);
    ADD_FAILURE();
  } catch (const EOSError& e) {
    // The text inside the exception has no closing period or line break, unlike the system texts
    // compared above.
    EXPECT_EQ(e.GetMessage(), "System Error.  Code: 5.\r\nAccess is denied");
  }
  int value = 7;
  // Both helpers hand a good value back unchanged, so a call can be wrapped in them where it
  // stands.
  EXPECT_EQ(RaiseLastErrorIfNil(&value), &value);
  EXPECT_EQ(RaiseLastErrorIfZero(3), 3);
}

TEST(WideText, DeletePositionsAndCase) {
  struct DeleteCase {
    std::u16string text;
    int32_t index, count;
    std::u16string result;
  } deletes[] = {
      {u"abcdef", 2, 3, u"aef"},    {u"abcdef", 5, 100, u"abcd"}, {u"abcdef", 0, 2, u"abcdef"},
      {u"abcdef", 7, 1, u"abcdef"}, {u"abcdef", 1, 0, u"abcdef"}, {u"", 1, 1, u""},
      {u"abc", 3, 1, u"ab"},
  };
  // Taken by value because WideDeleteChars edits its text in place. A count past the end is cut:
  // index 5 with count 100 takes "ef" from "abcdef". An index outside 1 to the length changes
  // nothing.
  for (auto c : deletes) {
    WideDeleteChars(c.text, c.index, c.count);
    EXPECT_EQ(c.text, c.result);
  }
  // The offset is the number of units to skip, and the result still counts from the start of the
  // whole text. In "abcabc" an offset of 1 finds "b" at 2, while an offset of 2 passes it and
  // finds the one at 5. A negative offset or an empty search text gives 0.
  struct PosCase {
    std::u16string sub, text;
    int32_t offset, pos;
  } positions[] = {
      {u"b", u"abcabc", 0, 2}, {u"b", u"abcabc", 1, 2}, {u"b", u"abcabc", 2, 5},
      {u"b", u"abcabc", 5, 0}, {u"", u"abc", 0, 0},     {u"abcd", u"abc", 0, 0},
      {u"c", u"abc", 3, 0},    {u"x", u"abc", -1, 0},   {u"c", u"abc", 9, 0},
  };
  for (const auto& c : positions)
    EXPECT_EQ(WidePosFrom(c.sub, c.text, c.offset), c.pos);
  // Case mapping goes character by character, so the sharp s stays as it is instead of growing to
  // "SS", and a surrogate pair is mapped as one character.
  EXPECT_EQ(WideUpperCaseText(u"stra\u00DFe \u00E9t\u00E9 \u0436\u0443\u043A \U00010428"),
            u"STRA\u00DFE \u00C9T\u00C9 \u0416\u0423\u041A \U00010400");
  EXPECT_EQ(WideTextPos(u"\u00C9T\u00C9", u"caf\u00E9 \u00E9t\u00E9"), 6);
  EXPECT_EQ(WideTextPosFrom(u"A", u"aAa", 1), 2);
  EXPECT_EQ(WideTextPos(u"x", u"abc"), 0);
}

TEST(WideText, LineBreaksAndSplitting) {
  // Holds each kind of break once. CR LF counts as one break, but LF CR at the end counts as two,
  // which is why every result ends in two breaks.
  std::u16string text = u"a\r\nb\rc\nd\u2028e\n\r";
  EXPECT_EQ(WideAdjustLineBreaks(text, tlbsCRLF), u"a\r\nb\r\nc\r\nd\r\ne\r\n\r\n");
  EXPECT_EQ(WideAdjustLineBreaks(text, tlbsLF), u"a\nb\nc\nd\ne\n\n");
  EXPECT_EQ(WideAdjustLineBreaks(text, tlbsCR), u"a\rb\rc\rd\re\r\r");
  EXPECT_EQ(WideAdjustLineBreaks(u"", tlbsCRLF), u"");
  // Splitting ends at the first empty field: "a,,b" gives just "a", and ",a" gives nothing at all.
  struct SplitCase {
    std::u16string text;
    std::vector<std::u16string> fields;
  } splits[] = {
      {u"a,b,c", {u"a", u"b", u"c"}}, {u"a,,b", {u"a"}}, {u",a", {}},
      {u"a,b,", {u"a", u"b"}},        {u"", {}},         {u"only", {u"only"}},
  };
  for (const auto& c : splits)
    EXPECT_EQ(WideSplitText(c.text, u','), c.fields);
  // The cursor ends up behind the delimiter that closed a field, here at 2, and at the length of
  // the text, 3, after the last field.
  size_t cursor = 0;
  EXPECT_EQ(WideNextField(u"k=v", cursor, u'='), u"k");
  EXPECT_EQ(cursor, 2u);
  EXPECT_EQ(WideNextField(u"k=v", cursor, u'='), u"v");
  EXPECT_EQ(cursor, 3u);
}

TEST(Wrappers, AnsiResultsFitTheWideBuffer) {
  char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(FitAnsiResultToWideBuffer(u"abc", buffer, 4, TAnsiResultFit::Truncate), 3u);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  // A cut result fills all four units and leaves no room for a zero. It returns the buffer size,
  // so the next line has to read the buffer by length.
  EXPECT_EQ(FitAnsiResultToWideBuffer(u"abcdef", buffer, 4, TAnsiResultFit::Truncate), 4u);
  EXPECT_EQ(std::u16string(buffer, 4), u"abcd");
  // Four units and the closing zero need five, and that needed size is returned while the buffer
  // is left as an empty string.
  EXPECT_EQ(FitAnsiResultToWideBuffer(u"abcd", buffer, 4, TAnsiResultFit::EmptyWhenTooSmall), 5u);
  EXPECT_EQ(buffer[0], 0);
  // Length -1 reads up to the zero unit, while a length of 4 takes exactly four units, the zero
  // among them.
  EXPECT_EQ(WideStrFromBuffer(u"ab\0c", -1), u"ab");
  EXPECT_EQ(WideStrFromBuffer(u"ab\0c", 4), std::u16string(u"ab\0c", 4));

  WIN32_FIND_DATAA ansi{};
  ansi.dwFileAttributes = FILE_ATTRIBUTE_HIDDEN;
  ansi.nFileSizeLow = 42;
  ansi.ftLastWriteTime.dwHighDateTime = 7;
  std::memcpy(ansi.cFileName, "name.txt", 9);
  std::memcpy(ansi.cAlternateFileName, "NAME~1.TXT", 11);
  WIN32_FIND_DATAW wide;
  // Filling the record with a pattern first makes a field or a closing zero that the conversion
  // forgets show up as a wrong value.
  std::memset(&wide, 0xAB, sizeof wide);
  WideFindDataFromAnsi(ansi, wide);
  EXPECT_EQ(wide.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(wide.nFileSizeLow, 42u);
  EXPECT_EQ(wide.ftLastWriteTime.dwHighDateTime, 7u);
  EXPECT_EQ(std::u16string(wide.cFileName), u"name.txt");
  EXPECT_EQ(std::u16string(wide.cAlternateFileName), u"NAME~1.TXT");
}

TEST(Flags, ThePlatformIsUnicode) {
  // Other tests of the layer clear this flag to reach the ANSI path and must set it again
  // afterwards, or this check and the wide tests would see the wrong mode.
  EXPECT_TRUE(WideApiAvailable);
  EXPECT_TRUE(WinVersionAtLeast51);
}

} // namespace
