// Image formats beside the bitmap: icons (ICO files), PNG images through Cairo and JPEG
// images through libjpeg, and the picture with its registry of file formats.
#include "platform/framework/Graphics.h"
#include "platform/framework/GraphicsInternal.h"

#include "platform/rtl/SysUtils.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <vector>

using namespace graphics_detail;

// ---------------------------------------------------------------------------
// TIcon

TIcon::~TIcon() {
  if (FHandle) DestroyIcon(FHandle);
}

void TIcon::Assign(TPersistent* source) {
  if (auto* i = dynamic_cast<TIcon*>(source)) {
    // The icon is duplicated because each TIcon destroys its own handle; sharing one would destroy
    // it twice. An empty source empties this icon.
    if (i != this) SetHandle(i->FHandle ? CopyIcon(i->FHandle) : nullptr);
    return;
  }
  TGraphic::Assign(source);
}

namespace {
// The size is not stored but taken from the colour bitmap at each call. GetIconInfo creates copies
// of both bitmaps for its caller, so they must be deleted here or each size query would leak two.
// No icon gives 0 x 0.
SIZE IconSize(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return SIZE{0, 0};
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return SIZE{bm.bmWidth, bm.bmHeight};
}
} // namespace

int32_t TIcon::GetWidth() const {
  return IconSize(FHandle).cx;
}
int32_t TIcon::GetHeight() const {
  return IconSize(FHandle).cy;
}

void TIcon::SetWidth(int32_t) {
  throw EInvalidGraphicOperation("Cannot change the size of an icon");
}
void TIcon::SetHeight(int32_t) {
  throw EInvalidGraphicOperation("Cannot change the size of an icon");
}

void TIcon::Draw(TCanvas* canvas, const RECT& r) {
  if (FHandle)
    DrawIconEx(canvas->GetHandle(), r.left, r.top, FHandle, r.right - r.left, r.bottom - r.top, 0,
               nullptr, DI_NORMAL);
}

// Takes ownership of value and destroys the icon held before. Setting the handle already held does
// nothing, which keeps it from being destroyed and then stored.
void TIcon::SetHandle(HICON value) {
  if (value == FHandle) return;
  if (FHandle) DestroyIcon(FHandle);
  FHandle = value;
  Changed();
}

// The caller becomes the owner and must destroy the icon; this object is empty afterwards.
// OnChange is not raised.
HICON TIcon::ReleaseHandle() {
  HICON h = FHandle;
  FHandle = nullptr;
  return h;
}

namespace {

[[noreturn]] void BadIcon() {
  throw EInvalidGraphic("Icon image is not valid");
}

// An icon from 0x00RRGGBB pixels and a mask (true: transparent), both top row first.
HICON MakeIcon(int w, int h, const std::vector<uint32_t>& pixels, const std::vector<bool>& clear) {
  HBITMAP color = CreateBitmap(w, h, 1, 32, pixels.data());
  // CreateBitmap expects monochrome rows padded to 16 bits, unlike the 32 bits of a DIB: 33 pixels
  // take 6 bytes here. The leftmost pixel is the highest bit, so pixel 10 sets 0x20 in byte 1.
  int rowBytes = ((w + 15) / 16) * 2;
  std::vector<BYTE> maskBits(static_cast<size_t>(rowBytes) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (clear[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)])
        maskBits[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x / 8)] |=
            static_cast<BYTE>(0x80 >> (x % 8));
  HBITMAP mask = CreateBitmap(w, h, 1, 1, maskBits.data());
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so ours are deleted whether or not it succeeded, and
  // before the throw.
  DeleteObject(color);
  DeleteObject(mask);
  if (!icon) BadIcon();
  return icon;
}

} // namespace

// Reads an ICO file: the directory, then the largest image, a DIB with its AND mask below
// (the header's height counts both) or a PNG.
void TIcon::LoadFromStream(TStream* stream) {
  std::vector<unsigned char> d = ReadRest(stream);
  if (d.size() < 6 || Le16(&d[0]) != 0 || Le16(&d[2]) != 1 || Le16(&d[4]) == 0) BadIcon();
  size_t count = Le16(&d[4]);
  if (6 + count * 16 > d.size()) BadIcon();
  size_t best = 0;
  uint64_t bestArea = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* e = &d[6 + i * 16];
    // A directory byte cannot hold 256, so 0 stands for it. Entries of 16, 32 and 0 squared have
    // areas 256, 1024 and 65536, and the third wins; among equal areas the first is kept, whatever
    // their colour depth.
    uint64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    if (w * h > bestArea) {
      bestArea = w * h;
      best = i;
    }
  }
  const unsigned char* e = &d[6 + best * 16];
  uint32_t size = Le32(e + 8), offset = Le32(e + 12);
  // The offset is tested first so that the subtraction cannot wrap. The lower limit of 40 bytes
  // covers the header fields read below as well as the PNG signature.
  if (offset > d.size() || size > d.size() - offset || size < 40) BadIcon();
  const unsigned char* img = &d[offset];
  if (img[0] == 0x89 && img[1] == 'P' && img[2] == 'N' && img[3] == 'G') {
    TMemoryStream png;
    png.WriteBuffer(img, size);
    png.SetPosition(0);
    TPngImage p;
    p.LoadFromStream(&png);
    // Decoded onto the bitmap's background, the picture is shown whole.
    int w = p.GetWidth(), h = p.GetHeight();
    std::vector<uint32_t> px = p.GetBitmap()->ReadPixels();
    std::vector<bool> clear(px.size(), false);
    SetHandle(MakeIcon(w, h, px, clear));
    return;
  }
  uint32_t hsize = Le32(img);
  auto w = static_cast<int32_t>(Le32(img + 4));
  auto h2 = static_cast<int32_t>(Le32(img + 8));
  uint16_t bpp = Le16(img + 14);
  // The header's height counts the colour rows and the mask rows, so it has to be even and half of
  // it is the picture's height. The upper limits keep the later size products small.
  if (hsize < 40 || hsize > size || w <= 0 || w > 1024 || h2 <= 0 || h2 > 2048 || h2 % 2) BadIcon();
  if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32)) BadIcon();
  int h = h2 / 2;
  uint32_t colors = bpp <= 8 ? (Le32(img + 32) ? Le32(img + 32) : (1u << bpp)) : 0;
  if (colors > 256) BadIcon();
  uint64_t xorStride = ((static_cast<uint64_t>(w) * bpp + 31) / 32) * 4;
  uint64_t andStride = ((static_cast<uint64_t>(w) + 31) / 32) * 4;
  // Everything the image claims to hold (header, table, colour rows, mask rows) must fit into its
  // directory entry. The copies and pointers below rest on this one test.
  uint64_t need = hsize + colors * 4ull + (xorStride + andStride) * static_cast<uint64_t>(h);
  if (need > size) BadIcon();
  std::vector<unsigned char> info(hsize + 4 * 256, 0);
  std::memcpy(info.data(), img, hsize + colors * 4);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biSize = 40;
  bi->bmiHeader.biHeight = h;
  bi->bmiHeader.biCompression = BI_RGB;
  bi->bmiHeader.biClrUsed = colors;
  // GDI looks for the colour table right behind the 40 bytes that biSize now declares. After a
  // longer header, say 108 bytes, the table has to be moved up from offset 108 to 40.
  if (hsize > 40) std::memmove(info.data() + 40, img + hsize, colors * 4);
  const unsigned char* xorBits = img + hsize + colors * 4;
  const unsigned char* andBits = xorBits + xorStride * static_cast<uint64_t>(h);
  HBITMAP color = CreateBitmap(w, h, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // Lets GDI bring any depth to 32 bits. The positive height marks the rows as bottom-up, and
  // GetBitmapBits then returns them top row first, as MakeIcon wants them.
  SetDIBits(dc, color, 0, static_cast<UINT>(h), xorBits, bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  GetBitmapBits(color, static_cast<LONG>(px.size() * 4), px.data());
  DeleteObject(color);
  std::vector<bool> clear(px.size());
  // A 32-bit image whose alpha is used says with it what its mask may leave empty.
  bool alpha = false;
  // One nonzero alpha byte is enough to count alpha as used. If all are zero, the mask alone
  // decides; otherwise such an image would come out fully transparent.
  if (bpp == 32)
    for (uint64_t i = 0; i < xorStride * static_cast<uint64_t>(h) && !alpha; i += 4)
      alpha = xorBits[i + 3] != 0;
  for (int y = 0; y < h; ++y) {
    // The mask and the colour rows are stored bottom row first, so picture row y is file row h - 1
    // - y. With alpha in use, a pixel is transparent if its mask bit is set or its alpha is below
    // 128; the icon made here has no partial transparency.
    const unsigned char* row = andBits + andStride * static_cast<uint64_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      bool bit = (row[x / 8] >> (7 - x % 8)) & 1;
      if (alpha)
        bit = bit || xorBits[xorStride * static_cast<uint64_t>(h - 1 - y) + x * 4 + 3] < 128;
      clear[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = bit;
    }
  }
  SetHandle(MakeIcon(w, h, px, clear));
}

// Writes a file with a single 32-bit image. The transparency is stored twice, as alpha and as the
// mask, and both come from the icon's mask bitmap, so each pixel is either opaque or clear.
void TIcon::SaveToStream(TStream* stream) {
  if (!FHandle) throw EInvalidGraphicOperation("Cannot save an empty icon");
  ICONINFO info{};
  GetIconInfo(FHandle, &info);
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  int w = bm.bmWidth, h = bm.bmHeight;
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  GetBitmapBits(info.hbmColor, static_cast<LONG>(px.size() * 4), px.data());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info.hbmMask);
  uint32_t andStride = ((static_cast<uint32_t>(w) + 31) / 32) * 4;
  // For 32 x 32 pixels the mask rows take 4 bytes each, and the image 40 + 4096 + 128 = 4264
  // bytes.
  uint32_t image = 40 + static_cast<uint32_t>(w * h * 4) + andStride * static_cast<uint32_t>(h);
  std::vector<unsigned char> out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  out.push_back(static_cast<unsigned char>(w >= 256 ? 0 : w));
  out.push_back(static_cast<unsigned char>(h >= 256 ? 0 : h));
  out.push_back(0);
  out.push_back(0);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, image);
  // The image follows the 6 bytes of the file header and the one directory entry of 16.
  Put32(out, 22);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(w));
  // Twice the height, since the mask rows are counted too; LoadFromStream halves it again.
  Put32(out, static_cast<uint32_t>(h * 2));
  Put16(out, 1);
  Put16(out, 32);
  // The remaining 24 of the header's 40 bytes, all zero: no compression and no colour table.
  for (int i = 0; i < 6; ++i)
    Put32(out, 0);
  // The mask rows are collected apart because they belong behind all colour rows, while one pass
  // over the pixels produces both.
  std::vector<unsigned char> andRows;
  for (int y = h - 1; y >= 0; --y) {
    std::vector<unsigned char> row(andStride, 0);
    for (int x = 0; x < w; ++x) {
      bool clear = GetPixel(dc, x, y) == RGB(255, 255, 255);
      if (clear) row[static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
      uint32_t p = px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      Put32(out, (p & 0x00FFFFFFu) | (clear ? 0u : 0xFF000000u));
    }
    andRows.insert(andRows.end(), row.begin(), row.end());
  }
  out.insert(out.end(), andRows.begin(), andRows.end());
  // The mask bitmap must be out of the context before it can be deleted. Both bitmaps are copies
  // made by GetIconInfo and belong to this method.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  stream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

// ---------------------------------------------------------------------------
// Raster images

TRasterImage::TRasterImage() : FBitmap(std::make_unique<TBitmap>()) {}

// Copies the pixels into the FBitmap already held, so a pointer obtained from GetBitmap remains
// good. Sources that are neither a raster image nor a bitmap are left to the base class.
void TRasterImage::Assign(TPersistent* source) {
  if (auto* r = dynamic_cast<TRasterImage*>(source)) {
    FBitmap->Assign(r->FBitmap.get());
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    FBitmap->Assign(b);
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

namespace {

struct PngReader {
  const std::vector<unsigned char>* data;
  size_t pos;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // pos never passes the end, because it advances only after this test; the subtraction thus
  // cannot wrap. Data that ends early becomes a read error, which cairo reports in the surface's
  // status.
  if (r->data->size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data->data() + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WritePng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<unsigned char>*>(closure)->insert(
      static_cast<std::vector<unsigned char>*>(closure)->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

} // namespace

void TPngImage::LoadFromStream(TStream* stream) {
  std::vector<unsigned char> d = ReadRest(stream);
  PngReader reader{&d, 0};
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  // Cairo returns a surface object even on failure, so the status has to be asked, and the failed
  // surface is released like any other.
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    throw EInvalidGraphic("The PNG image is not valid");
  }
  // Convert to opaque pixels over white, as a bitmap shows them.
  int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(rgb);
  // White goes down first and the image is blended over it: transparent pixels come out white, and
  // half-transparent black comes out mid grey. The alpha channel does not survive loading.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(rgb);
  // Cairo chooses its own row stride, so the rows are repacked without padding for SetPixels. The
  // top byte of an RGB24 pixel is undefined and is masked off.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  const unsigned char* data = cairo_image_surface_get_data(rgb);
  int stride = cairo_image_surface_get_stride(rgb);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x] &
          0x00FFFFFFu;
  cairo_surface_destroy(rgb);
  cairo_surface_destroy(img);
  // SetPixels keeps the bitmap's current pixel format; if that has a colour table, the picture is
  // matched to it.
  FBitmap->SetPixels(w, h, pixels.data());
  Changed();
}

void TPngImage::SaveToStream(TStream* stream) {
  int w = FBitmap->GetWidth(), h = FBitmap->GetHeight();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  std::vector<uint32_t> pixels = FBitmap->ReadPixels();
  for (int y = 0; y < h; ++y)
    std::memcpy(data + static_cast<ptrdiff_t>(y) * stride,
                &pixels[static_cast<size_t>(y) * static_cast<size_t>(w)],
                static_cast<size_t>(w) * 4);
  // The pixels were written behind cairo's back; the flush before and this call after are what
  // cairo asks for around direct access.
  cairo_surface_mark_dirty(s);
  std::vector<unsigned char> out;
  cairo_status_t st = cairo_surface_write_to_png_stream(s, WritePng, &out);
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) throw EInvalidGraphicOperation("Cannot write the PNG image");
  // The stream is touched only after the whole image has been encoded, so a failed encoding leaves
  // no partial data in it.
  stream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

namespace {

struct JpegError {
  // Must remain the first member: libjpeg hands back a pointer to mgr, and JpegFail casts it to
  // the whole struct to find the jump buffer.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that its error exit does not return. The default one ends the process; this one
// jumps back into the JpegStep that is running, so libjpeg calls that can fail have to be made
// inside a step.
void JpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Replaces the handler that prints warnings and trace messages. Decoding goes on after a warning,
// so a damaged picture can still give a result.
void JpegSilent(j_common_ptr, int) {}

// Runs step, a run of libjpeg calls; false when libjpeg gave up on the way (its error exit
// jumps back here). This frame is the only one that calls setjmp and changes nothing after
// it, and step may hold no object with a destructor, since the jump leaves its frame without
// unwinding it: every C++ object lives in the callers, made and resized between the steps.
template <class Step>
bool JpegStep(JpegError& err, Step&& step) {
  if (setjmp(err.jump)) return false;
  step();
  return true;
}

// The pixels a JPEG file may declare for each of its bytes: every 8 x 8 block of a scan
// takes at least one bit, so data stands for at most 512 pixels a byte; twice that leaves
// room. Any file may declare a megapixel, so that a picture cut short still shows.
constexpr uint64_t kJpegPixelsPerByte = 1024;
// The larger of the two limits applies. A file of 500 bytes would be allowed 512,000 pixels by its
// length and gets 1,048,576 instead; one of 10,000 bytes may declare 10,240,000.
constexpr uint64_t kMinJpegPixels = uint64_t{1} << 20;

// A decoded JPEG: 24-bit rows (0x00RRGGBB words), or 8-bit rows of indexes into colors.
struct DecodedJpeg {
  // When grayscale is false, either pixels or indexes with colors is filled, depending on the
  // eightBit argument of DecodeJpeg; a grey picture follows the same split and has a ramp as its
  // table.
  int w = 0, h = 0;
  bool grayscale = false;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> indexes;
  std::vector<RGBQUAD> colors;
};

// The decompressor of one picture, destroyed with this object however decoding ends.
struct JpegDecompressor {
  // Starting zeroed matters: if jpeg_create_decompress fails early, the destructor finds no memory
  // manager and has nothing to free.
  jpeg_decompress_struct info{};
  JpegError err{};
  JpegDecompressor() {
    // The error handlers are installed before the decompressor is created, as creating it can
    // already fail. Because info points into err, the object must not be copied or moved.
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegSilent;
  }
  ~JpegDecompressor() { jpeg_destroy_decompress(&info); }
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;
};

// Decodes JPEG data, to 8 bits per pixel when eightBit; false for data libjpeg refuses.
bool DecodeJpeg(const std::vector<unsigned char>& d, bool eightBit, DecodedJpeg& out) {
  JpegDecompressor jpeg;
  jpeg_decompress_struct& info = jpeg.info;
  if (!JpegStep(jpeg.err, [&] {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, d.data(), static_cast<unsigned long>(d.size()));
        jpeg_read_header(&info, TRUE);
      }))
    return false;
  // a picture larger than the data can fill is refused before it is decoded
  if (static_cast<uint64_t>(info.image_width) * info.image_height >
      std::max(kMinJpegPixels, kJpegPixelsPerByte * d.size()))
    return false;
  // A grey picture needs no colour search at 8 bits, for its samples serve as indexes into a ramp
  // of 256 greys. Colour pictures are reduced to at most 256 colours in two passes, the first of
  // which picks the colours from the picture itself. Without eightBit, grey is expanded to RGB as
  // well.
  out.grayscale = info.jpeg_color_space == JCS_GRAYSCALE;
  if (eightBit && out.grayscale) {
    info.out_color_space = JCS_GRAYSCALE;
  } else {
    info.out_color_space = JCS_RGB;
    if (eightBit) {
      info.quantize_colors = TRUE;
      info.desired_number_of_colors = 256;
      info.two_pass_quantize = TRUE;
      info.dither_mode = JDITHER_FS;
    }
  }
  if (!JpegStep(jpeg.err, [&] { jpeg_start_decompress(&info); })) return false;
  out.w = static_cast<int>(info.output_width);
  out.h = static_cast<int>(info.output_height);
  const int components = eightBit ? 1 : 3;
  // The row buffer and the copy loops assume exactly this number of components, so any other count
  // is refused before a row is read. The size limit equals the one in TBitmap::LoadFromStream,
  // through which 8-bit pictures pass.
  if (out.w <= 0 || out.h <= 0 || out.w > 32768 || out.h > 32768 ||
      info.output_components != components)
    return false;
  const size_t w = static_cast<size_t>(out.w);
  if (eightBit) {
    out.indexes.assign(w * static_cast<size_t>(out.h), 0);
    if (out.grayscale) {
      for (int i = 0; i < 256; ++i)
        out.colors.push_back(
            RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0});
    }
  } else {
    out.pixels.assign(w * static_cast<size_t>(out.h), 0);
  }
  // Allocated between the steps, like the output vectors above, because a jump out of the reading
  // step would skip the destructor of anything created inside it.
  std::vector<unsigned char> row(w * static_cast<size_t>(components));
  if (!JpegStep(jpeg.err, [&] {
        while (info.output_scanline < info.output_height) {
          unsigned char* p = row.data();
          // The row number is taken before the read, which advances output_scanline and so also
          // drives the loop.
          size_t y = info.output_scanline;
          jpeg_read_scanlines(&info, &p, 1);
          if (eightBit) {
            std::memcpy(&out.indexes[y * w], row.data(), w);
            continue;
          }
          for (size_t x = 0; x < w; ++x)
            out.pixels[y * w + x] = (static_cast<uint32_t>(row[x * 3]) << 16) |
                                    (static_cast<uint32_t>(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
        }
      }))
    return false;
  if (eightBit && !out.grayscale) {
    // the colours libjpeg chose, one row of the colour map per channel
    for (int i = 0; i < info.actual_number_of_colors; ++i)
      out.colors.push_back(
          RGBQUAD{info.colormap[2][i], info.colormap[1][i], info.colormap[0][i], 0});
  }
  // Comes last because finishing releases the picture's working memory, and with it the colour map
  // read just above.
  return JpegStep(jpeg.err, [&] { jpeg_finish_decompress(&info); });
}

// The compressor of one picture into memory, destroyed with this object however encoding
// ends, with the memory libjpeg wrote into.
struct JpegCompressor {
  jpeg_compress_struct info{};
  JpegError err{};
  // libjpeg allocates this buffer with malloc, hence free in the destructor. It stays null if
  // encoding fails before the destination is set up, and free accepts that. The buffer and size
  // are complete only after jpeg_finish_compress.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  JpegCompressor() {
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
  }
  ~JpegCompressor() {
    jpeg_destroy_compress(&info);
    free(mem);
  }
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;
};

bool EncodeJpeg(TBitmap* bmp, int quality, std::vector<unsigned char>& out) {
  JpegCompressor jpeg;
  jpeg_compress_struct& info = jpeg.info;
  // The row buffer and the pixels are made outside the step, so they are destroyed normally even
  // if libjpeg jumps out of it.
  std::vector<unsigned char> row(static_cast<size_t>(bmp->GetWidth()) * 3);
  std::vector<uint32_t> pixels = bmp->ReadPixels();
  if (!JpegStep(jpeg.err, [&] {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &jpeg.mem, &jpeg.size);
        info.image_width = static_cast<JDIMENSION>(bmp->GetWidth());
        info.image_height = static_cast<JDIMENSION>(bmp->GetHeight());
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space and so must follow it; they also set
        // quality tables of their own, so the caller's quality has to come after. It is limited to
        // 1 to 100: 0 is taken as 1 and 150 as 100.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
          const uint32_t* src = &pixels[static_cast<size_t>(info.next_scanline) *
                                        static_cast<size_t>(bmp->GetWidth())];
          for (size_t x = 0; x < row.size() / 3; ++x) {
            row[x * 3] = static_cast<unsigned char>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(src[x]);
          }
          unsigned char* p = row.data();
          jpeg_write_scanlines(&info, &p, 1);
        }
        jpeg_finish_compress(&info);
      }))
    return false;
  // The data is copied out, since the buffer is freed with the compressor on return.
  out.assign(jpeg.mem, jpeg.mem + jpeg.size);
  return true;
}

} // namespace

// Builds the picture in a separate bitmap and assigns it at the end, so data that cannot be
// decoded leaves the current picture as it was. The pixel format set on this object beforehand
// selects 8-bit or 24-bit decoding.
void TJPEGImage::LoadFromStream(TStream* stream) {
  std::vector<unsigned char> d = ReadRest(stream);
  const bool eightBit = FPixelFormat == TJPEGPixelFormat::jf8Bit;
  DecodedJpeg decoded;
  if (!DecodeJpeg(d, eightBit, decoded)) throw EInvalidGraphic("JPEG error #1");
  FGrayscale = decoded.grayscale;
  auto bitmap = std::make_unique<TBitmap>();
  if (eightBit) {
    // An 8-bit BMP image of the indexes with the colours as its table.
    const uint32_t stride = static_cast<uint32_t>(RowBytes(decoded.w, 8));
    const uint32_t table = static_cast<uint32_t>(decoded.colors.size() * 4);
    const uint32_t offset = 14 + 40 + table;
    // Zero-filled, so row padding and the header fields not set below need no code. With 256
    // colours the pixels start at 54 + 1024 = 1078.
    std::vector<unsigned char> bmp(offset + stride * static_cast<uint32_t>(decoded.h), 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i)
        bmp[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(decoded.w));
    // Stored as two's complement: a height of 3 is written as 0xFFFFFFFD, which
    // TBitmap::LoadFromStream reads as -3 and takes as top-down. The decoded rows can then be
    // copied in their own order.
    put32(22, static_cast<uint32_t>(-decoded.h)); // top-down rows
    bmp[26] = 1;
    bmp[28] = 8;
    put32(46, static_cast<uint32_t>(decoded.colors.size()));
    std::memcpy(&bmp[54], decoded.colors.data(), table);
    for (int y = 0; y < decoded.h; ++y)
      std::memcpy(&bmp[offset + stride * static_cast<uint32_t>(y)],
                  &decoded.indexes[static_cast<size_t>(y) * static_cast<size_t>(decoded.w)],
                  static_cast<size_t>(decoded.w));
    TMemoryStream file;
    file.WriteBuffer(bmp.data(), static_cast<int64_t>(bmp.size()));
    file.SetPosition(0);
    // Going through the BMP reader hands over table and indexes unchanged; SetPixels would match
    // every pixel to a table again.
    bitmap->LoadFromStream(&file);
  } else {
    // The format is set while the bitmap is still empty, because SetPixels keeps whatever format
    // it finds.
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetPixels(decoded.w, decoded.h, decoded.pixels.data());
  }
  FBitmap->Assign(bitmap.get());
  Changed();
}

void TJPEGImage::SaveToStream(TStream* stream) {
  if (FBitmap->Empty()) throw EInvalidGraphicOperation("Cannot write an empty JPEG image");
  std::vector<unsigned char> out;
  if (!EncodeJpeg(FBitmap.get(), CompressionQuality, out))
    throw EInvalidGraphicOperation("JPEG error #2");
  stream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

// ---------------------------------------------------------------------------
// TPicture

namespace {

struct FormatEntry {
  std::string description;
  TGraphicFactory factory;
};

std::mutex gFormatsMutex;

// The table is created with the built-in formats on first use, so it exists even when another unit
// registers a format during static initialisation. Keys are lower case without the dot, as
// ExtensionOf returns them. Callers must hold gFormatsMutex.
std::map<std::string, FormatEntry>& Formats() {
  static std::map<std::string, FormatEntry> formats = {
      {"bmp", {"Bitmaps", [] { return std::make_unique<TBitmap>(); }}},
      {"png", {"Portable Network Graphics", [] { return std::make_unique<TPngImage>(); }}},
      {"jpg", {"JPEG Image File", [] { return std::make_unique<TJPEGImage>(); }}},
      {"jpeg", {"JPEG Image File", [] { return std::make_unique<TJPEGImage>(); }}},
      {"ico", {"Icons", [] { return std::make_unique<TIcon>(); }}},
  };
  return formats;
}

// Photo.JPG gives jpg. Only A to Z are folded, so the result does not depend on the locale.
std::string ExtensionOf(const std::string& fileName) {
  std::string ext = ExtractFileExt(fileName);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

std::unique_ptr<TGraphic> NewGraphicFor(const std::string& fileName) {
  std::string ext = ExtensionOf(fileName);
  TGraphicFactory factory;
  {
    std::lock_guard lock(gFormatsMutex);
    auto it = Formats().find(ext);
    // The factory is copied and called after the lock is released. The mutex is not recursive, so
    // a factory that used the registry itself would otherwise block.
    if (it != Formats().end()) factory = it->second.factory;
  }
  if (!factory) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", {ext}));
  return factory();
}

// A new graphic of the registered format whose graphics are of class className.
std::unique_ptr<TGraphic> NewGraphicOfClass(const std::string& className) {
  std::vector<TGraphicFactory> factories;
  {
    std::lock_guard lock(gFormatsMutex);
    for (const auto& [extension, entry] : Formats())
      factories.push_back(entry.factory);
  }
  for (const TGraphicFactory& factory : factories)
    if (std::unique_ptr<TGraphic> graphic = factory(); graphic->ClassName() == className)
      return graphic;
  throw EInvalidGraphic(Format("Unknown picture class %s", {className}));
}

} // namespace

TPicture::~TPicture() = default;

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicFactory factory) {
  std::lock_guard lock(gFormatsMutex);
  // The added dot lets ExtensionOf treat a bare extension like a file name, so PCX is stored as
  // pcx. An existing entry of the same extension is replaced, built-in ones included.
  Formats()[ExtensionOf("." + extension)] = FormatEntry{description, std::move(factory)};
}

void TPicture::UnregisterFileFormat(const std::string& extension) {
  std::lock_guard lock(gFormatsMutex);
  Formats().erase(ExtensionOf("." + extension));
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// Stores a copy, and value stays with the caller. Raster images such as PNG or JPEG are reduced to
// a plain TBitmap, so a later save writes BMP data. Each copy is complete before FGraphic is
// replaced, which also makes it possible to pass the picture's own graphic. Null empties the
// picture.
void TPicture::SetGraphic(TGraphic* value) {
  if (!value) {
    FGraphic.reset();
  } else if (auto* b = dynamic_cast<TBitmap*>(value)) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(b);
    FGraphic = std::move(copy);
  } else if (auto* r = dynamic_cast<TRasterImage*>(value)) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(r->GetBitmap());
    FGraphic = std::move(copy);
  } else if (auto* i = dynamic_cast<TIcon*>(value)) {
    auto copy = std::make_unique<TIcon>();
    copy->Assign(i);
    FGraphic = std::move(copy);
  } else {
    throw EInvalidGraphicOperation(
        Format("Cannot assign a %s to a %s", {value->ClassName(), std::string("TPicture")}));
  }
  Changed();
}

// Asking for an icon turns the picture into one: any other graphic is discarded and an empty icon
// takes its place. The result belongs to the picture and lasts until its graphic is replaced.
TIcon* TPicture::GetIcon() {
  auto* i = dynamic_cast<TIcon*>(FGraphic.get());
  if (!i) {
    FGraphic = std::make_unique<TIcon>();
    i = static_cast<TIcon*>(FGraphic.get());
    // Later changes made directly on the icon are passed on as changes of the picture. The
    // captured pointer requires that the icon does not outlive this object.
    i->OnChange = [this](TObject*) { Changed(); };
    Changed();
  }
  return i;
}

// Works as GetIcon does, with a bitmap: an icon, or a PNG or JPEG image loaded from a file, is
// dropped and not converted.
TBitmap* TPicture::GetBitmap() {
  auto* b = dynamic_cast<TBitmap*>(FGraphic.get());
  if (!b) {
    FGraphic = std::make_unique<TBitmap>();
    b = static_cast<TBitmap*>(FGraphic.get());
    Changed();
  }
  return b;
}

void TPicture::Assign(TPersistent* source) {
  if (!source) {
    FGraphic.reset();
    Changed();
    return;
  }
  if (auto* p = dynamic_cast<TPicture*>(source)) {
    SetGraphic(p->FGraphic.get());
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
    return;
  }
  TPersistent::Assign(source);
}

void TPicture::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TGraphic> g = NewGraphicFor(fileName);
  // Loaded before it replaces the old graphic, so a file that fails to load leaves the picture
  // unchanged. Unlike SetGraphic, this keeps the format's own class.
  g->LoadFromFile(fileName);
  FGraphic = std::move(g);
  Changed();
}

void TPicture::SaveToFile(const std::string& fileName) {
  // The graphic writes its own format whatever the extension of fileName says; an empty picture
  // creates no file.
  if (FGraphic) FGraphic->SaveToFile(fileName);
}

// Reads what WriteData wrote: a length byte, that many characters of class name, then the
// graphic's own data. A length of 0 stands for an empty picture. The old graphic is replaced only
// once the new one has loaded.
void TPicture::ReadData(TStream* stream) {
  uint8_t length = 0;
  stream->ReadBuffer(&length, 1);
  std::string className(length, '\0');
  stream->ReadBuffer(className.data(), length);
  if (className.empty()) {
    Assign(nullptr);
    return;
  }
  std::unique_ptr<TGraphic> graphic = NewGraphicOfClass(className);
  graphic->LoadFromStream(stream);
  FGraphic = std::move(graphic);
  Changed();
}

void TPicture::WriteData(TStream* stream) {
  const std::string className = FGraphic ? FGraphic->ClassName() : std::string();
  // The length has to fit into one byte. The test comes before the first write, so a name that is
  // too long leaves the stream untouched.
  if (className.size() > UINT8_MAX) throw EWriteError(SWriteError);
  const auto length = static_cast<uint8_t>(className.size());
  stream->WriteBuffer(&length, 1);
  stream->WriteBuffer(className.data(), length);
  if (FGraphic) FGraphic->SaveToStream(stream);
}
