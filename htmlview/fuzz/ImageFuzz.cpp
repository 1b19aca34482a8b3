// Fuzz target of the viewer's image reading: the input is decoded as a GIF (all frames
// composed into the strip, the first frame cut out) and loaded by the image loader as a
// BMP or JPEG file; each either gives a picture or nothing, and never crashes. Run it with
// -max_len=65536: longer inputs are passed over.
#include "htmlview/GifAnimation.h"
#include "htmlview/HtmlBase.h"

#include <cstddef>
#include <cstdint>

namespace {

// Inputs longer than this are passed over: every header, table and frame kind fits in far
// less, and longer inputs only make each input slower.
constexpr size_t kMaxInputSize = 65536;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputSize) return 0;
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
