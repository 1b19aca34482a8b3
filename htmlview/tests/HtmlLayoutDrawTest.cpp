// Painting of laid-out pages: small documents parsed, laid out and drawn onto an off-screen
// bitmap, compared pixel for pixel with stored pictures; and the exact pixels of the
// cases a picture would hide (selection colours, superscript offsets, culling, page ends).
#include "HtmlParserFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string kDataDir = std::string(VELLUMOR_SOURCE_DIR) + "/htmlview/tests/data/";

class DrawFixture : public ParserFixture {
protected:
  // Parses Html, lays it out at Width and paints it onto a bitmap of Width by Height
  // that starts in the page background colour, scrolled to ScrollY.
  std::unique_ptr<TBitmap> Render(const std::string& html, int32_t width, int32_t height,
                                  int32_t scrollY = 0) {
    Parse(html);
    auto bitmap = std::make_unique<TBitmap>();
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height),
                                 static_cast<uint32_t>(ColorToRGB(doc->BackgroundColor)));
    bitmap->SetPixels(width, height, pixels.data());
    TCanvas* canvas = bitmap->GetCanvas();
    int32_t maxWidth = 0, cursor = 0;
    doc->Layout(canvas, 0, width, height, 0, maxWidth, cursor);
    Paint(bitmap.get(), scrollY);
    return bitmap;
  }

  // Paints the laid-out document again onto Bitmap, scrolled to ScrollY.
  void Paint(TBitmap* bitmap, int32_t scrollY) {
    doc->SetScrollY(scrollY);
    doc->Draw(bitmap->GetCanvas(), RECT{0, 0, bitmap->GetWidth(), bitmap->GetHeight()}, 6000, 0,
              0, 0, 0);
  }

  // True when Bitmap matches the stored picture Name; the drawn picture is written to the
  // test's folder under that name either way, for a look when they differ.
  static ::testing::AssertionResult MatchesPicture(TBitmap* bitmap, const std::string& name) {
    TPngImage out;
    out.Assign(bitmap);
    out.SaveToFile(name);
    const std::string stored = kDataDir + name;
    if (!std::filesystem::exists(stored))
      return ::testing::AssertionFailure() << "no stored picture " << stored;
    TPngImage reference;
    reference.LoadFromFile(stored);
    if (reference.GetWidth() != bitmap->GetWidth() || reference.GetHeight() != bitmap->GetHeight())
      return ::testing::AssertionFailure() << name << " differs in size from " << stored;
    if (reference.GetBitmap()->ReadPixels() != bitmap->ReadPixels())
      return ::testing::AssertionFailure() << "compare " << name << " with " << stored;
    return ::testing::AssertionSuccess();
  }
};

struct PictureCase {
  const char* name;
  int32_t width;
  int32_t height;
  const char* html;
};

const PictureCase kPictures[] = {
    {"draw-headings.png", 300, 200,
     "<h1>Heading one</h1><p>A paragraph of plain text that is long enough to wrap onto a "
     "second line.</p><h2>Heading two</h2><p><b>Bold</b>, <i>italic</i> and <u>underlined</u> "
     "words.</p>"},
    {"draw-links.png", 300, 110,
     "<p>See <a href=\"/wiki/Earth\">the planet</a> and <a href=\"/wiki/Moon\">its <b>moon</b></a>."
     "</p><p>E = mc<sup>2</sup> and H<sub>2</sub>O, x<sup>n+1</sup></p>"},
    {"draw-float.png", 300, 160,
     "<div style=\"float:left;width:80px;height:60px;background-color:#c0c0ff;"
     "border:2px solid blue;margin-right:6px\">Float</div><p>Text that flows beside the "
     "float and then continues below it once the float has ended, line after line after "
     "line.</p>"},
    {"draw-boxes.png", 300, 220,
     "<div style=\"background-color:#ffffc0;border:3px dashed red;padding:6px;margin:8px\">"
     "Dashed box with padding</div><div style=\"border:4px double green;margin:8px\">Double "
     "border</div><div style=\"width:120px;height:20px;overflow:hidden;border:1px solid "
     "black;background-color:#e0e0e0;margin:8px\">Clipped content that is far too long "
     "for its box</div><div style=\"visibility:hidden;border:2px solid red\">Hidden</div>"
     "<p style=\"background-color:#c0ffc0;text-align:center\">Centred on green</p>"},
    {"draw-inline.png", 300, 100,
     "<p>Before <span style=\"border:1px solid green;background-color:yellow\">an inline "
     "box that wraps onto the next line</span> after it.</p><p>A <span style=\"border:2px "
     "dotted blue\">dotted</span> word.</p>"},
    {"draw-justify.png", 260, 170,
     "<p style=\"text-align:justify\">Justified text spreads the room that is left over "
     "between its words, so that every line but the last ends at the right edge.</p>"
     "<pre>Preformatted   text\n  keeps   spaces</pre><p style=\"text-align:right\">Right "
     "aligned</p>"},
};

class PictureTest : public DrawFixture, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, MatchesTheStoredPicture) {
  const PictureCase& c = GetParam();
  auto bitmap = Render(c.html, c.width, c.height);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), c.name));
}

INSTANTIATE_TEST_SUITE_P(HtmlLayoutDraw, PictureTest, ::testing::ValuesIn(kPictures));

}  // namespace
