// The style sheet: default rules, selector keys, and the cascade that merges matching rules
// into an element opened on the property stack the way the HTML parser opens it.
#include "htmlview/CssStyle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kText = 0x000000, kLink = 0xFF0000, kVisited = 0x800080, kHover = 0x0000FF;

// A document's style sheet with the default rules and a property stack holding the root.
class StyleSheet : public ::testing::Test {
protected:
  TStyleList styles{nullptr};

  void SetUp() override {
    styles.LoadDefaults("Tahoma", "Courier New", 12, kText, kLink, kVisited, kHover, true, 0, 5, 8);
    PropStack.Clear();
    auto* root = new TProperties;
    root->InitFromDefault(*styles.defaults);
    PropStack.Add(root);
  }
  void TearDown() override { PropStack.Clear(); }

  // Declarations as the CSS parser hands them on: key, property, value.
  void Sheet(std::initializer_list<std::array<const char*, 3>> declarations) {
    for (const auto& d : declarations)
      styles.AddOrModify(d[0], d[1], d[2]);
  }
  // Opens an element inside the top one; it stays open until Close.
  TProperties* Open(const std::string& tag, const std::string& cls = "", const std::string& id = "",
                    const std::string& pseudo = "", TProperties* inlineStyle = nullptr) {
    auto* p = new TProperties;
    p->InheritFrom(tag, *PropStack.Top());
    p->ApplyStyles(&styles, tag, cls, id, pseudo, "", inlineStyle, PropStack.GetCount() - 1);
    PropStack.Add(p);
    return p;
  }
  void Close() { PropStack.Delete(PropStack.GetCount() - 1); }
  int32_t KeyCount(const std::string& key) {
    int32_t n = 0;
    for (int32_t i = 0; i < styles.GetCount(); ++i)
      n += styles.Get(i) == key;
    return n;
  }
};

TEST_F(StyleSheet, DefaultRules) {
  EXPECT_EQ(DefaultFontSize, 12);
  ASSERT_NE(styles.defaults, nullptr);
  EXPECT_EQ(styles.defaults->tag, "default");
  const TProperties& root = *PropStack.Items(0);
  EXPECT_EQ(root.tag, "default");
  EXPECT_EQ(root.defaultFontName, "Tahoma");
  EXPECT_EQ(styles.defaults->charset, 0);
  EXPECT_TRUE(root.values[piMarginLeft].IsInteger(8));
  EXPECT_TRUE(root.values[piMarginTop].IsInteger(5));

  const std::vector<std::string> keys = {
      "default", "::link", "::visited", "::hover", "null",    "pre",   "p",          "p 11pre",
      "ul",      "ol",     "menu",      "dir",     "dl",      "dd",    "blockquote", "code",
      "tt",      "kbd",    "samp",      "b",       "strong",  "th",    "sup",        "sub",
      "big",     "small",  "table",     "i",       "em",      "cite",  "var",        "address",
      "u",       "s",      "strike",    "center",  "caption", "input", "select",     "textarea",
      "hr",      "h1",     "h2",        "h3",      "h4",      "h5",    "h6"};
  EXPECT_EQ(styles.GetCount(), static_cast<int32_t>(keys.size()));
  for (const auto& key : keys)
    EXPECT_EQ(KeyCount(key), 1) << key;

  auto rule = [&](const char* key) {
    int32_t i = -1;
    EXPECT_TRUE(styles.Find(key, i)) << key;
    return styles.Rule(i);
  };
  EXPECT_EQ(rule("kbd")->values[piFontFamily], StyleValue("Courier New"));
  EXPECT_EQ(rule("textarea")->values[piFontFamily], StyleValue("Courier New"));
  EXPECT_EQ(rule("select")->values[piFontFamily], StyleValue("Arial Unicode MS, Arial"));
  EXPECT_DOUBLE_EQ(rule("h1")->values[piFontSize].AsFloat(), 24);
  EXPECT_DOUBLE_EQ(rule("h6")->values[piFontSize].AsFloat(), 8);
  EXPECT_DOUBLE_EQ(rule("pre")->values[piFontSize].AsFloat(), 10);
  EXPECT_TRUE(rule("::link")->values[piTextDecoration].Is("underline"));
  EXPECT_TRUE(rule("p")->values[piMarginTop].IsInteger(AutoMark));
}

TEST_F(StyleSheet, RulesMergeInCascadeOrder) {
  Sheet({{"p", "color", "red"},
         {".note", "color", "green"},
         {"#top", "color", "blue"},
         {"p.note", "text-align", "right"},
         {"p", "text-align", "center"}});
  EXPECT_EQ(KeyCount("p"), 1); // one rule per key, however many declarations
  EXPECT_TRUE(Open("p")->values[piColor].IsInteger(0x0000FF));
  Close();
  TProperties* p = Open("p", "note");
  EXPECT_TRUE(p->values[piColor].IsInteger(0x008000)); // class over tag
  EXPECT_TRUE(p->values[piTextAlign].Is("right"));
  EXPECT_TRUE(p->own[piColor]);
  Close();
  EXPECT_TRUE(Open("p", "note", "top")->values[piColor].IsInteger(0xFF0000)); // id over class
}

TEST_F(StyleSheet, SeveralClasses) {
  Sheet({{"p", "color", "blue"},
         {".x", "color", "red"},
         {".x", "text-align", "left"},
         {".y", "text-align", "center"},
         {".x.y", "text-indent", "3px"}});
  TProperties* p = Open("p", "x.y");
  EXPECT_TRUE(p->values[piColor].IsInteger(0x0000FF)); // the tag's rule does not come back
  EXPECT_TRUE(p->values[piTextAlign].Is("center"));    // .x, then .y
  EXPECT_TRUE(p->values[piTextIndent].Is("3px"));      // then .x.y
  Close();
  // The font-size base is taken once: a small with two classes is as small as a small.
  Sheet({{".a", "color", "red"}});
  double plain = Open("small")->values[piFontSize].AsFloat();
  Close();
  double classed = Open("small", "a.b")->values[piFontSize].AsFloat();
  EXPECT_DOUBLE_EQ(plain, 9);
  EXPECT_DOUBLE_EQ(classed, plain);
}

TEST_F(StyleSheet, LinksAndTheirStates) {
  const int32_t flag = PaletteFlag();
  // Without a rule a link has the default link colour.
  EXPECT_TRUE(Open("a", "", "", "link")->values[piColor].IsInteger(kLink | flag));
  Close();
  // A rule for a reaches the link and wins over the default.
  Sheet({{"a", "color", "green"}});
  TProperties* a = Open("a", "", "", "link");
  EXPECT_TRUE(a->values[piColor].IsInteger(0x008000));
  EXPECT_TRUE(a->inLink);
  ASSERT_NE(a->linkStates, nullptr);
  EXPECT_EQ(a->linkStates->info[0].colour, 0x008000);
  // The hover and visited states start from the parent, not from the rule for a.
  EXPECT_EQ(a->linkStates->info[1].colour, kVisited | flag);
  EXPECT_EQ(a->linkStates->info[2].colour, kHover | flag);
  Close();

  Sheet({{"a:hover", "color", "red"}, {"a:visited", "color", "gray"}});
  a = Open("a", "", "", "link");
  EXPECT_EQ(a->linkStates->info[0].colour, 0x008000);
  EXPECT_EQ(a->linkStates->info[1].colour, 0x808080);
  EXPECT_EQ(a->linkStates->info[2].colour, 0x0000FF);
  EXPECT_EQ(a->linkStates->info[3].colour, 0x0000FF);
  // Text inside the link is in the link too.
  TProperties* b = Open("b");
  EXPECT_TRUE(b->inLink);
  ASSERT_NE(b->linkStates, nullptr);
  EXPECT_EQ(b->linkStates->info[1].colour, 0x808080);
  EXPECT_TRUE(b->linkStates->info[0].style & fsBold);
}

// An element taken out of the middle of the stack: the entries above it re-inherit, and
// their link states follow whether they are still inside a link.
TEST_F(StyleSheet, RefreshFollowsTheNewParent) {
  Sheet({{"a:hover", "color", "red"}});
  TProperties* a = Open("a", "", "", "link");
  TProperties* b = Open("b");
  ASSERT_NE(b->linkStates, nullptr);
  b->MakeFont();
  TProperties* root = PropStack.Items(0);
  b->Refresh(*root, &styles, 2);
  EXPECT_EQ(b->cachedFont, nullptr);
  EXPECT_EQ(b->linkStates, nullptr); // no longer inside a link
  EXPECT_FALSE(b->inLink);

  a->values[piColor] = 0x010203; // a link refreshed over its parent computes its states anew
  a->own[piColor] = false;
  a->Refresh(*root, &styles, 1);
  ASSERT_NE(a->linkStates, nullptr);
  EXPECT_EQ(a->values[piColor], root->values[piColor]);
  EXPECT_EQ(a->linkStates->info[2].colour, 0x0000FF);
  EXPECT_EQ(PropStack.GetCount(), 3); // the temporary entries are gone
}

TEST_F(StyleSheet, LinkColourRulesRecolourTheDefaults) {
  auto colourOf = [&](const char* key) {
    int32_t i = -1;
    EXPECT_TRUE(styles.Find(key, i));
    return styles.Rule(i)->values[piColor].AsInteger();
  };
  Sheet({{":visited", "color", "olive"}});
  EXPECT_EQ(colourOf("::hover"), 0x008080);
  EXPECT_EQ(colourOf("::link"), kLink | PaletteFlag());
  Sheet({{":link", "color", "navy"}});
  EXPECT_EQ(colourOf("::hover"), 0x800000);
  EXPECT_EQ(colourOf("::visited"), 0x800000);
}

TEST_F(StyleSheet, HoverStateSkipsPlainRules) {
  Sheet({{"a", "text-align", "right"},
         {".c", "text-indent", "1px"},
         {"a:hover", "color", "red"},
         {":hover", "letter-spacing", "2px"},
         {"a#x:hover", "text-decoration", "overline"}});
  TProperties* hover = Open("a", "c", "x", "hover");
  EXPECT_FALSE(hover->values[piTextIndent].IsAssigned());
  EXPECT_FALSE(hover->own[piTextAlign]);
  EXPECT_TRUE(hover->values[piColor].IsInteger(0x0000FF));
  EXPECT_TRUE(hover->values[piLetterSpacing].Is("2px"));
  EXPECT_TRUE(hover->values[piTextDecoration].Is("overline"));
}

TEST_F(StyleSheet, DescendantAndChildRules) {
  // p inside pre: the default rule "p 11pre".
  Open("pre");
  EXPECT_TRUE(Open("p")->values[piMarginTop].IsInteger(0));
  Close();
  Close();

  std::string child = "p 1" + styles.NextSequence() + "div> ";
  std::string descendant = "b 1" + styles.NextSequence() + "div ";
  std::string classed = "th 1" + styles.NextSequence() + "table.wikitable ";
  std::string deep = "a 2" + styles.NextSequence() + "li ul ";
  Sheet({{child.c_str(), "color", "red"},
         {descendant.c_str(), "color", "green"},
         {classed.c_str(), "padding-top", "4px"},
         {deep.c_str(), "color", "blue"}});

  Open("div");
  EXPECT_TRUE(Open("p")->values[piColor].IsInteger(0x0000FF));
  Close();
  Open("span");
  EXPECT_FALSE(Open("p")->own[piColor]); // a span stands between div and p
  Close();
  EXPECT_TRUE(Open("b")->values[piColor].IsInteger(0x008000));
  Close();
  Close();
  Close();

  Open("table", "a.wikitable");
  EXPECT_TRUE(Open("th")->values[piPaddingTop].Is("4px"));
  Close();
  Close();
  Open("table", "other");
  EXPECT_TRUE(Open("th")->values[piPaddingTop].IsInteger(NotSet));
  Close();
  Close();

  Open("ul");
  Open("li");
  Open("span");
  EXPECT_TRUE(Open("a")->values[piColor].IsInteger(0xFF0000));
}

TEST_F(StyleSheet, DescendantRulesOfASubjectApplyWhateverKeysShareItsFirstLetters) {
  // Keys that only begin with the same letters as the subject (".c10" for ".c1", "pre"
  // and "p1" for "p") stand between the subject's own keys in the sorted list.
  const std::string linkRule = ".c1:link 1" + styles.NextSequence() + "div ";
  const std::string classRule = ".c1 1" + styles.NextSequence() + "div ";
  const std::string paraRule = "p:hover 1" + styles.NextSequence() + "div ";
  Sheet({{(".c10 1" + styles.NextSequence() + "span ").c_str(), "color", "red"},
         {(".c10:hover 1" + styles.NextSequence() + "span ").c_str(), "color", "red"},
         {("p1:visited 1" + styles.NextSequence() + "span ").c_str(), "color", "red"},
         {("pre:hover 1" + styles.NextSequence() + "span ").c_str(), "color", "red"},
         {linkRule.c_str(), "color", "green"},
         {classRule.c_str(), "padding-top", "3px"},
         {paraRule.c_str(), "padding-left", "4px"}});
  Open("div");
  TProperties* link = Open("a", "c1", "", "link");
  EXPECT_TRUE(link->values[piColor].IsInteger(0x008000));
  EXPECT_TRUE(link->values[piPaddingTop].Is("3px"));
  Close();
  EXPECT_TRUE(Open("p", "k", "", "hover")->values[piPaddingLeft].Is("4px"));
  Close();
  Close();
}

TEST_F(StyleSheet, StyleAttributeWinsAndNotSetMarginsAreSkipped) {
  Sheet({{"#i", "color", "red"}});
  auto* rule = new TProperties; // margin-top holds NotSet from creation
  styles.AddObject("div", rule);
  TProperties inlineStyle;
  inlineStyle.SetByName("color", "lime");
  Open("body")->values[piMarginTop] = "7px";
  TProperties* div = Open("div", "", "i", "", &inlineStyle);
  EXPECT_TRUE(div->values[piColor].IsInteger(0x00FF00));
  EXPECT_TRUE(div->values[piMarginTop].IsInteger(NotSet));
  EXPECT_FALSE(div->own[piMarginTop]);
}

TEST_F(StyleSheet, FontSizesBecomePoints) {
  Sheet({{"h1", "font-size", "150%"}});
  EXPECT_DOUBLE_EQ(Open("h1")->values[piFontSize].AsFloat(), 18); // 150% of the inherited 12
  EXPECT_DOUBLE_EQ(Open("big")->values[piFontSize].AsFloat(), 22.5);
}

TEST(SelectorKeys, SplitSelector) {
  struct Case {
    const char* key;
    std::vector<std::array<const char*, 4>> records;
    std::vector<bool> child;
  };
  const Case cases[] = {
      {"p.a.b#x:hover", {{"p", "a.b", "x", "hover"}}, {false}},
      {"p 110div> ", {{"p", "", "", ""}, {"div", "", "", ""}}, {true, false}},
      {"a 211li ul ",
       {{"a", "", "", ""}, {"li", "", "", ""}, {"ul", "", "", ""}},
       {false, false, false}},
      {"th 15table.wikitable ",
       {{"th", "", "", ""}, {"table", "wikitable", "", ""}},
       {false, false}},
      {"::link", {{"", "", "", ":link"}}, {false}},
  };
  for (const auto& c : cases) {
    auto records = SplitSelector(c.key);
    ASSERT_EQ(records.size(), c.records.size()) << c.key;
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].tag, c.records[i][0]) << c.key;
      EXPECT_EQ(records[i].className, c.records[i][1]) << c.key;
      EXPECT_EQ(records[i].id, c.records[i][2]) << c.key;
      EXPECT_EQ(records[i].pseudo, c.records[i][3]) << c.key;
      EXPECT_EQ(records[i].child, c.child[i]) << c.key;
    }
  }
  // A key of more than ten parts keeps its rest in the tenth record.
  EXPECT_EQ(SplitSelector("a 911b c d e f g h i j k").size(), 10u);
  EXPECT_EQ(SplitSelector("").size(), 1u);
  EXPECT_EQ(SplitSelector("a ").size(), 2u);

  EXPECT_TRUE(ClassListContains("b.a", "a.b.c"));
  EXPECT_FALSE(ClassListContains("a.d", "a.b.c"));
}

} // namespace
