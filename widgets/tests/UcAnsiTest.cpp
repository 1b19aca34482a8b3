// The ANSI fallback of the layer's wrappers, run under the Western European code page
// (VELLUMOR_ACP=1252, see CMakeLists.txt); skipped under any other code page.
#include "widgets/UcClassesStrings.h"
#include "widgets/UcDialogsMessage.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcSystem.h"
#include "widgets/UcWindows.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class AnsiFallback : public testing::Test {
protected:
  void SetUp() override {
    if (GetACP() != 1252) GTEST_SKIP() << "needs VELLUMOR_ACP=1252";
    WideApiAvailable = false;
  }
  void TearDown() override { WideApiAvailable = true; }
};

TEST_F(AnsiFallback, FilesAndListingGoThroughTheAnsiCodePage) {
  TempFolder dir;
  std::u16string cafe = dir.Wide() + u"caf\u00E9.txt";
  HANDLE h = WideFileCreate(cafe);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "caf\xC3\xA9.txt")); // stored as UTF-8
  EXPECT_TRUE(WideFileExists(cafe));
  h = WideFileOpen(cafe, fmOpenRead | fmShareDenyNone);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);

  // a name the code page cannot hold is out of reach of the ANSI functions
  dir.Write("\xE4\xB8\xAD.txt", "");
  EXPECT_FALSE(WideFileExists(dir.Wide() + u"\u4E2D.txt"));

  std::set<std::u16string> names;
  TSearchRecW rec;
  for (int32_t r = WideFindFirst(dir.Wide() + u"*.txt", 0, rec); r == 0; r = WideFindNext(rec))
    names.insert(rec.Name);
  WideFindClose(rec);
  EXPECT_EQ(names, (std::set<std::u16string>{u"caf\u00E9.txt", u"?.txt"}));
}

TEST_F(AnsiFallback, PathsModuleNameAndMessages) {
  EXPECT_EQ(WideExpandFileName(u"/x/./d\u00E9j\u00E0/../caf\u00E9"), u"/x/caf\u00E9");
  char16_t buffer[64];
  LPWSTR part = nullptr;
  DWORD n = WideGetFullPathName(u"/\u00E9/b/caf\u00E9.txt", 64, buffer, &part);
  EXPECT_EQ(std::u16string(buffer, n), u"/\u00E9/b/caf\u00E9.txt");
  EXPECT_EQ(part, buffer + 5);
  EXPECT_EQ(WideGetFullPathName(u"/\u00E9/b/caf\u00E9.txt", 4, buffer, &part),
            14u); // the size needed
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(part, nullptr);

  std::string self(4096, '\0');
  self.resize(static_cast<size_t>(readlink("/proc/self/exe", self.data(), self.size())));
  EXPECT_EQ(WideModuleFileName(), AnsiToWide(Utf8ToAnsi(self)));
  EXPECT_EQ(WideSysErrorMessage(ERROR_ACCESS_DENIED), u"Access is denied.\r\n");
  EXPECT_EQ(WideUpperCaseText(u"caf\u00E9 \u4E2D"), u"CAF\u00C9 ?");
  HMODULE libc = WideLoadLibrary(u"libc.so.6");
  EXPECT_NE(libc, nullptr);
  if (libc) FreeLibrary(libc);
}

TEST_F(AnsiFallback, ListsUseTheCodePageTheLayerStartedWith) {
  EXPECT_EQ(DefaultAnsiCodePage(), 1252u);
  TUcStringList list;
  list.Add(u"caf\u00E9 \u20AC \u4E2D");
  EXPECT_EQ(list.GetAnsiStrings()->Get(0), "caf\xE9 \x80 ?");
  TempFolder dir;
  std::u16string name = dir.Write("ansi.txt", "caf\xE9\r\n\x80");
  list.LoadFromFile(name);
  EXPECT_EQ(list.GetLastFileEncoding(), StreamTextEncoding::AnsiText);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Get(0), u"caf\u00E9");
  EXPECT_EQ(list.Get(1), u"\u20AC");
}

} // namespace

namespace {

// Character types through the ANSI call: one entry per unit, each of its character in the
// code page; a character the code page lacks is typed as its substitute "?".
TEST_F(AnsiFallback, CharacterTypesOfEachUnit) {
  const std::u16string text = u"a\u00C9 7\u4E2D";
  std::vector<WORD> types(text.size(), 0xFFFF);
  ASSERT_TRUE(WideGetStringTypeEx(LOCALE_USER_DEFAULT, CT_CTYPE1, text.data(),
                                  static_cast<int>(text.size()), types.data()));
  EXPECT_TRUE(types[0] & C1_LOWER);
  EXPECT_TRUE(types[1] & C1_UPPER);
  EXPECT_TRUE(types[2] & C1_SPACE);
  EXPECT_TRUE(types[3] & C1_DIGIT);
  EXPECT_TRUE(types[4] & C1_PUNCT);
}

} // namespace
