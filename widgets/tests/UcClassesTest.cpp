// Tests of the wide string lists, their byte-string adapter, text-file encodings and
// the wide-named file stream.
#include "widgets/UcClassesStrings.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcSystem.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the wide lists through small tables of input and expected contents, comparing whole lists
// at once. Two helpers move items between a list and a plain vector, and a third turns a list
// exception into its message, so that errors compare as text. The list tests cover order,
// duplicates, growth, attached objects, change notices and name=value lookup. The file tests write
// raw bytes, load them, save the list and read it back, so detection and saving check each other.
// The adapter tests edit one wide list through byte strings and look at the result on the wide
// side.
std::vector<std::u16string> Items(const TWideStrings& list) {
  std::vector<std::u16string> items;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    items.push_back(list.Get(i));
  return items;
}

void Fill(TWideStrings& list, const std::vector<std::u16string>& items) {
  for (const auto& s : items)
    list.Add(s);
}

// Runs f and returns the message of the list error it raises. Without an error it returns "no
// error", so a missing exception shows up as a text mismatch. Other exception types are not caught
// and fail the test.
template <class F>
std::string ListErrorOf(F f) {
  try {
    f();
  } catch (const EStringListError& e) {
    return e.GetMessage();
  }
  return "no error";
}

// Digits compare as text, so "10" comes before "2", and the accented word sorts among the e's,
// ahead of "Zebra". With case sensitivity the lower-case form comes first, but only between
// otherwise equal strings: "ab" still follows "A". "aa" therefore belongs at 3, between "2" and
// "apple", and in the second list at 2, between "A" and "ab".
TEST(StringList, SortsAndFindsByTheLocaleOrder) {
  struct Case {
    bool caseSensitive;
    std::vector<std::u16string> input, sorted;
    int32_t placeOfAa; // where "aa" would be inserted
  } cases[] = {
      {false,
       {u"b", u"Zebra", u"10", u"_x", u"apple", u"2", u"\u00E9t\u00E9", u"\u0436\u0443\u043A"},
       {u"_x", u"10", u"2", u"apple", u"b", u"\u00E9t\u00E9", u"Zebra", u"\u0436\u0443\u043A"},
       3},
      {true, {u"B", u"a", u"A", u"b", u"ab", u"Ab"}, {u"a", u"A", u"ab", u"Ab", u"b", u"B"}, 2},
  };
  for (const auto& c : cases) {
    TUcStringList list;
    list.SetCaseSensitive(c.caseSensitive);
    Fill(list, c.input);
    list.Sort();
    EXPECT_EQ(Items(list), c.sorted);
    list.SetSorted(true);
    for (size_t i = 0; i < c.sorted.size(); ++i) {
      // Starts at -1, which is no valid position, so a Find that left the index unset would be
      // noticed.
      int32_t index = -1;
      EXPECT_TRUE(list.Find(c.sorted[i], index));
      EXPECT_EQ(index, static_cast<int32_t>(i));
      EXPECT_EQ(list.IndexOf(c.sorted[i]), static_cast<int32_t>(i));
    }
    int32_t index = -1;
    // On a miss Find returns false but still sets the index to the insertion point, while IndexOf
    // gives -1.
    EXPECT_FALSE(list.Find(u"aa", index));
    EXPECT_EQ(index, c.placeOfAa);
    EXPECT_EQ(list.IndexOf(u"aa"), -1);
  }
}

TEST(StringList, SortedListKeepsOrderAndAppliesTheDuplicatesRule) {
  TUcStringList list;
  list.SetSorted(true);
  // The list starts out ignoring both case and duplicates, so "apple" is dropped because "Apple"
  // is already there, and three of the four strings remain.
  for (auto s : {u"pear", u"Apple", u"fig", u"apple"})
    list.Add(s);
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"Apple", u"fig", u"pear"}));
  EXPECT_EQ(list.Add(u"FIG"), 1); // ignored: the index of the one present
  EXPECT_EQ(list.GetCount(), 3);

  list.SetDuplicates(TDuplicates::dupError);
  EXPECT_EQ(ListErrorOf([&] { list.Add(u"PEAR"); }), "String list does not allow duplicates");
  // The present order stays valid under the stricter comparison. "PEAR" is now a string of its own
  // and sorts after "pear", hence index 3.
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.Add(u"PEAR"), 3); // differs in case only: allowed now
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"Apple", u"fig", u"pear", u"PEAR"}));

  TUcStringList dups;
  dups.SetSorted(true);
  dups.SetDuplicates(TDuplicates::dupAccept);
  // Sorted this gives a, b, c, x, x, x, x, y. A binary search could hit any of the four equal
  // entries, so Find has to go on to the first of them.
  for (auto s : {u"x", u"b", u"x", u"a", u"x", u"y", u"c", u"x"})
    dups.Add(s);
  int32_t index = -1;
  EXPECT_TRUE(dups.Find(u"x", index));
  EXPECT_EQ(index, 3); // the first of the four
  EXPECT_EQ(dups.IndexOf(u"x"), 3);

  // Put and Insert name a position themselves and could break the order, so a sorted list refuses
  // them and takes new strings through Add.
  EXPECT_EQ(ListErrorOf([&] { list.Put(0, u"z"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(ListErrorOf([&] { list.Insert(0, u"z"); }), "Operation not allowed on sorted list");
}

// Capacity grows by 4 up to 8 entries, by 16 up to 64 and by a quarter beyond: 4, 8, 12, 28, 44,
// 60, 76, then 76 + 19 = 95. The 69 entries after the second loop fit into 76; the 77th forces the
// last step.
TEST(StringList, IndexErrorsAndCapacity) {
  TUcStringList list;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 9; ++i) {
    list.Add(u"x");
    capacities.push_back(list.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{4, 4, 4, 4, 8, 8, 8, 8, 12}));
  for (int i = 0; i < 60; ++i)
    list.Add(u"y");
  EXPECT_EQ(list.GetCapacity(), 76); // steps of 16 above 8 entries
  for (int i = 0; i < 8; ++i)
    list.Add(u"z");
  EXPECT_EQ(list.GetCapacity(), 95); // a quarter more above 64
  // Deleting an entry keeps the capacity; only Clear gives it back.
  list.Delete(0);
  EXPECT_EQ(list.GetCapacity(), 95);
  list.Clear();
  EXPECT_EQ(list.GetCapacity(), 0);

  Fill(list, {u"a", u"b"});
  EXPECT_EQ(ListErrorOf([&] { list.Get(2); }), "List index out of bounds (2)");
  EXPECT_EQ(ListErrorOf([&] { list.GetObject(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(ListErrorOf([&] { list.Put(5, u"x"); }), "List index out of bounds (5)");
  EXPECT_EQ(ListErrorOf([&] { list.Delete(2); }), "List index out of bounds (2)");
  // Insert accepts an index equal to the count, which appends, so with two entries 3 is the first
  // bad index, where Get and Delete already refuse 2.
  EXPECT_EQ(ListErrorOf([&] { list.Insert(3, u"x"); }), "List index out of bounds (3)");
  EXPECT_EQ(ListErrorOf([&] { list.Exchange(0, 5); }), "List index out of bounds (5)");
  // Both indexes are bad here; the error names the first.
  EXPECT_EQ(ListErrorOf([&] { list.Exchange(7, 5); }), "List index out of bounds (7)");
  // The steps give a b c, then first a b c, and the exchange of the two ends leaves c a b first.
  list.Insert(2, u"c");
  list.Insert(0, u"first");
  list.Exchange(0, 3);
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"c", u"a", u"b", u"first"}));
}

TEST(StringList, ObjectsTravelWithTheirStrings) {
  // The objects live on the stack and are declared before the list, so they outlive it. The list
  // must not delete them; the test looks only at their addresses.
  TObject one, two, three;
  TUcStringList list;
  list.AddObject(u"c", &three);
  list.AddObject(u"a", &one);
  list.AddObject(u"b", &two);
  list.Sort();
  EXPECT_EQ(list.GetObject(0), &one);
  EXPECT_EQ(list.GetObject(1), &two);
  EXPECT_EQ(list.GetObject(2), &three);
  // The arguments are swapped, which turns the plain code unit comparison into a descending order.
  list.CustomSort([](TStringListOf<TUcStrings>& l, int32_t i, int32_t j) {
    return l.Get(j).compare(l.Get(i)); // descending
  });
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"c", u"b", u"a"}));
  EXPECT_EQ(list.GetObject(0), &three);
  EXPECT_EQ(list.IndexOfObject(&one), 2);
  // Move takes the entry out and puts it back at the target: c b a becomes a c b, with the object
  // following.
  list.Move(2, 0);
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"a", u"c", u"b"}));
  EXPECT_EQ(list.GetObject(0), &one);
}

// Sorted, reversed and equal keys are the inputs on which a simple quicksort degrades to quadratic
// time and deep recursion. For 50000 entries that would be over a billion comparisons, against the
// 3.2 million allowed here.
TEST(StringList, SortsLargeListsInLogarithmicDepthAndNLogNSteps) {
  const int n = 50000;
  struct Order {
    const char* name;
    std::function<int(int)> key;
  } orders[] = {
      {"ascending", [](int i) { return i; }},
      {"descending", [](int i) { return n - i; }},
      {"equal", [](int) { return 7; }},
      {"saw", [](int i) { return i % 100; }},
  };
  for (const auto& order : orders) {
    TUcStringList list;
    list.SetCapacity(n);
    // Padding to six digits makes text order agree with number order: 000009 sorts before 000010,
    // whereas "9" would follow "10".
    for (int i = 0; i < n; ++i)
      list.Add(UTF8Decode(Format("%.6d", {order.key(i)})));
    int64_t steps = 0;
    list.CustomSort([&](TStringListOf<TUcStrings>& l, int32_t i, int32_t j) {
      ++steps;
      return l.CompareStrings(l.Get(i), l.Get(j));
    });
    // An assertion rather than an expectation, so a broken sort stops at the first wrong pair
    // instead of reporting thousands.
    for (int i = 1; i < n; ++i)
      ASSERT_LE(list.Get(i - 1), list.Get(i)) << order.name;
    EXPECT_LT(steps, 4LL * n * 16) << order.name; // about 2 n log2 n
  }
}

TEST(StringList, ChangeEventsAndUpdates) {
  TUcStringList list;
  int changes = 0, changings = 0;
  list.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changes;
  };
  list.OnChanging = [&](TObject*) { ++changings; };
  list.Add(u"a");
  list.PutObject(0, nullptr);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(changings, 2);
  // Updates nest. The first EndUpdate only lowers the depth from 2 to 1, so the notice waits for
  // the second. OnChanging is not raised for the edits in between, so the two events do not always
  // come in pairs.
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add(u"b");
  list.SetText(u"x\r\ny");
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  list.EndUpdate();
  EXPECT_EQ(changes, 3); // one notice at the outermost end
  EXPECT_EQ(changings, 2);
  list.Clear();
  list.Clear(); // nothing to clear: no notice
  EXPECT_EQ(changes, 4);
}

// CR LF counts as one break, a lone CR or LF as one each, so "\n\r" makes two empty lines. A break
// at the very end adds no further item. A zero unit ends the text, and that case gives its length
// of 7 explicitly because the literal alone would stop at the zero.
TEST(StringList, TextAndNameValuePairs) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> items;
  } cases[] = {
      {u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
      {u"a\r\n", {u"a"}},
      {u"\r\n\r\n", {u"", u""}},
      {u"\n\r", {u"", u""}},
      {std::u16string(u"a\nb\0c\nd", 7), {u"a", u"b"}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    TUcStringList list;
    list.SetText(c.text);
    EXPECT_EQ(Items(list), c.items);
  }
  TUcStringList list;
  Fill(list, {u"Name=Value", u"empty=", u"x=1=2", u"plain"});
  EXPECT_EQ(list.GetText(), u"Name=Value\r\nempty=\r\nx=1=2\r\nplain\r\n");
  // Names are matched without regard to case and end at the first equals sign, so "x=1=2" has the
  // value "1=2". An item without the sign has an empty name and is not found by name.
  EXPECT_EQ(list.GetValue(u"NAME"), u"Value");
  EXPECT_EQ(list.GetValue(u"x"), u"1=2");
  EXPECT_EQ(list.GetName(2), u"x");
  EXPECT_EQ(list.GetName(3), u"");
  EXPECT_EQ(list.IndexOfName(u"plain"), -1);
  // An unknown name is appended, a known one is replaced in its place, and an empty value removes
  // the whole item.
  list.SetValue(u"new", u"v");
  list.SetValue(u"x", u"3");
  list.SetValue(u"empty", u"");
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"Name=Value", u"x=3", u"plain", u"new=v"}));
  // Sorting gives Name=Value, new=v, plain, x=3. "Nam" must fail although it begins an existing
  // name.
  list.SetSorted(true);
  EXPECT_EQ(list.IndexOfName(u"X"), 3);
  EXPECT_EQ(list.IndexOfName(u"Nam"), -1);
  EXPECT_EQ(list.GetValue(u"new"), u"v");
}

struct FileCase {
  const char* name;
  std::string bytes;
  StreamTextEncoding encoding;
  std::vector<std::u16string> items;
};

TEST(TextFiles, LoadEachSignatureAndSaveAsUtf16) {
  // Byte strings with zeros inside carry an explicit length. The signature is a separate literal
  // where an "a" follows, since the letter would otherwise be read as another digit of the hex
  // escape.
  const FileCase cases[] = {
      {"le",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0\x16\x04",
                   10),
       StreamTextEncoding::Utf16LE,
       {u"a", u"\u0416"}},
      {"be",
       std::string("\xFE\xFF\0a\0\r\0\n\x04\x16\xD8\x3D\xDE\x00", 14),
       StreamTextEncoding::Utf16BE,
       {u"a", u"\u0416\U0001F600"}},
      {"utf8",
       "\xEF\xBB\xBF\xC3\xA9\xF0\x9F\x98\x80\r\nx\xFFy\n",
       StreamTextEncoding::Utf8Text,
       {u"\u00E9\U0001F600", u"x\uFFFDy"}},
      {"ansi",
       "\xD0\x96\xD1\x83\xD0\xBA\nb",
       StreamTextEncoding::AnsiText,
       {AnsiToWide("\xD0\x96\xD1\x83\xD0\xBA"), u"b"}}, // read in the ANSI code page
      {"bom only", "\xFF\xFE", StreamTextEncoding::Utf16LE, {}},
      {"empty", "", StreamTextEncoding::AnsiText, {}},
      {"one byte", "z", StreamTextEncoding::AnsiText, {u"z"}},
      {"two bytes", "EF", StreamTextEncoding::AnsiText, {u"EF"}},
      {"half utf8 bom", "\xEF\xBB", StreamTextEncoding::AnsiText, {AnsiToWide("\xEF\xBB")}},
      {"odd byte",
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       StreamTextEncoding::Utf16LE,
       {u"a"}},
      {"zero unit",
       std::string("\xFF\xFE"
                   "a\0\0\0b\0",
                   8),
       StreamTextEncoding::Utf16LE,
       {u"a"}},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    // The file name starts with a Chinese character, so each load also goes through a path outside
    // ASCII.
    std::u16string name = dir.Write(std::string("\xE6\x96\x87 ") + c.name + ".txt", c.bytes);
    TUcStringList list;
    list.LoadFromFile(name);
    EXPECT_EQ(Items(list), c.items) << c.name;
    EXPECT_EQ(list.GetLastFileEncoding(), c.encoding) << c.name;

    std::u16string saved = name + u".saved";
    list.SaveToFile(saved);
    // Whatever the source encoding was, saving writes the UTF-16 signature, then each item with CR
    // LF, low byte first: U+0416 becomes 16 04. An empty list gives just the two signature bytes.
    std::string expected = "\xFF\xFE";
    for (const auto& item : c.items)
      for (char16_t u : item + u"\r\n")
        expected += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    EXPECT_EQ(dir.Read(saved), expected) << c.name;
    TUcStringList again;
    again.LoadFromFile(saved);
    EXPECT_EQ(Items(again), c.items) << c.name;
  }
}

TEST(TextFiles, StreamsWithAndWithoutSignature) {
  TUcStringList list;
  Fill(list, {u"a", u"b"});
  TMemoryStream stream;
  list.SaveToStream(&stream);
  // Two bytes of signature and two items of three units each make 2 + 12 = 14 bytes; without the
  // signature 12 remain.
  EXPECT_EQ(std::string(static_cast<char*>(stream.GetMemory()), 14),
            std::string("\xFF\xFE"
                        "a\0\r\0\n\0b\0\r\0\n\0",
                        14));
  TMemoryStream raw;
  list.SaveToStreamWithSignature(&raw, false);
  EXPECT_EQ(raw.GetSize(), 12);
  // Writing leaves the position at the end, so the stream must be rewound before it is read.
  raw.SetPosition(0);
  TUcStringList back;
  back.LoadFromStreamWithSignature(&raw, false);
  EXPECT_EQ(Items(back), Items(list));

  // detection from the current position; the bytes before stay untouched
  TMemoryStream mixed;
  mixed.WriteBuffer("xyz\xEF\xBB\xBFq", 7);
  // From position 3 the signature is found and skipped, which leaves the stream at 6, on the text.
  // From 1 nothing matches and the position is put back, so the caller can read on directly in
  // both cases.
  mixed.SetPosition(3);
  EXPECT_EQ(DetectStreamEncoding(&mixed), StreamTextEncoding::Utf8Text);
  EXPECT_EQ(mixed.GetPosition(), 6);
  mixed.SetPosition(1);
  EXPECT_EQ(DetectStreamEncoding(&mixed), StreamTextEncoding::AnsiText);
  EXPECT_EQ(mixed.GetPosition(), 1);
}

TEST(FileStream, OpensByWideNameAndReportsFailures) {
  TempFolder dir;
  std::u16string name = dir.Wide() + u"\u0416\u0443\u043A \U0001F600.css";
  {
    // The stream lives only in this block, which closes the file before it is opened again for
    // reading.
    TUcFileStream out(name, fmCreate);
    out.WriteBuffer("body{}", 6);
  }
  {
    TUcFileStream in(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(in.GetSize(), 6);
    char buffer[6];
    in.ReadBuffer(buffer, 6);
    EXPECT_EQ(std::string(buffer, 6), "body{}");
    // All six bytes have been read, and ReadBuffer raises an error when it cannot deliver the full
    // count.
    EXPECT_THROW(in.ReadBuffer(buffer, 1), EReadError);
    EXPECT_THROW(TUcFileStream(name, fmOpenWrite), EFOpenError); // denied while shared
  }
  std::u16string missing = dir.Wide() + u"missing \u00E9.css";
  try {
    TUcFileStream in(missing, fmOpenRead | fmShareDenyWrite);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.GetMessage(), "Cannot open file \"" + WideToAnsi(missing) +
                                  "\". The system cannot find the file specified.\r\n");
  }
  // The folder itself does not exist, so even creating the file fails, with the system's message
  // for a path rather than a file.
  std::u16string nowhere = dir.Wide() + u"no/such.css";
  try {
    TUcFileStream out(nowhere, fmCreate);
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.GetMessage(), "Cannot create file \"" + UTF8Encode(nowhere) +
                                  "\". The system cannot find the path specified.\r\n");
  }
  TUcStringList list;
  EXPECT_THROW(list.LoadFromFile(missing), EFOpenError);
}

TEST(AnsiAdapter, ShowsTheWideListInACodePage) {
  TUcStringList list;
  Fill(list, {u"caf\u00E9", u"\u0416\u0443\u043A"});
  TAnsiStringsForWideStringsAdapter cyrillic(&list, 1251);
  EXPECT_EQ(cyrillic.EffectiveCodePage(), 1251u);
  EXPECT_EQ(cyrillic.GetCount(), 2);
  // The code page has no e with acute, so reading gives a question mark, but the wide list keeps
  // the letter.
  EXPECT_EQ(cyrillic.Get(0), "caf?");
  EXPECT_EQ(cyrillic.Get(1), "\xC6\xF3\xEA");
  // Edits are converted the other way and land in the wide list: E0 becomes U+0430 in place of the
  // first item, and C0 becomes U+0410 ahead of it.
  cyrillic.Put(0, "\xE0");
  cyrillic.Insert(0, "\xC0");
  EXPECT_EQ(Items(list),
            (std::vector<std::u16string>{u"\u0410", u"\u0430", u"\u0416\u0443\u043A"}));
  cyrillic.Delete(2);
  EXPECT_EQ(list.GetCount(), 2);

  TMemoryStream stream;
  stream.WriteBuffer("x+AOk-\r\n+ZeVnLIqe-", 18);
  stream.SetPosition(0);
  // The code page given here applies to this call in place of the adapter's 1251, as the Japanese
  // text shows.
  cyrillic.LoadFromStreamInCodePage(&stream, CP_UTF7);
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"x\u00E9", u"\u65E5\u672C\u8A9E"}));
  TMemoryStream out;
  cyrillic.SaveToStreamInCodePage(&out, CP_UTF8);
  EXPECT_EQ(std::string(static_cast<char*>(out.GetMemory()), static_cast<size_t>(out.GetSize())),
            "x\xC3\xA9\r\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n");

  // the list's own view uses the system ANSI code page; assigning to it fills the list
  TAnsiStrings* view = list.GetAnsiStrings();
  // The expected bytes are computed with the system's code page, so the check holds on any system
  // setting.
  EXPECT_EQ(view->Get(0), WideToCodePageText(u"x\u00E9", DefaultAnsiCodePage()));
  TStringList source;
  source.Add(WideToCodePageText(u"caf\u00E9", DefaultAnsiCodePage()));
  source.Add("plain");
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  list.SetAnsiStrings(&source);
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"caf\u00E9", u"plain"}));
  EXPECT_EQ(changes, 1); // one update for the whole copy
}

} // namespace
