// Inline images: attributes and style, pictures requested through the viewer's event and
// cached, sizes from attributes, percentages and pictures, the missing-image and pending
// pictures, images on lines by their vertical alignment, floats with text around them,
// the per-paragraph list's queries, hover states and animation.
#include "HtmlImageFixture.h"

#include "platform/win/WinUser.h"

namespace {

using Images = ImageFixture;

// Builds image objects straight from attribute lists, with no layout and no picture request, so
// just the constructor's parsing is tested. One hSpace value is compared with the left and right
// space, one vSpace with the top and bottom, and a specWidth of -1 means that no usable width was
// given.
TEST_F(Images, AttributesGiveTheImageItsSettings) {
  struct Case {
    const char* name;
    std::initializer_list<Attr> attributes;
    AlignKind align;
    int32_t border;
    bool noBorder;
    int32_t hSpace;
    int32_t vSpace;
    int32_t specWidth;
    bool percentWidth;
  };
  // The rows cover limits as well as plain values: a border of 25 is cut to 10, and an hspace of
  // -50 comes out as 40. A float without hspace gets 3 pixels at each side, but an explicit hspace
  // of 0 is kept. A missing border and border 0 both give size 0; NoBorder tells them apart, which
  // matters later when a link would add a frame.
  const Case cases[] = {
      {"plain", {{symSrcAttr, " a.gif "}}, akBottom, 0, false, 0, 0, -1, false},
      {"align top", {{symAlignAttr, "top"}}, akTop, 0, false, 0, 0, -1, false},
      {"absmiddle", {{symAlignAttr, "AbsMiddle"}}, akMiddle, 0, false, 0, 0, -1, false},
      {"float right gets 3 pixels", {{symAlignAttr, "RIGHT"}}, akRight, 0, false, 3, 0, -1, false},
      {"unknown align", {{symAlignAttr, "baseline"}}, akBottom, 0, false, 0, 0, -1, false},
      {"border 25 is 10", {{symBorderAttr, "25"}}, akBottom, 10, false, 0, 0, -1, false},
      {"border 0", {{symBorderAttr, "0"}}, akBottom, 0, true, 0, 0, -1, false},
      {"hspace -50 is 40",
       {{symHspaceAttr, "-50"}, {symVspaceAttr, "7"}},
       akBottom,
       0,
       false,
       40,
       7,
       -1,
       false},
      {"float with hspace",
       {{symAlignAttr, "left"}, {symHspaceAttr, "0"}},
       akLeft,
       0,
       false,
       0,
       0,
       -1,
       false},
      {"width 50%", {{symWidthAttr, "50%"}}, akBottom, 0, false, 0, 0, 50, true},
      {"width 150% ignored", {{symWidthAttr, "150%"}}, akBottom, 0, false, 0, 0, -1, false},
      {"width pixels", {{symWidthAttr, "120"}}, akBottom, 0, false, 0, 0, 120, false},
      {"huge width is cut",
       {{symWidthAttr, "99999999"}},
       akBottom,
       0,
       false,
       0,
       0,
       MaxStyleLength,
       false},
      {"negative width is none", {{symWidthAttr, "-5"}}, akBottom, 0, false, 0, 0, -1, false},
  };
  for (const Case& c : cases) {
    auto attributes = Attrs(c.attributes);
    TImageObj image(doc.get(), attributes.get(), 5);
    EXPECT_EQ(image.ObjAlign, c.align) << c.name;
    EXPECT_EQ(image.BorderSize, c.border) << c.name;
    EXPECT_EQ(image.NoBorder, c.noBorder) << c.name;
    EXPECT_EQ(image.HSpaceL, c.hSpace) << c.name;
    EXPECT_EQ(image.HSpaceR, c.hSpace) << c.name;
    EXPECT_EQ(image.VSpaceT, c.vSpace) << c.name;
    EXPECT_EQ(image.VSpaceB, c.vSpace) << c.name;
    EXPECT_EQ(image.SpecWidth, c.specWidth) << c.name;
    EXPECT_EQ(image.PercentWidth, c.percentWidth) << c.name;
    // The position handed to the constructor must arrive unchanged, since the paragraph's image
    // list finds its images by it.
    EXPECT_EQ(image.TextPos, 5) << c.name;
  }
  // Source and map name lose their surrounding blanks, and the alternative text loses its closing
  // line break. The map name also drops the "#" and is put in upper case, so " #nav " becomes
  // "NAV". Ismap, active and transp count by being present; their values are empty here.
  auto attributes = Attrs({{symSrcAttr, " x.gif "},
                           {symAltAttr, "Formula\r\n"},
                           {symUsemapAttr, " #nav "},
                           {symIsmapAttr, ""},
                           {symActiveAttr, ""},
                           {symTranspAttr, ""}});
  TImageObj image(doc.get(), attributes.get(), 0);
  EXPECT_EQ(image.SourceUrl, "x.gif");
  EXPECT_EQ(image.AltText, "Formula");
  EXPECT_EQ(image.AltTextW, u"Formula");
  EXPECT_EQ(image.Hint, "Formula");
  EXPECT_TRUE(image.HasMap);
  EXPECT_EQ(image.MapKey, "NAV");
  EXPECT_TRUE(image.ReportsPoint);
  EXPECT_TRUE(image.Active);
  EXPECT_EQ(image.TransparencyMode, 1);
  // A title replaces the alternative text as the hint; NAME and an id enter the ids.
  auto titled =
      Attrs({{symAltAttr, "alt"}, {symTitle, "Title"}, {symNameAttr, "pic"}, {symIdAttr, "Pic2"}});
  TImageObj named(doc.get(), titled.get(), 0);
  EXPECT_EQ(named.Hint, "Title");
  EXPECT_EQ(doc->IDNames->GetObject(doc->IDNames->IndexOf("pic")), &named);
  // The id was written "Pic2" and is found as "pic2", so the lookup does not depend on case.
  EXPECT_EQ(doc->IDNames->GetObject(doc->IDNames->IndexOf("pic2")), &named);
  // The id list holds the address of a local image. It is emptied here so that the document, which
  // outlives this function, keeps no pointer to a destroyed object.
  doc->IDNames->Clear();
}

// Every image starts with border 2 and width 80 from its attributes, and then the style is applied
// on top. A result that differs from those two values comes from the style.
TEST_F(Images, StyleOverridesAttributes) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<const char*, const char*>> style;
    AlignKind align;
    int32_t hSpaceL, hSpaceR, vSpaceT;
    int32_t specWidth;
    bool percentWidth;
    int32_t border;
  };
  // In the medium border row the style border is 4 pixels wide and is added to the spaces: left 1
  // + 4 = 5, right and top 0 + 4 = 4. BorderSize drops from 2 to 0, so the border is not counted
  // twice. The float row gets the same 3 pixels at each side as a float set by attribute.
  const Case cases[] = {
      {"vertical-align", {{"vertical-align", "text-top"}}, akTop, 0, 0, 0, -1, false, 2},
      {"float wins over vertical-align",
       {{"float", "right"}, {"vertical-align", "middle"}},
       akRight,
       3,
       3,
       0,
       -1,
       false,
       2},
      {"margins", {{"margin-left", "4px"}, {"margin-top", "6px"}}, akBottom, 4, 0, 6, -1, false, 2},
      {"a medium border adds to the spaces",
       {{"border-style", "solid"}, {"margin-left", "1px"}},
       akBottom,
       5,
       4,
       4,
       -1,
       false,
       0},
      {"width in pixels", {{"width", "30px"}}, akBottom, 0, 0, 0, 30, false, 2},
      {"width percentage", {{"width", "25%"}}, akBottom, 0, 0, 0, 25, true, 2},
      {"width auto", {{"width", "auto"}}, akBottom, 0, 0, 0, -1, false, 2},
  };
  for (const Case& c : cases) {
    auto attributes = Attrs({{symBorderAttr, "2"}, {symWidthAttr, "80"}});
    TImageObj image(doc.get(), attributes.get(), 0);
    TProperties* p = Style("img", c.style);
    TImageObj::ApplyStyle(&image, p);
    EXPECT_EQ(image.ObjAlign, c.align) << c.name;
    EXPECT_EQ(image.HSpaceL, c.hSpaceL) << c.name;
    EXPECT_EQ(image.HSpaceR, c.hSpaceR) << c.name;
    EXPECT_EQ(image.VSpaceT, c.vSpaceT) << c.name;
    // The width columns are compared just for rows whose name begins with "width". The other rows
    // keep the attribute's 80, so their -1 is a filler and not an expectation. A new row that
    // tests widths needs a name with this prefix.
    if (std::string(c.name).rfind("width", 0) == 0) {
      EXPECT_EQ(image.SpecWidth, c.specWidth) << c.name;
      EXPECT_EQ(image.PercentWidth, c.percentWidth) << c.name;
    }
    EXPECT_EQ(image.BorderSize, c.border) << c.name;
  }
}

// Checks how the drawn size is derived from attributes, percentages and the picture's own size,
// and how the border then gives the object size. The percentages are taken of an area 400 wide and
// 300 high.
TEST_F(Images, SizeFollowsAttributesAndPicture) {
  pictures["p100x60.gif"] = SolidGif(100, 60);
  pictures["p60x20.gif"] = SolidGif(60, 20);
  struct Case {
    const char* name;
    std::initializer_list<Attr> attributes;
    int32_t drawWidth, drawHeight, objWidth, objHeight;
    bool sized;
  };
  // A missing side follows the picture's proportions: height 30 for a 60 x 20 picture gives width
  // 60 x 30 / 20 = 90. With width 50% and border 2, the border goes off first: (400 - 4) x 50% =
  // 198, the height is 198 x 60 / 100 = 118.8, rounded to 119, and the object is 4 larger both
  // ways, 202 x 123. If both sides are given, the proportions are dropped.
  const Case cases[] = {
      {"natural", {{symSrcAttr, "p100x60.gif"}}, 100, 60, 100, 60, true},
      {"width 50% with border 2 in 400",
       {{symSrcAttr, "p100x60.gif"}, {symWidthAttr, "50%"}, {symBorderAttr, "2"}},
       198,
       119,
       202,
       123,
       false},
      {"only height", {{symSrcAttr, "p60x20.gif"}, {symHeightAttr, "30"}}, 90, 30, 90, 30, true},
      {"only width", {{symSrcAttr, "p60x20.gif"}, {symWidthAttr, "30"}}, 30, 10, 30, 10, true},
      {"both in pixels",
       {{symSrcAttr, "p60x20.gif"}, {symWidthAttr, "7"}, {symHeightAttr, "9"}},
       7,
       9,
       7,
       9,
       true},
      {"height 10% of 300",
       {{symSrcAttr, "p60x20.gif"}, {symHeightAttr, "10%"}},
       90,
       30,
       90,
       30,
       false},
      {"both percentages",
       {{symSrcAttr, "p60x20.gif"}, {symWidthAttr, "10%"}, {symHeightAttr, "10%"}},
       40,
       30,
       40,
       30,
       false},
  };
  for (const Case& c : cases) {
    auto image = Sized(c.attributes);
    EXPECT_EQ(image->DrawWidth, c.drawWidth) << c.name;
    EXPECT_EQ(image->DrawHeight, c.drawHeight) << c.name;
    EXPECT_EQ(image->ObjWidth, c.objWidth) << c.name;
    EXPECT_EQ(image->ObjHeight, c.objHeight) << c.name;
    // A percentage leaves Sized false because the result depends on the space available and has to
    // be worked out again at the next layout. Natural and pixel sizes are final.
    EXPECT_EQ(image->Sized, c.sized) << c.name;
    EXPECT_FALSE(image->IsSubstitute()) << c.name;
  }
}

TEST_F(Images, PictureIsRequestedOnceAndServedFromTheCache) {
  pictures["formula.gif"] = SolidGif(12, 8);
  auto first = Sized({{symSrcAttr, "formula.gif"}});
  // Other case and surrounding blanks must lead to the same cache entry, so the second image
  // causes no further request.
  auto second = Sized({{symSrcAttr, " FORMULA.GIF "}});
  EXPECT_EQ(requests, std::vector<std::string>{"formula.gif"});
  EXPECT_EQ(first->Picture, second->Picture);
  // A picture made without a frame count arrives as a plain TBitmap, which both images can share.
  // The animated pictures in the tests below arrive as TGIFImage.
  ASSERT_NE(dynamic_cast<TBitmap*>(first->Picture), nullptr);
  const int32_t index = cache.IndexOf(ImageCacheKey("formula.gif"));
  ASSERT_GE(index, 0);
  // The item is borrowed from the cache. It is still read after both images are gone, so the entry
  // has to stay in the cache at a use count of 0.
  auto* item = static_cast<TBitmapItem*>(cache.GetObject(index));
  EXPECT_EQ(item->useCount, 2);
  // Destroying an image gives back its use of the cached picture, one count per image.
  first.reset();
  EXPECT_EQ(item->useCount, 1);
  second.reset();
  EXPECT_EQ(item->useCount, 0);
}

// Goes through the substitutes in turn: a picture announced for later, one that cannot be had, one
// with alternative text, one with an asked size, and pictures switched off. The request count is
// carried from step to step, so the order of the steps matters.
TEST_F(Images, MissingPendingAndSwitchedOffPicturesShowABox) {
  pending.insert("later.gif");
  auto waiting = Sized({{symSrcAttr, "later.gif"}});
  // The substitutes are shared bitmaps, so comparing the pointers is enough to tell which one the
  // image shows.
  EXPECT_EQ(waiting->Picture, PlaceholderBitmap());
  EXPECT_TRUE(waiting->Pending);
  EXPECT_FALSE(waiting->Sized); // sized again when the picture arrives
  EXPECT_GE(doc->PendingImages.IndexOf(ImageCacheKey("later.gif")), 0);
  // A name left pending is not asked for again.
  auto again = Sized({{symSrcAttr, "later.gif"}});
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_TRUE(again->Pending);

  // Without alternative text or an asked size, the box for a missing picture is 24 x 24. The error
  // bitmap brings its own mask, hence the transparency mode of 1 although no such attribute was
  // given.
  auto missing = Sized({{symSrcAttr, "gone.gif"}});
  EXPECT_EQ(missing->Picture, ErrorBitmap());
  EXPECT_EQ(missing->MaskBitmap, ErrorBitmapMask());
  EXPECT_EQ(missing->TransparencyMode, 1);
  EXPECT_TRUE(missing->IsSubstitute());
  EXPECT_EQ(missing->ObjWidth, 24);
  EXPECT_EQ(missing->ObjHeight, 24);

  // With alternative text the box is 26 pixels wider than the text, at least 24 high.
  auto withText = Sized({{symSrcAttr, "gone.gif"}, {symAltAttr, "Formula"}});
  // The expected text size is measured here with Arial 8 and no style, so that the test does not
  // depend on fixed pixel widths.
  canvas.GetFont()->SetName("Arial");
  canvas.GetFont()->SetSize(8);
  canvas.GetFont()->SetStyle(0);
  // DrawTextW works on the bare device context. The canvas must select its font into the handle
  // first, or the text would be measured with whatever font is selected there.
  canvas.RequiredState(csHandleValid | csFontValid);
  RECT r{0, 0, 0, 0};
  // The 9 characters are the 7 letters of the word and the line break. DT_CALCRECT just fills in
  // the rectangle and draws nothing.
  DrawTextW(canvas.GetHandle(), reinterpret_cast<LPCWSTR>(u"Formula\r\n"), 9, &r, DT_CALCRECT);
  EXPECT_EQ(withText->ObjWidth, r.right + 26);
  EXPECT_EQ(withText->ObjHeight, std::max<int32_t>(24, r.bottom));

  // An asked size gives the box that size.
  auto asked = Sized({{symSrcAttr, "gone.gif"}, {symWidthAttr, "50"}, {symHeightAttr, "40"}});
  EXPECT_EQ(asked->ObjWidth, 50);
  EXPECT_EQ(asked->ObjHeight, 40);

  doc->ImagesOn = false;
  // The count is taken before the image is made. The picture is available under its name, so an
  // unchanged count shows that ImagesOn suppressed the request, not that the picture was lacking.
  const size_t requested = requests.size();
  pictures["p.gif"] = SolidGif(100, 60);
  auto off = Sized({{symSrcAttr, "p.gif"}, {symAltAttr, "Formula"}});
  EXPECT_EQ(off->Picture, nullptr);
  EXPECT_TRUE(off->IsSubstitute());
  // The box is measured the same way as for a missing picture, so the same alternative text gives
  // the same width.
  EXPECT_EQ(off->ObjWidth, withText->ObjWidth);
  EXPECT_EQ(requests.size(), requested);
}

// A link gives its image a frame of 1 pixel unless the border attribute is 0. The frame has to be
// taken into account before the percentage is applied.
TEST_F(Images, LinkedImageGetsAFrameAndKeepsItsPercentageSize) {
  pictures["p.gif"] = SolidGif(100, 60);
  TUrlTarget link;
  link.url = "/wiki/Page";
  TSection* s = ImagePara(u"", Attrs({{symSrcAttr, "p.gif"}, {symWidthAttr, "50%"}}), u"", &link);
  TImageObj* image = lastImage;
  Layout(400);
  EXPECT_EQ(image->BorderSize, 1);
  EXPECT_EQ(image->DrawWidth, 199); // (400 - 2) x 50%
  EXPECT_EQ(image->ObjWidth, 201);
  // The second layout must start again from the 50% and not from the first result. If the frame
  // were added again or the percentage taken of 199, the sizes would drift with every layout.
  Layout(400);
  EXPECT_EQ(image->DrawWidth, 199);
  EXPECT_EQ(image->ObjWidth, 201);
  EXPECT_EQ(s->InlineObjects.GetCount(), 1);

  // Clearing the document drops the first paragraph, so its section and image pointers are not
  // used from here on. ImagePara sets lastImage to the new image.
  doc->Clear();
  ImagePara(u"", Attrs({{symSrcAttr, "p.gif"}, {symBorderAttr, "0"}}), u"", &link);
  Layout(400);
  // Border 0 keeps the frame away even inside the link, so the object has the picture's natural
  // width of 100.
  EXPECT_EQ(lastImage->BorderSize, 0);
  EXPECT_EQ(lastImage->ObjWidth, 100);
}

// An image of 40 x 40 between text, by alignment: the height the line gets.
TEST_F(Images, LineMakesRoomByVerticalAlignment) {
  pictures["sq.gif"] = SolidGif(40, 40);
  const int32_t h = LineH();
  // The line must be lower than the picture, or the picture would not decide the line's height and
  // the expected values would not hold.
  ASSERT_LT(h, 40);
  int32_t descent = 0;
  {
    // The descent is read from the same style as the paragraph's text, which keeps the expected
    // height independent of the installed font.
    auto font = Style("p", {})->MakeFont();
    descent = font->descent;
  }
  struct Case {
    const char* align;
    int32_t height;
  };
  // A bottom-aligned image stands on the baseline, so the line needs its 40 pixels above and the
  // font's descent below. Top and middle fit into 40. Left and right are floats, which leave the
  // line at its text height h.
  const Case cases[] = {
      {"top", 40}, {"middle", 40}, {"bottom", 40 + descent}, {"left", h}, {"right", h},
  };
  // A float after text goes below the line, so the document reaches below it.
  for (const Case& c : cases) {
    doc->Clear();
    TSection* s =
        ImagePara(u"ab ", Attrs({{symSrcAttr, "sq.gif"}, {symAlignAttr, c.align}}), u" cd");
    const int32_t height = Layout(400);
    EXPECT_EQ(s->FlowHeight, c.height) << c.align;
    // FlowHeight leaves the float out while PaintHeight takes it in, so the two differ for left
    // and right.
    EXPECT_GE(s->PaintHeight, 40) << c.align;
    const bool floats = lastImage->Floats();
    // The float hangs below the line it was met on, so the document ends at h + 40.
    EXPECT_EQ(height, floats ? h + 40 : c.height) << c.align;
    EXPECT_EQ(lastImage->DrawY, 0) << c.align; // the top of its line
  }
}

TEST_F(Images, TextFlowsAroundFloatingImages) {
  pictures["sq.gif"] = SolidGif(40, 40);
  const std::u16string text =
      u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
      u"fifteen sixteen seventeen eighteen nineteen twenty";
  struct Case {
    const char* align;
    int32_t floatX;
    int32_t firstIndent;
  };
  // The float takes 40 + 3 + 3 = 46 pixels. On the left the picture starts after its space at 3
  // and the text is indented by 46. On the right it starts at 200 - 46 + 3 = 157 and the text
  // keeps indent 0. Either way 154 pixels remain for the text.
  const Case cases[] = {{"left", 3, 46}, {"right", 200 - 46 + 3, 0}};
  for (const Case& c : cases) {
    doc->Clear();
    TSection* s =
        ImagePara(u"", Attrs({{symSrcAttr, "sq.gif"}, {symAlignAttr, c.align}}), u" " + text);
    // Text[0] is the character that holds the image's place, so the first letter must follow at
    // index 1.
    EXPECT_EQ(s->Text[1], u'o') << "the space after a float goes";
    const int32_t height = Layout(200);
    EXPECT_EQ(lastImage->FloatX, c.floatX) << c.align;
    ASSERT_GE(s->LineList.GetCount(), 3) << c.align;
    const LineRec* first = s->Line(0);
    EXPECT_EQ(first->LineIndent, c.firstIndent) << c.align;
    EXPECT_EQ(first->AvailWidth, 200 - 46) << c.align;
    // Lines below the float have the whole width again.
    const LineRec* last = s->Line(s->LineList.GetCount() - 1);
    // The last line has to start at or below the picture's bottom edge at 40, or the full width
    // expected next would run into the float.
    EXPECT_GE(last->LineY, 40) << c.align;
    EXPECT_EQ(last->AvailWidth, 200) << c.align;
    EXPECT_GE(height, 40) << c.align;
  }
  // A float after text on a line goes below that line: the next line is indented.
  doc->Clear();
  TSection* s =
      ImagePara(u"alpha ", Attrs({{symSrcAttr, "sq.gif"}, {symAlignAttr, "left"}}), u" " + text);
  Layout(200);
  ASSERT_GE(s->LineList.GetCount(), 3);
  // The first 7 characters are "alpha " and the image's place holder. The float keeps its position
  // in the text although it is drawn below this line.
  EXPECT_EQ(Lines(s)[0].substr(0, 7), u"alpha \u0004");
  EXPECT_EQ(s->Line(0)->LineIndent, 0);
  EXPECT_EQ(s->Line(1)->LineY, LineH());
  EXPECT_EQ(s->Line(1)->LineIndent, 46);
  EXPECT_EQ(lastImage->FloatX, 3);
  EXPECT_GE(s->PaintHeight, LineH() + 40);
}

// The minimum is the width of the widest part that cannot be broken, the maximum the width of
// everything on one line.
TEST_F(Images, WidthsCountImagesAndFloats) {
  pictures["wide.gif"] = SolidGif(90, 10);
  TSection* inl = ImagePara(u"a ", Attrs({{symSrcAttr, "wide.gif"}}), u" b");
  int32_t min = 0, max = 0;
  inl->MeasureWidths(&canvas, min, max);
  // The picture is wider than either letter, so it alone sets the minimum.
  EXPECT_EQ(min, 90);
  EXPECT_EQ(max, W(u"a ") + 90 + W(u" b"));
  TSection* floating =
      ImagePara(u"a ", Attrs({{symSrcAttr, "wide.gif"}, {symAlignAttr, "right"}}), u"b");
  floating->MeasureWidths(&canvas, min, max);
  // A float counts with its side spaces, 90 + 3 + 3 = 96, in the minimum as well as in the
  // maximum.
  EXPECT_EQ(min, 96);
  EXPECT_EQ(max, W(u"a b") + 96);
  // A preformatted line counts its image before it was ever laid out.
  auto* pre = new TPreFormated(doc.get(), true, nullptr, Style("pre", {}), nullptr);
  Fill(pre, u"x");
  auto attributes = Attrs({{symSrcAttr, "wide.gif"}});
  pre->InsertImage(attributes.get(), doc.get(), 1);
  // The length of 2 counts the letter and the image's place holder.
  doc->AddSection(pre, 2);
  pre->MeasureWidths(&canvas, min, max);
  EXPECT_EQ(max, W(u"x") + 90);
}

TEST_F(Images, ListQueriesAndHitTests) {
  pictures["sq.gif"] = SolidGif(40, 40);
  // The paragraph holds "ab", an image at 2, "cd" and an image at 5, which makes 6 characters. An
  // image takes up one text position like a letter, and the positions given to InsertImage have to
  // agree with that.
  auto* s = new TSection(doc.get(), true, nullptr, Style("p", {}), nullptr);
  Fill(s, u"ab");
  auto a1 = Attrs(
      {{symSrcAttr, "sq.gif"}, {symBorderAttr, "2"}, {symVspaceAttr, "3"}, {symHspaceAttr, "4"}});
  TImageObj* first = s->InsertImage(a1.get(), doc.get(), 2);
  Fill(s, u"cd");
  auto a2 = Attrs({{symSrcAttr, "sq.gif"}, {symUsemapAttr, "#nav"}});
  TImageObj* second = s->InsertImage(a2.get(), doc.get(), 5);
  doc->AddSection(s, 6);
  auto map = std::make_unique<TMapItem>();
  map->mapName = "NAV";
  // The document takes over the map, so the unique pointer is released. The image's "#nav" finds
  // it under the upper-case name "NAV".
  doc->ImageMaps.Add(map.release());
  Layout(400);
  const TImageObjList& list = s->InlineObjects;
  EXPECT_EQ(list.ObjectAt(2), first);
  EXPECT_EQ(list.ObjectAt(3), nullptr);
  AlignKind align;
  TFloatingObj* obj;
  // The height includes border and spaces: 40 + 2 x 2 + 2 x 3 = 50. The width below is 40 + 2 x 2
  // = 44, with the side spaces reported separately. A position without an image gives -1.
  EXPECT_EQ(list.HeightAt(2, align, obj), 44 + 6);
  EXPECT_EQ(obj, first);
  EXPECT_EQ(list.HeightAt(0, align, obj), -1);
  int32_t l, r;
  EXPECT_EQ(list.WidthAt(2, align, obj, l, r), 44);
  EXPECT_EQ(l, 4);
  // Counted from position 3, the next image at 5 is 2 away, and an image's own position gives 0.
  // Behind the last image the answer is a very large number, so a caller taking the smaller of two
  // distances needs no special case.
  EXPECT_EQ(list.DistanceToNext(3), 2);
  EXPECT_EQ(list.DistanceToNext(2), 0);
  EXPECT_EQ(list.DistanceToNext(6), 99999999);

  // The picture's top-left pixel inside the border is (0, 0).
  first->DrawX = 100;
  first->DrawY = 50;
  TImageObj* hit = nullptr;
  TMapItem* found = nullptr;
  // Both flags start as true and the numbers as -1, so the results checked below must have been
  // written by the call.
  bool mapFound = true, isMap = true;
  int32_t pos = -1, ix = -1, iy = -1;
  ASSERT_TRUE(list.HitTestWithMap(100, 50, hit, found, mapFound, isMap, pos, iy, ix));
  EXPECT_EQ(hit, first);
  EXPECT_EQ(ix, 0);
  EXPECT_EQ(iy, 0);
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(mapFound);
  EXPECT_FALSE(list.HitTest(140, 50, hit, ix, iy)); // 40 = ObjWidth - 2 x border
  // The right and bottom edges are exclusive. With the picture at (100, 50) and 40 pixels each
  // way, (139, 89) is the last pixel inside and x = 140 is already outside.
  EXPECT_TRUE(list.HitTest(139, 89, hit, ix, iy));
  second->DrawX = 300;
  second->DrawY = 0;
  ASSERT_TRUE(list.HitTestWithMap(310, 5, hit, found, mapFound, isMap, pos, iy, ix));
  EXPECT_EQ(hit, second);
  EXPECT_TRUE(mapFound);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->mapName, "NAV");

  // Removing a character moves just the images behind it: the one at 5 goes to 4, the one at 2
  // stays.
  s->InlineObjects.RemoveChar(3);
  EXPECT_EQ(first->TextPos, 2);
  EXPECT_EQ(second->TextPos, 4);
}

TEST_F(Images, ActiveAnimationShowsTheFrameOfItsHoverState) {
  pictures["three.gif"] = SolidGif(10, 10, 3);
  pictures["two.gif"] = SolidGif(10, 10, 2);
  pictures["five.gif"] = SolidGif(10, 10, 5);
  struct Step {
    uint8_t state;
    int32_t frame;
  };
  struct Case {
    const char* src;
    std::vector<Step> steps;
  };
  // Frames count from 1. State 0 shows frame 1, state 1 frame 2 and state 2 frame 3. A picture
  // with two frames has no third one, so state 2 shows frame 2 there.
  const Case cases[] = {
      {"three.gif", {{1, 2}, {2, 3}, {1, 2}, {0, 1}}},
      {"two.gif", {{2, 2}, {0, 1}}},
  };
  for (const Case& c : cases) {
    auto image = Sized({{symSrcAttr, c.src}, {symActiveAttr, ""}});
    auto* gif = dynamic_cast<TGIFImage*>(image->Picture);
    ASSERT_NE(gif, nullptr) << c.src;
    // With so few frames the active picture serves as a set of button faces. It must not run by
    // itself or be listed among the document's animations, or the timer would change the frame
    // behind the hover state.
    EXPECT_FALSE(gif->GetRunning());
    EXPECT_LT(doc->AnimatedGifs.IndexOf(gif), 0);
    for (const Step& step : c.steps) {
      image->SetHoverState(step.state);
      EXPECT_EQ(image->HoverState, step.state) << c.src;
      EXPECT_EQ(gif->GetFrameIndex(), step.frame) << c.src << " state " << int{step.state};
    }
  }
  // A longer animation runs while the mouse is over it.
  auto five = Sized({{symSrcAttr, "five.gif"}, {symActiveAttr, ""}});
  auto* gif = dynamic_cast<TGIFImage*>(five->Picture);
  // Entering starts the animation and puts it on the document's list; leaving stops it and takes
  // it off again.
  five->SetHoverState(1);
  EXPECT_TRUE(gif->GetRunning());
  EXPECT_GE(doc->AnimatedGifs.IndexOf(gif), 0);
  five->SetHoverState(0);
  EXPECT_FALSE(gif->GetRunning());
  EXPECT_LT(doc->AnimatedGifs.IndexOf(gif), 0);
  // An image that is not active keeps its state.
  auto still = Sized({{symSrcAttr, "three.gif"}});
  still->SetHoverState(1);
  EXPECT_EQ(still->HoverState, 0);
}

TEST_F(Images, DocumentHoverPressesAndReleasesTheImage) {
  pictures["three.gif"] = SolidGif(10, 10, 3);
  ImagePara(u"", Attrs({{symSrcAttr, "three.gif"}, {symActiveAttr, ""}}));
  Layout(400);
  auto* gif = dynamic_cast<TGIFImage*>(lastImage->Picture);
  ASSERT_NE(gif, nullptr);
  // HoverImage is set by hand in place of a mouse movement, because PressImage and ClearHover act
  // on the image stored there.
  doc->HoverImage = lastImage;
  doc->PressImage(true);
  EXPECT_EQ(gif->GetFrameIndex(), 3);
  // Releasing goes back to the hover frame, not to the resting one, since the mouse is still over
  // the image. ClearHover then brings back frame 1.
  doc->PressImage(false);
  EXPECT_EQ(gif->GetFrameIndex(), 2);
  doc->ClearHover();
  EXPECT_EQ(doc->HoverImage, nullptr);
  EXPECT_EQ(gif->GetFrameIndex(), 1);
}

TEST_F(Images, AnimatedImagesAdvanceWhenShownAndEachByItself) {
  pictures["anim.gif"] = SolidGif(10, 10, 4);
  ImagePara(u"a ", Attrs({{symSrcAttr, "anim.gif"}}));
  TImageObj* first = lastImage;
  ImagePara(u"b ", Attrs({{symSrcAttr, "anim.gif"}}));
  TImageObj* second = lastImage;
  Layout(400);
  auto* one = dynamic_cast<TGIFImage*>(first->Picture);
  auto* two = dynamic_cast<TGIFImage*>(second->Picture);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(one, two) << "the second image animates a copy of its own";
  EXPECT_EQ(doc->AnimatedGifs.GetCount(), 2);
  EXPECT_TRUE(one->GetRunning());
  // Only the image that was drawn advances, once its frame's time has passed.
  TBitmap target;
  target.SetSize(20, 20);
  // Drawing is what marks the first picture as shown. The second is deliberately not drawn.
  first->DrawPicture(target.GetCanvas(), 0, 0, first->Picture, nullptr);
  // Both times are moved back equally, so the second picture is overdue as well. That it stays on
  // frame 1 is then due to its not having been drawn.
  one->LastChangeTime -= 1000;
  two->LastChangeTime -= 1000;
  doc->AnimationTick();
  EXPECT_EQ(one->GetFrameIndex(), 2);
  EXPECT_EQ(two->GetFrameIndex(), 1);
  // A picture that goes leaves the list of animations.
  doc->Clear();
  EXPECT_EQ(doc->AnimatedGifs.GetCount(), 0);
}

} // namespace

namespace {

TEST_F(Images, ImageUnderTheMouseAnswersItsTitleAndLink) {
  pictures["sq.gif"] = SolidGif(40, 40);
  TUrlTarget link;
  link.url = "/wiki/Map";
  ImagePara(u"a ", Attrs({{symSrcAttr, "sq.gif"}, {symIsmapAttr, ""}, {symAltAttr, "Square"}}),
            u" b", &link);
  TImageObj* pointed = lastImage;
  ImagePara(u"c ", Attrs({{symSrcAttr, "sq.gif"}, {symUsemapAttr, "#areas"}, {symTitle, "Areas"}}));
  TImageObj* mapped = lastImage;
  auto map = std::make_unique<TMapItem>();
  map->mapName = "AREAS";
  // The area covers the left half of the 40 x 40 picture, so the point (5, 5) lies in it and (30,
  // 5) does not.
  auto area = Attrs({{symShapeAttr, "rect"},
                     {symCoordsAttr, "0,0,20,40"},
                     {symHrefAttr, "/wiki/Left"},
                     {symTitle, "Left half"}});
  map->AddArea(area.get());
  doc->ImageMaps.Add(map.release());
  Layout(400);
  TBitmap target;
  target.SetSize(400, 200);
  // The page is laid out and painted before any question is asked, because the cases take their
  // points from the images' DrawX and DrawY.
  doc->Draw(target.GetCanvas(), RECT{0, 0, 400, 200}, 6000, 0, 0, 0, 0);

  struct Case {
    const char* name;
    TImageObj* image;
    int32_t dx, dy;
    uint8_t flags;
    std::string url, title;
  };
  // For ismap the point inside the picture is appended to the link's address, so (3, 4) gives
  // "?3,4". A map area answers with its own link and title ahead of the image's. Outside the areas
  // the image's title remains and no link is reported.
  const Case cases[] = {
      {"ismap in a link", pointed, 3, 4, guUrl | guTitle, "/wiki/Map?3,4", "Square"},
      {"map area", mapped, 5, 5, guUrl | guTitle, "/wiki/Left", "Left half"},
      {"outside every area", mapped, 30, 5, guTitle, "", "Areas"},
  };
  for (const Case& c : cases) {
    TUrlTarget* url = nullptr;
    TObject* control = nullptr;
    std::string title;
    const uint8_t flags = doc->GetUrlAt(target.GetCanvas(), c.image->DrawX + c.dx,
                                        c.image->DrawY + c.dy, url, control, title);
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_EQ(url ? url->url : "", c.url) << c.name;
    EXPECT_EQ(title, c.title) << c.name;
    // GetUrlAt also records the image under the point as HoverImage, even where no link is found.
    EXPECT_EQ(doc->HoverImage, c.image) << c.name;
    TObject* obj = nullptr;
    int32_t ix = -1, iy = -1;
    // ObjectAtPoint must agree with GetUrlAt on the image, and returns the point relative to the
    // picture, not to the page.
    EXPECT_TRUE(doc->ObjectAtPoint(c.image->DrawX + c.dx, c.image->DrawY + c.dy, obj, ix, iy))
        << c.name;
    EXPECT_EQ(obj, c.image) << c.name;
    EXPECT_EQ(ix, c.dx) << c.name;
    EXPECT_EQ(iy, c.dy) << c.name;
  }
}

} // namespace
