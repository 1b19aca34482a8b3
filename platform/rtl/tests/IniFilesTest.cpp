// Settings files: names without case, values written back in place with the rest of the
// file untouched, integers and booleans, sections listed and erased.
#include "platform/rtl/IniFiles.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(IniFileTest, WritesInPlaceAndKeepsCommentsOrderAndOtherSections) {
  TempFolder dir;
  // The input mixes a comment, a blank line, blanks around an equals sign and a quoted value, to
  // show which of them a write leaves alone.
  std::string name = UTF8Encode(dir.Write("a.ini", "; settings\r\n[Main]\r\nWidth=10\r\n"
                                                   "Title = \"Hello\"\r\n\r\n[Other]\r\nx=1\r\n"));
  TIniFile ini(name);
  EXPECT_EQ(ini.ReadString("main", "TITLE", "?"), "Hello");
  EXPECT_EQ(ini.ReadInteger("MAIN", "width", 0), 10);
  EXPECT_EQ(ini.ReadInteger("Main", "Title", -1), -1); // not an integer
  EXPECT_EQ(ini.ReadString("Main", "Missing", "def"), "def");
  // The rewritten line takes the key's spelling from the call, "width", while the header keeps
  // "[Main]". A new key goes after the section's last key, before the blank line, and a new
  // section goes to the end of the file.
  ini.WriteInteger("main", "width", 20);
  ini.WriteString("MAIN", "New", "v");
  ini.WriteBool("Third", "Flag", true);
  EXPECT_EQ(
      dir.Read(UTF8Decode(name)),
      "; settings\r\n[Main]\r\nwidth=20\r\nTitle = \"Hello\"\r\nNew=v\r\n\r\n[Other]\r\nx=1\r\n"
      "\r\n[Third]\r\nFlag=1\r\n");
  // A second object reads the file from disk, so these answers cannot come from what the first one
  // holds in memory.
  TIniFile again(name);
  EXPECT_TRUE(again.ReadBool("third", "flag", false));
  TStringList sections, keys;
  again.ReadSections(&sections);
  EXPECT_EQ(sections.GetText(), "Main\r\nOther\r\nThird\r\n");
  again.ReadSection("main", &keys);
  EXPECT_EQ(keys.GetText(), "width\r\nTitle\r\nNew\r\n");
  again.DeleteKey("Main", "Title");
  // Erasing takes the header, its key and one of the two blank lines around the section, so a
  // single one still separates Main and Third.
  again.EraseSection("other");
  EXPECT_FALSE(again.SectionExists("Other"));
  EXPECT_FALSE(again.ValueExists("Main", "Title"));
  EXPECT_EQ(dir.Read(UTF8Decode(name)),
            "; settings\r\n[Main]\r\nwidth=20\r\nNew=v\r\n\r\n[Third]\r\nFlag=1\r\n");
}

TEST(IniFileTest, IntegersAcceptHexadecimalAndRejectOverflow) {
  TempFolder dir;
  // The default, -5, equals none of the stored numbers, so a result of -5 shows that the text was
  // refused: 99999999999 exceeds 32 bits, and "e" is empty.
  std::string name =
      UTF8Encode(dir.Write("n.ini", "[N]\na=$FF\nb=0x7fffffff\nc=99999999999\nd=-12\ne=\n"));
  TIniFile ini(name);
  struct Case {
    const char* key;
    int32_t expected;
  };
  for (const Case& c : {Case{"a", 255}, Case{"b", 0x7fffffff}, Case{"c", -5}, Case{"d", -12},
                        Case{"e", -5}, Case{"missing", -5}})
    EXPECT_EQ(ini.ReadInteger("n", c.key, -5), c.expected) << c.key;
}

TEST(IniFileTest, AMissingFileReadsEmptyAndAnUnwritableOneRaises) {
  TempFolder dir;
  // Constructing on a missing file raises nothing; the first write creates it, without a blank
  // line before its first section.
  TIniFile ini(dir.Path().string() + "/new.ini");
  EXPECT_FALSE(ini.SectionExists("x"));
  ini.WriteString("x", "k", "v");
  EXPECT_EQ(dir.Read(dir.Wide() + u"new.ini"), "[x]\r\nk=v\r\n");
  // The missing folder goes unnoticed here too, and the error comes with the write.
  TIniFile bad(dir.Path().string() + "/no/such/folder.ini");
  EXPECT_THROW(bad.WriteString("x", "k", "v"), EFCreateError);
}

} // namespace
