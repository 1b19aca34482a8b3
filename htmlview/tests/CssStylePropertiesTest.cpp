// An element's computed style: creation, inheritance, declarations, getters and the box
// conversions.
#include "htmlview/CssStyle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Box values start at NotSet rather than unassigned, so a zero length and a length nobody gave
// stay distinguishable. The check relies on the box indexes lying side by side from piMarginTop to
// piLeft.
TEST(CssProperties, CreationMarksBoxValuesNotSet) {
  TProperties a, b;
  // a and b are constructed in the order declared, so the serials must be neighbours. Another
  // TProperties created between them would break this.
  EXPECT_EQ(b.serial, a.serial + 1);
  for (int i = 0; i < PropCount; ++i) {
    if (i >= piMarginTop && i <= piLeft)
      EXPECT_TRUE(a.values[i].IsInteger(NotSet)) << i;
    else if (i == piZIndex)
      EXPECT_TRUE(a.values[i].IsInteger(0));
    else
      EXPECT_FALSE(a.values[i].IsAssigned()) << i;
    EXPECT_FALSE(a.own[i]);
  }
  EXPECT_EQ(a.textBackground, NoColor);
}

// Copies of values share them until one is changed: a change, however it is written,
// reaches the changed copy only.
TEST(CssProperties, CopiedValuesChangeApart) {
  TPropertyValues a;
  a[piColor] = int32_t(5);
  a[piWidth] = "10px";
  const TPropertyValues initial;
  EXPECT_TRUE(initial[piMarginTop].IsInteger(NotSet));
  EXPECT_TRUE(initial[piZIndex].IsInteger(0));
  EXPECT_FALSE(initial[piColor].IsAssigned());

  // Each entry reaches the shared block by a different way of writing. In "chained" and "from
  // itself" two subscripts of one holder meet in a single statement, so the reference taken first
  // must still be good when the second subscript is evaluated.
  const std::pair<const char*, std::function<void(TPropertyValues&)>> changes[] = {
      {"assigned", [](TPropertyValues& v) { v[piColor] = int32_t(6); }},
      {"chained", [](TPropertyValues& v) { v[piMarginTop] = v[piColor] = int32_t(6); }},
      {"cleared", [](TPropertyValues& v) { v[piWidth].Clear(); }},
      {"from itself", [](TPropertyValues& v) { v[piColor] = v[piWidth]; }},
      {"text", [](TPropertyValues& v) { v[piWidth] = std::string("3em"); }},
  };
  for (const auto& [unit, change] : changes) {
    TPropertyValues b = a;
    // c is default-constructed and then assigned, while b is copy-constructed, so both ways of
    // copying have to share. c is also the bystander that must stay equal to a when b changes.
    TPropertyValues c;
    c = b;
    EXPECT_TRUE(b.Shares(a) && c.Shares(a)) << unit;
    change(b);
    EXPECT_FALSE(b.Shares(a)) << unit;
    EXPECT_FALSE(b == a) << unit;
    EXPECT_TRUE(c == a) << unit;
    // a is read by subscript after the sharing checks, and each round copies it afresh, so those
    // checks do not depend on what reading through a non-const subscript does to the block.
    EXPECT_TRUE(a[piColor].IsInteger(5)) << unit;
    EXPECT_TRUE(a[piWidth].Is("10px")) << unit;
    EXPECT_TRUE(a[piMarginTop].IsInteger(NotSet)) << unit;
  }
  TPropertyValues d = a;
  d[piColor] = int32_t(5); // the same value, in a block of its own
  // Shares asks whether the block is common, == whether the contents match. Writing back the value
  // already held still separates d from a, yet leaves the two equal.
  EXPECT_FALSE(d.Shares(a));
  EXPECT_TRUE(d == a);
}

// A parent with every value set to its own text and every own flag set.
void FillParent(TProperties& parent, const char* tag) {
  parent.tag = tag;
  for (int i = 0; i < PropCount; ++i) {
    // Each index gets a text of its own, so a value copied from a wrong index shows up as a
    // mismatch.
    parent.values[i] = "v" + std::to_string(i);
    parent.own[i] = true;
  }
  parent.title = "tip";
  parent.emSize = 15;
  parent.codePage = 1251;
}

// An element made by InheritFrom takes a fixed set of values from its parent. The rest go back to
// NotSet in the box range and to unassigned elsewhere.
TEST(CssProperties, InheritanceFollowsTheTable) {
  TProperties parent;
  FillParent(parent, "div");
  // These are raw property indexes, so renumbering the properties means changing this list. For
  // example, 8 is color and 37 visibility, while 7 (border-style) and 9 (background-color) are
  // absent and must not be inherited.
  const int copied[] = {0, 1, 2, 3, 4, 5, 6, 8, 37, 38, 43, 45, 46, 47, 50, 54, 55, 56, 60};
  TProperties child;
  child.InheritFrom("p", parent);
  for (int i = 0; i < PropCount; ++i) {
    bool copies = std::find(std::begin(copied), std::end(copied), i) != std::end(copied);
    if (copies)
      EXPECT_EQ(child.values[i], parent.values[i]) << i;
    else if (i >= piMarginTop && i <= piLeft)
      EXPECT_TRUE(child.values[i].IsInteger(NotSet)) << i;
    else
      EXPECT_FALSE(child.values[i].IsAssigned()) << i;
    // The parent had every own flag set. A child receives values without owning them, which is
    // what later lets a new parent's value replace them in Refresh.
    EXPECT_FALSE(child.own[i]);
  }
  EXPECT_EQ(child.title, "tip");
  EXPECT_EQ(child.codePage, 1251);
  EXPECT_EQ(child.emSize, 15);
  // FillParent sets emSize to 15 and leaves exSize alone. The expected 7 is half of 15, rounded
  // down.
  EXPECT_EQ(child.exSize, 7);

  TProperties table;
  table.InheritFrom("table", parent);
  // The parent holds "v55" here and 55 is in the copied list, but a table starts with "normal"
  // instead of its parent's word-wrap.
  EXPECT_TRUE(table.values[piWordWrap].Is("normal"));
}

// Children of a span receive nearly the whole set of values, border-style excepted, but no own
// flags. A row in a tbody receives values and own flags alike, so what the group declared counts
// as declared on the row.
TEST(CssProperties, SpanAndRowGroupChildrenCopyMore) {
  TProperties span;
  FillParent(span, "span");
  TProperties inSpan;
  inSpan.InheritFrom("b", span);
  for (int i = 0; i < PropCount; ++i) {
    if (i == piBorderStyle)
      EXPECT_FALSE(inSpan.values[i].IsAssigned());
    else
      EXPECT_EQ(inSpan.values[i], span.values[i]) << i;
    EXPECT_FALSE(inSpan.own[i]);
  }
  TProperties tbody;
  FillParent(tbody, "tbody");
  TProperties row;
  row.InheritFrom("tr", tbody);
  EXPECT_EQ(row.values, tbody.values);
  EXPECT_EQ(row.own, tbody.own);
}

struct SetCase {
  const char* name;
  const char* text;
  // Pairs of property index and stored value. Indexes that are not listed go unchecked.
  // StyleValue() stands for a value still unassigned, NotSet for a box value still as created.
  std::vector<std::pair<int, StyleValue>> expected;
};

// SetByName converts the text by the rule of the property, and each case states what ends up in
// which index. Text that a property cannot use is either replaced by a fallback or not stored at
// all.
TEST(CssProperties, DeclarationsAreStoredByTheirRule) {
  const int32_t flag = PaletteFlag();
  // The shorthand border-style fills 7 and the sides 27 to 30. A single side writes its own index,
  // and "solid" on the top side marks 7 as well, while "none" on the left leaves 7 unassigned.
  // Colours keep red in the low byte, so "red" is 0x0000FF and "#00f" is 0xFF0000, here with the
  // palette flag added. An unknown colour name becomes 0 for color and NoColor for
  // background-color, but leaves border colours untouched.
  const SetCase cases[] = {
      {"border-style",
       "dotted",
       {{7, "dotted"}, {27, "dotted"}, {28, "dotted"}, {29, "dotted"}, {30, "dotted"}}},
      {"border-left-style", "none", {{7, StyleValue()}, {30, "none"}, {27, NotSet}}},
      {"border-top-style", "solid", {{7, "solid"}, {27, "solid"}, {28, NotSet}}},
      {"color", "red", {{8, 0x0000FF}}},
      {"color", "nonsense", {{8, 0}}},
      {"background-color", "nonsense", {{9, NoColor}}},
      {"border-color",
       "#00f",
       {{10, 0xFF0000 | flag}, {23, 0xFF0000 | flag}, {26, 0xFF0000 | flag}}},
      {"border-color", "nonsense", {{10, StyleValue()}, {23, NotSet}}},
      {"border-right-color", "nonsense", {{24, NotSet}}},
      {"visibility", "hidden", {{37, 1}}},
      {"visibility", "visible", {{37, 2}}},
      {"visibility", "collapse", {{37, StyleValue()}}},
      {"text-transform", "uppercase", {{54, 1}}},
      {"text-transform", "lowercase", {{54, 2}}},
      {"text-transform", "capitalize", {{54, 0}}},
      {"word-wrap", "break-word", {{55, "break-word"}}},
      {"word-wrap", "anything", {{55, "normal"}}},
      {"font-variant", "small-caps", {{56, "small-caps"}}},
      {"font-variant", "inherit", {{56, StyleValue()}}},
      {"font-size", "12px", {{1, "12px"}}},
      {"margin-left", "2em", {{14, "2em"}}},
      {"no-such-property", "1", {}},
  };
  for (const auto& c : cases) {
    // A new object for each case, since the checks for untouched indexes need the values as
    // created.
    TProperties p;
    p.SetByName(c.name, c.text);
    for (const auto& [index, value] : c.expected)
      EXPECT_EQ(p.values[index], value) << c.name << ": " << c.text << " at " << index;
  }
}

// SetUnlessOwn stores the value and sets the own flag too, so the first call wins and the second
// finds the property taken.
TEST(CssProperties, PresentationalAttributesYieldToRules) {
  TProperties p;
  p.SetUnlessOwn(piColor, 0x123456);
  EXPECT_TRUE(p.values[piColor].IsInteger(0x123456));
  EXPECT_TRUE(p.own[piColor]);
  p.SetUnlessOwn(piColor, 0x654321);
  EXPECT_TRUE(p.values[piColor].IsInteger(0x123456));
}

TEST(CssProperties, Getters) {
  TProperties p;
  p.values[piClear] = "both";
  ClearSide side = clrNone;
  // TakeClear consumes the value: the first call reports the side, the second finds nothing left.
  // A caller that needs the side again has to keep it.
  EXPECT_TRUE(p.TakeClear(side));
  EXPECT_EQ(side, clrBoth);
  EXPECT_FALSE(p.TakeClear(side));

  const std::pair<const char*, DisplayKind> displays[] = {
      {"block", pdBlock},        {"inline", pdInline}, {"inline-block", pdInlineBlock},
      {"list-item", pdListItem}, {"run-in", pdRunIn},  {"none", pdNone},
      {"table", pdUnassigned}};
  for (auto [text, kind] : displays) {
    p.values[piDisplay] = text;
    EXPECT_EQ(p.GetDisplayKind(), kind) << text;
  }
  p.values[piListStyleType] = "upper-roman";
  EXPECT_EQ(p.GetListStyleKind(), lbUpperRoman);
  p.values[piListStyleType] = "georgian";
  EXPECT_EQ(p.GetListStyleKind(), lbBlank);

  AlignKind align = akNone;
  p.values[piVerticalAlign] = "text-top";
  EXPECT_TRUE(p.GetVerticalAlign(align));
  EXPECT_EQ(align, akTop);
  p.values[piVerticalAlign] = "text-bottom";
  EXPECT_FALSE(p.GetVerticalAlign(align));
  p.values[piFloat] = "right";
  EXPECT_TRUE(p.GetFloatSide(align));
  EXPECT_EQ(align, akRight);

  std::string image = "x";
  // The result tells whether the property says anything usable. Unassigned gives false, "none"
  // gives true with an empty name, and "url()" gives false again, so callers must look at both the
  // result and the name.
  EXPECT_FALSE(p.GetBackgroundImageName(image));
  p.values[piBackgroundImage] = "none";
  EXPECT_TRUE(p.GetBackgroundImageName(image));
  EXPECT_EQ(image, "");
  p.values[piBackgroundImage] = "url(\"Sky.png\")";
  EXPECT_TRUE(p.GetBackgroundImageName(image));
  EXPECT_EQ(image, "Sky.png");
  p.values[piBackgroundImage] = "url()";
  EXPECT_FALSE(p.GetBackgroundImageName(image));

  p.values[piZIndex] = "7";
  EXPECT_EQ(p.GetStackLevel(), 7);
  p.values[piZIndex] = "x";
  EXPECT_EQ(p.GetStackLevel(), 0);

  p.values[piPageBreakBefore] = "always";
  p.values[piPageBreakInside] = "avoid";
  // Left uninitialised on purpose of the call: GetPageBreaks has to write all three, including
  // after, whose property was never set.
  bool before, after, avoid;
  p.GetPageBreaks(before, after, avoid);
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
  EXPECT_TRUE(avoid);

  p.values[piColor] = 0x112233;
  // Storing into values does not set the own flag. Until the flag is set as well, the colour
  // counts as inherited and NoColor comes back.
  EXPECT_EQ(p.GetOwnColor(), NoColor);
  p.own[piColor] = true;
  EXPECT_EQ(p.GetOwnColor(), 0x112233);

  p.emSize = 20;
  p.exSize = 10;
  EXPECT_EQ(p.GetLineSpacing(16), -1);
  // A bare number multiplies the argument, while percentages and em use emSize. So "1.5" gives 1.5
  // * 16 = 24, "150%" gives 1.5 * 20 = 30, and "1e1" is read as 10 and gives 160. Text that does
  // not parse gives -1, the same as no line height.
  const std::pair<const char*, int32_t> spacings[] = {
      {"1.5", 24}, {"30px", 30}, {"150%", 30}, {"2em", 40}, {"bad", -1},
      {" 2 ", 32}, {"1e1", 160}, {"+.5", 8},   {"2.5", 40}, {"1.5em", 30}};
  for (auto [text, pixels] : spacings) {
    p.values[piLineHeight] = text;
    EXPECT_EQ(p.GetLineSpacing(16), pixels) << text;
  }
  bool percent = false;
  p.values[piTextIndent] = "2ex";
  EXPECT_EQ(p.GetFirstLineIndent(percent), 40); // ex counts as em here
  EXPECT_FALSE(percent);
  p.values[piTextIndent] = "15%";
  // A percentage is returned as the plain number with percent set. The caller has to apply it to a
  // width, since this call is given none.
  EXPECT_EQ(p.GetFirstLineIndent(percent), 15);
  EXPECT_TRUE(percent);
}

TEST(CssProperties, FontVariantAndOwnBackground) {
  TProperties p;
  EXPECT_EQ(p.GetFontVariant(), "normal");
  p.values[piFontVariant] = "small-caps";
  EXPECT_EQ(p.GetFontVariant(), "small-caps");
  // A value that is not text falls back to "normal", as an unassigned one does.
  p.values[piFontVariant] = 3;
  EXPECT_EQ(p.GetFontVariant(), "normal");

  // The background colour counts only when the element set it itself, as a colour.
  EXPECT_EQ(p.GetOwnBackground(), NoColor);
  p.values[piBackgroundColor] = 0x00FF8040;
  EXPECT_EQ(p.GetOwnBackground(), NoColor);
  p.own[piBackgroundColor] = true;
  EXPECT_EQ(p.GetOwnBackground(), 0x00FF8040);
  p.values[piBackgroundColor] = "transparent";
  EXPECT_EQ(p.GetOwnBackground(), NoColor);
  TProperties set;
  set.SetUnlessOwn(piBackgroundColor, 0x102030);
  EXPECT_EQ(set.GetOwnBackground(), 0x102030);
  TProperties child;
  child.InheritFrom("span", set);
  // The own flag does not pass to the child, so the parent's background is not reported a second
  // time for the element inside it.
  EXPECT_EQ(child.GetOwnBackground(), NoColor);
}

// CopyBoxValues takes the box part of the element's values, turning border styles from text into
// kinds. The Resolve functions then turn those values into pixels for the given base width, base
// height, em size and ex size.
TEST(CssProperties, BoxLengths) {
  TProperties p;
  p.SetByName("border-top-style", "solid");
  p.SetByName("border-bottom-style", "solid");
  p.SetByName("border-top-width", "2px");
  p.SetByName("border-bottom-width", "2px");
  p.SetByName("border-left-width", "9px"); // no style on that side: no border
  p.SetByName("padding-top", "5px");
  p.SetByName("padding-bottom", "5px");
  p.SetByName("padding-left", "10%");
  p.SetByName("height", "50%");
  p.SetByName("margin-left", "auto");
  p.SetByName("margin-right", "3px");
  TBoxValues box;
  p.CopyBoxValues(box);
  EXPECT_TRUE(box[piBorderTopStyle].IsInteger(bssSolid));
  EXPECT_TRUE(box[piBorderLeftStyle].IsInteger(bssNone));
  TBoxLengths r{};
  int32_t autoCount = -1;
  ResolveBoxLengths(box, 400, 200, 10, 5, autoCount, r);
  // 50% of the base height 200 is 100. The borders (2 + 2) and paddings (5 + 5) come off, which
  // leaves 86.
  EXPECT_EQ(r[piHeight], 86);
  EXPECT_EQ(r[piBorderTopWidth], 2);
  EXPECT_EQ(r[piBorderLeftWidth], 0);
  EXPECT_EQ(r[piPaddingLeft], 40);
  EXPECT_EQ(r[piMarginLeft], AutoLength);
  EXPECT_EQ(r[piMarginRight], 3);
  EXPECT_EQ(r[piWidth], AutoLength);
  EXPECT_EQ(r[piTop], AutoLength);
  EXPECT_EQ(r[piBackgroundColor], NoColor);
  // The count starts from nothing at each call, whatever the variable held. Here it covers the
  // left margin set to auto and the width that was never given; the unset piTop is not counted.
  EXPECT_EQ(autoCount, 2);

  const std::pair<const char*, int32_t> widths[] = {
      {"thin", 2}, {"medium", 4}, {"thick", 6}, {"1em", 10}, {"wide", 4}};
  for (auto [text, pixels] : widths) {
    p.SetByName("border-top-width", text);
    // box does not follow later changes to p, so it has to be filled again after each SetByName.
    p.CopyBoxValues(box);
    ResolveBoxLengths(box, 400, 200, 10, 5, autoCount, r);
    EXPECT_EQ(r[piBorderTopWidth], pixels) << text;
  }

  ResolvePaddings(box, 10, 5, r);
  // ResolvePaddings gets no base width, so 10% is handed back as -10, and a padding that was never
  // set as -1. Lengths such as 5px come back as pixels.
  EXPECT_EQ(r[piPaddingLeft], -10);
  EXPECT_EQ(r[piPaddingRight], -1);
  EXPECT_EQ(r[piPaddingTop], 5);

  ResolveInlineBoxLengths(box, 100, 10, 5, r);
  EXPECT_EQ(r[piMarginTop], NotSet);
  EXPECT_EQ(r[piMarginRight], 3);
  EXPECT_EQ(r[piWidth], NotSet);
  // 50% of the base 100, with no borders or paddings taken off, unlike in ResolveBoxLengths. Unset
  // values also stay NotSet here instead of becoming AutoLength.
  EXPECT_EQ(r[piHeight], 50);

  box[piMarginTop] = AutoMark;
  box[piMarginBottom] = "1em";
  // Both flags start opposite to what is expected, so the call has to write each of them, also
  // when the margin is not auto.
  bool topAuto = false, bottomAuto = true;
  p.ResolveVerticalMargins(box, 100, 10, 5, r, topAuto, bottomAuto);
  EXPECT_EQ(r[piMarginTop], 14);
  EXPECT_EQ(r[piMarginBottom], 10);
  EXPECT_TRUE(topAuto);
  EXPECT_FALSE(bottomAuto);
}

// Elements of one style share their box values, and each resolves them for its own bases
// and sizes: a percentage follows the base, an em the element's em size.
TEST(CssProperties, SharedBoxValuesResolveForEachElement) {
  TProperties p;
  p.SetByName("padding-left", "10%");
  p.SetByName("margin-right", "2em");
  p.SetByName("border-top-style", "solid");
  p.SetByName("border-top-width", "3px");
  TBoxValues a, b;
  p.CopyBoxValues(a);
  p.CopyBoxValues(b);
  EXPECT_TRUE(a.Shares(b));
  struct Case {
    int32_t baseWidth, emSize, padding, margin;
  };
  // 10% of 400 is 40 and of 200 is 20; 2em is 20 at em size 10 and 16 at 8. The last case repeats
  // the first after other sizes were used, so a result kept from an earlier call would be noticed.
  const Case cases[] = {{400, 10, 40, 20}, {200, 10, 20, 20}, {400, 8, 40, 16}, {400, 10, 40, 20}};
  int n = 0;
  for (const Case& c : cases) {
    TBoxLengths r;
    // The filler -7 shows which entries the call leaves alone.
    r.fill(-7);
    int32_t autoCount = -1;
    // Alternates between the two sharing holders, b first, so the repeated case is resolved
    // through a.
    ResolveBoxLengths(n++ % 2 ? a : b, c.baseWidth, 100, c.emSize, 5, autoCount, r);
    EXPECT_EQ(r[piPaddingLeft], c.padding) << c.baseWidth << " " << c.emSize;
    EXPECT_EQ(r[piMarginRight], c.margin) << c.baseWidth << " " << c.emSize;
    EXPECT_EQ(r[piBorderTopWidth], 3);
    EXPECT_EQ(r[piMarginTop], -7); // the vertical margins are resolved elsewhere
    EXPECT_EQ(autoCount, 1);       // the width
  }
  // A changed element no longer shares them.
  p.SetByName("padding-left", "5px");
  TBoxValues changed;
  p.CopyBoxValues(changed);
  EXPECT_FALSE(changed.Shares(a));
  TBoxLengths r{};
  int32_t autoCount = 0;
  ResolveBoxLengths(changed, 400, 100, 10, 5, autoCount, r);
  EXPECT_EQ(r[piPaddingLeft], 5);
}

// Box values made from an element's values, and lengths resolved from box values, follow
// a value changed in place afterwards (a block of values held by one holder alone).
TEST(CssProperties, BoxValuesFollowValuesChangedInPlace) {
  TProperties p;
  p.SetByName("padding-top", "3px");
  TBoxValues box;
  p.CopyBoxValues(box);
  EXPECT_EQ(box[piPaddingTop].ToText(), "3px");
  // Changed after box was filled from the same object. A result remembered for p without noticing
  // the change would still give "3px" below.
  p.SetByName("padding-top", "4px");
  p.CopyBoxValues(box);
  EXPECT_EQ(box[piPaddingTop].ToText(), "4px");

  TBoxValues own;
  own[piPaddingTop] = "3px";
  TBoxLengths r{};
  int32_t autoCount = 0;
  ResolveBoxLengths(own, 100, 100, 10, 5, autoCount, r);
  EXPECT_EQ(r[piPaddingTop], 3);
  own[piPaddingTop] = "9px";
  ResolveBoxLengths(own, 100, 100, 10, 5, autoCount, r);
  EXPECT_EQ(r[piPaddingTop], 9);
}

// A border width of no kind that gives one is left as it was, and a percentage height
// takes off the width found there: every call reads it anew.
TEST(CssProperties, PercentHeightTakesOffTheBorderWidthLeftAsItWas) {
  TProperties p;
  p.SetByName("border-top-style", "solid");
  // A floating-point number, neither text nor integer, so it yields no width. The solid style
  // above is needed, since a side without a style gets width 0.
  p.values[piBorderTopWidth] = 1.5;
  p.SetByName("height", "50%");
  TBoxValues box;
  p.CopyBoxValues(box);
  // 50% of 200 is 100, so the heights are 93, 97 and 93. The width already in r is an input here,
  // and the caller must set it before the call.
  for (int32_t before : {7, 3, 7}) {
    TBoxLengths r{};
    r[piBorderTopWidth] = before;
    int32_t autoCount = 0;
    ResolveBoxLengths(box, 400, 200, 10, 5, autoCount, r);
    EXPECT_EQ(r[piBorderTopWidth], before);
    EXPECT_EQ(r[piHeight], 100 - before);
  }
}

struct PlacementCase {
  // Null means the property is left unassigned.
  const char* position;
  PlacementKind h;
  int32_t hValue;
  PlacementKind v;
  int32_t vValue;
};

// Entry 0 of the result is horizontal and entry 1 vertical. A single keyword centres the other
// axis: "top" gives centre and top, "right" gives right and centre.
TEST(CssProperties, BackgroundPlacement) {
  const PlacementCase cases[] = {
      {nullptr, bpLength, 0, bpLength, 0},       {"top", bpCenter, 0, bpTop, 0},
      {"30px left", bpLeft, 30, bpLength, 30},   {"left top", bpLeft, 0, bpTop, 0},
      {"right", bpRight, 0, bpCenter, 0},        {"center bottom", bpCenter, 0, bpBottom, 0},
      {"25% 75%", bpPercent, 25, bpPercent, 75}, {"10px 20px", bpLength, 10, bpLength, 20},
  };
  for (const auto& c : cases) {
    TProperties p;
    if (c.position) p.values[piBackgroundPosition] = c.position;
    std::array<BackgroundPlacement, 2> pl;
    p.GetBackgroundPlacement(10, 5, pl);
    const char* name = c.position ? c.position : "(none)";
    EXPECT_EQ(pl[0].kind, c.h) << name;
    EXPECT_EQ(pl[0].value, c.hValue) << name;
    EXPECT_EQ(pl[1].kind, c.v) << name;
    EXPECT_EQ(pl[1].value, c.vValue) << name;
  }
  // repeat-x repeats in entry 0 alone and repeat-y in entry 1 alone, while fixed is written to
  // both. Blanks around the words are ignored.
  const std::tuple<const char*, const char*, bool, bool, bool> flags[] = {
      {"no-repeat", "fixed", false, false, true},
      {"repeat-x", "scroll", true, false, false},
      {" repeat-y ", " fixed ", false, true, true},
      {"repeat", "", true, true, false}};
  for (auto [repeat, attachment, h, v, fixed] : flags) {
    TProperties p;
    p.values[piBackgroundRepeat] = repeat;
    p.values[piBackgroundAttachment] = attachment;
    std::array<BackgroundPlacement, 2> pl;
    p.GetBackgroundPlacement(10, 5, pl);
    EXPECT_EQ(pl[0].repeat, h) << repeat;
    EXPECT_EQ(pl[1].repeat, v) << repeat;
    EXPECT_EQ(pl[0].fixed, fixed) << attachment;
    EXPECT_EQ(pl[1].fixed, fixed) << attachment;
  }
}

TEST(CssProperties, PlainFunctions) {
  // One pair of quotes is removed when there is something between them, so url('') keeps its two
  // quotes. Text without url(...) and values that are not text give an empty name.
  const std::pair<StyleValue, const char*> urls[] = {{"url('a.gif')", "a.gif"},
                                                     {"url(\"b c.png\")", "b c.png"},
                                                     {"url(ab)", "ab"},
                                                     {"url('')", "''"},
                                                     {"none", ""},
                                                     {12, ""}};
  for (const auto& [value, stripped] : urls)
    EXPECT_EQ(StripUrl(value), stripped) << value.ToText();

  // Names match in any letter case, and an unknown one gives akNone.
  const std::pair<const char*, AlignKind> aligns[] = {
      {"TOP", akTop},           {"absmiddle", akMiddle}, {"Center", akMiddle},
      {"left", akLeft},         {"right", akRight},      {"bottom", akBottom},
      {"baseline", akBaseline}, {"justify", akJustify},  {"char", akNone}};
  for (auto [text, kind] : aligns)
    EXPECT_EQ(AlignFromName(text), kind) << text;

  const std::pair<StyleValue, const char*> texts[] = {
      {StyleValue(), ""}, {7, "7"}, {14.4, "14.4"}, {0.5, "0.5"}, {"x y", "x y"}};
  for (const auto& [value, text] : texts)
    EXPECT_EQ(value.ToText(), text);

  EXPECT_EQ(BorderStyleFromName("double"), bssDouble);
  EXPECT_EQ(BorderStyleFromName("wavy"), bssNone);
  int index = -1;
  EXPECT_TRUE(FindPropertyIndex("empty-cells", index));
  EXPECT_EQ(index, piEmptyCells);
  // Property names are matched exactly as written, in contrast to AlignFromName, so callers pass
  // them in lower case.
  EXPECT_FALSE(FindPropertyIndex("Color", index));
}

TEST(CssProperties, RefreshTakesTheNewParentsValuesWhereNotOwn) {
  TProperties parent, child;
  parent.values[piColor] = 1;
  parent.values[piTextAlign] = "left";
  child.InheritFrom("p", parent);
  child.values[piTextAlign] = "center";
  child.own[piTextAlign] = true;
  TProperties other;
  other.values[piColor] = 2;
  other.values[piTextAlign] = "right";
  // With no style sheet there are no rules to apply, which leaves the plain choice: color is not
  // own and takes the new parent's 2, while text-align is own and keeps "center".
  child.Refresh(other, nullptr, 0);
  EXPECT_TRUE(child.values[piColor].IsInteger(2));
  EXPECT_TRUE(child.values[piTextAlign].Is("center"));
}

} // namespace
