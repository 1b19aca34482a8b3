// Fuzz target of the image readers: the input is read as a BMP, a PNG, a JPEG (at 24 and
// at 8 bits per pixel) and an ICO file in turn; each either loads or raises
// EInvalidGraphic, and never reads past its input.
#include "platform/framework/Graphics.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  TBitmap bmp;
  TPngImage png;
  TJPEGImage jpg, jpg8;
  jpg8.SetPixelFormat(TJPEGPixelFormat::jf8Bit);
  TIcon ico;
  for (TGraphic* g :
       {static_cast<TGraphic*>(&bmp), static_cast<TGraphic*>(&png), static_cast<TGraphic*>(&jpg),
        static_cast<TGraphic*>(&jpg8), static_cast<TGraphic*>(&ico)}) {
    TMemoryStream s;
    if (size) s.WriteBuffer(data, static_cast<int64_t>(size));
    s.SetPosition(0);
    try {
      g->LoadFromStream(&s);
    } catch (const EInvalidGraphic&) {
    } catch (const EOutOfMemory&) {
    }
  }
  return 0;
}
