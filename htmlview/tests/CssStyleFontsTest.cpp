// Fonts made from computed styles, measured with the window system's fonts at 96 pixels
// per inch, and the character sets of elements.
#include "htmlview/CssStyle.h"

#include "platform/framework/Forms.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each row pairs a font-family list with the one face it resolves to. Quotes round a name are
// dropped, generic names such as serif and the name helvetica come out as real faces, and a face
// found as written keeps the spelling of the list, as tahoma shows. An empty entry ends the
// search: "NoSuchFace, , Arial" gives nothing although Arial stands after the gap. An empty result
// tells the caller that no name was usable.
TEST(CssFonts, FirstInstalledFont) {
  const std::pair<const char*, const char*> cases[] = {{"Verdana, sans-serif", "Arial"},
                                                       {"'Courier New', monospace", "Courier New"},
                                                       {"\"Times New Roman\"", "Times New Roman"},
                                                       {"serif", "Times New Roman"},
                                                       {"helvetica", "Arial"},
                                                       {"NoSuchFace", ""},
                                                       {"NoSuchFace, , Arial", ""},
                                                       {"", ""},
                                                       {"tahoma", "tahoma"}};
  for (auto [list, face] : cases)
    EXPECT_EQ(FirstInstalledFont(list), face) << list;
}

// Weight, style and decoration each add their own bits to one style set. Bold needs more than 550:
// that weight stays plain while 700 and "bolder" set the bit. Oblique counts as italic, and
// overline adds nothing.
TEST(CssFonts, DescribeFont) {
  struct Case {
    const char* weight;
    const char* style;
    const char* decoration;
    TFontStyles expected;
  };
  const Case cases[] = {
      {"bolder", "italic", "underline", fsBold | fsItalic | fsUnderline},
      {"550", "oblique", "line-through", fsItalic | fsStrikeOut},
      {"700", "normal", "none", fsBold},
      {"normal", "none", "overline", 0},
  };
  for (const auto& c : cases) {
    TProperties p;
    p.values[piFontWeight] = c.weight;
    p.values[piFontStyle] = c.style;
    p.values[piTextDecoration] = c.decoration;
    // No face is found for this family, so the name has to come from defaultFontName.
    p.values[piFontFamily] = "NoSuchFace";
    // A size held as a number is already in points and reaches the font description unrounded.
    p.values[piFontSize] = 10.5;
    p.values[piColor] = 0x123456;
    p.defaultFontName = "Tahoma";
    ThtFontInfo info;
    p.DescribeFont(info);
    EXPECT_EQ(info.style, c.expected) << c.weight;
    EXPECT_EQ(info.name, "Tahoma");
    EXPECT_EQ(info.size, 10.5);
    EXPECT_EQ(info.colour, 0x123456);
  }
}

// The font's height comes from the screen's pixels per inch; its metrics and the em are
// those the window system measures for that font.
TEST(CssFonts, MakeFontMeasuresTheFont) {
  // At 96 pixels per inch, 12 points are 96 * 12 / 72 = 16 pixels, so the height is -16. By the
  // Windows convention a negative height sets the size of the characters without internal leading,
  // whereas a positive one would set the whole cell.
  const int ppi = Screen->GetPixelsPerInch();
  const int32_t height = -static_cast<int32_t>(std::nearbyint(ppi * 12.0 / 72));
  TFont reference;
  reference.SetName("Tahoma");
  reference.SetHeight(height);
  reference.SetStyle(fsBold);
  TEXTMETRICW tm{};
  // GetTextMetricsW reports on whatever font is selected in the device context, so the reference
  // font is selected first. The former object goes back before the release, since the font's
  // handle belongs to the reference object.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reference.GetHandle());
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The em is the cell height less the internal leading, the same quantity the negative height
  // asks for.
  const int32_t em = tm.tmHeight - tm.tmInternalLeading;
  // With an em of zero the "0.25em" row would expect 0 and could not be told from "normal".
  ASSERT_GT(em, 0);

  // Letter spacing ends up as whole pixels. A length in em uses the em measured above, so an em of
  // 16 gives 4; a bare integer is taken as pixels, and "normal" or an unassigned value adds
  // nothing.
  const std::pair<StyleValue, int32_t> spacings[] = {
      {"0.25em", static_cast<int32_t>(std::nearbyint(em * 0.25))},
      {"normal", 0},
      {3, 3},
      {"2px", 2},
      {StyleValue(), 0}};
  for (const auto& [spacing, extra] : spacings) {
    TProperties p;
    p.values[piFontFamily] = "Tahoma";
    p.values[piFontSize] = 12.0;
    p.values[piLetterSpacing] = spacing;
    p.values[piFontWeight] = "bold";
    std::unique_ptr<TMyFont> font = p.MakeFont();
    EXPECT_EQ(font->GetName(), "Tahoma");
    EXPECT_EQ(font->GetHeight(), height);
    EXPECT_EQ(font->GetStyle(), fsBold);
    EXPECT_EQ(font->height, tm.tmHeight);
    EXPECT_EQ(font->descent, tm.tmDescent);
    EXPECT_EQ(font->externalLeading, tm.tmExternalLeading);
    EXPECT_EQ(font->averageCharWidth, tm.tmAveCharWidth);
    EXPECT_EQ(font->maxCharWidth, tm.tmMaxCharWidth);
    // MakeFont also writes the em and ex sizes into the element itself. The ex is half the em in
    // integer division, so an em of 13 gives 6.
    EXPECT_EQ(p.emSize, em);
    EXPECT_EQ(p.exSize, em / 2);
    EXPECT_EQ(font->charExtra, extra) << spacing.ToText();
    // The element keeps its own copy; each call hands out a new one.
    ASSERT_NE(p.cachedFont, nullptr);
    // The returned font lives until the comparison is over, so the two addresses belong to two
    // live objects.
    EXPECT_NE(p.MakeFont().get(), p.cachedFont.get());
  }
}

// Elements of the same font values share one made font; a change of any value a font is
// made from gives the font of that value, whatever fonts were made before.
TEST(CssFonts, MakeFontFollowsEveryInput) {
  // Every value a case below may change is set here explicitly, so that a case differs from the
  // plain element in its own input alone. Each call builds a new element without a cached font,
  // which means that any sharing between elements has to come from outside them.
  const auto base = [] {
    auto p = std::make_unique<TProperties>();
    p->values[piFontFamily] = "Tahoma";
    p->values[piFontSize] = 12.0;
    p->values[piColor] = 0x102030;
    p->values[piFontWeight] = "normal";
    p->values[piFontStyle] = "normal";
    p->values[piTextDecoration] = "none";
    p->values[piLetterSpacing] = "normal";
    p->defaultFontName = "Tahoma";
    return p;
  };
  // This element stays alive for the whole test because its cachedFont is what later elements are
  // compared with.
  auto first = base();
  std::unique_ptr<TMyFont> plain = first->MakeFont();
  auto second = base();
  second->MakeFont();
  // Comparing the pointers shows that both elements hold the same font object, not two equal ones.
  // The em size must be filled in as well when the font is taken over.
  EXPECT_EQ(second->cachedFont, first->cachedFont);
  EXPECT_EQ(second->emSize, first->emSize);

  // The change is applied to a new plain element before its font is made. The check then looks at
  // the one property that change should affect; only the size row needs the plain font to compare
  // with, the others name the exact result.
  struct Case {
    const char* what;
    void (*change)(TProperties&);
    bool (*differs)(const TMyFont& font, const TMyFont& plain);
  };
  const Case cases[] = {
      {"size", [](TProperties& p) { p.values[piFontSize] = 20.0; },
       [](const TMyFont& f, const TMyFont& b) { return f.GetHeight() != b.GetHeight(); }},
      {"colour", [](TProperties& p) { p.values[piColor] = 0x405060; },
       [](const TMyFont& f, const TMyFont&) { return f.GetColor() == 0x405060; }},
      {"weight", [](TProperties& p) { p.values[piFontWeight] = "bold"; },
       [](const TMyFont& f, const TMyFont&) { return f.GetStyle() == fsBold; }},
      {"style", [](TProperties& p) { p.values[piFontStyle] = "italic"; },
       [](const TMyFont& f, const TMyFont&) { return f.GetStyle() == fsItalic; }},
      {"decoration", [](TProperties& p) { p.values[piTextDecoration] = "underline"; },
       [](const TMyFont& f, const TMyFont&) { return f.GetStyle() == fsUnderline; }},
      {"spacing", [](TProperties& p) { p.values[piLetterSpacing] = 4; },
       [](const TMyFont& f, const TMyFont&) { return f.charExtra == 4; }},
      {"family", [](TProperties& p) { p.values[piFontFamily] = "Courier New"; },
       [](const TMyFont& f, const TMyFont&) { return f.GetName() == "Courier New"; }},
      {"default face",
       [](TProperties& p) {
         // Both values have to change: as long as Tahoma is found, the default face is not used
         // and its change would not show.
         p.values[piFontFamily] = "NoSuchFace";
         p.defaultFontName = "Arial";
       },
       [](const TMyFont& f, const TMyFont&) { return f.GetName() == "Arial"; }},
      {"text background", [](TProperties& p) { p.textBackground = 0x0000FF; },
       [](const TMyFont& f, const TMyFont&) { return f.textBackground == 0x0000FF; }},
      {"charset", [](TProperties& p) { p.charset = 2; },
       [](const TMyFont& f, const TMyFont&) { return f.GetCharset() == 2; }},
  };
  // Each round makes a changed font and then a plain one again. If an input were left out when
  // fonts are looked up, either the changed element would get the plain font or the plain one
  // would get a changed font.
  for (const Case& c : cases) {
    auto changed = base();
    c.change(*changed);
    std::unique_ptr<TMyFont> font = changed->MakeFont();
    EXPECT_TRUE(c.differs(*font, *plain)) << c.what;
    EXPECT_NE(changed->cachedFont, first->cachedFont) << c.what;
    // And the plain values still give the plain font.
    auto again = base();
    // This is a new element with no font of its own yet, so the result depends on its values and
    // on what is remembered for them.
    std::unique_ptr<TMyFont> back = again->MakeFont();
    EXPECT_EQ(back->GetHeight(), plain->GetHeight()) << c.what;
    EXPECT_EQ(back->GetColor(), plain->GetColor()) << c.what;
    EXPECT_EQ(back->GetStyle(), plain->GetStyle()) << c.what;
    EXPECT_EQ(back->GetName(), plain->GetName()) << c.what;
    EXPECT_EQ(back->charExtra, plain->charExtra) << c.what;
    EXPECT_EQ(back->textBackground, plain->textBackground) << c.what;
  }
}

// The font made from a block of values is kept with those values: an element sharing the
// block takes it, and values changed in place afterwards make a font of their own.
TEST(CssFonts, ValuesChangedInPlaceMakeTheirOwnFont) {
  TProperties p;
  p.values[piFontFamily] = "Tahoma";
  p.values[piFontSize] = 12.0;
  p.defaultFontName = "Tahoma";
  // Heights are negative, so sizes are compared by absolute value.
  const int32_t small = std::abs(p.MakeFont()->GetHeight());
  TProperties q;
  // The default face is not part of the values and must be set again for both elements to ask for
  // the same font.
  q.values = p.values;
  q.defaultFontName = "Tahoma";
  // No MakeFont call is needed on q: MadeFont alone leaves it holding the font p made.
  q.MadeFont();
  EXPECT_EQ(q.cachedFont, p.cachedFont);
  q.values = TPropertyValues(); // p holds its block alone again
  // Without p's own pointer, a font of the old size could only come from what is kept beside the
  // values or remembered elsewhere, which is what the next change puts to the test.
  p.cachedFont.reset();
  p.values[piFontSize] = 24.0;
  // Twice the points give about twice the height, 32 pixels against 16 at 96 pixels per inch.
  EXPECT_GT(std::abs(p.MakeFont()->GetHeight()), small);
}

// The second argument is the answer for an unknown character set. Here it is -5, which no known
// row expects, so set 99 shows that it is passed through.
TEST(CssFonts, CharsetsAndCodePages) {
  const std::pair<uint8_t, int32_t> pages[] = {
      {0, 1252},   {1, 0},      {2, 0},      {77, 2},     {128, 932},  {129, 949},  {130, 1361},
      {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
      {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 1},    {99, -5}};
  for (auto [charset, page] : pages)
    EXPECT_EQ(CodePageOfCharset(charset, -5), page) << int(charset);

  TProperties p;
  // The four link states must exist before the call for the character set to be written into them
  // too.
  p.linkStates = std::make_unique<TFontInfoArray>();
  p.SetCharset(31); // the Latin-2 mark
  EXPECT_EQ(p.charset, 238);
  // The mark 31 selects its own code page: 28592, not the 1250 that the table above gives for
  // character set 238.
  EXPECT_EQ(p.codePage, 28592);
  EXPECT_EQ(p.linkStates->info[3].charset, 238);
  p.SetCharset(1); // the default set stays the default set
  EXPECT_EQ(p.charset, 1);
  EXPECT_EQ(p.linkStates->info[0].charset, 1);
  p.SetUtf8();
  // UTF-8 changes the code page and also puts the character set back to 0 from the 1 set just
  // before.
  EXPECT_EQ(p.codePage, 65001);
  EXPECT_EQ(p.charset, 0);
}

// Merging a rule into an element inside a link must also update the fonts of its four link states,
// each from its own former size.
TEST(CssFonts, LinkStateFontsFollowMergedValues) {
  TProperties link;
  link.inLink = true;
  link.linkStates = std::make_unique<TFontInfoArray>();
  // A start of 10 points makes the 150% below come out as 15.
  for (auto& info : link.linkStates->info)
    info.size = 10;
  TProperties rule;
  rule.values[piFontSize] = "150%";
  rule.values[piFontWeight] = "bold";
  rule.values[piTextDecoration] = "none";
  // The list is resolved while merging: the missing face is skipped and serif gives Times New
  // Roman.
  rule.values[piFontFamily] = "NoSuchFace, serif";
  link.MergeRule(rule);
  for (const auto& info : link.linkStates->info) {
    EXPECT_DOUBLE_EQ(info.size, 15);
    EXPECT_EQ(info.style, fsBold);
    EXPECT_EQ(info.name, "Times New Roman");
  }
  // A size that is already a number is taken as points.
  TProperties points;
  // The 9 replaces the 15 from the first rule and is not scaled by it.
  points.values[piFontSize] = 9.0;
  link.MergeRule(points);
  EXPECT_DOUBLE_EQ(link.linkStates->info[3].size, 9);
  // Presentational attributes reach the states too.
  TProperties other;
  other.inLink = true;
  other.linkStates = std::make_unique<TFontInfoArray>();
  other.SetUnlessOwn(piColor, 0x00FF00);
  other.SetUnlessOwn(piFontFamily, "Arial");
  EXPECT_EQ(other.linkStates->info[2].colour, 0x00FF00);
  EXPECT_EQ(other.linkStates->info[2].name, "Arial");
}

TEST(CssFonts, LinkStatesCopyAllFourFontsWithEveryField) {
  TProperties link;
  link.inLink = true;
  link.linkStates = std::make_shared<TFontInfoArray>();
  const TFontStyles styles[4] = {fsUnderline, fsItalic, fsBold, fsBold | fsStrikeOut};
  // Every field gets a value that depends on the index, so a state copied to the wrong place or a
  // field left out shows up. The colours, for example, run from 0x010101 to 0x040404.
  for (int i = 0; i < 4; ++i) {
    ThtFontInfo& info = link.linkStates->info[static_cast<size_t>(i)];
    info.name = "Face " + std::to_string(i);
    info.size = 8 + i;
    info.style = styles[i];
    info.colour = 0x010101 * (i + 1);
    info.textBackground = 0x100000 * (i + 1);
    info.charset = static_cast<uint8_t>(161 + i);
    info.letterSpacing = std::to_string(i) + "px";
  }
  TFontInfoArray target;
  // Old contents in the target make sure that the copy overwrites them; the letter spacing is even
  // of another kind, a number where the source has text.
  for (ThtFontInfo& info : target.info) {
    info.name = "Old";
    info.size = 30;
    info.letterSpacing = 5;
  }
  link.CopyLinkStatesTo(target);
  for (size_t i = 0; i < 4; ++i) {
    const ThtFontInfo &got = target.info[i], &want = link.linkStates->info[i];
    EXPECT_EQ(got.name, want.name) << i;
    EXPECT_EQ(got.size, want.size) << i;
    EXPECT_EQ(got.style, want.style) << i;
    EXPECT_EQ(got.colour, want.colour) << i;
    EXPECT_EQ(got.textBackground, want.textBackground) << i;
    EXPECT_EQ(got.charset, want.charset) << i;
    EXPECT_TRUE(got.letterSpacing == want.letterSpacing) << i;
  }
  // A copy: later changes of the element's states leave it as it was.
  link.SetUnlessOwn(piColor, 0x00FF00);
  EXPECT_EQ(link.linkStates->info[0].colour, 0x00FF00);
  EXPECT_EQ(target.info[0].colour, 0x010101);
}

// Assign has to carry the added members along with the ordinary font settings. The height field is
// the measured one, separate from what GetHeight returns, and is set by hand here so that nothing
// needs measuring.
TEST(CssFonts, MyFontAssignCopiesMetrics) {
  TMyFont a, b;
  a.SetName("Arial");
  a.height = 17;
  a.charExtra = 2;
  a.measuredCharset = 204;
  b.Assign(&a);
  EXPECT_EQ(b.GetName(), "Arial");
  EXPECT_EQ(b.height, 17);
  EXPECT_EQ(b.charExtra, 2);
  EXPECT_EQ(b.measuredCharset, 204);
}

} // namespace
