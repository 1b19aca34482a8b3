// The image cache with its ageing rule, the recognition and loading of BMP and JPEG
// images, masks, the conversion of bitmaps for the screen, and the pictures the viewer
// draws itself.
#include "htmlview/HtmlBase.h"

#include "htmlview/Dither.h"
#include "htmlview/GifAnimation.h"
#include "htmlview/HtmlPlatform.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Sizes of the pictures the viewer draws itself, in pixels.
constexpr int32_t kPlaceholderWidth = 16;
// The sun and hill below are worked out from this size, so a change reshapes the drawing and needs
// no other edit.
constexpr int32_t kPlaceholderHeight = 16;
constexpr int32_t kErrorWidth = 16;
constexpr int32_t kErrorHeight = 16;

// The shortest stream that can hold an image.
constexpr int64_t kMinImageStream = 20;

// Holds the pictures and the stream as one object, so that a single static owns them all and they
// live equally long.
struct SystemPictures {
  TBitmap placeholder, error, errorMask;
  TMemoryStream pending;
  SystemPictures();
};

// The placeholder: a light box with a dark frame and a small landscape (sun and hill);
// the error picture: a white box with a grey frame and a red cross, opaque only where
// it is drawn.
SystemPictures::SystemPictures() {
  const uint32_t frame = 0x808080, light = 0xF0F0F0, sun = 0xE0C000, hill = 0x40A040;
  const uint32_t red = 0xE00000, white = 0xFFFFFF, clear = 0x000000;
  {
    const int w = kPlaceholderWidth, h = kPlaceholderHeight;
    // The box starts out all light, and the loop recolours only frame, sun and hill pixels. The
    // frame is tested first, so neither sun nor hill can break it.
    std::vector<uint32_t> p(static_cast<size_t>(w * h), light);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // At 16 by 16 the sun is centred on (5, 5) and takes pixels whose squared distance is at
        // most 4. The hill needs y > 14 - (8 - |x - 8|) / 2: in column 8 that is rows 11 to 14,
        // and it falls away to nothing at both sides.
        uint32_t& c = p[static_cast<size_t>(y * w + x)];
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
          c = frame;
        else if ((x - w / 3) * (x - w / 3) + (y - h / 3) * (y - h / 3) <= (w / 8) * (w / 8))
          c = sun;
        else if (y > h - 2 - (w / 2 - std::abs(x - w / 2)) / 2)
          c = hill;
      }
    placeholder.SetPixels(w, h, p.data());
  }
  {
    const int w = kErrorWidth, h = kErrorHeight;
    // The mask starts as all clear (black, meaning opaque). Pixels that belong to neither border
    // nor cross are turned white below, which lets the background through.
    std::vector<uint32_t> p(static_cast<size_t>(w * h), white),
        m(static_cast<size_t>(w * h), clear);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t& c = p[static_cast<size_t>(y * w + x)];
        const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        // The cross keeps 3 pixels away from each edge. With a 16 pixel box, size is 10 and a and
        // b run from 0 to 9, covering pixels 3 to 12. One stroke follows a = b, the other a + b =
        // 9, and the tolerance of 1 makes them three pixels wide in a row.
        const int a = x - 3, b = y - 3, size = std::min(w, h) - 6;
        const bool cross = a >= 0 && b >= 0 && a < size && b < size &&
                           (std::abs(a - b) <= 1 || std::abs(a + b - (size - 1)) <= 1);
        if (border)
          c = frame;
        else if (cross)
          c = red;
        else
          m[static_cast<size_t>(y * w + x)] = white;
      }
    error.SetPixels(w, h, p.data());
    errorMask.SetPixels(w, h, m.data());
    errorMask.SetMonochrome(true);
  }
}

// Built on the first call and shared by the accessors further down. They hand out addresses inside
// this one object, so callers must not delete what they get.
SystemPictures& Pictures() {
  static SystemPictures pictures;
  return pictures;
}

// The viewer's cursors, 32 by 32 pixels, drawn as rows: 'X' black, '.' white, blank
// transparent. The hand points with its forefinger (the hot spot at its tip); the panning
// cursors are a dot between arrows, the hot spot in the dot.
constexpr int kCursorSize = 32;

// clang-format off
const char* const kHandCursor[] = {
    "      XX",
    "     X..X",
    "     X..X",
    "     X..X",
    "     X..X",
    "     X..XXX",
    "     X..X..XXX",
    "     X..X..X..XX",
    " XX  X..X..X..X.X",
    " X..XX........X..X",
    " X...X...........X",
    "  X..X...........X",
    "  X..............X",
    "   X.............X",
    "   X............X",
    "    X...........X",
    "    X..........X",
    "     X.........X",
    "     X.........X",
    "     XXXXXXXXXXX",
};

// The three panning pictures share column 7 as their middle, so they line up when drawn into one
// cursor.
const char* const kUpArrow[] = {
    "       X",
    "      X.X",
    "     X...X",
    "    X.....X",
    "   X.......X",
    "  XXXX...XXXX",
    "     X...X",
    "     XXXXX",
};

const char* const kDot[] = {
    "      XXX",
    "     X...X",
    "     X...X",
    "     X...X",
    "      XXX",
};

const char* const kDownArrow[] = {
    "     XXXXX",
    "     X...X",
    "  XXXX...XXXX",
    "   X.......X",
    "    X.....X",
    "     X...X",
    "      X.X",
    "       X",
};
// clang-format on

// The rows of a picture placed at row top of the planes.
template <size_t N>
void DrawCursorRows(const char* const (&rows)[N], int top, std::vector<BYTE>& andPlane,
                    std::vector<BYTE>& xorPlane) {
  // One bit per pixel, so a row of 32 takes 4 bytes.
  constexpr int rowBytes = kCursorSize / 8;
  for (size_t y = 0; y < N; ++y)
    for (int x = 0; x < kCursorSize && rows[y][x]; ++x) {
      // A row may be shorter than the cursor: the loop stops at the string's end and the remaining
      // pixels stay transparent.
      char c = rows[y][x];
      if (c != 'X' && c != '.') continue;
      // The leftmost pixel is the highest bit of its byte. With top 9, y 2 and x 10, the byte is
      // 11 * 4 + 1 = 45 and the bit is 0x80 >> 2 = 0x20.
      size_t at = static_cast<size_t>((top + static_cast<int>(y)) * rowBytes + x / 8);
      auto bit = static_cast<BYTE>(0x80 >> (x % 8));
      // Windows combines the planes per pixel: AND 1 with XOR 0 keeps the screen, AND 0 with XOR 0
      // gives black, AND 0 with XOR 1 gives white. Both drawn colours therefore clear the AND bit,
      // and only white sets the XOR bit.
      andPlane[at] &= static_cast<BYTE>(~bit);
      if (c == '.') xorPlane[at] |= bit;
    }
}

// A panning cursor: the dot with the arrows asked for, the hot spot in the dot.
HCURSOR PanningCursor(bool up, bool down) {
  // AND all ones and XOR all zeros is a fully transparent cursor, the state DrawCursorRows expects
  // to start from.
  std::vector<BYTE> andPlane(kCursorSize * kCursorSize / 8, 0xFF), xorPlane(andPlane.size(), 0);
  if (up) DrawCursorRows(kUpArrow, 0, andPlane, xorPlane);
  // The up arrow fills rows 0 to 7, the dot rows 9 to 13 and the down arrow rows 15 to 22, with
  // one blank row between. The dot stays put whichever arrows are drawn, so the hot spot (7, 11)
  // is its centre in each variant. Moving the dot means moving the hot spot too.
  DrawCursorRows(kDot, 9, andPlane, xorPlane);
  if (down) DrawCursorRows(kDownArrow, 15, andPlane, xorPlane);
  return CreateCursor(nullptr, 7, 11, kCursorSize, kCursorSize, andPlane.data(), xorPlane.data());
}

HCURSOR HandCursor() {
  std::vector<BYTE> andPlane(kCursorSize * kCursorSize / 8, 0xFF), xorPlane(andPlane.size(), 0);
  DrawCursorRows(kHandCursor, 0, andPlane, xorPlane);
  // Columns 6 and 7 of row 0 are the fingertip, hence the hot spot (6, 0).
  return CreateCursor(nullptr, 6, 0, kCursorSize, kCursorSize, andPlane.data(), xorPlane.data());
}

} // namespace

// ---------------------------------------------------------------------------
// The cache

TBitmapItem::TBitmapItem(std::unique_ptr<TPersistent> image, std::unique_ptr<TBitmap> mask,
                         uint8_t transparency)
    : transparency(transparency), image(std::move(image)), mask(std::move(mask)) {}

// Names are trimmed and upper-cased, so "a/Logo.png" and "A/LOGO.PNG" share one entry. Names that
// begin with "/math/" keep their case, because there a difference in case means a different
// picture. The list compares exactly, so lookups must use the same key as the insertion.
std::string ImageCacheKey(const std::string& url) {
  std::string key = Trim(url);
  if (key.compare(0, 6, "/math/") == 0) return key;
  return UpperCase(key);
}

TStringBitmapList::TStringBitmapList() {
  // Without this, two "/math/" keys that differ only in case would match each other.
  SetCaseSensitive(true);
  // Every entry added is kept (and owned), also when sorted beside an equal key.
  SetDuplicates(TDuplicates::dupAccept);
}

TStringBitmapList::~TStringBitmapList() {
  // The base class destructor can no longer reach this class's Clear, so the items have to be
  // freed here.
  TStringBitmapList::Clear();
}

// The items are deleted before the base class forgets their pointers; in the other order they
// would leak.
void TStringBitmapList::Clear() {
  for (int32_t i = 0; i < GetCount(); ++i)
    delete GetObject(i);
  TStringList::Clear();
}

int32_t TStringBitmapList::AddObject(const std::string& url, TObject* item) {
  // Adding counts as a use, so a new entry cannot age out until that use is given back through
  // Release.
  if (auto* bitmapItem = dynamic_cast<TBitmapItem*>(item)) ++bitmapItem->useCount;
  return TStringList::AddObject(url, item);
}

// Restarts the entry's age and takes a use, which the caller returns with Release. The list keeps
// ownership of the image. The index must be valid and its object a TBitmapItem, as the cast is
// unchecked.
TPersistent* TStringBitmapList::GetImage(int32_t index) {
  auto* item = static_cast<TBitmapItem*>(GetObject(index));
  item->age = 0;
  ++item->useCount;
  return item->image.get();
}

// Only gives the use back; the entry stays cached until AgeEntries or SetMaxAge removes it. A name
// that is not in the list is ignored.
void TStringBitmapList::Release(const std::string& url) {
  const int32_t index = IndexOf(url);
  if (index >= 0) --static_cast<TBitmapItem*>(GetObject(index))->useCount;
}

// Frees the item first, since Delete drops the only pointer the list has to it. The indexes after
// it move down by one.
void TStringBitmapList::DeleteEntry(int32_t index) {
  delete GetObject(index);
  Delete(index);
}

void TStringBitmapList::AgeEntries() {
  // Runs from the end, because DeleteEntry shifts the later entries down and a forward loop would
  // skip one.
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    auto* item = static_cast<TBitmapItem*>(GetObject(i));
    ++item->age;
    // With maxAge 3, an unused entry of age 0 survives three calls and goes on the fourth, when
    // its age becomes 4. An entry in use goes on ageing, so it may be removed at the first call
    // after its last Release.
    if (item->age > maxAge && item->useCount < 1) DeleteEntry(i);
  }
}

// Applies the new limit at once, without making the entries older.
void TStringBitmapList::SetMaxAge(int32_t n) {
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    auto* item = static_cast<TBitmapItem*>(GetObject(i));
    if (item->age > n && item->useCount <= 0) DeleteEntry(i);
  }
  maxAge = n;
}

// ---------------------------------------------------------------------------
// Recognition and loading

uint8_t DetectImageKind(const uint8_t* buffer, size_t size) {
  // Each test checks the size before it reads, so a short buffer simply matches fewer kinds.
  if (size >= 2 && buffer[0] == 'B' && buffer[1] == 'M') return ikBmp;
  // Any "GIF8" that is not followed by '9' counts as ikGif87, also when the buffer ends after four
  // bytes.
  if (size >= 4 && std::memcmp(buffer, "GIF8", 4) == 0)
    return size >= 5 && buffer[4] == '9' ? ikGif89 : ikGif87;
  if (size >= 4 && buffer[0] == 0x89 && buffer[1] == 'P' && buffer[2] == 'N' && buffer[3] == 'G')
    return ikPng;
  if (size >= 2 && buffer[0] == 0xFF && buffer[1] == 0xD8) return ikJpeg;
  return ikUnknown;
}

uint8_t DetectFileImageKind(const std::string& fileName) {
  if (!FileExists(fileName)) return ikUnknown;
  try {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    uint8_t head[10];
    // A file of fewer than 10 bytes is unknown, even if its first bytes would match.
    if (file.Read(head, sizeof head) < static_cast<int32_t>(sizeof head)) return ikUnknown;
    return DetectImageKind(head, sizeof head);
  } catch (const Exception&) {
    return ikUnknown;
  }
}

std::unique_ptr<TBitmap> LoadImageFile(const std::string& fileName, uint8_t& transparency,
                                       std::unique_ptr<TBitmap>& mask) {
  mask.reset();
  if (!FileExists(fileName)) return nullptr;
  TMemoryStream stream;
  try {
    stream.LoadFromFile(fileName);
  } catch (const Exception&) {
    return nullptr;
  }
  return LoadImageStream(&stream, transparency, mask);
}

std::unique_ptr<TBitmap> LoadImageStream(TMemoryStream* stream, uint8_t& transparency,
                                         std::unique_ptr<TBitmap>& mask) {
  // Cleared before the first return, so the caller never keeps a mask from an earlier image.
  mask.reset();
  if (!stream || stream->GetSize() < kMinImageStream) return nullptr;
  stream->SetPosition(0);
  const uint8_t kind = DetectImageKind(static_cast<const uint8_t*>(stream->GetMemory()),
                                       static_cast<size_t>(stream->GetSize()));
  // The other kinds that DetectImageKind knows also give null here.
  if (kind != ikBmp && kind != ikJpeg) return nullptr;
  try {
    auto bitmap = std::make_unique<TBitmap>();
    if (kind == ikJpeg) {
      // A JPEG is opaque, so whatever the caller asked for is overridden, and the caller sees the
      // 0.
      transparency = 0;
      bitmap = LoadJpegForScreen(stream, ScreenColorBits(), ScreenPalette());
    } else {
      bitmap->LoadFromStream(stream);
    }
    // The mask has to come from the original colours: ConvertForScreen takes the bitmap over and
    // may dither it. If no mask can be made, the image is still returned, without one.
    if (transparency == 1) mask = MakeTransparencyMask(bitmap.get(), false, clNone);
    return ConvertForScreen(std::move(bitmap));
  } catch (const Exception&) {
    mask.reset();
    return nullptr;
  } catch (const std::bad_alloc&) {
    mask.reset();
    return nullptr;
  }
}

std::unique_ptr<TBitmap> LoadJpegForScreen(TStream* stream, uint8_t screenColorBits,
                                           HPALETTE screenPalette) {
  TJpegMod jpeg;
  // Screens with more than 8 bits get 24-bit decoding, the others 8-bit.
  jpeg.SetPixelFormat(screenColorBits > 8 ? TJPEGPixelFormat::jf24Bit : TJPEGPixelFormat::jf8Bit);
  jpeg.LoadFromStream(stream);
  // A colour JPEG on an 8-bit screen is given the screen's palette; a grey one keeps its own. A
  // copy is passed, so that the screen's own handle is not given away.
  if (screenColorBits == 8 && !jpeg.GetGrayscale() && screenPalette)
    jpeg.Bitmap()->SetPalette(CopyPalette(screenPalette));
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Assign(jpeg.Bitmap());
  return bitmap;
}

std::unique_ptr<TBitmap> MakeTransparencyMask(TBitmap* bitmap, bool useColour, TColor colour) {
  try {
    if (useColour) bitmap->SetTransparentColor(colour);
    bitmap->SetTransparent(true);
    auto mask = std::make_unique<TBitmap>();
    // The handle is released by the bitmap and taken over by the mask, so it has one owner.
    // Transparency is then switched off again, as the mask now carries it separately.
    mask->SetHandle(bitmap->ReleaseMaskHandle());
    bitmap->SetTransparent(false);
    return mask;
  } catch (const Exception&) {
    return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Conversion for the screen

TDib::TDib(HDC dc, TBitmap* bitmap) {
  HBITMAP handle = bitmap->GetHandle();
  BITMAP bm{};
  GetObjectW(handle, sizeof(bm), &bm);
  int bits = bm.bmPlanes * bm.bmBitsPixel;
  // DIBs of 16 and 32 bits are read as 24, which needs no colour table. Up to 8 bits, the table
  // has one entry per colour: 8 bits give 256 entries of 4 bytes after the 40-byte header, 1064
  // bytes in all.
  if (bits == 16 || bits == 32) bits = 24;
  const size_t colours = bits <= 8 ? (size_t{1} << bits) : 0;
  FInfo.assign(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(FInfo.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = bm.bmWidth;
  info->bmiHeader.biHeight = bm.bmHeight;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(bits);
  info->bmiHeader.biCompression = BI_RGB;
  // DIB rows are padded to 32 bits: 5 pixels of 24 bits are 15 bytes and take 16.
  const int32_t rowBytes = RowBytes(bm.bmWidth, bits, 32);
  info->bmiHeader.biSizeImage = static_cast<DWORD>(rowBytes * bm.bmHeight);
  FBits = AllocateBuffer(rowBytes * bm.bmHeight);
  // the pixels are read with the bitmap's own palette, when it has one
  HPALETTE old = nullptr;
  if (HPALETTE own = bitmap->GetPalette()) {
    old = SelectPalette(dc, own, FALSE);
    RealizePalette(dc);
  }
  const int rows =
      GetDIBits(dc, handle, 0, static_cast<UINT>(bm.bmHeight), FBits->memory, info, DIB_RGB_COLORS);
  if (old) SelectPalette(dc, old, FALSE);
  if (!rows) {
    // The destructor does not run when a constructor throws, so the buffer is freed by hand.
    FreeBuffer(FBits);
    throw EOutOfMemory("Out of memory");
  }
}

TDib::~TDib() {
  FreeBuffer(FBits);
}

// The screen's DC decides the format of the new bitmap. The caller owns the returned handle.
HBITMAP TDib::CreateDeviceBitmap() const {
  HDC screen = GetDC(nullptr);
  HPALETTE old = nullptr;
  if (HPALETTE palette = ScreenPalette()) {
    old = SelectPalette(screen, palette, FALSE);
    RealizePalette(screen);
  }
  const auto* info = reinterpret_cast<const BITMAPINFO*>(FInfo.data());
  HBITMAP result =
      CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, FBits->memory, info, DIB_RGB_COLORS);
  if (old) SelectPalette(screen, old, FALSE);
  ReleaseDC(nullptr, screen);
  return result;
}

// Takes the bitmap over and returns either the same one or a replacement. At 8 bits or fewer,
// anything but pfDevice is dithered. On deeper screens, pf24bit and the like pass unchanged, while
// pfDevice and the 1, 4 and 8-bit formats go through a TDib to become device bitmaps.
std::unique_ptr<TBitmap> ConvertForScreen(std::unique_ptr<TBitmap> bitmap) {
  if (!bitmap) return nullptr;
  const TPixelFormat format = bitmap->GetPixelFormat();
  if (ScreenColorBits() <= 8) {
    if (format != TPixelFormat::pfDevice) return DitherForScreen(bitmap.get());
  } else if (format != TPixelFormat::pfDevice && format != TPixelFormat::pf1bit &&
             format != TPixelFormat::pf4bit && format != TPixelFormat::pf8bit) {
    return bitmap;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE old = nullptr;
  if (HPALETTE palette = ScreenPalette()) {
    old = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  HBITMAP device = nullptr;
  try {
    TDib dib(dc, bitmap.get());
    device = dib.CreateDeviceBitmap();
  } catch (...) {
    // The same clean-up as on the normal path, since dc is a plain handle. The old palette goes
    // back before the DC is deleted.
    if (old) SelectPalette(dc, old, FALSE);
    DeleteDC(dc);
    throw;
  }
  if (old) SelectPalette(dc, old, FALSE);
  DeleteDC(dc);
  auto result = std::make_unique<TBitmap>();
  result->SetHandle(device);
  if (ScreenColorBits() == 8 && ScreenPalette()) result->SetPalette(CopyPalette(ScreenPalette()));
  return result;
}

// Stretches only a side that is exactly 1 pixel, to at most 100. A 1 by 1 image wanted at 300 by
// 20 becomes 100 by 20; a 1 by 50 image becomes 100 by 50.
std::unique_ptr<TBitmap> EnlargeSinglePixel(TBitmap* image, int32_t width, int32_t height) {
  const int32_t w = image->GetWidth() == 1 ? std::min(100, width) : image->GetWidth();
  const int32_t h = image->GetHeight() == 1 ? std::min(100, height) : image->GetHeight();
  auto result = std::make_unique<TBitmap>();
  result->SetSize(w, h);
  result->GetCanvas()->StretchDraw(RECT{0, 0, w, h}, image);
  return result;
}

int32_t ImageWidth(TPersistent* image) {
  // The type is found at run time. A null image matches neither cast and ends in the exception as
  // well.
  if (auto* b = dynamic_cast<TBitmap*>(image)) return b->GetWidth();
  if (auto* g = dynamic_cast<TGIFImage*>(image)) return g->GetWidth();
  throw EGDIPlus("Not a TBitmap, TGifImage, TMetafile, or TGpImage");
}

int32_t ImageHeight(TPersistent* image) {
  if (auto* b = dynamic_cast<TBitmap*>(image)) return b->GetHeight();
  if (auto* g = dynamic_cast<TGIFImage*>(image)) return g->GetHeight();
  throw EGDIPlus("Not a TBitmap, TGifImage, TMetafile, or TGpImage");
}

// ---------------------------------------------------------------------------
// Program-wide pictures

TBitmap* PlaceholderBitmap() {
  return &Pictures().placeholder;
}

TBitmap* ErrorBitmap() {
  return &Pictures().error;
}

TBitmap* ErrorBitmapMask() {
  return &Pictures().errorMask;
}

TMemoryStream* PendingImageStream() {
  return &Pictures().pending;
}

bool UseWideText() {
  return !IsWindows9xFamily();
}

void InstallViewerCursors() {
  struct ViewerCursor {
    TCursor number;
    LPCWSTR resource;
    HCURSOR (*draw)();
  };
  const ViewerCursor cursors[] = {
      {crHtmlLink, MAKEINTRESOURCEW(1003), HandCursor},
      {crHtmlPanUpDown, u"UPDOWNCURSOR", [] { return PanningCursor(true, true); }},
      {crHtmlPanUp, u"UPONLYCURSOR", [] { return PanningCursor(true, false); }},
      {crHtmlPanDown, u"DOWNONLYCURSOR", [] { return PanningCursor(false, true); }},
  };
  for (const ViewerCursor& c : cursors) {
    // An existing cursor of that name wins. Only when there is none is one drawn and registered
    // under the same name, so the second LoadCursorW can find it.
    if (!LoadCursorW(nullptr, c.resource)) RegisterIconResource(c.resource, c.draw());
    Screen->SetCursors(c.number, LoadCursorW(nullptr, c.resource));
  }
}
