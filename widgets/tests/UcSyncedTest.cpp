// Tests of synced wide strings, helper components and the wide stream properties.
#include "widgets/UcClasses.h"
#include "widgets/UcClassesStrings.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A framework-style object with an ANSI caption that counts the values its setter gets.
struct AnsiHolder {
  // Stands in for the framework's own ANSI property. Tests also assign it directly, which bypasses
  // the setter and leaves no entry in `setterCalls`.
  std::string caption;
  // Values in call order, so a test can tell one assignment from a clear followed by an
  // assignment.
  std::vector<std::string> setterCalls;
  // The returned function captures `this`, so it must not outlive the holder, and the holder must
  // not be moved while it is in use.
  TAnsiSetter Setter() {
    return [this](const std::string& v) {
      setterCalls.push_back(v);
      caption = v;
    };
  }
};

TEST(SyncedWideString, ReadsBackTheAnsiValueChangedBehindItsBack) {
  AnsiHolder h;
  std::u16string copy;
  SetSyncedWideString(u"\u4E2D\u6587", copy, h.caption, h.Setter());
  EXPECT_EQ(GetSyncedWideString(copy, h.caption), u"\u4E2D\u6587");
  // Assigned without the setter, so the wide copy no longer corresponds to the caption. The getter
  // must then prefer the ANSI value and also overwrite `copy` with it, which the last check
  // confirms.
  h.caption = "plain";
  EXPECT_EQ(GetSyncedWideString(copy, h.caption), u"plain");
  EXPECT_EQ(copy, u"plain");
}

TEST(WideKeeps, ASetterSeesAChangeWhenOnlyAnUnmappableCharacterChanged) {
  // Two texts whose ANSI forms are equal only where the code page lacks the characters.
  std::u16string first = u"a\u4E2D", second = u"a\u6587";
  // The result depends on the code page in force at run time, so the expected setter calls are
  // chosen from it rather than fixed.
  bool sameAnsi = WideToAnsi(first) == WideToAnsi(second);
  AnsiHolder h;
  std::u16string copy;
  SetSyncedWideString(first, copy, h.caption, h.Setter());
  // Drops the calls made for `first`, leaving only those caused by the change to `second`.
  h.setterCalls.clear();
  SetSyncedWideString(second, copy, h.caption, h.Setter());
  EXPECT_EQ(copy, second);
  // With equal ANSI forms a setter that compares values would see no change, so an empty string
  // has to come first. If both characters converted to "?", the calls would be "" and then "a?".
  // With differing forms a single call is enough.
  if (sameAnsi)
    EXPECT_EQ(h.setterCalls, (std::vector<std::string>{"", WideToAnsi(second)}));
  else
    EXPECT_EQ(h.setterCalls, (std::vector<std::string>{WideToAnsi(second)}));
  EXPECT_EQ(GetSyncedWideString(copy, h.caption), second);
  // Setting the same value again changes nothing.
  h.setterCalls.clear();
  SetSyncedWideString(second, copy, h.caption, h.Setter());
  EXPECT_TRUE(h.setterCalls.empty());
}

TEST(WideComponentHelper, IsFoundByItsComponentAndGoesWithIt) {
  // Declared before the components so that it is destroyed after them: a dying component removes
  // its helper from this list.
  TComponentList helpers(true);
  std::vector<std::unique_ptr<TComponent>> components;
  for (int i = 0; i < 40; ++i)
    components.push_back(std::make_unique<TComponent>(nullptr));
  // Entered in an order unrelated to their addresses.
  for (int i = 0; i < 40; ++i)
    TWideComponentHelper::CreateHelper(components[static_cast<size_t>((i * 17) % 40)].get(),
                                       &helpers);
  // 17 and 40 share no factor, so (i * 17) % 40 runs 0, 17, 34, 11 and so on, and reaches each of
  // the 40 components exactly once.
  ASSERT_EQ(helpers.GetCount(), 40);
  for (int32_t i = 1; i < helpers.GetCount(); ++i) {
    auto* a = static_cast<TWideComponentHelper*>(helpers.GetItem(i - 1));
    auto* b = static_cast<TWideComponentHelper*>(helpers.GetItem(i));
    // Compared as integers because `<` on pointers to unrelated objects has no specified result.
    // Strictly less also rules out two helpers for one component.
    EXPECT_LT(reinterpret_cast<uintptr_t>(a->GetComponent()),
              reinterpret_cast<uintptr_t>(b->GetComponent()));
  }
  for (auto& c : components) {
    TWideComponentHelper* h = FindWideComponentHelper(&helpers, c.get());
    // An ASSERT, since the next line dereferences the result.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetComponent(), c.get());
  }
  TComponent stranger(nullptr);
  EXPECT_EQ(FindWideComponentHelper(&helpers, &stranger), nullptr);
  // Destroying the component alone must take its helper out of the list; nothing here removes it
  // explicitly.
  components[7].reset();
  EXPECT_EQ(helpers.GetCount(), 39);
}

TEST(WideComponentHelper, OrdinaryConstructorRaises) {
  try {
    TWideComponentHelper h(nullptr);
    FAIL() << "no exception";
  } catch (const EUcInternalError& e) {
    EXPECT_STREQ(e.what(),
                 "Internal Error: TWideComponentHelper.Create should never be encountered.");
  }
}

// A streamable object with an ordinary ANSI Caption, a wide Caption and a wide password
// character, as a wide edit publishes them.
class StreamedEdit : public TPersistent, public IStreamPersist, public IWidePublished {
public:
  std::string caption;
  // Starts as a visible character so that a case which leaves it alone ('x') differs from one
  // which stores an empty value ('\0').
  char16_t passwordChar = u'x';
  void DefineProperties(TFiler* filer) override { DefineWideProperties(filer, this); }
  bool ReadProperty(TReader& reader, const std::string& name) override {
    // False marks the name as not handled here, which leaves names such as "CaptionW" to what
    // `DefineProperties` registers.
    if (name != "Caption") return false;
    caption = reader.ReadString();
    return true;
  }
  void WriteProperties(TWriter& writer) override {
    writer.WriteName("Caption");
    writer.WriteString(caption);
  }
  // "Caption" has no setter, so a stored wide caption has no way into the object, while
  // "PasswordChar" is assigned through a function that captures this object.
  std::vector<TWidePropInfo> GetWidePublishedProperties() override {
    return {{"Caption", TWidePropKind::tkWString, nullptr},
            {"PasswordChar", TWidePropKind::tkWChar, [this](char16_t c) { passwordChar = c; }}};
  }
};

template <class Fill>
std::unique_ptr<TMemoryStream> StreamOf(Fill fill) {
  auto stream = std::make_unique<TMemoryStream>();
  TWriter writer(stream.get());
  fill(writer);
  // An empty name ends the property list. The position must then go back to 0, because writing
  // leaves it at the end.
  writer.WriteName("");
  stream->SetPosition(0);
  return stream;
}

TEST(WideStreamProperties, OlderStoredFormsAreReadIntoTheObject) {
  struct Case {
    const char* name;
    std::function<void(TWriter&)> fill;
    std::string caption;
    char16_t passwordChar;
  } cases[] = {
      {"caption W is read and dropped",
       [](TWriter& w) {
         w.WriteName("Caption");
         w.WriteString("Hello");
         w.WriteName("CaptionW");
         w.WriteWideString(u"\u4E2D");
         w.WriteName("Caption_UTF7");
         w.WriteString("+Tk0-");
       },
       "Hello", u'x'},
      {"wide password char",
       [](TWriter& w) {
         w.WriteName("PasswordCharW");
         w.WriteWideString(u"\u25CF");
       },
       "", u'\u25CF'},
      {"byte-string password char",
       [](TWriter& w) {
         w.WriteName("PasswordCharW");
         w.WriteString("*");
       },
       "", u'*'},
      {"empty password char",
       [](TWriter& w) {
         w.WriteName("PasswordCharW");
         w.WriteString("");
       },
       "", u'\0'},
      {"UTF-7 password char",
       [](TWriter& w) {
         w.WriteName("PasswordChar_UTF7");
         // In UTF-7, J, c and E are the base64 values 9, 28 and 4, giving the bits 001001 011100
         // 000100; the first sixteen are 0x25C1.
         w.WriteString("+JcE-");
       },
       "", u'\u25C1'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = StreamOf(c.fill);
    StreamedEdit edit;
    TReader(stream.get()).ReadProperties(&edit);
    EXPECT_EQ(edit.caption, c.caption);
    EXPECT_EQ(edit.passwordChar, c.passwordChar);
  }
}

TEST(WideStreamProperties, BadValuesRaiseInvalidPropertyValue) {
  std::function<void(TWriter&)> bad[] = {
      [](TWriter& w) {
        w.WriteName("PasswordCharW");
        w.WriteWideString(u"ab");
      },
      [](TWriter& w) {
        w.WriteName("PasswordCharW");
        w.WriteInteger(5);
      },
  };
  for (auto& fill : bad) {
    auto stream = StreamOf(fill);
    StreamedEdit edit;
    try {
      TReader(stream.get()).ReadProperties(&edit);
      // ADD_FAILURE lets the loop go on to the next bad value, whereas FAIL would leave the test.
      ADD_FAILURE() << "no exception";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Invalid property value");
    }
  }
  // Neither `ReadProperty` nor the wide properties accept this name, so reading must raise instead
  // of skipping the value.
  auto stream = StreamOf([](TWriter& w) {
    w.WriteName("Colour");
    w.WriteInteger(1);
  });
  StreamedEdit edit;
  EXPECT_THROW(TReader(stream.get()).ReadProperties(&edit), EReadError);
}

TEST(WideStreamProperties, AreNeverWritten) {
  StreamedEdit edit;
  edit.caption = "Hi";
  TMemoryStream stream;
  TWriter(&stream).WriteProperties(&edit);
  stream.SetPosition(0);
  TReader reader(&stream);
  EXPECT_EQ(reader.ReadName(), "Caption");
  EXPECT_EQ(reader.ReadString(), "Hi");
  // An empty name directly after the caption shows that no wide property was written behind it.
  EXPECT_EQ(reader.ReadName(), "");
}

// A wide list read from a stream through its stream properties.
class StreamedList : public TUcStringList, public IStreamPersist {
public:
  void DefineProperties(TFiler* filer) override { DefineUcStringsProperties(filer, this); }
  bool ReadProperty(TReader& reader, const std::string& name) override {
    if (name != "Strings") return false;
    reader.ReadListBegin();
    while (!reader.EndOfList())
      Add(AnsiToWide(reader.ReadString()));
    // Moves past the end marker; otherwise the next property name would be read from the wrong
    // place.
    reader.ReadListEnd();
    return true;
  }
  void WriteProperties(TWriter&) override {}
};

TEST(WideStringsStreamProperties, FillTheListFromEachStoredForm) {
  // Must be declared before `cases`, whose functions hold it by reference.
  auto list = [](TWriter& w, const char* name, std::vector<std::string> items) {
    w.WriteName(name);
    w.WriteListBegin();
    for (auto& s : items)
      w.WriteString(s);
    w.WriteListEnd();
  };
  struct Case {
    const char* name;
    std::function<void(TWriter&)> fill;
    std::u16string text;
  } cases[] = {
      {"byte string text",
       [](TWriter& w) {
         w.WriteName("WideStrings");
         // Two lines without a final break; the expected text gains one because `GetText` ends
         // every item with CR LF.
         w.WriteString("a\r\nb");
       },
       u"a\r\nb\r\n"},
      {"wide string text",
       [](TWriter& w) {
         w.WriteName("WideStrings");
         w.WriteWideString(u"\u4E2D");
       },
       u"\u4E2D\r\n"},
      {"list of items",
       [](TWriter& w) {
         w.WriteName("WideStrings");
         w.WriteListBegin();
         w.WriteString("one");
         w.WriteWideString(u"\u0434\u0432\u0430");
         w.WriteListEnd();
       },
       u"one\r\n\u0434\u0432\u0430\r\n"},
      {"UTF-8 items fill an empty list",
       [&](TWriter& w) {
         // The bytes E4 B8 AD carry the bits 0x4, 0x38 and 0x2D, which combine to 0x4E2D.
         list(w, "WideStringsW", {"\xE4\xB8\xAD", "x"});
       },
       u"\u4E2D\r\nx\r\n"},
      {"UTF-8 items are ignored by a filled list",
       [&](TWriter& w) {
         // Order matters: "Strings" fills the list through `ReadProperty` first, so the two later
         // forms are read past without adding items.
         list(w, "Strings", {"kept"});
         list(w, "WideStringsW", {"\xE4\xB8\xAD"});
         list(w, "WideStrings_UTF7", {"+Tk0-"});
       },
       u"kept\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = StreamOf(c.fill);
    // A new list for each case, since the outcome depends on whether it is still empty.
    StreamedList l;
    TReader(stream.get()).ReadProperties(&l);
    EXPECT_EQ(l.GetText(), c.text);
  }
}

} // namespace
