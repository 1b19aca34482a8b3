// The image cache (one object per name, ageing, formula names by letter case), image
// recognition, loading of BMP and JPEG streams with masks, damaged data, conversion for
// the screen, and the pictures the viewer draws itself.
#include "htmlview/HtmlBase.h"

#include "htmlview/GifAnimation.h"
#include "htmlview/tests/GifDecoderTestFiles.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// Gives each caller an item with a bitmap of its own, so that a test can tell two cache entries
// apart by the address of their image.
std::unique_ptr<TBitmapItem> Item() {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(2, 2);
  return std::make_unique<TBitmapItem>(std::move(b), nullptr, 0);
}

// The stream is left standing at its end after the write. Tests that call LoadFromStream on a
// graphic therefore rewind it first, while LoadImageStream is handed it as it is.
std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  auto s = std::make_unique<TMemoryStream>();
  if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return s;
}

// A 4 x 3 picture whose bottom-left pixel (the transparent colour) is green.
void Picture(TBitmap& b) {
  // Rows run from the top, so pixel (x, y) is at y * 4 + x. The bottom-left pixel is index 8, and
  // the same green also stands at 5 and 9; the mask test counts on these three places.
  std::vector<uint32_t> px = {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000, 0x00FF00,
                              0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000};
  b.SetPixels(4, 3, px.data());
}

// The bytes are copied with their length because image data contains zeros, and before the stream
// that holds them goes.
std::string Saved(TGraphic& g) {
  TMemoryStream s;
  g.SaveToStream(&s);
  return std::string(static_cast<const char*>(s.GetMemory()), static_cast<size_t>(s.GetSize()));
}

// A grayscale JPEG file of W x H pixels of one grey, written through libjpeg.
std::string GreyJpeg(int w, int h, uint8_t grey) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // With a null pointer and size 0 libjpeg allocates the output buffer itself and enlarges it as
  // needed. The final address and size are in mem and size only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &mem, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on in_color_space, so the input description above has to be filled in
  // first.
  jpeg_set_defaults(&info);
  // At quality 100 every quantiser step is 1, so a flat grey survives compression unchanged; the
  // exact comparison with 0x373737 rests on this.
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w), grey);
  // jpeg_write_scanlines advances next_scanline, which ends the loop. The same row is written each
  // time because the picture has one grey.
  while (info.next_scanline < info.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<const char*>(mem), size);
  jpeg_destroy_compress(&info);
  // jpeg_destroy_compress does not release the buffer made by jpeg_mem_dest; it comes from malloc
  // and is the caller's to free.
  std::free(mem);
  return out;
}

// A colour JPEG file of W x H pixels of one colour (0x00RRGGBB).
std::string ColourJpeg(int w, int h, uint32_t colour) {
  TBitmap b;
  std::vector<uint32_t> px(static_cast<size_t>(w * h), colour);
  b.SetPixels(w, h, px.data());
  TJPEGImage jpeg;
  jpeg.CompressionQuality = 100;
  jpeg.Assign(&b);
  return Saved(jpeg);
}

// Adds up the differences of the three colour channels, from 0 to 765, and ignores the top byte.
// 0xC02010 against 0xBF2212 gives 1 + 2 + 2 = 5. The channels are turned into int first, as an
// unsigned subtraction would wrap around.
uint32_t Distance(uint32_t a, uint32_t b) {
  uint32_t d = 0;
  for (int shift : {0, 8, 16})
    d += static_cast<uint32_t>(std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

// With a null output GetPaletteEntries only returns the number of entries. A bitmap without a
// palette counts as 0.
size_t PaletteSize(TBitmap& b) {
  HPALETTE p = b.GetPalette();
  return p ? GetPaletteEntries(p, 0, 0, nullptr) : 0;
}

} // namespace

TEST(HtmlBaseImages, CacheKeys) {
  struct Case {
    const char* url;
    const char* key;
  };
  // Keys are trimmed and put in upper case, except after the prefix "/math/", where delta and
  // Delta name different pictures. The prefix itself is matched by case, so "/Math/x" is an
  // ordinary name.
  const Case cases[] = {{" images/a.gif ", "IMAGES/A.GIF"},
                        {"/math/\\delta", "/math/\\delta"},
                        {"/math/\\Delta", "/math/\\Delta"},
                        {"/Math/x", "/MATH/X"}};
  for (const Case& c : cases)
    EXPECT_EQ(ImageCacheKey(c.url), c.key) << c.url;
}

TEST(HtmlBaseImages, CacheHoldsOneObjectPerName) {
  TStringBitmapList cache;
  cache.SetSorted(true);
  auto delta = Item(), Delta = Item(), a = Item();
  // The address is noted before release() below empties the unique_ptr, so that the lookups can be
  // compared with it.
  TPersistent* deltaImage = delta->image.get();
  cache.AddObject(ImageCacheKey("/math/\\delta"), delta.release());
  cache.AddObject(ImageCacheKey("/math/\\Delta"), Delta.release());
  cache.AddObject(ImageCacheKey("a.gif"), a.release());
  EXPECT_EQ(cache.GetCount(), 3);
  // The position in a sorted list follows from the keys and not from the order of adding, so it is
  // looked up rather than taken as 0.
  const int32_t i = cache.IndexOf(ImageCacheKey("/math/\\delta"));
  ASSERT_GE(i, 0);
  EXPECT_EQ(cache.GetImage(i), deltaImage);
  EXPECT_EQ(cache.GetImage(cache.IndexOf(ImageCacheKey("/math/\\delta"))), deltaImage);
  EXPECT_NE(cache.IndexOf(ImageCacheKey("/math/\\Delta")), i);
  EXPECT_EQ(cache.IndexOf(ImageCacheKey("A.GIF")), cache.IndexOf(ImageCacheKey(" a.gif")));
  auto* item = static_cast<TBitmapItem*>(cache.GetObject(i));
  // One use comes from adding the entry and one from each of the two GetImage calls above. IndexOf
  // does not count as a use.
  EXPECT_EQ(item->useCount, 3);
  EXPECT_EQ(item->age, 0);
}

TEST(HtmlBaseImages, CacheDropsUnusedImagesByAge) {
  TStringBitmapList cache;
  cache.SetSorted(true);
  // An added entry counts as in use until it is released. This one never is, so no amount of
  // ageing may remove it.
  cache.AddObject("USED", Item().release());
  cache.AddObject("OLD", Item().release());
  // "OLD" was handed out at load n and is released before load n + 1
  cache.Release("OLD");
  // Releasing a name that the cache lacks has to pass without an error and without touching the
  // other entries.
  cache.Release("NOT THERE");
  // With the default limit an unused entry survives four agings and is dropped by the fifth.
  for (int load = 1; load <= 4; ++load) {
    cache.AgeEntries();
    EXPECT_GE(cache.IndexOf("OLD"), 0) << load;
  }
  cache.AgeEntries(); // load n + 5
  EXPECT_LT(cache.IndexOf("OLD"), 0);
  for (int load = 0; load < 20; ++load)
    cache.AgeEntries();
  EXPECT_GE(cache.IndexOf("USED"), 0);

  // handing an image out makes it young again
  cache.AddObject("AGAIN", Item().release());
  cache.Release("AGAIN");
  for (int load = 0; load < 4; ++load)
    cache.AgeEntries();
  // Four agings lie behind the entry here and four more follow. Without the reset by GetImage the
  // first of those would be its fifth and would drop it.
  cache.GetImage(cache.IndexOf("AGAIN"));
  cache.Release("AGAIN");
  for (int load = 0; load < 4; ++load)
    cache.AgeEntries();
  EXPECT_GE(cache.IndexOf("AGAIN"), 0);

  // SetMaxAge(0) drops every unused entry aged at least once
  cache.AddObject("FRESH", Item().release());
  cache.Release("FRESH");
  // The new limit takes effect at once, without a call of AgeEntries. AGAIN has aged four times
  // since its last use and goes; FRESH has not aged yet and stays, and USED is still in use.
  cache.SetMaxAge(0);
  EXPECT_EQ(cache.GetMaxAge(), 0);
  EXPECT_LT(cache.IndexOf("AGAIN"), 0);
  EXPECT_GE(cache.IndexOf("FRESH"), 0);
  EXPECT_GE(cache.IndexOf("USED"), 0);
}

TEST(HtmlBaseImages, DetectsKinds) {
  struct Case {
    std::string bytes;
    uint8_t kind;
  };
  // The kind follows from the leading bytes alone. "GIF8" without the rest of its version counts
  // as ikGif87, while a single "B" is too short for the bitmap mark.
  const Case cases[] = {{"BM", ikBmp},         {"GIF87a", ikGif87}, {"GIF89a", ikGif89},
                        {"GIF8", ikGif87},     {"\x89PNG", ikPng},  {"\xFF\xD8\xFF", ikJpeg},
                        {"<html>", ikUnknown}, {"B", ikUnknown},    {"", ikUnknown}};
  for (const Case& c : cases)
    EXPECT_EQ(DetectImageKind(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.kind)
        << c.bytes;

  // The two files lie on either side of a length limit that holds for files only: nine bytes are
  // unknown although they start with "BM", ten are recognised. DetectImageKind above accepts the
  // two bytes "BM" alone.
  TempFolder dir;
  const std::string nine = dir.Path().string() + "/nine.bmp",
                    ten = dir.Path().string() + "/ten.gif";
  StreamOf("BM1234567")->SaveToFile(nine);
  StreamOf("GIF89a1234")->SaveToFile(ten);
  EXPECT_EQ(DetectFileImageKind(nine), ikUnknown);
  EXPECT_EQ(DetectFileImageKind(ten), ikGif89);
  EXPECT_EQ(DetectFileImageKind(dir.Path().string() + "/missing.gif"), ikUnknown);
}

TEST(HtmlBaseImages, LoadsBmpAndJpegStreams) {
  TBitmap picture;
  Picture(picture);
  const std::string bmp = Saved(picture);
  TJPEGImage jpeg;
  jpeg.Assign(&picture);
  const std::string jpg = Saved(jpeg);

  // A value other than 0 asks for a mask; 0, further down, loads the same bitmap without one.
  uint8_t transparency = 1;
  std::unique_ptr<TBitmap> mask;
  // The stream ends with this statement, so the pixel checks below also show that the bitmap does
  // not depend on it.
  auto b = LoadImageStream(StreamOf(bmp).get(), transparency, mask);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->ReadPixels(), picture.ReadPixels());
  ASSERT_TRUE(mask);
  // White marks the transparent pixels. They are the green ones at 5, 8 and 9, matching the
  // bottom-left pixel and not only that pixel itself.
  EXPECT_EQ(mask->ReadPixels(),
            (std::vector<uint32_t>{0, 0, 0, 0, 0, 0xFFFFFF, 0, 0, 0xFFFFFF, 0xFFFFFF, 0, 0}));
  // Transparency is carried by the separate mask; the bitmap's own flag stays off.
  EXPECT_FALSE(b->GetTransparent());

  transparency = 1;
  // The mask of the BMP is still held here. Loading a JPEG has to clear it and set transparency to
  // 0, or the caller would draw the new picture through the old mask.
  auto j = LoadImageStream(StreamOf(jpg).get(), transparency, mask);
  ASSERT_TRUE(j);
  EXPECT_EQ(transparency, 0);
  EXPECT_EQ(mask, nullptr);
  EXPECT_EQ(j->GetWidth(), 4);

  TempFolder dir;
  const std::string file = dir.Path().string() + "/p.bmp";
  StreamOf(bmp)->SaveToFile(file);
  transparency = 0;
  EXPECT_TRUE(LoadImageFile(file, transparency, mask));
  EXPECT_EQ(mask, nullptr);
  // A missing file gives null, not an exception.
  EXPECT_EQ(LoadImageFile(dir.Path().string() + "/none.bmp", transparency, mask), nullptr);
}

TEST(HtmlBaseImages, JpegTellsGreyFromColourAndDecodesAtTheDepthAsked) {
  struct Case {
    std::string file;
    TJPEGPixelFormat format;
    bool grey;
    TPixelFormat decoded;
    uint32_t colour;
  };
  // Each file is decoded at both depths, which shows that GetGrayscale tells about the file and
  // not about the pixel format asked for.
  const Case cases[] = {
      {ColourJpeg(8, 8, 0xC02010), TJPEGPixelFormat::jf24Bit, false, TPixelFormat::pf24bit,
       0xC02010},
      {ColourJpeg(8, 8, 0xC02010), TJPEGPixelFormat::jf8Bit, false, TPixelFormat::pf8bit, 0xC02010},
      {GreyJpeg(8, 8, 0x80), TJPEGPixelFormat::jf24Bit, true, TPixelFormat::pf24bit, 0x808080},
      {GreyJpeg(8, 8, 0x80), TJPEGPixelFormat::jf8Bit, true, TPixelFormat::pf8bit, 0x808080},
  };
  for (const Case& c : cases) {
    TJpegMod jpeg;
    jpeg.SetPixelFormat(c.format);
    auto stream = StreamOf(c.file);
    // LoadFromStream reads from the current position, which StreamOf leaves at the end.
    stream->SetPosition(0);
    jpeg.LoadFromStream(stream.get());
    EXPECT_EQ(jpeg.GetGrayscale(), c.grey);
    // This has to stop the test on failure, because index 27 below (column 3 of row 3 in rows of
    // eight) assumes the size.
    ASSERT_EQ(jpeg.Bitmap()->GetWidth(), 8);
    EXPECT_EQ(jpeg.Bitmap()->GetPixelFormat(), c.decoded);
    // The colours pass through JPEG's colour conversion and, at 8 bits, a palette of limited size,
    // so a small difference is allowed.
    EXPECT_LE(Distance(jpeg.Bitmap()->ReadPixels()[27], c.colour), 12u)
        << std::hex << jpeg.Bitmap()->ReadPixels()[27];
  }
  // an 8-bit grey image carries the 256 greys, so that its pixels are the exact greys
  TJpegMod grey;
  grey.SetPixelFormat(TJPEGPixelFormat::jf8Bit);
  auto stream = StreamOf(GreyJpeg(4, 4, 0x37));
  stream->SetPosition(0);
  grey.LoadFromStream(stream.get());
  EXPECT_EQ(PaletteSize(*grey.Bitmap()), 256u);
  // The comparison can be exact: grey 0x37 is 55, which JPEG stores as (55 - 128) * 8 = -584, and
  // a quantiser step of 1 keeps that number whole.
  EXPECT_EQ(grey.Bitmap()->ReadPixels()[5], 0x373737u);
}

TEST(HtmlBaseImages, JpegsAreDecodedForTheScreensColours) {
  // a screen palette of four colours; the red JPEG's nearest entry is 0xE00000
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + 4 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 4;
  const PALETTEENTRY entries[4] = {
      {0, 0, 0, 0}, {0xE0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}, {0, 0x80, 0, 0}};
  std::copy(entries, entries + 4, lp->palPalEntry);
  HPALETTE screen = CreatePalette(lp);
  const std::string red = ColourJpeg(6, 4, 0xD01008), grey = GreyJpeg(6, 4, 0x64);
  struct Case {
    const std::string* file;
    uint8_t screenBits;
    HPALETTE palette;
    TPixelFormat format;
    size_t paletteSize; // 0: any
    uint32_t pixel;
    uint32_t tolerance;
  };
  // Tolerance 0 stands where the result has to be an exact palette entry. For the red one,
  // 0xD01008 is 16 + 16 + 8 = 40 away from 0xE00000 but 232 from black. The grey is not in the
  // screen palette at all, so 0x646464 can only come from the picture's own 256 greys. Screens of
  // 4 and 8 bits both get an 8-bit bitmap.
  const Case cases[] = {
      {&red, 24, nullptr, TPixelFormat::pf24bit, 0, 0xD01008, 12},
      {&red, 4, nullptr, TPixelFormat::pf8bit, 0, 0xD01008, 12},
      {&red, 8, screen, TPixelFormat::pf8bit, 4, 0xE00000, 0},    // the screen palette
      {&grey, 8, screen, TPixelFormat::pf8bit, 256, 0x646464, 0}, // its own greys
      {&grey, 24, nullptr, TPixelFormat::pf24bit, 0, 0x646464, 3},
  };
  for (const Case& c : cases) {
    auto stream = StreamOf(*c.file);
    stream->SetPosition(0);
    auto b = LoadJpegForScreen(stream.get(), c.screenBits, c.palette);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetWidth(), 6);
    EXPECT_EQ(b->GetHeight(), 4);
    EXPECT_EQ(b->GetPixelFormat(), c.format) << int(c.screenBits);
    if (c.paletteSize) {
      EXPECT_EQ(PaletteSize(*b), c.paletteSize) << int(c.screenBits);
    }
    // Pixel 9 is column 3 of row 1 in rows of six.
    EXPECT_LE(Distance(b->ReadPixels()[9], c.pixel), c.tolerance) << std::hex << b->ReadPixels()[9];
  }
  // the screen palette stays the caller's
  EXPECT_EQ(GetPaletteEntries(screen, 0, 0, nullptr), 4u);
  // The bitmaps made in the loop are gone by now and none of them took this handle along, so it is
  // freed here.
  DeleteObject(screen);
}

TEST(HtmlBaseImages, DamagedOrOtherDataGivesNothing) {
  TBitmap picture;
  Picture(picture);
  const std::string bmp = Saved(picture);
  TJPEGImage jpeg;
  jpeg.Assign(&picture);
  const std::string jpg = Saved(jpeg);
  // The padding lifts the file above 20 bytes, so that it is refused for its kind and not for its
  // length.
  const std::string gif = giftest::Header(1, 1, {0, 0xFFFFFF}) + std::string(20, '\0');
  const std::string cases[] = {
      bmp.substr(0, 19),                 // shorter than 20 bytes
      gif,                               // GIFs go to the GIF reader
      "\x89PNG" + std::string(40, '\0'), // recognised, not decoded
      "<html>" + std::string(40, ' '),   // unknown
      bmp.substr(0, bmp.size() - 10),    // truncated
      jpg.substr(0, jpg.size() / 2),     // truncated
      "BM" + std::string(60, '\xFF'),    // a damaged header
  };
  for (const std::string& bytes : cases) {
    // A mask is asked for each time, so a null mask afterwards shows that a failed load leaves
    // none behind.
    uint8_t transparency = 1;
    std::unique_ptr<TBitmap> mask;
    EXPECT_EQ(LoadImageStream(StreamOf(bytes).get(), transparency, mask), nullptr) << bytes.size();
    EXPECT_EQ(mask, nullptr);
  }
  uint8_t transparency = 0;
  std::unique_ptr<TBitmap> mask;
  // A null stream is answered like damaged data, with null.
  EXPECT_EQ(LoadImageStream(nullptr, transparency, mask), nullptr);
}

TEST(HtmlBaseImages, MasksAndScreenConversion) {
  TBitmap picture;
  Picture(picture);
  // The colour given here decides, not the green bottom-left pixel. clRed is a TColor with red in
  // its lowest byte, 0x0000FF, and so means the same red as the pixel value 0xFF0000.
  auto mask = MakeTransparencyMask(&picture, true, clRed);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->ReadPixels()[1], 0xFFFFFFu); // a red pixel
  EXPECT_EQ(mask->ReadPixels()[2], 0u);        // a blue one
  // Making a mask must not switch on the transparent flag of the source.
  EXPECT_FALSE(picture.GetTransparent());

  // true-colour bitmaps stay as they are; 8-bit ones become device bitmaps
  auto deep = std::make_unique<TBitmap>();
  deep->Assign(&picture);
  deep->SetPixelFormat(TPixelFormat::pf24bit);
  // The address is kept because the unique_ptr is moved away in the next step; getting the same
  // one back shows that no copy was made.
  TBitmap* same = deep.get();
  EXPECT_EQ(ConvertForScreen(std::move(deep)).get(), same);
  auto indexed = std::make_unique<TBitmap>();
  indexed->Assign(&picture);
  indexed->SetPixelFormat(TPixelFormat::pf8bit);
  // Taken after the change to 8 bits, which may itself alter colours, and before the bitmap is
  // moved away, so that only ConvertForScreen is measured.
  const std::vector<uint32_t> before = indexed->ReadPixels();
  auto device = ConvertForScreen(std::move(indexed));
  EXPECT_EQ(device->GetPixelFormat(), TPixelFormat::pfDevice);
  EXPECT_EQ(device->ReadPixels(), before);
  EXPECT_EQ(ConvertForScreen(nullptr), nullptr);
}

TEST(HtmlBaseImages, EnlargeSinglePixelAndSizes) {
  TBitmap dot;
  const uint32_t red = 0xFF0000;
  dot.SetPixels(1, 1, &red);
  // The width asked for is cut from 300 to 100, while 20 is kept as it is.
  auto big = EnlargeSinglePixel(&dot, 300, 20);
  EXPECT_EQ(big->GetWidth(), 100);
  EXPECT_EQ(big->GetHeight(), 20);
  // Index 99 + 19 * 100 = 1999 is the last pixel, so the colour reaches the far corner.
  EXPECT_EQ(big->ReadPixels()[99 + 19 * 100], red);
  TBitmap wide;
  Picture(wide);
  // A picture larger than one pixel keeps its size, whatever is asked for.
  auto same = EnlargeSinglePixel(&wide, 300, 300);
  EXPECT_EQ(same->GetWidth(), 4);
  EXPECT_EQ(same->GetHeight(), 3);

  EXPECT_EQ(ImageWidth(&wide), 4);
  EXPECT_EQ(ImageHeight(&wide), 3);
  bool single = false;
  auto gif = DecodeGifImage(single, StreamOf(giftest::Header(7, 5, {0, 0xFFFFFF}) +
                                             [] {
                                               giftest::Frame f;
                                               // The frame covers the 7 x 5 screen of the header
                                               // and so needs 35 colour indexes. Index 1 is the
                                               // second palette entry, white.
                                               f.width = 7;
                                               f.height = 5;
                                               f.pixels.assign(35, 1);
                                               return giftest::ImageBlock(f);
                                             }() +
                                             ";")
                                        .get());
  ASSERT_TRUE(gif);
  EXPECT_EQ(ImageWidth(gif.get()), 7);
  EXPECT_EQ(ImageHeight(gif.get()), 5);
  TPngImage other;
  // The exception is caught by hand so that its text can be compared; EXPECT_THROW below checks
  // the type only.
  try {
    ImageWidth(&other);
    ADD_FAILURE();
  } catch (const EGDIPlus& e) {
    EXPECT_EQ(e.GetMessage(), "Not a TBitmap, TGifImage, TMetafile, or TGpImage");
  }
  EXPECT_THROW(ImageHeight(&other), EGDIPlus);
}

TEST(HtmlBaseImages, OwnPictures) {
  // Each call returns the same object, so callers share it and must not free or alter it.
  EXPECT_EQ(PlaceholderBitmap(), PlaceholderBitmap());
  EXPECT_FALSE(PlaceholderBitmap()->Empty());
  // Picture and mask have to agree in size, because StretchDrawMasked takes one target size for
  // both.
  EXPECT_EQ(ErrorBitmap()->GetWidth(), ErrorBitmapMask()->GetWidth());
  EXPECT_EQ(ErrorBitmap()->GetHeight(), ErrorBitmapMask()->GetHeight());
  EXPECT_TRUE(ErrorBitmapMask()->GetMonochrome());
  EXPECT_EQ(PendingImageStream()->GetSize(), 0);
  EXPECT_TRUE(UseWideText());
  // both pictures side by side, four times their size, for the eye
  const int w = PlaceholderBitmap()->GetWidth(), h = PlaceholderBitmap()->GetHeight();
  // The width holds two pictures at 4 * w and three margins of 8, the height one picture at 4 * h
  // and two margins. The tinted background lets both black and white parts stand out.
  TBitmap sheet;
  std::vector<uint32_t> grey(static_cast<size_t>(8 * w + 24) * static_cast<size_t>(4 * h + 16),
                             0xC8C8FF);
  sheet.SetPixels(8 * w + 24, 4 * h + 16, grey.data());
  sheet.GetCanvas()->StretchDraw(RECT{8, 8, 8 + 4 * w, 8 + 4 * h}, PlaceholderBitmap());
  StretchDrawMasked(sheet.GetCanvas()->GetHandle(), ErrorBitmap(), ErrorBitmapMask(), 16 + 4 * w, 8,
                    4 * ErrorBitmap()->GetWidth(), 4 * ErrorBitmap()->GetHeight());
  SavePictureToLookAt("own_pictures", sheet.ReadPixels(), sheet.GetWidth(), sheet.GetHeight());
}

TEST(HtmlBaseImages, ViewerCursorsAreInTheScreensCursorList) {
  struct Case {
    TCursor number;
    LPCWSTR resource;
    POINT hotSpot;
  };
  const Case cases[] = {{crHtmlLink, MAKEINTRESOURCEW(1003), {6, 0}},
                        {crHtmlPanUpDown, u"UPDOWNCURSOR", {7, 11}},
                        {crHtmlPanUp, u"UpOnlyCursor", {7, 11}},
                        {crHtmlPanDown, u"DOWNONLYCURSOR", {7, 11}}};
  // Screen is shared by the whole process, so this holds only as long as nothing has installed the
  // cursors before this test.
  for (const Case& c : cases)
    EXPECT_EQ(Screen->GetCursors(c.number), nullptr);
  InstallViewerCursors();
  // Each cursor is the program's resource with its own black and white picture; drawn on
  // white, four times their size side by side, for the eye.
  TBitmap sheet;
  // Each cursor takes a cell of 136: 32 pixels enlarged four times to 128, and a gap of 8. Four
  // cells and a left margin of 8 make a width of 552.
  std::vector<uint32_t> grey(static_cast<size_t>(4 * 136 + 8) * 136, 0xC8C8FF);
  sheet.SetPixels(4 * 136 + 8, 136, grey.data());
  std::vector<std::vector<uint32_t>> pictures;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    HCURSOR cursor = Screen->GetCursors(c.number);
    ASSERT_NE(cursor, nullptr) << c.number;
    // LoadCursorW returns the same shared handle for the same resource, so comparing handles is
    // enough to show where the cursor came from.
    EXPECT_EQ(cursor, LoadCursorW(nullptr, c.resource));
    ICONINFO info{};
    // GetIconInfo makes new bitmaps for the caller, so both are deleted below. The cursor itself
    // is shared and is left alone.
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(static_cast<LONG>(info.xHotspot), c.hotSpot.x) << c.number;
    EXPECT_EQ(static_cast<LONG>(info.yHotspot), c.hotSpot.y) << c.number;
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    TBitmap one;
    std::vector<uint32_t> white(32 * 32, 0xFFFFFF);
    one.SetPixels(32, 32, white.data());
    DrawIcon(one.GetCanvas()->GetHandle(), 0, 0, cursor);
    std::vector<uint32_t> p = one.ReadPixels();
    int black = 0;
    // The mask is written back through the reference, which clears the top byte in p itself. The
    // comparison with the other pictures below then looks at colours only.
    for (uint32_t& px : p)
      black += (px &= 0xFFFFFF) == 0;
    // An empty picture would leave the canvas white, so a number of black pixels proves that
    // something was drawn.
    EXPECT_GT(black, 20) << c.number;
    // Comparing with all the earlier pictures covers each pair once and would show two numbers
    // that share one picture.
    for (const auto& other : pictures)
      EXPECT_NE(p, other) << c.number;
    pictures.push_back(p);
    // The last cell starts at 8 + 3 * 136 = 416 and its picture ends at 544, which leaves 8 free
    // at the right.
    const int left = 8 + static_cast<int>(i) * 136;
    sheet.GetCanvas()->StretchDraw(RECT{left, 4, left + 128, 132}, &one);
  }
  SavePictureToLookAt("viewer_cursors", sheet.ReadPixels(), sheet.GetWidth(), sheet.GetHeight());

  // A cursor resource the program has is used as it is.
  HCURSOR own = LoadCursorW(nullptr, IDC_CROSS);
  // Registers the cross under one of the names that InstallViewerCursors looks for, so the second
  // call below has to take it instead of the viewer's own picture.
  ASSERT_TRUE(RegisterIconResource(u"DOWNONLYCURSOR", own));
  InstallViewerCursors();
  EXPECT_EQ(Screen->GetCursors(crHtmlPanDown), LoadCursorW(nullptr, u"DOWNONLYCURSOR"));
  // The handle is traced back to the standard cursor it stands for, which shows that the
  // registered cross is in the list.
  EXPECT_EQ(StandardCursorOf(Screen->GetCursors(crHtmlPanDown)), IDC_CROSS);
  EXPECT_NE(Screen->GetCursors(crHtmlLink), nullptr);
}
