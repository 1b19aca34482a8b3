// The image cache (one object per name, ageing, formula names by letter case), image
// recognition, loading of BMP and JPEG streams with masks, damaged data, conversion for
// the screen, and the pictures the viewer draws itself.
#include "htmlview/HtmlBase.h"

#include "htmlview/GifAnimation.h"
#include "htmlview/tests/GifDecoderTestFiles.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::unique_ptr<TBitmapItem> Item() {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(2, 2);
  return std::make_unique<TBitmapItem>(std::move(b), nullptr, 0);
}

std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  auto s = std::make_unique<TMemoryStream>();
  if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return s;
}

// A 4 x 3 picture whose bottom-left pixel (the transparent colour) is green.
void Picture(TBitmap& b) {
  std::vector<uint32_t> px = {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000, 0x00FF00,
                              0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000};
  b.SetPixels(4, 3, px.data());
}

std::string Saved(TGraphic& g) {
  TMemoryStream s;
  g.SaveToStream(&s);
  return std::string(static_cast<const char*>(s.GetMemory()), static_cast<size_t>(s.GetSize()));
}

} // namespace

TEST(HtmlBaseImages, CacheKeys) {
  struct Case {
    const char* url;
    const char* key;
  };
  const Case cases[] = {{" images/a.gif ", "IMAGES/A.GIF"},
                        {"/math/\\delta", "/math/\\delta"},
                        {"/math/\\Delta", "/math/\\Delta"},
                        {"/Math/x", "/MATH/X"}};
  for (const Case& c : cases) EXPECT_EQ(ImageCacheKey(c.url), c.key) << c.url;
}

TEST(HtmlBaseImages, CacheHoldsOneObjectPerName) {
  TStringBitmapList cache;
  cache.SetSorted(true);
  auto delta = Item(), Delta = Item(), a = Item();
  TPersistent* deltaImage = delta->image.get();
  cache.AddObject(ImageCacheKey("/math/\\delta"), delta.release());
  cache.AddObject(ImageCacheKey("/math/\\Delta"), Delta.release());
  cache.AddObject(ImageCacheKey("a.gif"), a.release());
  EXPECT_EQ(cache.GetCount(), 3);
  const int32_t i = cache.IndexOf(ImageCacheKey("/math/\\delta"));
  ASSERT_GE(i, 0);
  EXPECT_EQ(cache.GetImage(i), deltaImage);
  EXPECT_EQ(cache.GetImage(cache.IndexOf(ImageCacheKey("/math/\\delta"))), deltaImage);
  EXPECT_NE(cache.IndexOf(ImageCacheKey("/math/\\Delta")), i);
  EXPECT_EQ(cache.IndexOf(ImageCacheKey("A.GIF")), cache.IndexOf(ImageCacheKey(" a.gif")));
  auto* item = static_cast<TBitmapItem*>(cache.GetObject(i));
  EXPECT_EQ(item->useCount, 3);
  EXPECT_EQ(item->age, 0);
}

TEST(HtmlBaseImages, CacheDropsUnusedImagesByAge) {
  TStringBitmapList cache;
  cache.SetSorted(true);
  cache.AddObject("USED", Item().release());
  cache.AddObject("OLD", Item().release());
  // "OLD" was handed out at load n and is released before load n + 1
  cache.Release("OLD");
  cache.Release("NOT THERE");
  for (int load = 1; load <= 4; ++load) {
    cache.AgeEntries();
    EXPECT_GE(cache.IndexOf("OLD"), 0) << load;
  }
  cache.AgeEntries(); // load n + 5
  EXPECT_LT(cache.IndexOf("OLD"), 0);
  for (int load = 0; load < 20; ++load) cache.AgeEntries();
  EXPECT_GE(cache.IndexOf("USED"), 0);

  // handing an image out makes it young again
  cache.AddObject("AGAIN", Item().release());
  cache.Release("AGAIN");
  for (int load = 0; load < 4; ++load) cache.AgeEntries();
  cache.GetImage(cache.IndexOf("AGAIN"));
  cache.Release("AGAIN");
  for (int load = 0; load < 4; ++load) cache.AgeEntries();
  EXPECT_GE(cache.IndexOf("AGAIN"), 0);

  // SetMaxAge(0) drops every unused entry aged at least once
  cache.AddObject("FRESH", Item().release());
  cache.Release("FRESH");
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
  const Case cases[] = {{"BM", ikBmp},          {"GIF87a", ikGif87}, {"GIF89a", ikGif89},
                        {"GIF8", ikGif87},      {"\x89PNG", ikPng},  {"\xFF\xD8\xFF", ikJpeg},
                        {"<html>", ikUnknown},  {"B", ikUnknown},    {"", ikUnknown}};
  for (const Case& c : cases)
    EXPECT_EQ(DetectImageKind(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.kind) << c.bytes;

  TempFolder dir;
  const std::string nine = dir.Path().string() + "/nine.bmp", ten = dir.Path().string() + "/ten.gif";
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
  jpeg.GetBitmap()->Assign(&picture);
  const std::string jpg = Saved(jpeg);

  uint8_t transparency = 1;
  std::unique_ptr<TBitmap> mask;
  auto b = LoadImageStream(StreamOf(bmp).get(), transparency, mask);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->ReadPixels(), picture.ReadPixels());
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->ReadPixels(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0xFFFFFF, 0, 0, 0xFFFFFF, 0xFFFFFF, 0, 0}));
  EXPECT_FALSE(b->GetTransparent());

  transparency = 1;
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
  EXPECT_EQ(LoadImageFile(dir.Path().string() + "/none.bmp", transparency, mask), nullptr);
}

TEST(HtmlBaseImages, DamagedOrOtherDataGivesNothing) {
  TBitmap picture;
  Picture(picture);
  const std::string bmp = Saved(picture);
  TJPEGImage jpeg;
  jpeg.GetBitmap()->Assign(&picture);
  const std::string jpg = Saved(jpeg);
  const std::string gif = giftest::Header(1, 1, {0, 0xFFFFFF}) + std::string(20, '\0');
  const std::string cases[] = {
      bmp.substr(0, 19),                   // shorter than 20 bytes
      gif,                                 // GIFs go to the GIF reader
      "\x89PNG" + std::string(40, '\0'),   // recognised, not decoded
      "<html>" + std::string(40, ' '),     // unknown
      bmp.substr(0, bmp.size() - 10),      // truncated
      jpg.substr(0, jpg.size() / 2),       // truncated
      "BM" + std::string(60, '\xFF'),      // a damaged header
  };
  for (const std::string& bytes : cases) {
    uint8_t transparency = 1;
    std::unique_ptr<TBitmap> mask;
    EXPECT_EQ(LoadImageStream(StreamOf(bytes).get(), transparency, mask), nullptr) << bytes.size();
    EXPECT_EQ(mask, nullptr);
  }
  uint8_t transparency = 0;
  std::unique_ptr<TBitmap> mask;
  EXPECT_EQ(LoadImageStream(nullptr, transparency, mask), nullptr);
}

TEST(HtmlBaseImages, MasksAndScreenConversion) {
  TBitmap picture;
  Picture(picture);
  auto mask = MakeTransparencyMask(&picture, true, clRed);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->ReadPixels()[1], 0xFFFFFFu); // a red pixel
  EXPECT_EQ(mask->ReadPixels()[2], 0u);        // a blue one
  EXPECT_FALSE(picture.GetTransparent());

  // true-colour bitmaps stay as they are; 8-bit ones become device bitmaps
  auto deep = std::make_unique<TBitmap>();
  deep->Assign(&picture);
  deep->SetPixelFormat(TPixelFormat::pf24bit);
  TBitmap* same = deep.get();
  EXPECT_EQ(ConvertForScreen(std::move(deep)).get(), same);
  auto indexed = std::make_unique<TBitmap>();
  indexed->Assign(&picture);
  indexed->SetPixelFormat(TPixelFormat::pf8bit);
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
  auto big = EnlargeSinglePixel(&dot, 300, 20);
  EXPECT_EQ(big->GetWidth(), 100);
  EXPECT_EQ(big->GetHeight(), 20);
  EXPECT_EQ(big->ReadPixels()[99 + 19 * 100], red);
  TBitmap wide;
  Picture(wide);
  auto same = EnlargeSinglePixel(&wide, 300, 300);
  EXPECT_EQ(same->GetWidth(), 4);
  EXPECT_EQ(same->GetHeight(), 3);

  EXPECT_EQ(ImageWidth(&wide), 4);
  EXPECT_EQ(ImageHeight(&wide), 3);
  bool single = false;
  auto gif = DecodeGifImage(single, StreamOf(giftest::Header(7, 5, {0, 0xFFFFFF}) + [] {
                                       giftest::Frame f;
                                       f.width = 7;
                                       f.height = 5;
                                       f.pixels.assign(35, 1);
                                       return giftest::ImageBlock(f);
                                     }() + ";").get());
  ASSERT_TRUE(gif);
  EXPECT_EQ(ImageWidth(gif.get()), 7);
  EXPECT_EQ(ImageHeight(gif.get()), 5);
  TPngImage other;
  try {
    ImageWidth(&other);
    ADD_FAILURE();
  } catch (const EGDIPlus& e) {
    EXPECT_EQ(e.GetMessage(), "Not a TBitmap, TGifImage, TMetafile, or TGpImage");
  }
  EXPECT_THROW(ImageHeight(&other), EGDIPlus);
}

TEST(HtmlBaseImages, OwnPictures) {
  EXPECT_EQ(PlaceholderBitmap(), PlaceholderBitmap());
  EXPECT_FALSE(PlaceholderBitmap()->Empty());
  EXPECT_EQ(ErrorBitmap()->GetWidth(), ErrorBitmapMask()->GetWidth());
  EXPECT_EQ(ErrorBitmap()->GetHeight(), ErrorBitmapMask()->GetHeight());
  EXPECT_TRUE(ErrorBitmapMask()->GetMonochrome());
  EXPECT_EQ(PendingImageStream()->GetSize(), 0);
  EXPECT_TRUE(UseWideText());
  // both pictures side by side, four times their size, for the eye
  const int w = PlaceholderBitmap()->GetWidth(), h = PlaceholderBitmap()->GetHeight();
  TBitmap sheet;
  std::vector<uint32_t> grey(static_cast<size_t>(8 * w + 24) * static_cast<size_t>(4 * h + 16), 0xC8C8FF);
  sheet.SetPixels(8 * w + 24, 4 * h + 16, grey.data());
  sheet.GetCanvas()->StretchDraw(RECT{8, 8, 8 + 4 * w, 8 + 4 * h}, PlaceholderBitmap());
  StretchDrawMasked(sheet.GetCanvas()->GetHandle(), ErrorBitmap(), ErrorBitmapMask(), 16 + 4 * w, 8,
                    4 * ErrorBitmap()->GetWidth(), 4 * ErrorBitmap()->GetHeight());
  TPngImage png;
  png.Assign(&sheet);
  png.SaveToFile("own_pictures.png");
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
  for (const Case& c : cases) EXPECT_EQ(Screen->GetCursors(c.number), nullptr);
  InstallViewerCursors();
  // Each cursor is the program's resource with its own black and white picture; drawn on
  // white, four times their size side by side, for the eye.
  TBitmap sheet;
  std::vector<uint32_t> grey(static_cast<size_t>(4 * 136 + 8) * 136, 0xC8C8FF);
  sheet.SetPixels(4 * 136 + 8, 136, grey.data());
  std::vector<std::vector<uint32_t>> pictures;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    HCURSOR cursor = Screen->GetCursors(c.number);
    ASSERT_NE(cursor, nullptr) << c.number;
    EXPECT_EQ(cursor, LoadCursorW(nullptr, c.resource));
    ICONINFO info{};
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
    for (uint32_t& px : p) black += (px &= 0xFFFFFF) == 0;
    EXPECT_GT(black, 20) << c.number;
    for (const auto& other : pictures) EXPECT_NE(p, other) << c.number;
    pictures.push_back(p);
    const int left = 8 + static_cast<int>(i) * 136;
    sheet.GetCanvas()->StretchDraw(RECT{left, 4, left + 128, 132}, &one);
  }
  TPngImage png;
  png.Assign(&sheet);
  png.SaveToFile("viewer_cursors.png");

  // A cursor resource the program has is used as it is.
  HCURSOR own = LoadCursorW(nullptr, IDC_CROSS);
  ASSERT_TRUE(RegisterIconResource(u"DOWNONLYCURSOR", own));
  InstallViewerCursors();
  EXPECT_EQ(Screen->GetCursors(crHtmlPanDown), LoadCursorW(nullptr, u"DOWNONLYCURSOR"));
  EXPECT_EQ(StandardCursorOf(Screen->GetCursors(crHtmlPanDown)), IDC_CROSS);
  EXPECT_NE(Screen->GetCursors(crHtmlLink), nullptr);
}
