// The GIF reader: block loop, colour tables, extensions, LZW decoding with interlacing,
// and the composition of all frames into one strip bitmap.
#include "htmlview/GifDecoder.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kMessages[28] = {
    "no error",
    "Invalid GIF Signature Code",
    "No Local or Global Color Table for Image",
    "Unknown Graphics Extension Type",
    "Unknown Graphics Operation Code",
    "Invalid Extension Block Size",
    "[special message]",
    "Invalid Extension Block Terminator",
    "Invalid Integer Size",
    "No GIF Terminator Found",
    "Extension Block Out-Of-Order With Image Data",
    "Invalid Image Descriptor Index",
    "Invalid LZW Code Size",
    "Invalid LZW Data Format",
    "LZW Code Overflow",
    "Value Out Of Range",
    "NIL Pointer assigned",
    "Invalid Color Table Size",
    "No Image Description",
    "Invalid Bitmap Image",
    "Invalid Color Table Index",
    "Invalid Interlace Pass",
    "Invalid Bitmap",
    "Too Many Colors In Bitmap",
    "Unexpected end of file",
    "Animated GIF too large",
    "Zero width or height",
    "next message",
};

[[noreturn]] void GifFail(const std::string& text) {
  throw EInvalidGraphicOperation("TGif: " + text);
}

[[noreturn]] void GifFail(int n) {
  GifFail(std::string(GifErrorMessage(n)));
}

// Size limits of the strip (24-bit BMP bytes), with and without a mask.
constexpr uint64_t kMaxStripBytes = 200000000;
constexpr uint64_t kMaxMaskedStripBytes = 100000000;

// The pixels of all images of one file together may not exceed what the largest strip
// holds, so that a small damaged file cannot claim gigabytes of pixel buffers.
constexpr int64_t kMaxTotalPixels = static_cast<int64_t>(kMaxStripBytes / 3);

// What the sizes a file declares may claim for each byte of the file: one LZW code of at
// most 12 bits stands for at most 4096 pixels. Files of any size may claim a megapixel,
// so that a picture whose data was cut short still shows.
constexpr int64_t kPixelsPerInputByte = 4096;
constexpr int64_t kMinPixelBudget = int64_t{1} << 20;

constexpr int64_t kMaxBitmapSide = 32767;

constexpr int kMaxCodes = 4096;

// Interlace passes 1..4: first row and row step.
constexpr int32_t kPassStart[5] = {0, 0, 4, 2, 1};
constexpr int32_t kPassStep[5] = {0, 8, 8, 4, 2};

// Writes decoded pixels into an image's buffer row by row, following the interlace
// passes; counts the pixels so that decoding can stop once the image is full.
class TPixelWriter {
public:
  explicit TPixelWriter(TGifImageDescriptor& image)
      : FImage(image), FPass(image.Interlaced ? 1 : 0) {}

  bool Full() const { return FWritten >= FImage.PixelCount; }

  void Put(uint8_t pixel) {
    int64_t at = static_cast<int64_t>(FImage.Width) * FRow + FColumn;
    if (at >= 0 && at < FImage.PixelCount) FImage.Pixels[static_cast<size_t>(at)] = pixel;
    ++FWritten;
    if (++FColumn < FImage.Width) return;
    FColumn = 0;
    if (FPass == 0) {
      ++FRow;
      return;
    }
    FRow += kPassStep[FPass];
    while (FRow >= FImage.Height) {
      FPass = FPass % 4 + 1;
      if (FPass < 1 || FPass > 4) GifFail(geInvalidInterlacePass);
      FRow = kPassStart[FPass];
    }
  }

private:
  TGifImageDescriptor& FImage;
  int FPass; // 0 without interlacing, else 1..4
  int32_t FRow = 0;
  int32_t FColumn = 0;
  int64_t FWritten = 0;
};

} // namespace

const char* GifErrorMessage(int n) {
  return n >= 0 && n < 28 ? kMessages[n] : kMessages[0];
}

TGif::TGif() = default;
TGif::~TGif() = default;

void TGif::ResetAll() {
  FInput.clear();
  FInput.shrink_to_fit();
  FInputPos = 0;
  FData.clear();
  FData.shrink_to_fit();
  FSignature = "------";
  FScreen = TGifScreenDescriptor();
  FImages.clear();
  FColorTables.clear();
  FPending.clear();
  FTotalPixels = 0;
  FPixelBudget = 0;
  FRepeatCount = -1;
}

// Header fields past the end of the input read as 0.
uint8_t TGif::ReadByte() {
  return FInputPos < FInput.size() ? FInput[FInputPos++] : 0;
}

int32_t TGif::ReadInt(int size) {
  if (size == 1) return ReadByte();
  if (size == 2) {
    int32_t lo = ReadByte();
    return lo | (ReadByte() << 8);
  }
  GifFail(geInvalidIntegerSize);
}

void TGif::ReadBytes(uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i)
    out[i] = ReadByte();
}

int32_t TGif::ReadColorTable(int32_t count) {
  TGifColorTable table;
  table.Count = count;
  for (int32_t i = 0; i < count; ++i) {
    int32_t r = ReadByte();
    int32_t g = ReadByte();
    int32_t b = ReadByte();
    table.Entries[static_cast<size_t>(i)] = r | (g << 8) | (b << 16);
  }
  FColorTables.push_back(table);
  return static_cast<int32_t>(FColorTables.size()) - 1;
}

// Data sub-blocks up to the 0 length byte; into blocks when given, else into the LZW
// data stream. A block shorter than its length byte raises message 24.
void TGif::ReadSubBlocks(std::vector<std::string>* blocks) {
  for (;;) {
    size_t n = ReadByte();
    if (n == 0) return;
    if (FInput.size() - FInputPos < n) GifFail(geUnexpectedEof);
    const uint8_t* p = FInput.data() + FInputPos;
    if (blocks)
      blocks->emplace_back(reinterpret_cast<const char*>(p), n);
    else
      FData.insert(FData.end(), p, p + n);
    FInputPos += n;
  }
}

const TGifImageDescriptor& TGif::Image(int32_t index) const {
  if (index < 0 || index >= CountImages()) GifFail(geOutOfRange);
  return *FImages[static_cast<size_t>(index)];
}

void TGif::ReadStream(TStream* stream) {
  ResetAll();
  stream->SetPosition(0);
  int64_t size = stream->GetSize();
  FInput.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  if (!FInput.empty()) {
    int32_t got = stream->Read(FInput.data(), static_cast<int32_t>(FInput.size()));
    FInput.resize(static_cast<size_t>(std::max(0, got)));
  }
  FPixelBudget =
      std::min(kMaxTotalPixels, std::max(kMinPixelBudget, kPixelsPerInputByte *
                                                              static_cast<int64_t>(FInput.size())));

  FSignature.assign(6, '\0');
  ReadBytes(reinterpret_cast<uint8_t*>(FSignature.data()), 6);
  std::string upper = UpperCase(FSignature);
  if (upper != "GIF87A" && upper != "GIF89A") GifFail(geInvalidSignature);

  FScreen.Width = ReadInt(2);
  FScreen.Height = ReadInt(2);
  uint8_t packed = ReadByte();
  FScreen.GlobalColorTable = (packed & 0x80) != 0;
  FScreen.ColorResolution = ((packed >> 4) & 7) + 1;
  FScreen.Sorted = (packed & 0x08) != 0;
  FScreen.GlobalTableSize = 1 << ((packed & 7) + 1);
  FScreen.BackgroundIndex = ReadByte();
  FScreen.AspectRatio = ReadByte();
  if (FScreen.GlobalColorTable) FScreen.GlobalTableIndex = ReadColorTable(FScreen.GlobalTableSize);

  for (;;) {
    const size_t complete = FImages.size();
    try {
      uint8_t code = ReadByte();
      if (code == 0 || code == ';') break;
      if (code == ',')
        ReadImage();
      else if (code == '!')
        ReadExtension();
      else
        GifFail(geUnknownOpCode);
    } catch (const Exception&) {
      // An image that was not finished leaves no descriptor behind.
      FImages.resize(complete);
      if (FImages.empty()) throw;
      break;
    }
  }
  if (FImages.empty()) GifFail(geNoImage);
  FInput.clear();
  FInput.shrink_to_fit();
  FInputPos = 0;
  FData.clear();
  FData.shrink_to_fit();
  FPending.clear();
}

void TGif::ReadImage() {
  auto image = std::make_unique<TGifImageDescriptor>();
  image->Index = CountImages();
  image->Extensions = std::move(FPending);
  FPending.clear();
  FData.clear();
  FImages.push_back(std::move(image));
  TGifImageDescriptor& im = *FImages.back();

  im.Left = ReadInt(2);
  im.Top = ReadInt(2);
  im.Width = ReadInt(2);
  im.Height = std::min(ReadInt(2), FScreen.Height);
  uint8_t packed = ReadByte();
  im.LocalColorTable = (packed & 0x80) != 0;
  im.Interlaced = (packed & 0x40) != 0;
  im.Sorted = (packed & 0x20) != 0;
  im.LocalTableSize = 1 << ((packed & 7) + 1);
  if (im.LocalColorTable)
    im.ColorTableIndex = ReadColorTable(im.LocalTableSize);
  else
    im.ColorTableIndex = FScreen.GlobalTableIndex;
  if (im.ColorTableIndex < 0) GifFail(geNoColorTable);
  im.LzwMinSize = ReadByte();
  ReadSubBlocks(nullptr);

  im.PixelCount = static_cast<int64_t>(im.Width) * im.Height;
  if (im.PixelCount == 0) GifFail(geZeroSize);
  if (im.PixelCount > FPixelBudget - FTotalPixels) GifFail(geTooLarge);
  FTotalPixels += im.PixelCount;
  im.Pixels.assign(static_cast<size_t>(im.PixelCount), 0);
  DecodeImage(im);
}

void TGif::ReadExtension() {
  FPending.push_back(std::make_unique<TGifExtension>());
  TGifExtension& e = *FPending.back();
  e.Label = ReadByte();
  switch (e.Label) {
  case gifGraphicControl: {
    e.BlockSize = ReadByte();
    if (e.BlockSize != 4) GifFail(geInvalidExtensionSize);
    uint8_t packed = ReadByte();
    e.Disposal = (packed >> 2) & 7;
    e.UserInput = (packed & 2) != 0;
    e.TransparentFlag = (packed & 1) != 0;
    e.Delay = static_cast<uint16_t>(ReadInt(2));
    e.TransparentIndex = ReadByte();
    if (ReadByte() != 0) GifFail(geInvalidTerminator);
    break;
  }
  case gifComment:
    ReadSubBlocks(&e.SubBlocks);
    break;
  case gifPlainText:
    e.BlockSize = ReadByte();
    if (e.BlockSize != 12) GifFail(geInvalidExtensionSize);
    e.GridLeft = static_cast<uint16_t>(ReadInt(2));
    e.GridTop = static_cast<uint16_t>(ReadInt(2));
    e.GridWidth = static_cast<uint16_t>(ReadInt(2));
    e.GridHeight = static_cast<uint16_t>(ReadInt(2));
    e.CellWidth = ReadByte();
    e.CellHeight = ReadByte();
    e.ForegroundIndex = ReadByte();
    e.BackgroundIndex = ReadByte();
    ReadSubBlocks(&e.SubBlocks);
    break;
  case gifApplication:
    e.BlockSize = ReadByte();
    if (e.BlockSize == 11) {
      e.Identifier.assign(8, '\0');
      ReadBytes(reinterpret_cast<uint8_t*>(e.Identifier.data()), 8);
      e.Authentication.assign(3, '\0');
      ReadBytes(reinterpret_cast<uint8_t*>(e.Authentication.data()), 3);
      ReadSubBlocks(&e.SubBlocks);
      if (e.Identifier == "NETSCAPE" && !e.SubBlocks.empty() && e.SubBlocks[0].size() == 3) {
        const std::string& b = e.SubBlocks[0];
        FRepeatCount = static_cast<uint8_t>(b[1]) | (static_cast<uint8_t>(b[2]) << 8);
      }
    } else {
      FInputPos = std::min(FInput.size(), FInputPos + e.BlockSize);
      ReadSubBlocks(&e.SubBlocks);
    }
    break;
  default:
    GifFail("unknown extension: " + IntToHex(e.Label, 4));
  }
}

// LZW decoding of one image into its (zero-filled) pixel buffer. Codes are packed least
// significant bit first; missing data reads as zero bits, so the rest of a cut image
// stays colour index 0. Decoding stops at the end code, when the data is used up, or
// once every pixel of the image has been written.
void TGif::DecodeImage(TGifImageDescriptor& image) {
  if (image.PixelCount <= 0) GifFail(geInvalidImageIndex);
  const int minSize = image.LzwMinSize;
  if (minSize + 1 > 12) GifFail(geInvalidCodeSize);
  const int clearCode = 1 << minSize;
  const int endCode = clearCode + 1;

  std::vector<uint16_t> prefix(kMaxCodes, 0);
  std::vector<uint8_t> suffix(kMaxCodes, 0);
  for (int i = 0; i < clearCode && i < kMaxCodes; ++i)
    suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  std::vector<uint8_t> stack(kMaxCodes + 1);

  size_t dataPos = 0;
  uint32_t bits = 0;
  int bitCount = 0;
  int codeSize = minSize + 1;
  int nextCode = endCode + 1;
  int maxCode = 1 << codeSize;

  auto haveMore = [&]() { return dataPos < FData.size() || bitCount >= codeSize; };
  auto readCode = [&]() {
    while (bitCount < codeSize) {
      uint32_t byte = dataPos < FData.size() ? FData[dataPos++] : 0;
      bits |= byte << bitCount;
      bitCount += 8;
    }
    if (codeSize > 12) GifFail(geInvalidCodeSize);
    int code = static_cast<int>(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    bitCount -= codeSize;
    return code;
  };
  auto firstOf = [&](int code) {
    while (code > endCode)
      code = prefix[static_cast<size_t>(code)];
    return static_cast<uint8_t>(code);
  };
  // Pushes the string of code in reverse; returns its length.
  auto expand = [&](int code) {
    size_t n = 0;
    while (code > endCode && n < kMaxCodes) {
      stack[n++] = suffix[static_cast<size_t>(code)];
      code = prefix[static_cast<size_t>(code)];
    }
    stack[n++] = static_cast<uint8_t>(code);
    return n;
  };
  auto addCode = [&](int old, uint8_t first) {
    if (nextCode >= kMaxCodes) return;
    prefix[static_cast<size_t>(nextCode)] = static_cast<uint16_t>(old);
    suffix[static_cast<size_t>(nextCode)] = first;
    ++nextCode;
    if (nextCode >= maxCode && codeSize < 12) {
      maxCode *= 2;
      ++codeSize;
    }
  };

  TPixelWriter out(image);
  // Until a clear code comes, the table is in its cleared state and the first code is
  // taken as it would be after a clear code.
  bool afterClear = true;
  int old = 0;
  bool started = haveMore();
  int code = readCode();
  while (started && code != endCode && !out.Full()) {
    size_t n;
    if (code == clearCode || afterClear) {
      if (code == clearCode) {
        codeSize = minSize + 1;
        nextCode = endCode + 1;
        maxCode = 1 << codeSize;
        while (code == clearCode && haveMore())
          code = readCode();
        if (code == clearCode) break;
        if (code == endCode) GifFail(geInvalidLzwData);
      }
      if (code >= nextCode) code = 0;
      stack[0] = static_cast<uint8_t>(code);
      n = 1;
      afterClear = false;
    } else if (code < nextCode) {
      n = expand(code);
      addCode(old, stack[n - 1]);
    } else if (code == nextCode) {
      addCode(old, firstOf(old));
      n = expand(code);
    } else {
      GifFail(geInvalidLzwData);
    }
    old = code;
    while (n > 0 && !out.Full())
      out.Put(stack[--n]);
    if (!haveMore()) break;
    code = readCode();
  }
}

int32_t TGif::FrameDelay(int32_t index) const {
  const TGifExtension* gc = GraphicControl(index);
  return gc && gc->Delay > 0 ? gc->Delay : 1;
}

int32_t TGif::FrameDisposal(int32_t index) const {
  const TGifExtension* gc = GraphicControl(index);
  return gc ? (gc->Disposal & 3) : 0;
}

int32_t TGif::FrameTransparentIndex(int32_t index) const {
  const TGifExtension* gc = GraphicControl(index);
  return gc && gc->TransparentFlag ? gc->TransparentIndex : -1;
}

const TGifExtension* TGif::GraphicControl(int32_t index) const {
  for (const auto& e : Image(index).Extensions)
    if (e->Label == gifGraphicControl) return e.get();
  return nullptr;
}

bool TGif::HasTransparency() const {
  for (int32_t i = 0; i < CountImages(); ++i)
    if (FrameTransparentIndex(i) >= 0) return true;
  return false;
}

// The strip is W * N pixels wide and H high (W, H the logical screen, N the frames).
// Each frame is drawn over a copy of the previous cell; transparent pixels are black in
// the first frame and keep the previous frame's colour later. The mask marks them white;
// disposal 2 and 3 make the frame's rectangle transparent in the next frame's mask.
void TGif::BuildStrip(TBitmap* strip, std::unique_ptr<TBitmap>* mask) const {
  mask->reset();
  const int64_t w = FScreen.Width, h = FScreen.Height, n = CountImages();
  const bool masked = HasTransparency();
  uint64_t rowBytes = (static_cast<uint64_t>(3 * w * n) + 3) & ~uint64_t{3};
  uint64_t total = rowBytes * static_cast<uint64_t>(h) + 54;
  if (total > (masked ? kMaxMaskedStripBytes : kMaxStripBytes)) GifFail(geTooLarge);
  // the picture may not be larger than the file's data can fill
  if (w * n * h > FPixelBudget) GifFail(geTooLarge);
  // the window system's bitmaps have at most kMaxBitmapSide pixels a side
  if (w * n > kMaxBitmapSide || h > kMaxBitmapSide) GifFail(geTooLarge);

  const int64_t stripWidth = w * n;
  std::vector<uint32_t> colour(static_cast<size_t>(stripWidth * h), 0);
  std::vector<uint32_t> maskPixels;
  if (masked) maskPixels.assign(colour.size(), 0xFFFFFF);

  for (int64_t k = 0; k < n; ++k) {
    const TGifImageDescriptor& im = *FImages[static_cast<size_t>(k)];
    const TGifColorTable& table = FColorTables[static_cast<size_t>(im.ColorTableIndex)];
    const int32_t transparent = FrameTransparentIndex(static_cast<int32_t>(k));
    for (int64_t y = 0; y < im.Height && im.Top + y < h; ++y) {
      const uint8_t* src = &im.Pixels[static_cast<size_t>(y * im.Width)];
      const size_t rowAt = static_cast<size_t>((im.Top + y) * stripWidth + k * w + im.Left);
      for (int64_t x = 0; x < im.Width && im.Left + x < w; ++x) {
        const uint8_t p = src[x];
        const size_t at = rowAt + static_cast<size_t>(x);
        if (p != transparent) {
          // table entries are 0x00BBGGRR; strip pixels 0x00RRGGBB
          uint32_t c = static_cast<uint32_t>(table.Entries[p]);
          colour[at] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        } else if (k == 0) {
          colour[at] = 0;
        }
        if (masked && (k == 0 || p != transparent))
          maskPixels[at] = p == transparent ? 0xFFFFFF : 0;
      }
    }
    if (k + 1 < n && w > 0) {
      for (int64_t y = 0; y < h; ++y) {
        const size_t from = static_cast<size_t>(y * stripWidth + k * w);
        std::copy_n(&colour[from], w, &colour[from + static_cast<size_t>(w)]);
        if (masked) std::copy_n(&maskPixels[from], w, &maskPixels[from + static_cast<size_t>(w)]);
      }
      const int32_t disposal = FrameDisposal(static_cast<int32_t>(k));
      if (masked && (disposal == 2 || disposal == 3)) {
        const int64_t right = std::min<int64_t>(w, int64_t{im.Left} + im.Width);
        const int64_t bottom = std::min<int64_t>(h, int64_t{im.Top} + im.Height);
        for (int64_t y = im.Top; y < bottom; ++y)
          for (int64_t x = im.Left; x < right; ++x)
            maskPixels[static_cast<size_t>(y * stripWidth + (k + 1) * w + x)] = 0xFFFFFF;
      }
    }
  }

  // The strip is held in the window system's own 32-bit format, which takes the pixels
  // without a conversion; its size limit is that of the 24-bit picture.
  strip->SetPixelFormat(TPixelFormat::pf32bit);
  strip->SetPixels(static_cast<int32_t>(stripWidth), static_cast<int32_t>(h), colour.data());
  if (masked) {
    colour.clear();
    colour.shrink_to_fit();
    *mask = std::make_unique<TBitmap>();
    (*mask)->SetMonochrome(true);
    (*mask)->SetPixels(static_cast<int32_t>(stripWidth), static_cast<int32_t>(h),
                       maskPixels.data());
  }
}
