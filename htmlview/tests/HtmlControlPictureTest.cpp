// Pictures of small documents drawn by the viewer on the off-screen backend, compared pixel
// for pixel with the stored ones (htmlview/tests/data/control-*.png;
// VELLUMOR_UPDATE_PICTURES=1 writes them anew), and the placement of background images.
#include "htmlview/tests/HtmlControlFixture.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <filesystem>
#include <unistd.h>

namespace {

// The tests that draw build an HTML page, write any tile images with Pattern and put the returned
// paths into url() or background attributes. Then they compare the panel with a stored picture, or
// probe single pixels where one colour settles the question. Make comes before Load, because Load
// works on the viewer that Make set up.
class HtmlControlPicture : public HtmlControlFixture {
protected:
  // A BMP file of W x H pixels: a checker of 4-pixel squares in two colours (A and B) with
  // a dark pixel at the top left, so that the picture shows where each tile starts.
  std::string Pattern(const std::string& name, int32_t w, int32_t h, uint32_t a = 0x80C0FF,
                      uint32_t b = 0xFFE080) {
    // The cast comes before the multiplication, so the product is computed in size_t and not in 32
    // bits.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    // Whole-number division by 4 gives the square's column and row, and an even sum takes colour
    // B. So the square at the top left is B, and the one starting at (4, 0) is A.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        pixels[static_cast<size_t>(y) * w + x] = ((x / 4 + y / 4) % 2) ? a : b;
    // The mark has to come after the loop, which would otherwise paint over it.
    pixels[0] = 0x202020;
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetPixels(w, h, pixels.data());
    const std::string path = TempPath(name);
    bitmap.SaveToFile(path);
    return path;
  }
};

const char* const TextPage =
    "<html><head><style>h1 { color: #203060 } .note { border: 2px solid #c03030; "
    "background: #fff0e0; padding: 4px }</style></head>"
    "<body bgcolor=\"#ffffff\"><h1>Heading</h1><h3>A smaller heading</h3>"
    "<p>Some <b>bold</b> and <i>italic</i> text with a <a href=\"x.htm\">link</a> in a "
    "paragraph that wraps onto the next line.</p>"
    "<div style=\"float:right;width:90px;border:1px solid #000080;background:#e0e8ff\">a "
    "floating box</div><p>Text beside the float runs on round it and below it.</p>"
    "<div class=\"note\">A bordered block with its own background.</div></body></html>";

TEST_F(HtmlControlPicture, HeadingsParagraphsLinksFloatAndBorders) {
  Make(320, 300);
  Load(TextPage);
  ExpectPicture("control-text.png");
}

TEST_F(HtmlControlPicture, SelectionIsHighlighted) {
  Make(320, 120);
  Load("<html><body bgcolor=\"#ffffff\"><p>Select the middle of this sentence please.</p>"
       "<p>And the start of this one.</p></body></html>");
  // The first sentence has 42 characters, so a selection from 7 to 58 begins after "Select " and
  // ends inside the second paragraph. The picture thus covers a highlight that crosses a paragraph
  // border. The two ends are plain assignments here, so the panel is invalidated by hand to get it
  // painted.
  viewer->GetDocument()->SelStart = 7;
  viewer->GetDocument()->SelEnd = 58;
  viewer->GetPaintPanel()->Invalidate();
  Pump();
  ExpectPicture("control-selection.png");
}

TEST_F(HtmlControlPicture, ScrolledPageShowsBothBars) {
  Make(240, 160);
  // Text in PRE does not wrap, so the 60 letters make the page wider than the view, and the 30
  // paragraphs make it higher. Both bars are needed for the two scroll positions below to take
  // effect.
  std::string html = "<html><body bgcolor=\"#f8f8f0\"><pre>" + std::string(60, 'x') + "</pre>";
  for (int i = 0; i < 30; ++i)
    html += "<p>Paragraph number " + std::to_string(i) + "</p>";
  Load(html + "</body></html>");
  viewer->SetVScrollPos(150);
  viewer->SetHScrollPos(40);
  Pump();
  ExpectPicture("control-scrolled.png");
  // This second picture is taken from the viewer's own window, so that the bars beside the paint
  // panel are compared too.
  EXPECT_TRUE(MatchesStoredPicture(viewer->GetHandle(),
                                   std::string(VELLUMOR_SOURCE_DIR) +
                                       "/htmlview/tests/data/control-scrolled-window.png"));
}

TEST_F(HtmlControlPicture, BackgroundImagesAreTiledAndPlaced) {
  const std::string tile = Pattern("tile.bmp", 24, 16);
  // At one pixel wide the pattern has no columns, only bands 4 pixels high, and its marked pixel
  // is the whole top row. Repeated along x, it must give unbroken horizontal bands with a dark
  // line on top. A gap or a wrong step between tiles would show as a vertical line.
  const std::string strip = Pattern("strip.bmp", 1, 40);
  struct Case {
    const char* picture;
    std::string style;
  };
  const Case cases[] = {
      {"control-bg-repeat.png", "background: #ffffff url(" + tile + ")"},
      {"control-bg-center.png", "background: #ffffff url(" + tile + ") no-repeat center center"},
      {"control-bg-repeat-x.png", "background: #ffffff url(" + tile + ") repeat-x 10px 30px"},
      {"control-bg-strip.png", "background: #ffffff url(" + strip + ") repeat-x"},
  };
  for (const Case& c : cases) {
    Make(200, 120);
    Load("<html><body style=\"" + c.style + "\"><p>Text over the background.</p></body></html>");
    ExpectPicture(c.picture);
  }
}

TEST_F(HtmlControlPicture, AFixedBackgroundStaysWhenTheTextScrolls) {
  const std::string tile = Pattern("fixed.bmp", 24, 16);
  Make(200, 120);
  std::string html =
      "<html><body style=\"background: #ffffff url(" + tile + ") no-repeat fixed 20px 20px\">";
  for (int i = 0; i < 20; ++i)
    html += "<p>Line " + std::to_string(i) + "</p>";
  Load(html + "</body></html>");
  // (40, 34) lies in the image, between two lines of text.
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = Pixels(w, h);
  // The image covers x 20 to 43 and y 20 to 35, so (40, 34) is its own pixel (20, 14). There 20/4
  // + 14/4 = 5 + 3 = 8 is even, which gives colour B, 0xFFE080.
  const size_t at = static_cast<size_t>(34 * w + 40);
  EXPECT_EQ(pixels[at] & 0xFFFFFF, 0xFFE080u);
  EXPECT_TRUE(viewer->FixedBackground);
  viewer->SetVScrollPos(64);
  Pump();
  // Had the image moved with the text, it would now lie 64 pixels higher, above the view, and the
  // point would be white. The index is used again as it stands, which relies on the panel keeping
  // its width.
  EXPECT_EQ(Pixels(w, h)[at] & 0xFFFFFF, 0xFFE080u);
  ExpectPicture("control-bg-fixed.png");
  // Without images only the colour is painted.
  viewer->SetViewImages(false);
  Pump();
  EXPECT_FALSE(viewer->FixedBackground);
  EXPECT_EQ(Pixels(w, h)[at] & 0xFFFFFF, 0xFFFFFFu);
}

// A table's BACKGROUND, a cell's and a row's background images and a list's bullet image,
// fetched by the viewer from their files: each tiled inside its own box, also when the
// table is partly scrolled off the top; without images the pictures are gone.
TEST_F(HtmlControlPicture, TableCellRowAndBulletImagesAreShown) {
  const std::string table = Pattern("table.bmp", 24, 16);
  const std::string cell = Pattern("cell.bmp", 12, 12, 0xC0F0C0, 0x70B070);
  const std::string row = Pattern("row.bmp", 8, 8, 0xF0C0F0, 0xB070B0);
  // Both colours are the same, so the bullet is one solid square apart from its marked corner, and
  // a search for a single colour finds it.
  const std::string bullet = Pattern("bullet.bmp", 8, 8, 0xE03030, 0xE03030);
  Make(240, 170);
  Load("<html><body bgcolor=\"#ffffff\"><table background=\"" + table +
       "\" cellspacing=8 cellpadding=4 border=1><tr><td background=\"" + cell +
       "\">Cell with an image</td><td>Plain cell</td></tr><tr background=\"" + row +
       "\"><td>Row image</td><td bgcolor=\"#ffff00\">Over a colour</td></tr></table>"
       "<ul style=\"list-style-image:url(" +
       bullet +
       ")\"><li>First item<li>Second item</ul>"
       "<p>Text below the list.</p><p>More text.</p><p>And the end.</p></body></html>");
  ExpectPicture("control-table-images.png");
  // The table begins near the top of the page, so 20 pixels are enough to cut it off. The tiles
  // must still start from their box and not from the edge of the view.
  viewer->SetVScrollPos(20);
  Pump();
  ExpectPicture("control-table-images-scrolled.png");
  viewer->SetViewImages(false);
  Pump();
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = Pixels(w, h);
  // The three colours are the B colours of the cell, row and bullet images, which nothing else on
  // the page uses. ASSERT ends the test at the first such pixel, where EXPECT would report them
  // one by one.
  for (uint32_t p : pixels)
    ASSERT_TRUE((p & 0xFFFFFF) != 0x70B070u && (p & 0xFFFFFF) != 0xB070B0u &&
                (p & 0xFFFFFF) != 0xE03030u);
}

TEST_F(HtmlControlPicture, APaintDuringLayoutKeepsTheOldPixels) {
  Make(200, 120);
  Load("<html><body bgcolor=\"#00ff00\"><p>x</p></body></html>");
  int w = 0, h = 0;
  // The point (150, 50) lies to the right of the single letter, on plain background, so it shows
  // the page colour alone.
  ASSERT_EQ(Pixels(w, h)[static_cast<size_t>(50 * w + 150)] & 0xFFFFFF, 0x00FF00u);
  viewer->GetDocument()->SetBackgroundColor(0x0000FF); // red, in the 0x00BBGGRR encoding
  viewer->LayoutBusy = true;
  viewer->GetPaintPanel()->Invalidate();
  Pump();
  EXPECT_EQ(Pixels(w, h)[static_cast<size_t>(50 * w + 150)] & 0xFFFFFF, 0x00FF00u);
  viewer->LayoutBusy = false;
  // The earlier paint request was used up while the layout was marked busy, so a new one is needed
  // before the red background can appear.
  viewer->GetPaintPanel()->Invalidate();
  Pump();
  EXPECT_EQ(Pixels(w, h)[static_cast<size_t>(50 * w + 150)] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(HtmlControlPicture, TheFrameFollowsTheBorderStyleAndTheFocus) {
  Make(200, 120);
  Load("<p>x</p>");
  struct Case {
    THTMLBorderStyle style;
    bool focused;
    TBorderStyle frame;
    int32_t panelAt;
  };
  // With htFocused the panel stays at 1 whether or not the frame is drawn, so gaining or losing
  // the focus does not move the text. Only htNone gives that pixel up: the panel is then 200 wide
  // and not 198.
  const Case cases[] = {
      {THTMLBorderStyle::htSingle, false, TBorderStyle::bsSingle, 1},
      {THTMLBorderStyle::htFocused, false, TBorderStyle::bsNone, 1},
      {THTMLBorderStyle::htFocused, true, TBorderStyle::bsSingle, 1},
      {THTMLBorderStyle::htNone, true, TBorderStyle::bsNone, 0},
  };
  for (const Case& c : cases) {
    viewer->SetBorderStyle(c.style);
    if (c.focused)
      viewer->SetFocus();
    else
      FForm->SetFocus();
    viewer->LoadHtmlString("<p>x</p>", "");
    Pump();
    EXPECT_EQ(viewer->GetBorderPanel()->GetBorderStyle(), c.frame) << static_cast<int>(c.style);
    EXPECT_EQ(viewer->GetPaintPanel()->GetLeft(), c.panelAt);
    EXPECT_EQ(viewer->GetPaintPanel()->GetWidth(), 200 - 2 * c.panelAt);
  }
}

TEST_F(HtmlControlPicture, RepaintDrawsTheDocumentAgainOverWhatElseWasDrawn) {
  Make(320, 300);
  Load(TextPage);
  int w = 0, h = 0;
  const std::vector<uint32_t> shown = Pixels(w, h);
  // Something else draws over the panel's window: the document's pixels are gone.
  HWND panel = viewer->GetPaintPanel()->GetHandle();
  HDC dc = GetDC(panel);
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
  const RECT spoilt{20, 10, 250, 200};
  FillRect(dc, &spoilt, brush);
  DeleteObject(brush);
  ReleaseDC(panel, dc);
  const std::vector<uint32_t> spoiltPixels = Pixels(w, h);
  SavePictureToLookAt("viewer_before_repaint", panel);
  // The point (100, 100) lies inside the spoilt rectangle. Without this check and the next one,
  // the comparison after Repaint could pass although nothing had been spoilt.
  ASSERT_EQ(spoiltPixels[static_cast<size_t>(100 * w + 100)] & 0xFFFFFF, 0xFF00FFu);
  ASSERT_NE(spoiltPixels, shown);
  // Repaint draws the whole document again at once, before any message is handled.
  viewer->Repaint();
  SavePictureToLookAt("viewer_after_repaint", panel);
  EXPECT_EQ(Pixels(w, h), shown);
  ExpectPicture("control-text.png");

  // The framework's Refresh of any control reaches the viewer's own repaint.
  dc = GetDC(panel);
  brush = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(dc, &spoilt, brush);
  DeleteObject(brush);
  ReleaseDC(panel, dc);
  // The cast makes the call start from the framework's base type, as it would in code that knows
  // nothing of the viewer.
  static_cast<TControl*>(viewer)->Refresh();
  EXPECT_EQ(Pixels(w, h), shown);
}

TEST(BackgroundTiles, StartsAndEndsFollowPlacementAndRepeat) {
  using P = BackgroundPlacement;
  // The pair x0, y0 is the scroll offset. The other four are the expected results: the first
  // tile's corner and the limits at which tiling ends. An end equal to its start means that
  // nothing is drawn in that direction, and start + 1 means exactly one tile.
  struct Case {
    const char* name;
    P h, v;
    int32_t x0, y0;
    int32_t x, y, x2, y2;
  };
  // An image of 30 x 20 in an area of 400 x 300, clip rectangle (50, 40) - (250, 140).
  const Case cases[] = {
      {"left top, no repeat, missing the clip",
       {bpLeft, 0, false},
       {bpTop, 0, false},
       0,
       0,
       0,
       0,
       0,
       0},
      {"left top repeated", {bpLeft, 0, true}, {bpTop, 0, true}, 0, 0, 30, 40, 250, 140},
      {"centred", {bpCenter, 0, false}, {bpCenter, 0, false}, 0, 0, 185, 140, 186, 141},
      {"centred, scrolled by 100",
       {bpCenter, 0, false},
       {bpCenter, 0, false},
       0,
       100,
       185,
       40,
       186,
       41},
      {"right bottom", {bpRight, 0, false}, {bpBottom, 0, false}, 0, 0, 370, 280, 370, 280},
      {"percent", {bpPercent, 50, false}, {bpPercent, 25, false}, 0, 0, 185, 70, 186, 71},
      {"pixels, scrolled", {bpLength, 100, true}, {bpLength, 60, false}, 20, 10, 20, 50, 250, 51},
      {"repeat-x above the clip", {bpLength, 0, true}, {bpLength, 5, false}, 0, 0, 30, 5, 250, 5},
      {"tile start after the clip top",
       {bpLength, 0, false},
       {bpLength, 75, true},
       0,
       0,
       0,
       35,
       0,
       140},
  };
  const RECT clip{50, 40, 250, 140};
  for (const Case& c : cases) {
    int32_t x, y, x2, y2;
    // Centred gives (400 - 30) / 2 = 185 and (300 - 20) / 2 = 140; 25 percent gives 280 / 4 = 70.
    // A repeated image placed at 0 moves up to the last tile start not past the clip edge: 30 for
    // the left edge at 50. One placed beyond the edge steps back past it: 100 - 20 = 80 goes to
    // 20, and 75 goes to 35.
    ComputeBackgroundTiles(x, y, x2, y2, 30, 20, 400, 300, {c.h, c.v}, clip, c.x0, c.y0);
    EXPECT_EQ(x, c.x) << c.name;
    EXPECT_EQ(y, c.y) << c.name;
    EXPECT_EQ(x2, c.x2) << c.name;
    EXPECT_EQ(y2, c.y2) << c.name;
  }
}

} // namespace
