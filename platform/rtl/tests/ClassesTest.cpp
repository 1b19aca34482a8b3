// Tests of the streams and string lists of the class library.
#include "platform/rtl/Classes.h"
#include "platform/rtl/WinBase.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace {

// Takes the size from the stream, not from a terminator, so zero bytes inside the data survive the
// comparison.
std::string Contents(TMemoryStream& m) {
  return std::string(static_cast<char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
}

TEST(MemoryStream, GrowsSeeksAndCopies) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  // The first write leaves the position at 3, so this seek goes to 5, past the end; the size only
  // changes with the next write, which makes it 6.
  m.Seek(2, TSeekOrigin::soCurrent);
  m.WriteBuffer("z", 1);
  EXPECT_EQ(Contents(m), std::string("abc\0\0z", 6)); // the gap is zero-filled
  m.SetPosition(1);
  char buffer[8];
  // From position 1 of 6 only five bytes remain. Read answers a short count, and then 0, where
  // ReadBuffer raises unless it gets the full count.
  EXPECT_EQ(m.Read(buffer, 8), 5);
  EXPECT_EQ(m.Read(buffer, 8), 0);
  EXPECT_THROW(m.ReadBuffer(buffer, 1), EReadError);
  // The position stood at 6, so cutting the stream to 2 bytes has to pull it back to the new end.
  m.SetSize(2);
  EXPECT_EQ(m.GetPosition(), 2);
  EXPECT_EQ(m.Seek(-5, TSeekOrigin::soEnd), -3);
  EXPECT_EQ(m.Read(buffer, 1), 0); // before the start nothing is read
  EXPECT_EQ(m.Write("q", 1), 0);
  m.Seek(std::numeric_limits<int64_t>::max(), TSeekOrigin::soBeginning);
  EXPECT_EQ(m.Write("q", 1), 0); // no position past the largest offset
  // Adding 1 to the largest offset would overflow, so the position stays where it is.
  EXPECT_EQ(m.Seek(1, TSeekOrigin::soCurrent), std::numeric_limits<int64_t>::max());

  TMemoryStream copy;
  // A count of 0 rewinds the source first: both bytes arrive although the position is 1.
  m.SetPosition(1);
  EXPECT_EQ(copy.CopyFrom(&m, 0), 2); // 0: the whole source
  EXPECT_EQ(Contents(copy), "ab");
  m.SetPosition(1);
  // A count other than 0 copies from the current position: "b" is appended, the source is then at
  // its end, and the next copy raises.
  EXPECT_EQ(copy.CopyFrom(&m, 1), 1);
  EXPECT_EQ(Contents(copy), "abb");
  EXPECT_THROW(copy.CopyFrom(&m, 1), EReadError);
  copy.Clear();
  EXPECT_EQ(copy.GetSize(), 0);
}

// The test framework builds a new fixture for each test, so each gets its own folder. FDir refers
// into FTemp and must stay declared after it.
class FileStreams : public testing::Test {
protected:
  TempFolder FTemp;
  const std::filesystem::path& FDir = FTemp.Path();
};

TEST_F(FileStreams, CreateOpenResizeAndFail) {
  std::string name = (FDir / "f\xC3\xA9.bin").string();
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("0123456789", 10);
    f.SetSize(4);
    EXPECT_EQ(f.GetSize(), 4);
    // Growing from 4 to 6 bytes puts the position at 6, so a resize moves it to the new end and
    // does not merely limit it.
    f.SetSize(6);
    EXPECT_EQ(f.GetPosition(), 6);
  }
  {
    TFileStream f(UTF8Decode(name), fmOpenRead | fmShareDenyWrite);
    char buffer[6];
    f.ReadBuffer(buffer, 6);
    EXPECT_EQ(std::string(buffer, 6), std::string("0123\0\0", 6));
    EXPECT_THROW(TFileStream(name, fmOpenReadWrite), EFOpenError); // denied while shared
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
    // LoadFromFile opens the file a second time while f holds it; that works because f's share
    // mode denies writing, not reading.
    TMemoryStream m;
    m.LoadFromFile(name);
    EXPECT_EQ(m.GetSize(), 6);
  }
  std::string missing = (FDir / "missing").string();
  try {
    TFileStream f(missing, fmOpenRead);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.GetMessage(), "Cannot open file " + missing);
  }
  // The parent folder "no" does not exist, and fmCreate makes the file but no folders.
  std::string nowhere = (FDir / "no" / "file").string();
  try {
    TFileStream f(nowhere, fmCreate);
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.GetMessage(), "Cannot create file " + nowhere);
  }
  EXPECT_THROW(TFileStream(name, 3), EFOpenError); // no such access
}

std::vector<std::string> Items(const TStrings& list) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    items.push_back(list.Get(i));
  return items;
}

TEST(StringLists, TextNamesAndLoadingSaving) {
  TStringList list;
  // LF, CRLF and a lone CR each end a line, and the last line counts without a break.
  list.SetText("b=2\nA=1\r\n\xC3\xA9=3\rplain");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"b=2", "A=1", "\xC3\xA9=3", "plain"}));
  EXPECT_EQ(list.GetValue("a"), "1");
  EXPECT_EQ(list.GetValueFromIndex(2), "3");
  // Sorting rearranges the items already present. The accented name lands before "plain", where
  // plain byte order would put it last, since 0xC3 is above 'p' (0x70).
  list.SetSorted(true);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"A=1", "b=2", "\xC3\xA9=3", "plain"}));
  EXPECT_EQ(list.IndexOfName("\xC3\x89"), 2); // without letter case, by the locale
  EXPECT_EQ(list.IndexOf("PLAIN"), 3);

  const TempFolder temp;
  const std::string name = (temp.Path() / "list.txt").string();
  list.SaveToFile(name);
  TStringList loaded;
  loaded.LoadFromFile(name);
  EXPECT_TRUE(loaded.Equals(list));

  TWideStringList wide;
  wide.Assign(&list); // byte strings widened in the system ANSI code page
  EXPECT_EQ(wide.Get(2), u"\u00E9=3");
  wide.Add(u"\u0416");
  TStringList back;
  // The way back encodes the wide strings again: U+0416 becomes the two bytes D0 96, at index 4
  // behind the four items of the first list.
  back.Assign(&wide);
  EXPECT_EQ(back.Get(4), "\xD0\x96");
  back.Assign(&back);
  back.AddStrings(&back);
  EXPECT_EQ(back.GetCount(), 10); // itself once more, not forever
  EXPECT_EQ(back.Get(9), "\xD0\x96");
  EXPECT_THROW(back.Assign(nullptr), EConvertError);
  // A TPersistent that is no string list: the call compiles, so the refusal has to come at run
  // time.
  class NotAList : public TPersistent {};
  NotAList other;
  EXPECT_THROW(back.Assign(&other), EConvertError);
  EXPECT_EQ(back.GetCount(), 10); // a failed assignment keeps the list
}

} // namespace
