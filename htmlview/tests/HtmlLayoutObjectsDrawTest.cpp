// Painted pages with images and rules against stored pictures: pictures on their lines,
// a linked picture's frame, the missing-image box with its alternative text, floats with
// text beside them, and rules engraved, flat and coloured.
#include "HtmlDrawFixture.h"
#include "HtmlImageFixture.h"

namespace {

class ObjectsDraw : public DrawFixture {
protected:
  ObjectsDraw() {
    doc->ImageCache = &cache;
    doc->ImagesOn = true;
    doc->OnImageRequest = [this](TObject*, const std::string& src, TMemoryStream*& stream) {
      if (TMemoryStream* picture = PictureStream(pictures, src)) stream = picture;
    };
    doc->ExpandUrlName = [](const std::string& name) { return "/nonexistent/" + name; };
    pictures["red.gif"] = SolidGif(10, 10, 1, 0);
    pictures["green.gif"] = SolidGif(40, 30, 1, 1);
    pictures["blue.gif"] = SolidGif(16, 16, 1, 2);
  }
  ~ObjectsDraw() override { doc.reset(); }

  TStringBitmapList cache;
  std::map<std::string, std::string> pictures;
};

TEST_F(ObjectsDraw, ImagesMatchTheStoredPicture) {
  auto bitmap =
      Render("<p>Text <img src=red.gif width=30 height=20> inline, <a href=\"/wiki/L\"><img "
             "src=blue.gif></a> linked, <img src=gone.gif alt=\"Formula\"> missing, <img "
             "src=red.gif align=top> top.</p>"
             "<p><img src=green.gif align=left>Text flows around the floated picture on the left "
             "side of this paragraph, line after line until it ends below it.</p>"
             "<p>A picture <img src=green.gif align=right vspace=4> floated right after some text, "
             "which goes below the line it stands on.</p>",
             300, 260);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "objects-images.png"));
  // The linked picture has a one-pixel frame in the link colour around it.
  TSection* s = ParagraphWith("Text");
  ASSERT_NE(s, nullptr);
  auto* linked = dynamic_cast<TImageObj*>(s->InlineObjects.Items(1));
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->BorderSize, 1);
  const std::vector<uint32_t> px = bitmap->ReadPixels();
  const auto at = [&](int x, int y) { return px[static_cast<size_t>(y * 300 + x)]; };
  EXPECT_EQ(at(linked->DrawX - 1, linked->DrawY - 1), 0x0000EEu);
  EXPECT_EQ(at(linked->DrawX, linked->DrawY), 0x0000FFu);
  EXPECT_EQ(at(linked->DrawX + 15, linked->DrawY + 15), 0x0000FFu);
}

TEST_F(ObjectsDraw, SwitchedOffImagesShowTheirTextBesideThePlaceholder) {
  doc->ImagesOn = false;
  auto bitmap = Render("<p>The formula <img src=red.gif alt=\"Formula\"> and <img src=red.gif> "
                       "one without text.</p>",
                       240, 70);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "objects-images-off.png"));
}

TEST_F(ObjectsDraw, AMissingPicturesTextIsInItsOwnSmallFontWhateverTheParagraphsFont) {
  // The box is measured for the text on one line in 8-point Arial; drawn in the paragraph's
  // large font it would wrap and be cut off by the box.
  auto bitmap = Render("<p style=\"font-size:26px\">Big <img src=gone.gif alt=\"E = mc^2\"> "
                       "and <a href=\"/wiki/L\"><img src=gone.gif alt=\"Linked one\"></a></p>",
                       320, 50);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "objects-images-alt-font.png"));
  TSection* s = ParagraphWith("Big");
  ASSERT_NE(s, nullptr);
  auto* formula = dynamic_cast<TImageObj*>(s->InlineObjects.Items(0));
  ASSERT_NE(formula, nullptr);
  EXPECT_EQ(formula->BoxHeight, 24);
}

TEST_F(ObjectsDraw, PrintCopyPrintsThePictures) {
  auto screen = Render(
      "<p><img src=blue.gif width=32 height=32> <img src=green.gif align=right></p>", 200, 60);
  TSectionList copy(*doc);
  TBitmap printed;
  std::vector<uint32_t> white(200 * 60, 0xFFFFFF);
  printed.SetPixels(200, 60, white.data());
  int32_t maxWidth = 0, cursor = 0;
  copy.Layout(printed.GetCanvas(), 0, 200, 60, 0, maxWidth, cursor);
  copy.Draw(printed.GetCanvas(), RECT{0, 0, 200, 60}, 6000, 0, 0, 0, 0);
  // The pictures land where the screen shows them.
  ASSERT_EQ(Paragraphs().size(), 1u);
  TSection* s = Paragraphs()[0];
  auto* blue = dynamic_cast<TImageObj*>(s->InlineObjects.Items(0));
  const std::vector<uint32_t> a = screen->ReadPixels(), b = printed.ReadPixels();
  const size_t inside = static_cast<size_t>((blue->DrawY + 16) * 200 + blue->DrawX + 16);
  EXPECT_EQ(a[inside], 0x0000FFu);
  EXPECT_EQ(b[inside], 0x0000FFu);
  EXPECT_EQ(a, b);
}

TEST_F(ObjectsDraw, InlineBoxesReachAroundTheirPictures) {
  auto bitmap = Render("<p>a <span style=\"border: 1px solid red\">b <img src=green.gif> c</span> "
                       "d <span style=\"border: 1px solid blue\"><img src=blue.gif align=left>"
                       "</span>e</p>",
                       200, 60);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "objects-inline-box.png"));
  TSection* s = Paragraphs()[0];
  const LineRec* line = s->Line(0);
  ASSERT_TRUE(line->Borders);
  // The box around the picture reaches its top; the box around the float alone has no piece.
  ASSERT_EQ(line->Borders->GetCount(), 1);
  auto* image = dynamic_cast<TImageObj*>(s->InlineObjects.Items(0));
  EXPECT_EQ(static_cast<BorderRec*>(line->Borders->Get(0))->Bounds.top, image->DrawY);
}

TEST_F(ObjectsDraw, RulesMatchTheStoredPicture) {
  auto bitmap = Render("a<hr>b<hr noshade size=4>c<hr color=#FF0000 size=6>d<hr size=1>e"
                       "<hr width=50% align=left><hr width=50%><hr width=50% align=right>",
                       200, 250);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "objects-rules.png"));
}

} // namespace
