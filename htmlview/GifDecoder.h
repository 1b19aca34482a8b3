// The GIF reader of the viewer: reads a whole GIF 87a or 89a file into memory (logical
// screen, colour tables, every image decoded from LZW into one byte per pixel, and the
// extensions before each image, with the "NETSCAPE" repeat count) and composes all
// frames side by side into one strip bitmap for the animated-image layer. It draws
// nothing itself. Every failure raises EInvalidGraphicOperation "TGif: " plus one of the
// fixed messages below; the animated-image layer turns that into "no image".
#pragma once

#include "platform/framework/Graphics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The fixed failure messages by number ("TGif: %s").
enum TGifError : int {
  geNone = 0,
  geInvalidSignature = 1,
  geNoColorTable = 2,
  geUnknownExtensionType = 3,
  geUnknownOpCode = 4,
  geInvalidExtensionSize = 5,
  geSpecialMessage = 6,
  geInvalidTerminator = 7,
  geInvalidIntegerSize = 8,
  geNoTerminator = 9,
  geExtensionOrder = 10,
  geInvalidImageIndex = 11,
  geInvalidCodeSize = 12,
  geInvalidLzwData = 13,
  geLzwOverflow = 14,
  geOutOfRange = 15,
  geNilPointer = 16,
  geInvalidTableSize = 17,
  geNoImage = 18,
  geInvalidBitmapImage = 19,
  geInvalidTableIndex = 20,
  geInvalidInterlacePass = 21,
  geInvalidBitmap = 22,
  geTooManyColors = 23,
  geUnexpectedEof = 24,
  geTooLarge = 25,
  geZeroSize = 26,
  geNextMessage = 27,
};

// The text of message number n (0..27).
const char* GifErrorMessage(int n);

// Extension labels.
constexpr uint8_t gifGraphicControl = 0xF9;
constexpr uint8_t gifComment = 0xFE;
constexpr uint8_t gifPlainText = 0x01;
constexpr uint8_t gifApplication = 0xFF;

// One extension block; which fields are filled depends on Label.
struct TGifExtension {
  uint8_t Label = 0;
  // graphic control
  uint8_t BlockSize = 0;
  uint8_t Disposal = 0;
  bool UserInput = false;
  bool TransparentFlag = false;
  uint16_t Delay = 0; // hundredths of a second
  uint8_t TransparentIndex = 0;
  // plain text
  uint16_t GridLeft = 0, GridTop = 0, GridWidth = 0, GridHeight = 0;
  uint8_t CellWidth = 0, CellHeight = 0, ForegroundIndex = 0, BackgroundIndex = 0;
  // application
  std::string Identifier;     // 8 bytes
  std::string Authentication; // 3 bytes
  // comment, plain text and application data: the sub-blocks (1 to 255 bytes each)
  std::vector<std::string> SubBlocks;
};

// A colour table: Count entries of 0x00BBGGRR (red in the low byte); the rest are 0.
struct TGifColorTable {
  int32_t Count = 0;
  std::array<int32_t, 256> Entries{};
};

struct TGifScreenDescriptor {
  int32_t Width = 0, Height = 0;
  bool GlobalColorTable = false;
  int32_t ColorResolution = 0;
  bool Sorted = false;
  int32_t GlobalTableSize = 0;
  uint8_t BackgroundIndex = 0;
  uint8_t AspectRatio = 0;
  int32_t GlobalTableIndex = -1;
};

struct TGifImageDescriptor {
  int32_t Index = 0;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool LocalColorTable = false;
  bool Interlaced = false;
  bool Sorted = false;
  int32_t LocalTableSize = 0;
  int32_t ColorTableIndex = -1;
  uint8_t LzwMinSize = 0;
  int64_t PixelCount = 0;
  std::vector<uint8_t> Pixels; // row by row, one colour index per pixel
  std::vector<std::unique_ptr<TGifExtension>> Extensions;
};

class TGif : public TObject {
public:
  TGif();
  ~TGif() override;

  // Reads the whole GIF from the stream's start. Raises EInvalidGraphicOperation
  // "TGif: ..." when no image could be read; a failure after the first complete image
  // ends the file there quietly.
  void ReadStream(TStream* stream);
  void ResetAll();

  int32_t CountImages() const { return static_cast<int32_t>(FImages.size()); }
  int32_t ScreenWidth() const { return FScreen.Width; }
  int32_t ScreenHeight() const { return FScreen.Height; }
  const std::string& Signature() const { return FSignature; }
  const TGifScreenDescriptor& Screen() const { return FScreen; }
  const TGifImageDescriptor& Image(int32_t index) const;
  const TGifColorTable& ColorTable(int32_t index) const {
    return FColorTables.at(static_cast<size_t>(index));
  }
  int32_t RepeatCount() const { return FRepeatCount; }
  // The most pixels the images of the file read last may hold together, and the most its
  // strip may hold: 4096 for every byte of the file (about the most that its LZW codes
  // can stand for), at least a megapixel, and never more than the largest strip. A file
  // that declares more than its data can fill is refused with message 25, so that the
  // work of reading it grows with the data present, not with the sizes it declares.
  int64_t PixelBudget() const { return FPixelBudget; }

  // Frame queries; an index outside the image list raises message 15.
  int32_t FrameLeft(int32_t index) const { return Image(index).Left; }
  int32_t FrameTop(int32_t index) const { return Image(index).Top; }
  int32_t FrameWidth(int32_t index) const { return Image(index).Width; }
  int32_t FrameHeight(int32_t index) const { return Image(index).Height; }
  // The graphic control delay in hundredths of a second when above 0, else 1.
  int32_t FrameDelay(int32_t index) const;
  // The disposal method 0..3 (0 without a graphic control extension).
  int32_t FrameDisposal(int32_t index) const;
  // The transparent colour index, or -1 when the frame has none.
  int32_t FrameTransparentIndex(int32_t index) const;
  // The frame's first graphic control extension, or null.
  const TGifExtension* GraphicControl(int32_t index) const;
  bool HasTransparency() const;

  // All frames composed into one true-colour strip in Strip (frame k in columns
  // k * ScreenWidth ..), each frame drawn over the one before; Mask receives the strip's
  // mask (white = transparent, black = opaque) when some frame is transparent, else null.
  // Raises message 25 when the strip would be too large or would hold more pixels than
  // PixelBudget.
  void BuildStrip(TBitmap* strip, std::unique_ptr<TBitmap>* mask) const;

private:
  uint8_t ReadByte();
  int32_t ReadInt(int size);
  void ReadBytes(uint8_t* out, size_t count);
  int32_t ReadColorTable(int32_t count);
  void ReadSubBlocks(std::vector<std::string>* blocks);
  void ReadImage();
  void ReadExtension();
  void DecodeImage(TGifImageDescriptor& image);

  std::vector<uint8_t> FInput; // the whole source while loading
  size_t FInputPos = 0;
  std::vector<uint8_t> FData; // the LZW data of the image being read
  std::string FSignature = "------";
  TGifScreenDescriptor FScreen;
  std::vector<std::unique_ptr<TGifImageDescriptor>> FImages;
  std::vector<TGifColorTable> FColorTables;
  std::vector<std::unique_ptr<TGifExtension>> FPending;
  int64_t FTotalPixels = 0;
  int64_t FPixelBudget = 0;
  int32_t FRepeatCount = -1;
};
