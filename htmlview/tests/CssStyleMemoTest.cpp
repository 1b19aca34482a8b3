// Remembered element styles: an element pushed on the property stack after its parent or
// its ancestors changed gets the style computed anew, never the one remembered from an
// earlier element of the same names.
#include "htmlview/CssStyle.h"
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Gives each test a document with default styles and a property stack that holds only a root
// entry. Tests push elements on it, change an entry and compare the top with a style computed
// without any memory.
class StyleMemo : public ::testing::Test {
protected:
  TSectionList doc{nullptr};
  // Refers into doc and therefore has to be declared after it.
  TStyleList& styles = *doc.StyleSheet;

  void SetUp() override {
    // The defaults come first because the root entry below is filled from styles.defaults.
    doc.ApplyDefaults("Arial", "Courier New", 12, 0, 0xEE0000, 0x800080, 0x0000FF, 0xFFFFFF, false,
                      true, 0, 5, 10);
    // The parser object and the stack are shared by the whole program, so they are pointed at this
    // document and emptied before use.
    HtmlParse.document = &doc;
    PropStack.Clear();
    auto* root = new TProperties;
    root->InitFromDefault(*styles.defaults);
    PropStack.Add(root);
  }
  void TearDown() override {
    // The document dies with the fixture, so neither the stack nor the parser may go on referring
    // to it.
    PropStack.Clear();
    HtmlParse.document = nullptr;
  }

  // Only tag, class and pseudo class vary between the tests; the other selectors stay empty, so
  // they cannot cause a difference.
  void Push(const std::string& tag, const std::string& cls = "", const std::string& pseudo = "") {
    PushElementProps(tag, cls, "", nullptr, "", pseudo);
  }

  // The top entry against the style computed anew from the entry below it.
  static void ExpectComputedAnew(const std::string& tag, const std::string& cls,
                                 const std::string& pseudo, const std::string& unit) {
    // The reference stays valid while the entry is off the stack, because Extract hands the entry
    // out without destroying it.
    const TProperties& pushed = *TopProps();
    // With the top entry gone, TopProps() and TopIndex() stand for its parent, which is what the
    // new style must be computed from.
    PropStack.Extract(TopProps());
    TProperties fresh;
    // Inheriting comes before applying the rules, so that the element's own rules override what
    // the parent passes down.
    fresh.InheritFrom(tag, *TopProps());
    fresh.ApplyStyles(HtmlParse.document->StyleSheet.get(), tag, cls, "", pseudo, "", nullptr,
                      TopIndex());
    // The entry goes back before anything is compared, so the stack is whole again even if the
    // assertion below leaves this function early.
    PropStack.Add(const_cast<TProperties*>(&pushed));
    for (int i = 0; i < PropCount; ++i) {
      EXPECT_EQ(pushed.values[i], fresh.values[i]) << unit << ": " << PropertyNames[i];
      EXPECT_EQ(pushed.own[i], fresh.own[i]) << unit << ": " << PropertyNames[i];
    }
    EXPECT_EQ(pushed.textBackground, fresh.textBackground) << unit;
    EXPECT_EQ(pushed.charset, fresh.charset) << unit;
    EXPECT_EQ(pushed.codePage, fresh.codePage) << unit;
    EXPECT_EQ(pushed.emSize, fresh.emSize) << unit;
    EXPECT_EQ(pushed.inLink, fresh.inLink) << unit;
    // If only one side had link states, the loop below would read through a null pointer, so the
    // check ends the function here.
    ASSERT_EQ(pushed.linkStates != nullptr, fresh.linkStates != nullptr) << unit;
    if (pushed.linkStates)
      for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(pushed.linkStates->info[k].colour, fresh.linkStates->info[k].colour) << unit;
        EXPECT_EQ(pushed.linkStates->info[k].size, fresh.linkStates->info[k].size) << unit;
      }
  }
};

// Each change happens to the parent (or the stack) between two children of the same names.
TEST_F(StyleMemo, AChangedParentOrAncestorGivesTheStyleComputedAnew) {
  // The change is applied to the parent after a first child has come and gone, and before a second
  // child with the same names is pushed.
  struct Case {
    const char* unit;
    const char* parentTag; // pushed inside a div
    const char* childTag;
    const char* childPseudo;
    std::function<void(TProperties& parent)> change;
  };
  const Case cases[] = {
      {"presentational colour", "span", "b", "",
       [](TProperties& p) { p.SetUnlessOwn(piColor, int32_t(0x123456)); }},
      {"declaration", "p", "b", "", [](TProperties& p) { p.SetByName("text-align", "right"); }},
      {"merged rule", "p", "i", "",
       [](TProperties& p) {
         TProperties rule;
         rule.SetByName("font-weight", "bold");
         p.MergeRule(rule);
       }},
      {"clear taken from a span", "span", "b", "",
       [](TProperties& p) {
         ClearSide side;
         p.TakeClear(side);
       }},
      {"text background picked up", "p", "a", "link",
       [](TProperties& p) { p.PickUpTextBackground(); }},
      {"UTF-8", "p", "b", "", [](TProperties& p) { p.SetUtf8(); }},
      {"Latin-2", "p", "b", "", [](TProperties& p) { p.SetCharset(31); }},
      {"font made", "h1", "b", "", [](TProperties& p) { p.MakeFont(); }},
      {"refreshed", "p", "b", "",
       [](TProperties& p) {
         // The entry is refreshed from a parent with another text colour, so what its next child
         // inherits may change. At that moment the entry is on top, so TopIndex() is its own
         // position.
         TProperties parent;
         parent.SetByName("color", "#00ff00");
         p.Refresh(parent, HtmlParse.document->StyleSheet.get(), TopIndex());
       }},
  };
  for (const Case& c : cases) {
    // These rules give the changes something to work on: a clear that can be taken and a
    // background that can be picked up.
    styles.AddOrModify(c.parentTag, "clear", "left");
    styles.AddOrModify(c.parentTag, "background-color", "#808080");
    Push("div");
    Push(c.parentTag);
    // The first child is there only so that its style may be remembered; it is popped at once,
    // which makes the parent the top entry for the change.
    Push(c.childTag, "", c.childPseudo);
    PopTopProps();
    c.change(*TopProps());
    Push(c.childTag, "", c.childPseudo);
    ExpectComputedAnew(c.childTag, "", c.childPseudo, c.unit);
    // Child, parent and div are removed, leaving the root alone for the next case.
    PopTopProps();
    PopTopProps();
    PopTopProps();
  }
}

// An element given a remembered style shares its values and link states with it: what the
// element then changes in itself stays its own, and the next element of the same names
// gets the style as computed.
TEST_F(StyleMemo, AnElementChangedAfterTakingARememberedStyleLeavesItAsItWas) {
  // The changed test is used both ways: it must hold for the element that was altered and fail for
  // the next one of the same names.
  struct Case {
    const char* unit;
    const char* tag;
    const char* pseudo;
    std::function<void(TProperties& element)> change;
    std::function<bool(const TProperties& element)> changed;
  };
  const Case cases[] = {
      {"presentational colour", "b", "",
       [](TProperties& e) { e.SetUnlessOwn(piColor, int32_t(0x123456)); },
       [](const TProperties& e) { return e.values[piColor].IsInteger(0x123456); }},
      {"declaration", "i", "", [](TProperties& e) { e.SetByName("text-align", "right"); },
       [](const TProperties& e) { return e.values[piTextAlign].Is("right"); }},
      {"value assigned", "b", "", [](TProperties& e) { e.values[piWidth] = "7px"; },
       [](const TProperties& e) { return e.values[piWidth].Is("7px"); }},
      {"clear taken", "span", "",
       [](TProperties& e) {
         ClearSide side;
         e.TakeClear(side);
       },
       [](const TProperties& e) { return !e.values[piClear].IsAssigned(); }},
      {"link colour", "a", "link",
       [](TProperties& e) {
         TProperties rule;
         rule.values[piColor] = int32_t(0x654321);
         e.MergeRule(rule);
       },
       [](const TProperties& e) { return e.linkStates->info[2].colour == 0x654321; }},
      {"link character set", "a", "link", [](TProperties& e) { e.SetCharset(31); },
       [](const TProperties& e) { return e.linkStates->info[1].charset == 238; }},
  };
  // Without this rule a span would have no clear value, and the next span would look as if its
  // clear had been taken too.
  styles.AddOrModify("span", "clear", "left");
  for (const Case& c : cases) {
    Push("p");
    // Three elements of the same names follow one another under one parent: the first gives the
    // style to remember, the second takes it and is altered, and the third must show no trace of
    // that.
    Push(c.tag, "", c.pseudo);
    PopTopProps();
    Push(c.tag, "", c.pseudo);
    c.change(*TopProps());
    EXPECT_TRUE(c.changed(*TopProps())) << c.unit;
    PopTopProps();
    Push(c.tag, "", c.pseudo);
    EXPECT_FALSE(c.changed(*TopProps())) << c.unit;
    ExpectComputedAnew(c.tag, "", c.pseudo, c.unit);
    PopTopProps();
    PopTopProps();
  }
}

// An ancestor removed from the middle of the stack no longer lets a descendant rule match.
TEST_F(StyleMemo, AnAncestorTakenFromTheStackNoLongerMatchesDescendantRules) {
  for (const char* outer : {"div", "blockquote"}) {
    // The rule colours a b inside the outer element. A new sequence number goes into each
    // selector.
    styles.AddOrModify(std::string("b 1") + styles.NextSequence() + outer + " ", "color",
                       "#0000ff");
    Push(outer);
    Push("span");
    Push("b");
    int32_t blue = 0;
    // The expected blue is parsed rather than written out, because hex colours carry the palette
    // flag.
    ASSERT_TRUE(ParseColor("#0000ff", false, blue));
    // This shows that the rule matches while the ancestor is there; otherwise the last check would
    // prove nothing.
    EXPECT_TRUE(TopProps()->values[piColor].IsInteger(blue)) << outer;
    PopTopProps();
    // The span is still above the outer element, so the entry is taken from the middle of the
    // stack. The parent of the next b is the same span as before, and only the chain of ancestors
    // has changed.
    PopPropsByTag(outer);
    Push("b");
    ExpectComputedAnew("b", "", "", outer);
    EXPECT_TRUE(TopProps()->values[piColor].IsInteger(0)) << outer;
    // Two pops are enough, for b and span, since the outer element has already gone.
    PopTopProps();
    PopTopProps();
  }
}

} // namespace
