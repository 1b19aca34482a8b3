// The highlight of a selection (what the find panel selects) over words that a style cuts:
// Arabic prefix letters before a link, a link followed by a suffix letter, lam-alef and a
// vowel mark split by a coloured span, and a Latin word with a bold letter. A highlighted
// word looks as the same word unhighlighted, in the highlight's colours: every glyph that
// reaches into the highlight is drawn there in the highlight's text colour, whichever piece
// of the line draws it, and no piece paints its highlight over a neighbour's ink.
#include "HtmlDrawFixture.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Links and spans are nearly black, one colour step from the text: a word cut by them looks
// as the uncut word, and its highlight only one colour step apart.
const char kStyle[] = "<style>a{color:#010101;text-decoration:none}.c{color:#010101}</style>"
                      "<p style=\"font:32px 'DejaVu Sans'\">";

// One word in a short sentence: Cut with links and spans inside the word, Whole the same
// sentence without them; Found is the word the find panel is given.
struct HighlightCase {
  const char* name;
  const char* cut;
  const char* whole;
  const char* found;
};

const HighlightCase kHighlightCases[] = {
    {"PrefixAndSuffixAroundALink", "في م<a href=\"#x\">كتب</a>ة هنا", "في مكتبة هنا", "مكتبة"},
    {"ArticleBeforeALinkWithHamza", "في ال<a href=\"#x\">أردن</a> هنا", "في الأردن هنا", "الأردن"},
    {"LamAlefCutByASpan", "في س<span class=c>ل</span>ام هنا", "في سلام هنا", "سلام"},
    {"PrefixBeforeALink", "في ب<a href=\"#x\">مصر</a> هنا", "في بمصر هنا", "بمصر"},
    {"PrefixAndSuffixAroundAJoinedLink", "في ب<a href=\"#x\">قلم</a>ه هنا", "في بقلمه هنا",
     "بقلمه"},
    {"HarakaInASpan", "في ك<span class=c>َ</span>تب هنا", "في كَتب هنا", "كَتب"},
    {"QamatsInASpan", "זה ש<span class=c>ָ</span>לום טוב", "זה שָלום טוב", "שָלום"},
    {"BoldLetterInALatinWord", "Aa Ko<span class=c><b>f</b></span>fer zz", "Aa Ko<b>f</b>fer zz",
     "Koffer"},
};

class HighlightTest : public DrawFixture, public ::testing::WithParamInterface<HighlightCase> {
protected:
  static constexpr int32_t kWidth = 360, kHeight = 60;

  struct Drawn {
    std::vector<uint32_t> plain;       // nothing selected
    std::vector<uint32_t> highlighted; // the word found and selected
  };

  // Paints Body unselected, then with Found selected as the find panel selects it.
  Drawn Draw(const char* body, const char* found) {
    Reset();
    Drawn d;
    auto bitmap = Render(std::string(kUtf8Head) + kStyle + body + "</p>", kWidth, kHeight);
    d.plain = bitmap->ReadPixels();
    const std::u16string word = UTF8Decode(found);
    const int32_t at = doc->SearchForward(0, word, true);
    EXPECT_GE(at, 0) << "not found";
    doc->SelStart = at;
    doc->SelEnd = at + static_cast<int32_t>(word.size());
    // Painted again on a clean page.
    std::vector<uint32_t> white(d.plain.size(), 0xFFFFFF);
    bitmap->SetPixels(kWidth, kHeight, white.data());
    Paint(bitmap.get(), 0);
    d.highlighted = bitmap->ReadPixels();
    return d;
  }

  // The largest difference of one colour channel between two pixels.
  static int Distance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
      most = std::max(most, std::abs(static_cast<int>(a >> shift & 0xFF) -
                                     static_cast<int>(b >> shift & 0xFF)));
    return most;
  }
  static uint32_t Inverse(uint32_t pixel) { return pixel ^ 0xFFFFFF; }
};

TEST_P(HighlightTest, TheWordIsHighlightedAsTheUncutWordIs) {
  const HighlightCase& c = GetParam();
  const Drawn whole = Draw(c.whole, c.found);
  const Drawn cut = Draw(c.cut, c.found);
  SavePictureToLookAt(std::string("highlight-") + c.name, cut.highlighted, kWidth, kHeight);
  int32_t differ = 0;
  for (size_t k = 0; k < cut.highlighted.size(); ++k)
    differ += Distance(cut.highlighted[k], whole.highlighted[k]) > 1;
  EXPECT_EQ(differ, 0) << "pixels of the highlighted cut word unlike the uncut word's";
}

// Black text on a white page is highlighted white on black: inside the highlight's box every
// pixel is the uncut word's unhighlighted pixel inverted, outside it nothing changes.
TEST_P(HighlightTest, TheHighlightIsTheUnhighlightedWordInverted) {
  const HighlightCase& c = GetParam();
  const Drawn whole = Draw(c.whole, c.found);
  const Drawn cut = Draw(c.cut, c.found);
  // The box: where the page's white turned black.
  int32_t left = kWidth, right = 0, top = kHeight, bottom = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const auto at = static_cast<size_t>(y * kWidth + x);
      if (cut.plain[at] == 0xFFFFFF && Distance(cut.highlighted[at], 0) <= 1) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
  ASSERT_GT(right - left, 20);
  ASSERT_GT(bottom - top, 20);
  int32_t inside = 0, outside = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const auto at = static_cast<size_t>(y * kWidth + x);
      if (x >= left && x < right && y >= top && y < bottom)
        inside += Distance(cut.highlighted[at], Inverse(whole.plain[at])) > 1;
      else
        outside += cut.highlighted[at] != cut.plain[at];
    }
  EXPECT_EQ(inside, 0) << "pixels inside the highlight unlike the word's inverted";
  EXPECT_EQ(outside, 0) << "pixels outside the highlight that changed";
}

INSTANTIATE_TEST_SUITE_P(HtmlLayoutHighlight, HighlightTest, ::testing::ValuesIn(kHighlightCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
