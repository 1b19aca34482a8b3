// Fuzz target of the viewer's image reading: the input is decoded as a GIF (all frames
// composed into the strip, the first frame cut out) and loaded by the image loader as a
// BMP or JPEG file; each either gives a picture or nothing, and never crashes.
#include "htmlview/GifAnimation.h"
#include "htmlview/HtmlBase.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  TMemoryStream s;
  if (size) s.WriteBuffer(data, static_cast<int64_t>(size));
  bool single = false;
  if (auto gif = DecodeGifImage(single, &s)) {
    gif->GetFirstFrameBitmap();
    gif->GetFirstFrameMask();
  }
  uint8_t transparency = 1;
  std::unique_ptr<TBitmap> mask;
  LoadImageStream(&s, transparency, mask);
  return 0;
}
