// Tests of the platform's file handles, searches, command line, message texts and
// locale services.
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Windows-style calls are checked against real files, libraries and texts on Linux, by their
// results and by the code they leave for GetLastError. That code has to be read straight after the
// call it belongs to, since a later call may change it. The file and search tests use this
// fixture, which is built anew for each test and so gives each an empty folder of its own; the
// tests of times, command lines, messages, modules and locales need no folder.
class WinFiles : public testing::Test {
protected:
  TempFolder FTemp;
  // Refers into FTemp. Members are built in the order of their declaration, so FTemp has to stay
  // above this line.
  const std::filesystem::path& FDir = FTemp.Path();
  std::u16string Name(const std::string& leaf) const { return UTF8Decode((FDir / leaf).string()); }
};

// CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and still leave ERROR_ALREADY_EXISTS,
// which is how a caller learns that the file was there. The rows with ERROR_SUCCESS also need the
// call to clear the code left by an earlier failure.
TEST_F(WinFiles, DispositionsFollowWindows) {
  std::u16string name = Name("\xC3\xA9.bin");
  struct Case {
    DWORD disposition;
    bool existsBefore;
    bool opens;
    DWORD error; // the last error after the call
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    // The case before may have left the file behind, so each one first brings the folder to the
    // state its row names.
    std::filesystem::remove(WideNameToSystem(name));
    if (c.existsBefore) std::ofstream(WideNameToSystem(name)) << "old";
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition;
    EXPECT_EQ(GetLastError(), c.error) << c.disposition;
    if (h == INVALID_HANDLE_VALUE) continue;
    // Only the two opening dispositions leave the 3 bytes of "old" in place; the others that
    // succeed start with an empty file.
    bool keeps = c.existsBefore && (c.disposition == OPEN_EXISTING || c.disposition == OPEN_ALWAYS);
    EXPECT_EQ(GetFileSize(h, nullptr), keeps ? 3u : 0u) << c.disposition;
    EXPECT_TRUE(CloseHandle(h));
  }
  EXPECT_EQ(CreateFileW(UTF8Decode(FDir.string()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                        0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED); // a folder
}

TEST_F(WinFiles, ReadWriteSeekAndClose) {
  std::u16string name = Name("rw.bin");
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  char buffer[16];
  EXPECT_FALSE(ReadFile(h, buffer, 4, &n, nullptr)); // opened for writing only
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  // Cuts the file at the current position, so of the ten bytes "0123" remain, which the second
  // half of the test reads back.
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  LONG high = 1; // 2^32 + 0: past 4 GiB is a valid position
  // The high part goes in as the upper half of the distance and comes back as the upper half of
  // the new position; the return value is the lower half, here 0. The seek alone does not lengthen
  // the file, whose size is still 4 when it is reopened.
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_BEGIN), 0u);
  EXPECT_EQ(high, 1);
  EXPECT_TRUE(CloseHandle(h));
  // A handle is dead after its first close, so a second close has to be refused.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Asking for 16 bytes of a 4-byte file is no error: the call succeeds and n tells how many
  // arrived.
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "0123");
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr)); // at the end: 0 bytes
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 3u);
  LONGLONG size = 0;
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size, 4);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  CloseHandle(h);
  // No call returned this value, so it has to be recognised as unknown and not followed as a
  // pointer.
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(12345), buffer, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(WinFiles, SearchesListSortedEntriesAndCloseOnce) {
  for (const char* leaf : {"b.txt", "A.TXT", "c.dat", ".dot"})
    std::ofstream(FDir / leaf) << "x";
  // The pattern ignores case, so it also finds A.TXT, though the file system may tell the two
  // spellings apart.
  std::u16string pattern = Name("*.txt");
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(pattern.c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // FindFirstFileW has already delivered the first entry; the loop below adds the second and later
  // ones.
  std::vector<std::u16string> names = {data.cFileName};
  while (FindNextFileW(h, &data))
    names.push_back(data.cFileName);
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A.TXT", u"b.txt"}));
  EXPECT_FALSE(CloseHandle(h)); // a search handle is no file handle
  EXPECT_TRUE(FindClose(h));
  EXPECT_FALSE(FindClose(h));

  // The folder's own two entries come before the sorted names. A leading dot marks .dot as hidden,
  // but not the entry "." itself.
  h = FindFirstFileW(Name("*").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u".");
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(FindNextFileW(h, &data));
  EXPECT_EQ(std::u16string(data.cFileName), u"..");
  EXPECT_TRUE(FindNextFileW(h, &data));
  EXPECT_EQ(std::u16string(data.cFileName), u".dot");
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
  FindClose(h);

  WIN32_FIND_DATAA ansi;
  h = FindFirstFileA((FDir / "c.dat").string().c_str(), &ansi);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::string(ansi.cFileName), "c.dat");
  EXPECT_EQ(ansi.nFileSizeLow, 1u);
  FindClose(h);
}

TEST(FileTimes, DosDateAndTime) {
  // 2024-02-29 13:45:31 UTC
  int64_t ticks = (1709214331LL + 11644473600LL) * 10000000LL;
  // The ticks are 100 ns steps since 1601, and 11644473600 is the number of seconds from there to
  // 1970. The structure takes them as a low and a high half of 32 bits.
  FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  WORD date = 0, time = 0;
  ASSERT_TRUE(FileTimeToDosDateTime(&t, &date, &time));
  // The year since 1980 starts at bit 9, the month at bit 5, and the day fills the low five bits.
  EXPECT_EQ(date, ((2024 - 1980) << 9) | (2 << 5) | 29);
  // Seconds are stored in steps of two, so 31 becomes 15 and the odd second is lost.
  EXPECT_EQ(time, (13 << 11) | (45 << 5) | 15);
  FILETIME early{0, 0}; // 1601 is before the DOS era
  EXPECT_FALSE(FileTimeToDosDateTime(&early, &date, &time));
}

TEST(CommandLineJoin, QuotesTheWindowsWay) {
  struct Case {
    std::vector<std::u16string> args;
    std::u16string line;
  } cases[] = {
      {{u"prog", u"a"}, u"prog a"},
      {{u"prog", u"a b"}, u"prog \"a b\""},
      {{u"prog", u""}, u"prog \"\""},
      {{u"prog", u"say \"hi\""}, u"prog \"say \\\"hi\\\"\""},
      {{u"prog", u"c:\\dir\\"}, u"prog c:\\dir\\"},
      {{u"prog", u"c:\\my dir\\"}, u"prog \"c:\\my dir\\\\\""},
      {{u"prog", u"a\\\"b"}, u"prog \"a\\\\\\\"b\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JoinCommandLine(c.args.data(), c.args.size()), c.line);
  std::u16string line = GetCommandLineW();
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(std::string(GetCommandLineA()), WideToAnsi(line));
}

TEST(Messages, SystemTextsWithTheirLineBreak) {
  char16_t buffer[256];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           ERROR_PATH_NOT_FOUND, 0, buffer, 256, nullptr);
  // The returned length counts the line break but no closing zero.
  EXPECT_EQ(std::u16string(buffer, n), u"The system cannot find the path specified.\r\n");
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, buffer, 256, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  // The text does not fit into 10 characters, so the call fails as a whole and does not return a
  // shortened text.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, buffer, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // SysErrorMessage drops the line break and also the full stop before it.
  EXPECT_EQ(SysErrorMessage(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified");
  // Earlier calls left their own codes; with 0 there is no system text to quote, and the exception
  // carries the general message instead.
  SetLastError(0);
  try {
    RaiseLastOSError();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.GetMessage(), "A call to an OS function failed");
  }
}

TEST(Modules, FileNamesAndLibraries) {
  char16_t small[4];
  std::string self(4096, '\0');
  // readlink returns the length and writes no closing zero, so the string is cut to what it
  // reported.
  self.resize(static_cast<size_t>(readlink("/proc/self/exe", self.data(), self.size())));
  // A name that is cut returns the full buffer size, unlike a name that fits, whose length leaves
  // the zero out.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u); // cut to 3 characters and a zero
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(small), UTF8Decode(self.substr(0, 3)));
  HMODULE libc = LoadLibraryW(u"libc.so.6");
  ASSERT_NE(libc, nullptr);
  char16_t name[1024];
  DWORD n = GetModuleFileNameW(libc, name, 1024);
  EXPECT_NE(std::u16string(name, n).find(u"libc"), std::u16string::npos);
  EXPECT_TRUE(FreeLibrary(libc));
  EXPECT_EQ(LoadLibraryW(u"no-such-library.so"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Locale, CodePagesAndComparison) {
  char text[6];
  // The count includes the closing zero: four digits and one more. Without a buffer the same count
  // is returned as the size needed, and a buffer of 3 gives 0.
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_IDEFAULTANSICODEPAGE, text, 6), 5);
  EXPECT_EQ(std::string(text), "1252");
  EXPECT_EQ(GetLocaleInfoA(0x0419, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 0), 5);
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_IDEFAULTANSICODEPAGE, text, 3), 0);
  // Differences are weighed in layers: the letters of the whole string first, then accents, then
  // case, with the small letter before the capital. So "Ab" comes before "aC", because b before c
  // decides before the case of the first letter is looked at.
  struct Case {
    std::u16string a, b;
    int sensitive, insensitive; // CSTR_* results
  } cases[] = {
      {u"a", u"A", CSTR_LESS_THAN, CSTR_EQUAL},
      {u"Ab", u"aC", CSTR_LESS_THAN, CSTR_LESS_THAN},
      {u"e", u"\u00E9", CSTR_LESS_THAN, CSTR_LESS_THAN},
      {u"\u00E9", u"f", CSTR_LESS_THAN, CSTR_LESS_THAN},
      {u"\u00C9", u"\u00E9", CSTR_GREATER_THAN, CSTR_EQUAL},
      {u"\u00E9A", u"Ea", CSTR_GREATER_THAN, CSTR_GREATER_THAN}, // accents before case
      {u"_", u"0", CSTR_LESS_THAN, CSTR_LESS_THAN},
      {u"9", u"a", CSTR_LESS_THAN, CSTR_LESS_THAN},
      {u"z", u"\u0436", CSTR_LESS_THAN, CSTR_LESS_THAN},
      {u"\u0416", u"\u0436", CSTR_GREATER_THAN, CSTR_EQUAL},
      {u"ab", u"abc", CSTR_LESS_THAN, CSTR_LESS_THAN},
      {u"", u"", CSTR_EQUAL, CSTR_EQUAL},
      {u"\U00010400", u"\U00010428", CSTR_GREATER_THAN, CSTR_EQUAL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, c.a.data(), static_cast<int>(c.a.size()),
                             c.b.data(), static_cast<int>(c.b.size())),
              c.sensitive);
    // The operands are swapped here, so the result has to be mirrored: CSTR_LESS_THAN, CSTR_EQUAL
    // and CSTR_GREATER_THAN are 1, 2 and 3, and 4 minus the value turns 1 into 3 and leaves 2. A
    // length of -1 means that the string ends at its zero.
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, c.b.data(), -1, c.a.data(), -1),
              4 - c.insensitive);
  }
  std::u16string text16 = u"stra\u00DFe \u0101 \U00010428";
  CharUpperBuffW(text16.data(), static_cast<DWORD>(text16.size()));
  EXPECT_EQ(text16, u"STRA\u00DFE \u0100 \U00010400");
  CharLowerBuffW(text16.data(), static_cast<DWORD>(text16.size()));
  EXPECT_EQ(text16, u"stra\u00DFe \u0101 \U00010428");
}

} // namespace
