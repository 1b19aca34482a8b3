// The shared base classes: owning lists, the id list with its anchors, the attribute list,
// link targets, the character buffers with source positions and the indent manager.
#include "htmlview/HtmlBase.h"
#include "htmlview/HtmlParser.h"
#include "platform/rtl/WinBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An object that counts its own destruction.
struct Counted : TObject {
  explicit Counted(int* freed) : freed(freed) {}
  ~Counted() override { ++*freed; }
  int* freed;
};

// An anchor that counts its destruction, so that the id list's freeing shows.
struct CountedAnchor : TChPosObj {
  CountedAnchor(int* freed, int32_t pos) : TChPosObj(nullptr, pos), freed(freed) {}
  ~CountedAnchor() override { ++*freed; }
  int* freed;
};

// A target that belongs to a section: the id list must never free it.
struct SectionTarget : TIDObject {
  int32_t YOfObject() override { return 7; }
};

TEST(FreeListTest, DeletedEntriesAreFreedAndExtractedOnesAreNot) {
  int freed = 0;
  auto* kept = new Counted(&freed);
  {
    TFreeList list;
    list.Add(new Counted(&freed));
    list.Add(kept);
    list.Add(new Counted(&freed));
    list.Add(new Counted(&freed));
    list.Delete(0);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(list.Extract(kept), kept);
    EXPECT_EQ(freed, 1);
    list.Clear();
    EXPECT_EQ(freed, 3);
    list.Add(new Counted(&freed));
  }
  EXPECT_EQ(freed, 4);
  delete kept;
}

TEST(IDNameListTest, ASecondEntryReplacesTheFirstAndFreesAnOwnedAnchor) {
  int freed = 0;
  SectionTarget section;
  TIDNameList ids(nullptr);
  ids.AddObject("top", new CountedAnchor(&freed, 5));
  ids.AddObject("Top", &section); // names are the same without regard to case
  EXPECT_EQ(freed, 1);
  ASSERT_EQ(ids.GetCount(), 1);
  EXPECT_EQ(ids.GetObject(ids.IndexOf("TOP")), &section);

  // A section's target that is replaced stays alive; the new anchor is owned.
  ids.AddChPosObject("TOP", 9);
  ASSERT_EQ(ids.GetCount(), 1);
  EXPECT_EQ(section.YOfObject(), 7);
  auto* anchor = dynamic_cast<TChPosObj*>(ids.GetObject(0));
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->charPos, 9);
}

TEST(IDNameListTest, NamesAreFoundWithoutRegardToCaseAfterAnyChange) {
  SectionTarget a, b, c;
  TIDNameList ids(nullptr);
  ids.AddObject("Intro", &a);
  ids.AddObject("\xC3\x89t\xC3\xA9", &b); // UTF-8 names fold beyond ASCII
  ids.AddObject("cite_note-1", &c);
  int32_t index = -1;
  EXPECT_TRUE(ids.Find("INTRO", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(ids.IndexOf("\xC3\xA9T\xC3\x89"), 1);
  EXPECT_EQ(ids.IndexOf("cite_note-2"), -1);
  // Replacing keeps the entry's place and takes the new spelling.
  EXPECT_EQ(ids.AddObject("intro", &c), 0);
  EXPECT_EQ(ids.Get(0), "intro");
  EXPECT_EQ(ids.GetObject(0), &c);
  // Changes made through the plain list operations are seen too.
  ids.Delete(0);
  EXPECT_EQ(ids.IndexOf("cite_note-1"), 1);
  EXPECT_EQ(ids.IndexOf("intro"), -1);
  ids.Insert(0, "Top");
  EXPECT_EQ(ids.IndexOf("top"), 0);
  EXPECT_EQ(ids.IndexOf("CITE_NOTE-1"), 2);
}

TEST(IDNameListTest, ManyNamesAreEachFoundOnceAndReplacedInPlace) {
  SectionTarget target;
  TIDNameList ids(nullptr);
  constexpr int Count = 1000;
  for (int i = 0; i < Count; ++i)
    ids.AddObject("Name" + std::to_string(i), &target);
  ASSERT_EQ(ids.GetCount(), Count);
  for (int i = 0; i < Count; ++i)
    EXPECT_EQ(ids.IndexOf("NAME" + std::to_string(i)), i);
  EXPECT_EQ(ids.IndexOf("name1000"), -1);
  // Entered again in another letter case: the same entries, in their places.
  for (int i = Count - 1; i >= 0; i -= 7)
    EXPECT_EQ(ids.AddObject("nAmE" + std::to_string(i), &target), i);
  EXPECT_EQ(ids.GetCount(), Count);
  EXPECT_EQ(ids.Get(999), "nAmE999");
  ids.Clear();
  EXPECT_EQ(ids.IndexOf("name1"), -1);
  EXPECT_EQ(ids.AddObject("name1", &target), 0);
}

TEST(IDNameListTest, ClearFreesOnlyAnchors) {
  int freed = 0;
  SectionTarget section;
  {
    TIDNameList ids(nullptr);
    ids.AddObject("b", new CountedAnchor(&freed, 1));
    ids.AddObject("a", &section);
    ids.AddObject("c", new CountedAnchor(&freed, 2));
    EXPECT_EQ(ids.IndexOf("A"), 1);
    ids.Clear();
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(ids.GetCount(), 0);
    ids.AddObject("d", new CountedAnchor(&freed, 3));
  }
  EXPECT_EQ(freed, 3); // destruction clears
}

// A document whose positions are twice the source positions and whose points lie one
// pixel below their positions; positions from 100 on cannot be placed.
struct FakeDocument : TAnchorDocument {
  int32_t DocPosOfSource(int32_t sourcePos, bool prev) override {
    lastPrev = prev;
    return sourcePos * 2;
  }
  bool PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y) override {
    EXPECT_EQ(canvas, nullptr);
    if (cursor >= 100) return false;
    x = 3;
    y = cursor + 1;
    return true;
  }
  bool lastPrev = true;
};

TEST(ChPosObjTest, YIsThePointOfTheSourcePositionOrZero) {
  FakeDocument doc;
  TChPosObj placed(&doc, 20);
  EXPECT_EQ(placed.YOfObject(), 41);
  EXPECT_FALSE(doc.lastPrev);
  TChPosObj unplaced(&doc, 60);
  EXPECT_EQ(unplaced.YOfObject(), 0);
}

void AddAttribute(TAttributeList& list, THtmlSymbol symbol, const std::string& name,
                  const std::string& text) {
  list.Add(new TAttribute(symbol, 0, name, text, 1252));
}

TEST(AttributeListTest, ClassNamesAreSortedAndJoined) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Beta alpha", "alpha.beta"},
      {"Single", "single"},
      {"  c  B a ", "a.b.c"},
      {"wikitable sortable", "sortable.wikitable"},
      // Punctuation before digits before letters, whatever their bytes; a name before
      // the longer names it begins; a name given twice is kept twice.
      {"ax 9x _x", "_x.9x.ax"},
      {"bz b1 b-x b", "b.b-x.b1.bz"},
      {"a A", "a.a"},
      // More names than sort in place.
      {"r q p o n m l k j i h g f e d c b a", "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r"},
      // A letter with a diacritic sorts with its base letter, not by its bytes.
      {"zeta \xC3\xA9ta", "\xC3\xA9ta.zeta"},
  };
  for (const Case& c : cases) {
    TAttributeList list;
    AddAttribute(list, symHrefAttr, "HREF", "x");
    AddAttribute(list, symClassAttr, "CLASS", c.text);
    EXPECT_EQ(list.GetClass(), c.expected) << c.text;
  }
  TAttributeList none;
  EXPECT_EQ(none.GetClass(), "");
}

TEST(AttributeListTest, TheIdIsReadOncePerTag) {
  TAttributeList list;
  AddAttribute(list, symIdAttr, "ID", "Intro");
  EXPECT_EQ(list.GetId(), "intro");
  list.Items(0)->text = "Other";
  EXPECT_EQ(list.GetId(), "intro"); // cached
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetId(), "");
  AddAttribute(list, symIdAttr, "ID", "Next");
  EXPECT_EQ(list.GetId(), "next");
}

TEST(AttributeListTest, FindTitleAndTheStringList) {
  TAttributeList list;
  AddAttribute(list, symAltAttr, "ALT", "first");
  AddAttribute(list, symTitle, "TITLE", "A title");
  AddAttribute(list, symAltAttr, "ALT", "second");
  TAttribute* found = nullptr;
  ASSERT_TRUE(list.Find(symAltAttr, found));
  EXPECT_EQ(found->text, "first");
  EXPECT_FALSE(list.Find(symSrcAttr, found));
  EXPECT_EQ(list.GetTitle(), "A title");
  auto lines = list.CreateStringList();
  ASSERT_EQ(lines->GetCount(), 3);
  EXPECT_EQ(lines->Get(1), "TITLE=A title");
  EXPECT_EQ(lines->Get(2), "ALT=second");
}

TEST(AttributeListTest, TheStyleAttributeIsReadIntoPropertiesTheListOwns) {
  TAttributeList list;
  EXPECT_EQ(list.GetStyle(), nullptr);
  AddAttribute(list, symStyle, "STYLE", "COLOR: Red; margin: 1px 2px");
  TProperties* props = list.GetStyle();
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props, list.styleProps.get());
  EXPECT_TRUE(props->values[piColor].IsInteger(0x0000FF));
  EXPECT_TRUE(props->values[piMarginTop].Is("1px"));
  EXPECT_TRUE(props->values[piMarginRight].Is("2px"));
  EXPECT_TRUE(props->values[piMarginLeft].Is("2px"));
  // A tag without STYLE answers none and leaves the earlier properties with the list.
  list.Clear();
  EXPECT_EQ(list.GetStyle(), nullptr);
  EXPECT_EQ(list.styleProps.get(), props);
  AddAttribute(list, symStyle, "STYLE", "color: blue");
  TProperties* next = list.GetStyle();
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->values[piColor].IsInteger(0xFF0000));
}

TEST(UrlTargetTest, AssignCopyClearAndLinkIds) {
  TAttributeList attributes;
  AddAttribute(attributes, symHrefAttr, "HREF", "/wiki/A");
  AddAttribute(attributes, symTargetAttr, "TARGET", "_top");
  TUrlTarget first, second;
  first.Assign("/wiki/A", "_top", &attributes, 12);
  second.Assign("/wiki/B", "", &attributes, 40);
  EXPECT_GE(first.linkId, 10);
  EXPECT_EQ(second.linkId, first.linkId + 1);
  EXPECT_EQ(first.url, "/wiki/A");
  EXPECT_EQ(first.target, "_top");
  EXPECT_EQ(first.Start(), 12);
  EXPECT_EQ(first.Last(), -1);
  EXPECT_EQ(first.attributes, "HREF=/wiki/A\r\nTARGET=_top\r\n");

  first.characters.last = 20;
  first.tabIndex = 3;
  TUrlTarget copy;
  copy.Copy(first);
  EXPECT_EQ(copy.url, first.url);
  EXPECT_EQ(copy.target, first.target);
  EXPECT_EQ(copy.linkId, first.linkId);
  EXPECT_EQ(copy.attributes, first.attributes);
  EXPECT_EQ(copy.Start(), 12);
  EXPECT_EQ(copy.Last(), 20);
  EXPECT_EQ(copy.tabIndex, 3);

  copy.Clear();
  EXPECT_EQ(copy.url, "");
  EXPECT_EQ(copy.target, "");
  EXPECT_EQ(copy.attributes, "");
  EXPECT_EQ(copy.linkId, 0);
  EXPECT_EQ(copy.tabIndex, 0);
  EXPECT_EQ(copy.Start(), -1);
  EXPECT_EQ(copy.Last(), -1);
}

TEST(UrlTargetTest, SetLastEndsTheTrailingRunsOfTheSameLink) {
  TAttributeList attributes;
  TUrlTarget link, other;
  other.Assign("/a", "", &attributes, 0);
  link.Assign("/b", "", &attributes, 5);
  // Runs: another link, a plain run, then two runs of this link.
  std::vector<TUrlTarget> runs(4);
  runs[0].Copy(other);
  runs[2].Copy(link);
  runs[3].Copy(link);
  auto runTarget = [&](int32_t i) { return i == 1 ? nullptr : &runs[static_cast<size_t>(i)]; };
  link.SetLast(4, runTarget, 30);
  EXPECT_EQ(link.Last(), 30);
  EXPECT_EQ(runs[3].Last(), 30);
  EXPECT_EQ(runs[2].Last(), 30);
  EXPECT_EQ(runs[0].Last(), -1);
  // A run without a link stops the walk.
  runs[0].Copy(link);
  link.SetLast(2, runTarget, 44);
  EXPECT_EQ(link.Last(), 44);
  EXPECT_EQ(runs[0].Last(), 30);
}

// A document's link targets stay where they were made however many follow, and those
// handed out after the store is emptied are fresh.
TEST(UrlTargetTest, LinkTargetsKeepTheirPlacesAndComeBackEmpty) {
  TAttributeList attributes;
  TLinkTargets targets;
  std::vector<TUrlTarget*> made;
  for (int32_t i = 0; i < 200; ++i) {
    made.push_back(targets.Add());
    made.back()->Assign("/wiki/" + std::to_string(i), "", &attributes, i);
    made.back()->tabIndex = i + 1;
  }
  EXPECT_EQ(targets.Count(), 200);
  for (int32_t i = 0; i < 200; ++i) {
    EXPECT_EQ(made[static_cast<size_t>(i)]->url, "/wiki/" + std::to_string(i)) << i;
    EXPECT_EQ(made[static_cast<size_t>(i)]->Start(), i) << i;
    for (int32_t j = 0; j < i; ++j)
      ASSERT_NE(made[static_cast<size_t>(j)], made[static_cast<size_t>(i)]);
  }
  targets.Clear();
  EXPECT_EQ(targets.Count(), 0);
  for (int32_t i = 0; i < 100; ++i) {
    const TUrlTarget* fresh = targets.Add();
    EXPECT_EQ(fresh->url, "") << i;
    EXPECT_EQ(fresh->linkId, 0) << i;
    EXPECT_EQ(fresh->tabIndex, 0) << i;
    EXPECT_EQ(fresh->Start(), -1) << i;
    EXPECT_EQ(fresh->Last(), -1) << i;
  }
}

TEST(CharCollectionTest, GrowsByFiftyAndKeepsPositions) {
  TCharCollection c;
  EXPECT_EQ(c.Capacity(), 300);
  for (int i = 0; i < 301; ++i)
    c.Add(static_cast<char>('a' + i % 26), 1000 + i);
  EXPECT_EQ(c.Count(), 301);
  EXPECT_EQ(c.Capacity(), 350);
  EXPECT_EQ(c.AsString().size(), 301u);
  EXPECT_EQ(c.AsString().substr(0, 3), "abc");
  EXPECT_EQ(c.positions[300], 1300);

  TCharCollection tail;
  tail.Add('X', 7);
  tail.Add('Y', 8);
  TCharCollection head;
  head.Add('a', 1);
  head.Concat(tail);
  EXPECT_EQ(head.AsString(), "aXY");
  EXPECT_EQ(head.positions[2], 8);
  c.Concat(c); // 602 bytes reach the capacity: it grows to their sum + 50
  EXPECT_EQ(c.Count(), 602);
  EXPECT_EQ(c.Capacity(), 652);
  EXPECT_EQ(c.positions[601], 1300);
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.AsString(), "");
  c.Add('z', 3);
  EXPECT_EQ(c.AsString(), "z");
}

TEST(TokenObjTest, CharactersGrowAndTheCacheFollows) {
  TokenObj t;
  EXPECT_EQ(t.AsWideString(), u"");
  for (int i = 0; i < 320; ++i)
    t.AddChar(u'x', i);
  EXPECT_EQ(t.capacity, 350);
  EXPECT_EQ(t.AsWideString().size(), 320u);
  t.AddChar(u'y', 999);
  EXPECT_EQ(t.AsWideString().back(), u'y');
  EXPECT_EQ(t.positions[320], 999);
  t.Clear();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_TRUE(t.cacheValid);
  EXPECT_EQ(t.AsWideString(), u"");
}

// The collection of Bytes with positions 100, 101, ...
TCharCollection CollectionOf(const std::string& bytes) {
  TCharCollection c;
  for (size_t i = 0; i < bytes.size(); ++i)
    c.Add(bytes[i], 100 + static_cast<int32_t>(i));
  return c;
}

TEST(TokenObjTest, CollectionsAreConvertedWithTheStartPositionOfEachCharacter) {
  struct Case {
    std::string bytes;
    int32_t codePage;
    std::u16string text;
    std::vector<int32_t> positions;
  } cases[] = {
      {"ab\xE9", 1252, u"ab\u00E9", {100, 101, 102}},
      {"\xEF\xF2", 1251, u"\u043F\u0442", {100, 101}},
      {"\xD0\xD2", 20866, u"\u043F\u0440", {100, 101}},
      {"a\xC3\xA9z", 65001, u"a\u00E9z", {100, 101, 103}},
      {"\xE2\x80\x93!", 65001, u"\u2013!", {100, 103}},
      // A character outside the BMP: both halves of the pair take its position.
      {"x\xF0\x9F\x98\x80y", 65001, u"x\U0001F600y", {100, 101, 101, 105}},
      {"\x82\xA0"
       "a",
       932,
       u"\u3042a",
       {100, 102}},
      // A written U+FFFD, and a lead byte cut short: the characters after a malformed
      // sequence keep the position where the walk over the bytes ends.
      {"\xEF\xBF\xBDx", 65001, u"\uFFFDx", {100, 103}},
      {"a\xC3\xA9\xE2z", 65001, u"a\u00E9\uFFFDz", {100, 101, 103, 103}},
  };
  for (const Case& c : cases) {
    TokenObj t;
    t.AddChar(u'<', 1);
    t.AddCollection(CollectionOf(c.bytes), c.codePage);
    EXPECT_EQ(t.AsWideString(), u"<" + c.text) << c.codePage;
    ASSERT_EQ(t.Count(), static_cast<int32_t>(c.positions.size()) + 1);
    for (size_t i = 0; i < c.positions.size(); ++i)
      EXPECT_EQ(t.positions[i + 1], c.positions[i]) << c.codePage << " " << i;
  }
}

TEST(TokenObjTest, TextInTheAnsiCodePageKeepsTheStartPositionOfEachCharacter) {
  // A page without a character set reads in the system's ANSI code page (0); when that is
  // UTF-8, a character after a two-byte one still takes its own byte's position.
  const UINT saved = GetACP();
  SetACPForTesting(CP_UTF8);
  for (const std::string& bytes : {std::string("a\xC3\xA9z"), std::string("a\xC3\xA9\xE2z")}) {
    TokenObj t;
    t.AddCollection(CollectionOf(bytes), static_cast<int32_t>(CP_ACP));
    ASSERT_GE(t.Count(), 3);
    EXPECT_EQ(t.positions[0], 100);
    EXPECT_EQ(t.positions[1], 101);
    EXPECT_EQ(t.positions[2], 103) << bytes.size();
  }
  SetACPForTesting(saved);
}

TEST(TokenObjTest, MalformedTextNeverReadsPastTheCollection) {
  // A truncated UTF-8 sequence at the end and a lone lead byte in the middle.
  TokenObj t;
  TCharCollection c = CollectionOf("\xE2"
                                   "a\xF0\x9F");
  t.AddCollection(c, 65001);
  ASSERT_GT(t.Count(), 0);
  for (int32_t i = 0; i < t.Count(); ++i) {
    EXPECT_GE(t.positions[static_cast<size_t>(i)], 100);
    EXPECT_LE(t.positions[static_cast<size_t>(i)], 103);
  }
  // A code page the system lacks converts in the ANSI code page (UTF-8 here).
  TokenObj u;
  u.AddCollection(CollectionOf("\xC3\xA9"), 12345);
  EXPECT_EQ(u.AsWideString(), u"\u00E9");
}

TEST(IndentManagerTest, EdgesApplyByRangeAndOwner) {
  IndentManagerBasic m;
  m.Reset(10, 500);
  TObject blockA, blockB;
  m.AddLeft(40, 0); // a float, open to the bottom
  m.LeftAt(0)->bottom = 100;
  m.current = &blockA;
  m.AddLeft(80, 50); // owned by block A
  m.LeftAt(1)->bottom = 60;
  EXPECT_EQ(m.LeftIndent(20), 50); // 10 + 40
  EXPECT_EQ(m.LeftIndent(55), 90); // 10 + 80: block A's own entry
  m.current = &blockB;
  EXPECT_EQ(m.LeftIndent(55), 50);  // another block's entry is ignored
  EXPECT_EQ(m.LeftIndent(150), 10); // below every entry: the left edge

  EXPECT_EQ(m.RightSide(10), 500);
  m.current = nullptr;
  EXPECT_EQ(m.AddRight(300, 0), 0);
  m.RightAt(0)->bottom = 120;
  m.AddRight(250, 10);
  m.RightAt(1)->bottom = 80;
  EXPECT_EQ(m.RightSide(20), 260); // 10 + the smallest applicable x
  EXPECT_EQ(m.RightSide(100), 310);
  EXPECT_EQ(m.RightSide(130), 500);

  EXPECT_EQ(m.ImageBottom(), 120); // block A's entry has an owner
  int32_t leftY, rightY;
  m.GetClearY(leftY, rightY);
  EXPECT_EQ(leftY, 101);
  EXPECT_EQ(rightY, 121);

  m.DeleteLeft(1);
  m.DeleteLeft(0);
  m.GetClearY(leftY, rightY);
  EXPECT_EQ(leftY, 0);
  m.Clear();
  EXPECT_EQ(m.ImageBottom(), 0);
  EXPECT_EQ(m.current, nullptr);
}

TEST(IndentManagerTest, NextWiderY) {
  IndentManagerBasic m;
  m.AddLeft(30, 0);
  m.LeftAt(0)->bottom = 120;
  m.AddRight(200, 0);
  m.RightAt(0)->bottom = 80;
  struct Case {
    int32_t y, expected;
  } cases[] = {{50, 80}, {90, 120}, {130, 130}, {80, 120}};
  for (const Case& c : cases)
    EXPECT_EQ(m.GetNextWiderY(c.y), c.expected) << c.y;
}

} // namespace
