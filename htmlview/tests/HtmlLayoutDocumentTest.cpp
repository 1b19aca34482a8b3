// The document root: the layout pass over its sections, positions, anchors, document
// positions of source positions, inline boxes and link hovering.
#include "HtmlLayoutFixture.h"

#include "htmlview/tests/GifDecoderTestFiles.h"

namespace {

using DocumentLayout = LayoutFixture;
using namespace giftest;

// A GIF of 2 x 2 pixels, transparent in colour 1 when Transparent; with Frames frames
// (more than one make it animated).
std::string Gif(bool transparent, int frames = 1) {
  std::string file = Header(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
  // The block that makes an animation loop is written for several frames only, so a still picture
  // has none.
  if (frames > 1) file += Netscape(0);
  for (int i = 0; i < frames; ++i) {
    Frame f;
    f.width = f.height = 2;
    // The four pixels use the four colours once each, so a transparent colour 1 makes exactly one
    // pixel transparent.
    f.pixels = {0, 1, 2, 3};
    f.hasControl = true;
    f.delay = 10;
    f.transparent = transparent ? 1 : -1;
    file += ImageBlock(f);
  }
  // The semicolon is byte 0x3B, which ends a GIF file.
  return file + ";";
}

// The stream is handed on through the event's parameter and no pointer to it is kept here. Writing
// leaves its position at the end. Empty bytes give an empty stream, which is a different answer
// from no stream at all.
TMemoryStream* StreamOf(const std::string& bytes) {
  auto* stream = new TMemoryStream();
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return stream;
}

// Answers the document's image requests from a string that a test sets beforehand, and records the
// requested names so that a test can tell a request from a cache hit.
class DocumentImages : public LayoutFixture {
protected:
  DocumentImages() {
    doc->ImageCache = &cache;
    doc->ImagesOn = true;
    // The words "pending" and "none" stand for an image that comes later and for no image; other
    // text is taken as the bytes of the file. The answer is read at the time of the request, so a
    // test may change it between two requests.
    doc->OnImageRequest = [this](TObject*, const std::string& src, TMemoryStream*& stream) {
      requests.push_back(src);
      stream = answer == "pending" ? PendingImageStream()
               : answer == "none"  ? nullptr
                                   : StreamOf(answer);
    };
  }
  // The document has to go first. It points to the cache and releases its entries there, but the
  // cache is a member of this class and would be destroyed before the base class's document.
  ~DocumentImages() override { doc.reset(); }

  TPersistent* Request(const std::string& name, uint8_t& transparent, bool& pending,
                       bool& fromCache, TBitmap*& mask) {
    return doc->RequestImage(name, transparent, pending, fromCache, mask);
  }

  TStringBitmapList cache;
  std::string answer;
  std::vector<std::string> requests;
};

TEST_F(DocumentImages, AnswersOfTheImageEvent) {
  struct Case {
    const char* name;
    std::string answer;
    bool image, pending, masked;
    uint8_t transparent;
  };
  // An image with a transparent colour comes back with 2 and a mask, an opaque one with 0 and
  // none. Empty and unreadable files give no image and are not pending either.
  const Case cases[] = {
      {"still.gif", Gif(false), true, false, false, 0},
      {"clear.gif", Gif(true), true, false, true, 2},
      {"empty.gif", "", false, false, false, 0},
      {"broken.gif", "GIF89a and nothing more", false, false, false, 0},
      {"later.gif", "pending", false, true, false, 0},
  };
  for (const Case& c : cases) {
    answer = c.answer;
    uint8_t transparent = 0;
    // Both flags start as true, the opposite of what most cases expect, so the call has to write
    // them itself.
    bool pending = true, fromCache = true;
    TBitmap* mask = nullptr;
    TPersistent* image = Request(c.name, transparent, pending, fromCache, mask);
    EXPECT_EQ(image != nullptr, c.image) << c.name;
    EXPECT_EQ(dynamic_cast<TBitmap*>(image) != nullptr, c.image) << c.name;
    EXPECT_EQ(pending, c.pending) << c.name;
    EXPECT_FALSE(fromCache) << c.name;
    EXPECT_EQ(mask != nullptr, c.masked) << c.name;
    EXPECT_EQ(transparent, c.transparent) << c.name;
    // An image is cached once it has been decoded. A failed or pending request leaves no entry
    // that a later request could mistake for an image.
    EXPECT_EQ(cache.IndexOf(ImageCacheKey(c.name)) >= 0, c.image) << c.name;
  }
}

// The key ignores case and surrounding blanks. The second request therefore returns the same
// object, with its mask and transparency, and the event is not raised again.
TEST_F(DocumentImages, NamesDifferingInCaseAndBlanksShareTheCacheEntry) {
  answer = Gif(true);
  uint8_t transparent = 0;
  bool pending, fromCache;
  TBitmap* mask;
  TPersistent* first = Request("pics/a.gif", transparent, pending, fromCache, mask);
  ASSERT_NE(first, nullptr);
  uint8_t again = 0;
  TBitmap* mask2 = nullptr;
  EXPECT_EQ(Request("  PICS/A.GIF ", again, pending, fromCache, mask2), first);
  EXPECT_TRUE(fromCache);
  EXPECT_EQ(again, 2);
  EXPECT_EQ(mask2, mask);
  EXPECT_EQ(requests.size(), 1u);
}

// The event would deliver a valid image here, but without a cache the request still gives none. An
// empty name gives none as well.
TEST_F(DocumentImages, WithoutACacheThereAreNoImages) {
  doc->ImageCache = nullptr;
  answer = Gif(false);
  uint8_t transparent = 0;
  bool pending, fromCache;
  TBitmap* mask;
  EXPECT_EQ(Request("a.gif", transparent, pending, fromCache, mask), nullptr);
  EXPECT_EQ(Request("", transparent, pending, fromCache, mask), nullptr);
}

TEST_F(DocumentImages, BitmapEventWithATransparentColour) {
  // The stream event is removed so that the bitmap event supplies the picture.
  doc->OnImageRequest = nullptr;
  doc->OnBitmapRequest = [](TObject*, const std::string&, TBitmap*& bitmap, TColor& colour) {
    bitmap = new TBitmap();
    bitmap->SetSize(3, 3);
    // Naming a colour is what makes the bitmap transparent: the result then has the same value 2
    // and a mask, as a GIF with a transparent colour does.
    colour = 0x00FF00;
  };
  uint8_t transparent = 0;
  bool pending, fromCache;
  TBitmap* mask = nullptr;
  TPersistent* image = Request("x.bmp", transparent, pending, fromCache, mask);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(transparent, 2);
  EXPECT_NE(mask, nullptr);
}

TEST_F(DocumentImages, BackgroundImage) {
  const std::array<BackgroundPlacement, 2> place{};
  // The first half covers an image that is still to come. The document puts itself on the pending
  // list, and BgRequested keeps a second load from raising the event again.
  answer = "pending";
  doc->SetBackgroundImage("paper.gif", place);
  doc->LoadBackgroundImage();
  EXPECT_TRUE(doc->BgRequested);
  EXPECT_EQ(doc->BgImage, nullptr);
  ASSERT_EQ(doc->PendingImages.GetCount(), 1);
  EXPECT_EQ(doc->PendingImages.GetObject(0), doc.get());
  doc->LoadBackgroundImage(); // requested once only
  EXPECT_EQ(requests.size(), 1u);

  answer = Gif(false, 3);
  // A new name makes the background loadable again. Three frames turn it into an animation, which
  // is registered with the document and already running before the layout.
  doc->SetBackgroundImage("moving.gif", place);
  doc->LoadBackgroundImage();
  ASSERT_NE(doc->BgAnimation, nullptr);
  EXPECT_NE(doc->BgImage, nullptr);
  EXPECT_EQ(doc->AnimatedGifs.GetCount(), 1);
  EXPECT_TRUE(doc->BgAnimation->GetRunning());
  // The animation clock starts with the layout; a paint marks the background shown, and a
  // tick moves it on once its frame has had its time.
  Layout(300);
  ASSERT_NE(doc->AnimationTimer, nullptr);
  EXPECT_TRUE(doc->AnimationTimer->GetEnabled());
  EXPECT_EQ(doc->AnimationTimer->GetInterval(), 50u);
  const RECT clip{0, 0, 300, 300};
  doc->Draw(&canvas, clip, 6000, 0, 0, 0, 0);
  EXPECT_TRUE(doc->BgAnimation->Shown);
  // With no time left for the current frame, the next tick has to move on at once, and the test
  // need not wait for real time to pass.
  doc->BgAnimation->CurrentInterval = 0;
  doc->AnimationTick();
  EXPECT_EQ(doc->BgAnimation->GetFrameIndex(), 2);
  EXPECT_EQ(doc->AnimationTimer->GetInterval(), 40u);
  const int32_t entry = cache.IndexOf(ImageCacheKey("moving.gif"));
  ASSERT_GE(entry, 0);
  // The background holds one use of the cache entry. Clear must give it back, or the entry would
  // count as used for good; the entry itself stays in the cache, so its index is still good
  // afterwards.
  EXPECT_EQ(static_cast<TBitmapItem*>(cache.GetObject(entry))->useCount, 1);
  // A new page releases the background's use of the cache entry.
  doc->Clear();
  EXPECT_EQ(static_cast<TBitmapItem*>(cache.GetObject(entry))->useCount, 0);
  EXPECT_EQ(doc->AnimatedGifs.GetCount(), 0);
  EXPECT_EQ(doc->AnimationTimer, nullptr);
  EXPECT_EQ(doc->PendingImages.GetCount(), 0);
}

// With nothing to draw, Draw returns the Y it was given, here 17, so a caller can go on from the
// returned value without a special case.
TEST_F(DocumentLayout, EmptyPage) {
  EXPECT_EQ(Layout(500), 0);
  EXPECT_EQ(doc->Positions.GetCount(), 0);
  int32_t top = -1, index = -1;
  EXPECT_EQ(doc->FindSectionAtY(0, top, index), nullptr);
  const RECT clip{0, 0, 500, 500};
  EXPECT_EQ(doc->Draw(&canvas, clip, 6000, 0, 17, 0, 0), 17);
}

TEST_F(DocumentLayout, SectionsFollowEachOtherAndFillPositions) {
  const int32_t h = LineH();
  TSection* a = Para(u"first");
  TBlock* b = Block(Style("div", {{"margin-top", "10px"}, {"padding-top", "5px"}}));
  TSection* inside = Para(u"second", nullptr, b->ContentCell());
  TSection* c = Para(u"third");
  int32_t maxW = 0, cursor = 0;
  // The document's own Layout is called here because the test needs the cursor, which ends as the
  // count of positions: 6 + 7 + 6 = 19 for the three words and the space after each.
  const int32_t height = doc->Layout(&canvas, 0, 500, 600, 0, maxW, cursor);
  EXPECT_EQ(a->TopY, 0);
  // One line for the first paragraph, then 10 pixels of margin and 5 of padding: h + 15.
  EXPECT_EQ(inside->TopY, h + 15);
  EXPECT_EQ(c->TopY, 2 * h + 15);
  EXPECT_EQ(height, 3 * h + 15);
  // Document positions run on over the paragraphs, each ending in its space.
  EXPECT_EQ(inside->FirstPos, 6);
  EXPECT_EQ(c->FirstPos, 13);
  EXPECT_EQ(cursor, 19);
  EXPECT_EQ(doc->CharCount, 19);
  ASSERT_EQ(doc->Positions.GetCount(), 3);
  int32_t top, index;
  // Five pixels into the second paragraph. The answer is the paragraph itself and not the block
  // around it, with its own top and its place among the three entries.
  EXPECT_EQ(doc->FindSectionAtY(h + 20, top, index), inside);
  EXPECT_EQ(top, h + 15);
  EXPECT_EQ(index, 1);
  // A second layout at another width keeps Positions as it is.
  Layout(300);
  EXPECT_EQ(doc->Positions.GetCount(), 3);
}

// The page mixes a float, a bordered block and a visited link, so that the copy has to bring over
// everything that affects the layout. At the same width it must give the same height and the same
// tops.
TEST_F(DocumentLayout, PrintCopyLaysOutAlike) {
  TSectionList* source = doc.get();
  Block(Style("div", {{"float", "right"}, {"width", "60px"}, {"height", "30px"}}));
  TBlock* b = Block(Style("div", {{"margin-top", "9px"}, {"border-style", "solid"}}));
  Para(u"aa bb cc dd ee ff", nullptr, b->ContentCell());
  TProperties* a = Style("a", {});
  a->linkStates = std::make_unique<TFontInfoArray>();
  // The entries are first filled with the style's own font, so that they differ in nothing but the
  // colour set for entry 1.
  for (ThtFontInfo& info : a->linkStates->info)
    a->DescribeFont(info);
  a->linkStates->info[1].colour = 0x00FF00;
  TUrlTarget target;
  target.url = "http://example.org/";
  auto* linked = new TSection(source, true, &target, a, nullptr);
  Fill(linked, u"link");
  source->AddSection(linked, 4);
  // Marking the source's link as visited gives it a look that the copy must not take over: the
  // printed link is expected in the colour of entry 0.
  linked->FontRuns.Items(0)->SetVisited(true);
  const int32_t height = Layout(200);
  TSectionList copy(*source);
  EXPECT_TRUE(copy.PrintCopy);
  ASSERT_EQ(copy.GetCount(), source->GetCount());
  int32_t w = 0, cursor = 0;
  EXPECT_EQ(copy.Layout(&canvas, 0, 200, 600, 0, w, cursor), height);
  for (int32_t i = 0; i < copy.GetCount(); ++i)
    EXPECT_EQ(copy.Section(i)->TopY, source->Section(i)->TopY) << i;
  // Printed links show in their plain link look; the copy keeps no link fonts.
  auto* printed = static_cast<TSection*>(copy.Section(copy.GetCount() - 1));
  EXPECT_EQ(printed->FontRuns.Items(0)->Font->GetColor(), a->linkStates->info[0].colour);
  EXPECT_EQ(printed->FontRuns.Items(0)->LinkFonts, nullptr);
  // Laying out the copy leaves its Positions empty, so looking a section up by its Y is a matter
  // for the source document.
  EXPECT_EQ(copy.Positions.GetCount(), 0);
}

// The single line of text ends far above the float, so the height is the float's 300 pixels.
TEST_F(DocumentLayout, FloatTallerThanTheTextExtendsTheDocument) {
  Block(Style("div", {{"float", "left"}, {"width", "50px"}, {"height", "300px"}}));
  Para(u"short");
  EXPECT_EQ(Layout(500), 300);
}

TEST_F(DocumentLayout, AnchorsScrollToTheirY) {
  const int32_t h = LineH();
  TAttributeList attributes;
  // The name is written as "Target" and looked up as "target" below: anchor names ignore case.
  attributes.Add(new TAttribute(symIdAttr, 0, "ID", "Target", 0));
  Para(u"one");
  auto* block =
      new TBlock(doc.get(), &attributes, doc.get(), Style("div", {{"margin-top", "7px"}}));
  doc->AddSection(block, 0);
  Para(u"two", nullptr, block->ContentCell());
  // A named anchor at source position 2 of a three-line paragraph: the word "cc".
  TSection* lines = Para(u"aa bb cc", nullptr, block->ContentCell());
  // Character 6 of "aa bb cc" is the first "c". The 1000 matches the shift that the loop below
  // gives to this paragraph's source positions, which keeps them apart from those of the other
  // paragraphs.
  doc->IDNames->AddChPosObject("words", 1000 + 6);
  for (auto& run : lines->SourceRuns)
    run.SourceIdx += 1000;
  // Room for one word and a pixel more, so each of the three words gets a line of its own.
  Layout(W(u"aa") + 1);
  int32_t index = doc->IDNames->IndexOf("target");
  ASSERT_GE(index, 0);
  EXPECT_EQ(static_cast<TIDObject*>(doc->IDNames->GetObject(index))->YOfObject(), h + 7);
  index = doc->IDNames->IndexOf("WORDS");
  ASSERT_GE(index, 0);
  // Below the first paragraph and the margin of 7 lie the line "two" and the lines "aa" and "bb",
  // three lines in all, before "cc". The anchor gives the Y of its line and not of its paragraph.
  EXPECT_EQ(static_cast<TIDObject*>(doc->IDNames->GetObject(index))->YOfObject(), h + 7 + 3 * h);
}

TEST_F(DocumentLayout, SourceAndDocumentPositions) {
  Para(u"ab  cd"); // one doubled space removed: "ab cd "
  Layout(500);
  // Source 3 is the removed space: forwards it maps to the next character, backwards to the
  // one before it.
  struct Case {
    int32_t source;
    bool prev;
    int32_t pos;
  };
  // The source has c at 4 and d at 5, the document has them at 3 and 4. Positions outside the text
  // are cut to its ends: -5 gives 0, and 99 searched backwards gives 5, the closing space.
  const Case cases[] = {{0, false, 0}, {2, false, 2}, {3, false, 3}, {4, false, 3}, {5, false, 4},
                        {3, true, 2},  {4, true, 3},  {99, true, 5}, {-5, false, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(doc->DocPosOfSource(c.source, c.prev), c.pos) << c.source << " " << c.prev;
  // Searched forwards, a source position past the end gives the count of characters, one more than
  // the last position.
  EXPECT_EQ(doc->DocPosOfSource(999, false), doc->CharCount);
  EXPECT_EQ(doc->SourceOfDocPos(3), 4);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(doc->PointOfPosition(&canvas, 3, x, y));
  EXPECT_EQ(x, W(u"ab "));
  // A position past the end still has a point: 15 pixels to the right of the last one.
  ASSERT_TRUE(doc->PointOfPosition(&canvas, 99, x, y));
  int32_t lastX;
  doc->PointOfPosition(&canvas, doc->CharCount - 1, lastX, y);
  EXPECT_EQ(x, lastX + 15);
}

TEST_F(DocumentLayout, InlineBoxesConvertToDocumentPositions) {
  Para(u"ab cd ef");
  TProperties* span = Style(
      "span", {{"padding-left", "4px"}, {"border-style", "solid"}, {"border-left-width", "2px"}});
  // The box is opened at source position 3 and closed at 5. The text has no doubled blanks, so the
  // document positions are the same numbers, but they are filled in by the layout.
  doc->TrackInline(3, span, true);
  doc->TrackInline(5, span, false);
  Layout(500);
  EXPECT_EQ(doc->Inlines->GetFirstDocPos(0), 3);
  EXPECT_EQ(doc->Inlines->GetEndDocPos(0), 5);
  // There is no second box. The answer lies beyond the text, so a search for the next end of a box
  // simply never reaches it.
  EXPECT_EQ(doc->Inlines->GetEndDocPos(1), 99999999);
  EXPECT_EQ(doc->Inlines->Items[0].MargArray[piPaddingLeft], 4);
  EXPECT_EQ(doc->Inlines->Items[0].MargArray[piBorderLeftWidth], 2);
}

// The cell is tested by its rectangle alone, without a layout. Inside it, link and title are both
// reported through the flags; outside, the link is set back to null, so a link from an earlier
// call does not linger.
TEST_F(DocumentLayout, TableCellAnswersWithItsOwnLinkAndTitle) {
  TCellObjCell cell(doc.get());
  cell.HitRect = RECT{10, 10, 50, 50};
  cell.Title = "Cell title";
  cell.Url = "http://example.org/cell";
  cell.Target = "_blank";
  TUrlTarget* url = nullptr;
  TObject* control = nullptr;
  std::string title;
  EXPECT_EQ(cell.GetUrlAt(&canvas, 20, 20, url, control, title), guUrl | guTitle);
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->url, "http://example.org/cell");
  EXPECT_EQ(url->target, "_blank");
  EXPECT_EQ(title, "Cell title");
  title.clear();
  EXPECT_EQ(cell.GetUrlAt(&canvas, 60, 20, url, control, title), 0);
  EXPECT_EQ(url, nullptr);
}

TEST_F(DocumentLayout, SelectionOfNothing) {
  Para(u"abc");
  Layout(500);
  doc->SelStart = doc->SelEnd = 2;
  EXPECT_EQ(doc->SelectionLength(), 0);
  // The buffer starts with a character in it, to show that an empty selection still writes the
  // closing zero.
  char16_t buffer[8] = {u'x'};
  EXPECT_EQ(doc->SelectionText(buffer, 8), 0);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(DocumentLayout, BodyBackgroundGoesToTheDocument) {
  int changes = 0;
  // The handler is set before the body is created, as the change is reported while the body is
  // being created and added. Colour and image together raise it once.
  doc->OnBackgroundChange = [&changes] { ++changes; };
  auto* body = new TBodyBlock(
      doc.get(), nullptr, doc.get(),
      Style("body", {{"background-color", "#ff0000"}, {"background-image", "url(paper.gif)"}}));
  doc->AddSection(body, 0);
  EXPECT_EQ(changes, 1);
  // The mask keeps the three colour bytes. Red is the lowest of them, so #ff0000 is 0x0000FF here.
  EXPECT_EQ(doc->BackgroundColor & 0xFFFFFF, 0x0000FF);
  EXPECT_EQ(doc->BgImageName, "paper.gif");
}

// With an auto width, an auto margin counts as 0 and does not centre the body: the content starts
// at 0 and gets 400 - 10 = 390 pixels. The top margin of 6 is part of the document's height.
TEST_F(DocumentLayout, BodyMarginsAndWidth) {
  auto* body = new TBodyBlock(
      doc.get(), nullptr, doc.get(),
      Style("body", {{"margin-left", "auto"}, {"margin-right", "10px"}, {"margin-top", "6px"}}));
  doc->AddSection(body, 0);
  TSection* s = Para(u"text", nullptr, body->ContentCell());
  const int32_t height = Layout(400);
  EXPECT_EQ(body->ContentWidth, 390);
  EXPECT_EQ(body->ContentLeft, 0);
  EXPECT_EQ(s->TopY, 6);
  EXPECT_EQ(height, 6 + LineH());
}

} // namespace
