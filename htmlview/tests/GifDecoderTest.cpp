// The GIF reader on files written by the tests: decoded pixels compared exactly, frame
// data, extensions, the fixed failure messages, and the composed strip.
#include "htmlview/GifDecoder.h"
#include "htmlview/tests/GifDecoderTestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <string>
#include <vector>

using namespace giftest;

namespace {

const std::vector<uint32_t> kFour = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// Reads a GIF held in a string.
void Load(TGif& gif, const std::string& bytes) {
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  gif.ReadStream(&s);
}

std::string LoadError(const std::string& bytes) {
  TGif gif;
  try {
    Load(gif, bytes);
  } catch (const EInvalidGraphicOperation& e) {
    return e.GetMessage();
  }
  return "";
}

// Pixels with some structure and repetition, so that LZW builds long strings.
std::vector<uint8_t> Pattern(int w, int h, int colours) {
  std::vector<uint8_t> p(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<size_t>(y * w + x)] =
          static_cast<uint8_t>(((x / 3) * 7 + y * 3 + (x * y) % 5) % colours);
  return p;
}

Frame Plain(int w, int h, int colours = 4, int minSize = 2) {
  Frame f;
  f.width = w;
  f.height = h;
  f.pixels = Pattern(w, h, colours);
  f.minCodeSize = minSize;
  return f;
}

std::vector<uint32_t> Grey(int n) {
  std::vector<uint32_t> t;
  for (int i = 0; i < n; ++i)
    t.push_back(static_cast<uint32_t>(i * 0x010101));
  return t;
}

} // namespace

TEST(GifDecoder, DecodesFramesExactly) {
  struct Case {
    const char* name;
    Frame frame;
    std::vector<uint32_t> global;
    FullTable full;
  };
  Frame interlaced = Plain(7, 9);
  interlaced.interlaced = true;
  Frame interlacedTall = Plain(5, 37);
  interlacedTall.interlaced = true;
  Frame solid = Plain(40, 40);
  std::fill(solid.pixels.begin(), solid.pixels.end(), 3);
  Frame local = Plain(6, 5);
  local.localTable = {0x112233, 0x445566};
  std::fill(local.pixels.begin(), local.pixels.end(), 1);
  local.pixels[7] = 0;
  const Case cases[] = {
      {"one frame", Plain(10, 6), kFour, FullTable::keep},
      {"one pixel", Plain(1, 1), kFour, FullTable::keep},
      {"interlaced 9 rows", interlaced, kFour, FullTable::keep},
      {"interlaced 37 rows", interlacedTall, kFour, FullTable::keep},
      {"a long run (codes not yet in the table)", solid, kFour, FullTable::keep},
      {"local colour table", local, {}, FullTable::keep},
      // 256 colours: the code size grows from 9 to 12 bits in mid-stream
      {"code size grows to 12 bits", Plain(300, 200, 256, 8), Grey(256), FullTable::keep},
      // small code size: the table fills at 4096 codes and stays full
      {"full table kept", Plain(400, 300, 4, 2), kFour, FullTable::keep},
      {"full table cleared", Plain(400, 300, 4, 2), kFour, FullTable::clear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file =
        Header(c.frame.width, c.frame.height, c.global) + ImageBlock(c.frame, c.full) + ";";
    TGif gif;
    Load(gif, file);
    ASSERT_EQ(gif.CountImages(), 1);
    const TGifImageDescriptor& im = gif.Image(0);
    EXPECT_EQ(im.Width, c.frame.width);
    EXPECT_EQ(im.Height, c.frame.height);
    EXPECT_EQ(im.Interlaced, c.frame.interlaced);
    EXPECT_EQ(im.Pixels, c.frame.pixels);
    EXPECT_EQ(gif.ColorTable(im.ColorTableIndex).Count,
              static_cast<int32_t>(c.global.empty() ? c.frame.localTable.size() : c.global.size()));
  }
}

TEST(GifDecoder, HandMadeStreamAndInterlaceRows) {
  // 2 x 2 pixels of colour 1: codes clear, 1, 6, 1 in 3 bits, end in 4 bits
  std::string file = Header(2, 2, kFour) + ",";
  Put16(file, 0);
  Put16(file, 0);
  Put16(file, 2);
  Put16(file, 2);
  file += std::string("\0\x02\x02\x8C\x53\0;", 7);
  TGif gif;
  Load(gif, file);
  EXPECT_EQ(gif.Image(0).Pixels, (std::vector<uint8_t>{1, 1, 1, 1}));

  // A 9-row interlaced image whose stream holds the row numbers in stream order: rows
  // are filled 0, 8, then 4, then 2, 6, then 1, 3, 5, 7.
  Frame f;
  f.width = 1;
  f.height = 9;
  f.minCodeSize = 4;
  f.pixels = {0, 8, 4, 2, 6, 1, 3, 5, 7};
  std::string raw = Header(1, 9, Grey(16)) + ImageBlock(f);
  raw[13 + 16 * 3 + 9] |= 0x40; // the image's packed byte: interlaced
  TGif g2;
  Load(g2, raw + ";");
  EXPECT_TRUE(g2.Image(0).Interlaced);
  EXPECT_EQ(g2.Image(0).Pixels, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(GifDecoder, FrameDataAndExtensions) {
  Frame a = Plain(4, 3);
  a.hasControl = true;
  a.delay = 0;
  a.disposal = 2;
  a.transparent = 3;
  Frame b = Plain(2, 2);
  b.left = 1;
  b.top = 1;
  b.hasControl = true;
  b.delay = 25;
  b.disposal = 7;        // masked to 0..3
  Frame c = Plain(4, 8); // taller than the screen: cut
  std::string file = Header(4, 3, kFour) + Netscape(2) +
                     "!\xFE\x03"
                     "abc" +
                     std::string(1, '\0') + ImageBlock(a) + ImageBlock(b) + ImageBlock(c) + ";";
  TGif gif;
  Load(gif, file);
  ASSERT_EQ(gif.CountImages(), 3);
  EXPECT_EQ(gif.Signature(), "GIF89a");
  EXPECT_TRUE(gif.Screen().GlobalColorTable);
  EXPECT_EQ(gif.Screen().GlobalTableSize, 4);
  EXPECT_EQ(gif.Screen().ColorResolution, 8);
  EXPECT_EQ(gif.Screen().GlobalTableIndex, 0);
  EXPECT_EQ(gif.ColorTable(0).Entries[1], 0x00FF00); // green, red in the low byte
  EXPECT_EQ(gif.ColorTable(0).Entries[2], 0xFF0000); // blue
  EXPECT_EQ(gif.RepeatCount(), 2);
  EXPECT_TRUE(gif.HasTransparency());
  EXPECT_EQ(gif.FrameDelay(0), 1);
  EXPECT_EQ(gif.FrameDelay(1), 25);
  EXPECT_EQ(gif.FrameDelay(2), 1);
  EXPECT_EQ(gif.FrameDisposal(0), 2);
  EXPECT_EQ(gif.FrameDisposal(1), 3);
  EXPECT_EQ(gif.FrameDisposal(2), 0);
  EXPECT_EQ(gif.FrameTransparentIndex(0), 3);
  EXPECT_EQ(gif.FrameTransparentIndex(1), -1);
  EXPECT_EQ(gif.GraphicControl(2), nullptr);
  EXPECT_EQ(gif.FrameLeft(1), 1);
  EXPECT_EQ(gif.FrameTop(1), 1);
  EXPECT_EQ(gif.FrameHeight(2), 3);
  EXPECT_EQ(gif.Image(2).Pixels.size(), 12u);
  ASSERT_EQ(gif.Image(0).Extensions.size(), 3u);
  EXPECT_EQ(gif.Image(0).Extensions[1]->SubBlocks, std::vector<std::string>{"abc"});
  EXPECT_THROW(gif.FrameWidth(3), EInvalidGraphicOperation);
  EXPECT_THROW(gif.FrameDelay(-1), EInvalidGraphicOperation);
}

TEST(GifDecoder, RepeatCountFromNetscapeBlock) {
  struct Case {
    std::string block;
    int expected;
  };
  const Case cases[] = {
      {"", -1},
      {Netscape(0), 0},
      {Netscape(513), 513},
      // the first byte of the 3-byte block does not matter
      {std::string("!\xFF\x0BNETSCAPE2.0\x03\x07\x05\x00\x00", 19), 5},
      // any other length leaves -1
      {std::string("!\xFF\x0BNETSCAPE2.0\x02\x01\x05\x00", 18), -1},
      // another application, and an application block of another size
      {std::string("!\xFF\x0B"
                   "ANIMEXTS1.0\x03\x01\x05\x00\x00",
                   19),
       -1},
      {std::string("!\xFF\x02xy\x03\x01\x05\x00\x00", 10), -1},
  };
  for (const Case& c : cases) {
    TGif gif;
    Load(gif, Header(2, 2, kFour) + c.block + ImageBlock(Plain(2, 2)) + ";");
    EXPECT_EQ(gif.RepeatCount(), c.expected) << c.block.size();
  }
}

TEST(GifDecoder, AcceptedVariantsOfTheFile) {
  const std::string image = ImageBlock(Plain(3, 3));
  const std::string cases[] = {
      Header(3, 3, kFour, "gif89a") + image + ";", Header(3, 3, kFour, "GIF87a") + image + ";",
      Header(3, 3, kFour) + image,                        // no trailer
      Header(3, 3, kFour) + image + std::string(1, '\0'), // a 0 byte ends it
  };
  for (const std::string& file : cases) {
    TGif gif;
    Load(gif, file);
    EXPECT_EQ(gif.CountImages(), 1);
    EXPECT_EQ(gif.Image(0).Pixels, Plain(3, 3).pixels);
  }
}

TEST(GifDecoder, FailuresBeforeTheFirstImage) {
  const std::string head = Header(3, 3, kFour);
  const std::string image = ImageBlock(Plain(3, 3));
  std::string truncated = head + image;
  truncated.resize(truncated.size() - 3); // inside the last data sub-block
  std::string noTable = Header(3, 3, {}) + image;
  std::string zero = head + ",";
  Put16(zero, 0);
  Put16(zero, 0);
  Put16(zero, 0);
  Put16(zero, 3);
  zero += std::string("\0\x02\0;", 4);
  std::string bigCode = image;
  bigCode[10] = 12; // minimum code size byte of the image: 13-bit codes
  std::string endAfterClear = head + ",";
  Put16(endAfterClear, 0);
  Put16(endAfterClear, 0);
  Put16(endAfterClear, 3);
  Put16(endAfterClear, 3);
  endAfterClear += std::string("\0\x02\x01\x2C\0;", 6); // codes 4, 5
  std::string codeTooHigh = head + ",";
  Put16(codeTooHigh, 0);
  Put16(codeTooHigh, 0);
  Put16(codeTooHigh, 3);
  Put16(codeTooHigh, 3);
  codeTooHigh += std::string("\0\x02\x02\xCC\x01\0;", 7); // codes 4, 1, 7: 7 > next code 6
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"GIF90a" + head.substr(6) + image, "TGif: Invalid GIF Signature Code"},
      {"", "TGif: Invalid GIF Signature Code"},
      {noTable, "TGif: No Local or Global Color Table for Image"},
      {head + "x", "TGif: Unknown Graphics Operation Code"},
      {head + std::string("!\xF9\x05\0\0\0\0\0\0", 9), "TGif: Invalid Extension Block Size"},
      {head + std::string("!\x01\x0B", 3), "TGif: Invalid Extension Block Size"},
      {head + std::string("!\xF9\x04\0\0\0\0\x01", 8), "TGif: Invalid Extension Block Terminator"},
      {head + std::string("!\xFA", 2) + image, "TGif: unknown extension: 00FA"},
      {head + ";", "TGif: No Image Description"},
      {head, "TGif: No Image Description"},
      {truncated, "TGif: Unexpected end of file"},
      {zero, "TGif: Zero width or height"},
      {head + bigCode, "TGif: Invalid LZW Code Size"},
      {endAfterClear, "TGif: Invalid LZW Data Format"},
      {codeTooHigh, "TGif: Invalid LZW Data Format"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoadError(c.file), c.message) << c.message;
}

TEST(GifDecoder, FailureAfterTheFirstImageEndsTheFile) {
  const std::string head = Header(3, 3, kFour);
  const std::string image = ImageBlock(Plain(3, 3));
  std::string second = ImageBlock(Plain(3, 3));
  second.resize(second.size() - 2);
  const std::string cases[] = {
      head + image + std::string("!\xFA", 2) + image,
      head + image + "x" + image,
      head + image + second,
  };
  for (const std::string& file : cases) {
    TGif gif;
    Load(gif, file);
    EXPECT_EQ(gif.CountImages(), 1);
  }
}

TEST(GifDecoder, CutDataLeavesColourZero) {
  // the image's data ends early at a sub-block boundary: the rest of the pixels stay 0
  Frame f = Plain(20, 20);
  std::fill(f.pixels.begin(), f.pixels.end(), 2);
  std::vector<uint8_t> data = LzwEncode(f.pixels, 2);
  std::string file = Header(20, 20, kFour) + ",";
  Put16(file, 0);
  Put16(file, 0);
  Put16(file, 20);
  Put16(file, 20);
  file += std::string("\0\x02\x03", 3);
  file.append(reinterpret_cast<const char*>(data.data()), 3);
  file += std::string("\0;", 2);
  TGif gif;
  Load(gif, file);
  const std::vector<uint8_t>& px = gif.Image(0).Pixels;
  EXPECT_EQ(px[0], 2);
  EXPECT_EQ(px[399], 0);
  EXPECT_GT(std::count(px.begin(), px.end(), 0), 300);
}

// What a damaged file must give: one of the fixed failure messages, or the images read
// before the damage, each the size its descriptor gives. Where loading succeeds, the strip
// is built at the screen's size per frame, or refused as too large.
struct TDamagedLoad {
  std::string Error; // empty when the file loaded
  std::vector<std::vector<uint8_t>> Pixels;
};

TDamagedLoad LoadDamaged(const std::string& bytes) {
  TDamagedLoad result;
  TGif gif;
  try {
    Load(gif, bytes);
  } catch (const EInvalidGraphicOperation& e) {
    result.Error = e.GetMessage();
    // A fixed message, or the label of an extension the reader does not know.
    bool known = result.Error.size() == 29 && result.Error.starts_with("TGif: unknown extension: ");
    for (int n = 1; n <= geNextMessage; ++n)
      known = known || result.Error == std::string("TGif: ") + GifErrorMessage(n);
    EXPECT_TRUE(known) << result.Error;
    return result;
  }
  EXPECT_GE(gif.CountImages(), 1);
  for (int32_t k = 0; k < gif.CountImages(); ++k) {
    const TGifImageDescriptor& image = gif.Image(k);
    EXPECT_EQ(image.Pixels.size(),
              static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
    result.Pixels.push_back(image.Pixels);
  }
  TBitmap strip;
  std::unique_ptr<TBitmap> mask;
  try {
    gif.BuildStrip(&strip, &mask);
    EXPECT_EQ(strip.GetWidth(), gif.CountImages() * gif.ScreenWidth());
    EXPECT_EQ(strip.GetHeight(), gif.ScreenHeight());
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.GetMessage(), std::string("TGif: ") + GifErrorMessage(geTooLarge));
  }
  return result;
}

// Whether pixels are the frame's own, each one read or left at colour 0.
bool PartOf(const std::vector<uint8_t>& pixels, const Frame& frame) {
  if (pixels.size() != frame.pixels.size()) return false;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] != frame.pixels[i] && pixels[i] != 0) return false;
  return true;
}

TEST(GifDecoder, DamagedFilesGiveTheirErrorOrTheImagesBeforeTheDamage) {
  // Every prefix and many single-byte changes of a two-frame file: a clean failure, or
  // the images read. Once the first image is whole, what follows it cannot take it away.
  Frame a = Plain(9, 7);
  a.hasControl = true;
  a.transparent = 1;
  Frame b = Plain(5, 5);
  b.interlaced = true;
  b.left = 6;
  b.top = 4;
  const std::string beforeA = Header(9, 7, kFour) + Netscape(0);
  const size_t firstEnd = beforeA.size() + ImageBlock(a).size();
  const std::string file = beforeA + ImageBlock(a) + ImageBlock(b) + ";";
  for (size_t n = 0; n <= file.size(); ++n) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    const TDamagedLoad load = LoadDamaged(file.substr(0, n));
    if (n >= firstEnd) {
      ASSERT_EQ(load.Error, "");
      EXPECT_EQ(load.Pixels[0], a.pixels);
    }
    if (!load.Pixels.empty()) {
      EXPECT_TRUE(PartOf(load.Pixels[0], a));
    }
    if (load.Pixels.size() > 1) {
      EXPECT_TRUE(PartOf(load.Pixels[1], b));
    }
    if (n == file.size()) {
      EXPECT_EQ(load.Pixels, (std::vector<std::vector<uint8_t>>{a.pixels, b.pixels}));
    }
  }
  for (size_t i = 0; i < file.size(); ++i)
    for (int v : {0x00, 0x0F, 0x80, 0xFF}) {
      SCOPED_TRACE("byte " + std::to_string(i) + " set to " + std::to_string(v));
      std::string damaged = file;
      damaged[i] = static_cast<char>(v);
      const TDamagedLoad load = LoadDamaged(damaged);
      if (i >= firstEnd) {
        ASSERT_EQ(load.Error, "");
        EXPECT_EQ(load.Pixels[0], a.pixels);
      }
    }
}

TEST(GifDecoder, HugeClaimedSizesAreRefused) {
  // a few bytes may not make the reader allocate gigabytes
  std::string file = Header(65535, 65535, kFour) + ",";
  Put16(file, 0);
  Put16(file, 0);
  Put16(file, 65535);
  Put16(file, 65535);
  file += std::string("\0\x02\x01\x04\0;", 6);
  EXPECT_EQ(LoadError(file), "TGif: Animated GIF too large");
}

TEST(GifDecoder, StripComposesFrames) {
  // screen 4 x 2; frame 0 full, transparent index 3 and disposal 2 over (1,0)-(2,0);
  // frame 1 paints (2,1) red and leaves the rest to frame 0's picture
  Frame a;
  a.width = 4;
  a.height = 2;
  a.pixels = {0, 3, 3, 1, 2, 2, 2, 2};
  a.hasControl = true;
  a.transparent = 3;
  a.disposal = 2;
  a.left = 0;
  Frame b;
  b.left = 2;
  b.top = 1;
  b.width = 3; // reaches beyond the screen's right edge: cut
  b.height = 1;
  b.pixels = {0, 1, 1};
  std::string file = Header(4, 2, kFour) + ImageBlock(a) + ImageBlock(b) + ";";
  TGif gif;
  Load(gif, file);
  TBitmap strip;
  std::unique_ptr<TBitmap> mask;
  gif.BuildStrip(&strip, &mask);
  ASSERT_TRUE(mask);
  EXPECT_EQ(strip.GetPixelFormat(), TPixelFormat::pf32bit);
  EXPECT_TRUE(mask->GetMonochrome());
  ASSERT_EQ(strip.GetWidth(), 8);
  ASSERT_EQ(strip.GetHeight(), 2);
  const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, K = 0;
  const std::vector<uint32_t> colours[2] = {{R, K, K, G, R, K, K, G}, {B, B, B, B, B, B, R, G}};
  const uint32_t W = 0xFFFFFF;
  // frame 1's mask: frame 0's rectangle (all of it) becomes transparent (disposal 2),
  // then the pixels frame 1 paints are opaque
  const std::vector<uint32_t> masks[2] = {{K, W, W, K, W, W, W, W}, {K, K, K, K, W, W, K, K}};
  for (int y = 0; y < 2; ++y) {
    std::vector<uint32_t> all = strip.ReadPixels(), allMask = mask->ReadPixels();
    std::vector<uint32_t> c(all.begin() + 8 * y, all.begin() + 8 * y + 8);
    std::vector<uint32_t> m(allMask.begin() + 8 * y, allMask.begin() + 8 * y + 8);
    EXPECT_EQ(c, colours[y]) << y;
    EXPECT_EQ(m, masks[y]) << y;
  }

  TGif opaque;
  Load(opaque, Header(4, 2, kFour) + ImageBlock(b) + ";");
  opaque.BuildStrip(&strip, &mask);
  EXPECT_EQ(mask, nullptr);
}

TEST(GifDecoder, StripOfAnEmptyScreen) {
  // a logical screen 0 pixels wide: every frame is cut away, the strip is empty
  TGif gif;
  Load(gif, Header(0, 3, kFour) + ImageBlock(Plain(2, 2)) + ImageBlock(Plain(2, 2)) + ";");
  TBitmap strip;
  std::unique_ptr<TBitmap> mask;
  gif.BuildStrip(&strip, &mask);
  EXPECT_TRUE(strip.Empty());
}

TEST(GifDecoder, StripSizeLimit) {
  // 10000 x 5000 pixels: 150,000,054 bytes; refused with transparency only. The frame
  // carries enough data to fill a picture of that size.
  Frame f = Plain(10000, 8);
  uint32_t random = 1;
  for (uint8_t& p : f.pixels) {
    random = random * 1103515245u + 12345u;
    p = static_cast<uint8_t>((random >> 16) & 3);
  }
  std::string plain = Header(10000, 5000, kFour) + ImageBlock(f) + ";";
  f.hasControl = true;
  f.transparent = 0;
  std::string masked = Header(10000, 5000, kFour) + ImageBlock(f) + ";";
  TGif gif;
  Load(gif, masked);
  TBitmap strip;
  std::unique_ptr<TBitmap> mask;
  try {
    gif.BuildStrip(&strip, &mask);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.GetMessage(), "TGif: Animated GIF too large");
  }
  Load(gif, plain);
  ASSERT_GE(gif.PixelBudget(), int64_t{10000} * 5000);
  gif.BuildStrip(&strip, &mask);
  EXPECT_EQ(strip.GetWidth(), 10000);
}

namespace {

// A frame block of W x H pixels whose LZW data is Data (minimum code size 2).
std::string DeclaredFrame(int w, int h, const std::string& data) {
  std::string block = ",";
  Put16(block, 0);
  Put16(block, 0);
  Put16(block, w);
  Put16(block, h);
  block += std::string("\0\x02", 2);
  for (size_t at = 0; at < data.size(); at += 255) {
    const std::string piece = data.substr(at, 255);
    block += static_cast<char>(piece.size());
    block += piece;
  }
  return block + std::string(1, '\0');
}

} // namespace

TEST(GifDecoder, DeclaredSizesAreBoundedByTheDataPresent) {
  // 113 bytes declaring seven frames of 45 x 28928 pixels on a screen of that size: the
  // sizes claim seven times 1.3 million pixels that the data cannot fill
  std::ifstream in(std::string(VELLUMOR_SOURCE_DIR) + "/htmlview/tests/data/gif-huge-screen.gif",
                   std::ios::binary);
  const std::string huge((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(huge.size(), 113u);
  TGif gif;
  try {
    Load(gif, huge);
    ADD_FAILURE() << "decoded";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.GetMessage(), "TGif: Animated GIF too large");
  }
  EXPECT_EQ(gif.CountImages(), 0);
  EXPECT_EQ(gif.PixelBudget(), int64_t{1} << 20); // a small file may claim a megapixel

  // the same frame with all its data present is read whole
  std::vector<uint8_t> ones(size_t{45} * 28928, 1);
  std::vector<uint8_t> lzw = LzwEncode(ones, 2);
  const std::string full = Header(45, 28928, kFour) +
                           DeclaredFrame(45, 28928, std::string(lzw.begin(), lzw.end())) + ";";
  Load(gif, full);
  EXPECT_EQ(gif.PixelBudget(), 4096 * static_cast<int64_t>(full.size()));
  ASSERT_EQ(gif.CountImages(), 1);
  EXPECT_EQ(gif.Image(0).Pixels.size(), ones.size());
  EXPECT_EQ(gif.Image(0).Pixels.back(), 1);
  TBitmap strip;
  std::unique_ptr<TBitmap> mask;
  gif.BuildStrip(&strip, &mask);
  EXPECT_EQ(strip.GetHeight(), 28928);

  // what the sizes may claim, against the pixels the reader holds and composes
  struct Case {
    std::string file;
    bool read;      // the images are read
    int32_t images; // how many
    bool strip;     // the strip is built
  };
  const Case cases[] = {
      // data cut short: up to a megapixel still shows, with colour 0 for the rest
      {Header(1024, 1024, kFour) + DeclaredFrame(1024, 1024, "") + ";", true, 1, true},
      {Header(1025, 1024, kFour) + DeclaredFrame(1025, 1024, "") + ";", false, 0, false},
      // a small frame on a screen larger than the data can fill
      {Header(45, 28928, kFour) + ImageBlock(Plain(1, 1)) + ";", true, 1, false},
      // frames that each fit but together claim more than a megapixel: the file ends
      // after the first
      {Header(1024, 600, kFour) + DeclaredFrame(1024, 600, "") + DeclaredFrame(1024, 600, "") + ";",
       true, 1, true},
  };
  for (const Case& c : cases) {
    TGif g;
    try {
      Load(g, c.file);
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_FALSE(c.read) << c.file.size();
      EXPECT_EQ(e.GetMessage(), "TGif: Animated GIF too large");
      continue;
    }
    EXPECT_TRUE(c.read) << c.file.size();
    EXPECT_EQ(g.CountImages(), c.images) << c.file.size();
    int64_t held = 0;
    for (int32_t i = 0; i < g.CountImages(); ++i)
      held += static_cast<int64_t>(g.Image(i).Pixels.size());
    EXPECT_LE(held, g.PixelBudget());
    try {
      g.BuildStrip(&strip, &mask);
      EXPECT_TRUE(c.strip) << c.file.size();
      EXPECT_LE(int64_t{strip.GetWidth()} * strip.GetHeight(), g.PixelBudget());
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_FALSE(c.strip) << c.file.size();
      EXPECT_EQ(e.GetMessage(), "TGif: Animated GIF too large");
    }
  }
}
