// Colour reduction: palettes, colour matchers, the dither engines, the octree quantizer
// and the reduction of a whole bitmap.
#include "htmlview/Dither.h"

#include "htmlview/HtmlPlatform.h"

#include "platform/rtl/Classes.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Caps palette reads and colour lookups, so a palette index fits the uint8_t that MatchColor
// returns.
constexpr int32_t kMaxPaletteEntries = 256;

// Asks for the entry count first, then reads that many, up to 256. The second resize trims the
// list to what was really copied, so a failed read gives an empty list, as a null handle does.
std::vector<PALETTEENTRY> EntriesOf(HPALETTE palette) {
  std::vector<PALETTEENTRY> entries;
  if (!palette) return entries;
  UINT n = std::min<UINT>(GetPaletteEntries(palette, 0, 0, nullptr), kMaxPaletteEntries);
  entries.resize(n);
  if (n) entries.resize(GetPaletteEntries(palette, 0, n, entries.data()));
  return entries;
}

// LOGPALETTE already contains one entry, so the buffer is one entry larger than needed and the
// copy stays inside it. The returned handle belongs to the caller.
HPALETTE PaletteOf(const std::vector<PALETTEENTRY>& entries) {
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(entries.size());
  std::copy(entries.begin(), entries.end(), lp->palPalEntry);
  return CreatePalette(lp);
}

// Packs the top five bits of each channel into a cell number from 0 to 32767, red lowest. For
// example (255, 0, 8) gives 31 + 0 + 1024 = 1055.
int32_t Cell15(uint8_t r, uint8_t g, uint8_t b) {
  return r / 8 + (g / 8) * 32 + (b / 8) * 1024;
}

} // namespace

// Rounds the row's bits up to a multiple of the alignment, which is in bits and must be a power of
// two. Five pixels of 24 bits are 120 bits, rounded to 128, so 16 bytes.
int32_t RowBytes(int32_t width, int32_t bitsPerPixel, int32_t alignment) {
  return ((width * bitsPerPixel + alignment - 1) & ~(alignment - 1)) / 8;
}

// ---------------------------------------------------------------------------
// Device-independent copies of bitmap handles

void FillDibHeader(HBITMAP bitmap, BITMAPINFOHEADER& header, TPixelFormat pixelFormat) {
  DIBSECTION ds{};
  const int got = bitmap ? GetObjectW(bitmap, sizeof(ds), &ds) : 0;
  if (got == 0) throw GIFException("Bitmap image is not valid");
  // A device-dependent bitmap fills in just the BITMAP part of the structure, so the header is
  // built from its width and height. A DIB section brings its own header, which may have a
  // negative height.
  if (got < static_cast<int>(sizeof(DIBSECTION)) || ds.dsBmih.biSize < sizeof(BITMAPINFOHEADER)) {
    header = BITMAPINFOHEADER{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = ds.dsBm.bmWidth;
    header.biHeight = ds.dsBm.bmHeight;
  } else {
    header = ds.dsBmih;
  }
  switch (pixelFormat) {
  case TPixelFormat::pf1bit:
    header.biBitCount = 1;
    break;
  case TPixelFormat::pf4bit:
    header.biBitCount = 4;
    break;
  case TPixelFormat::pf8bit:
    header.biBitCount = 8;
    break;
  case TPixelFormat::pf24bit:
    header.biBitCount = 24;
    break;
  default:
    throw GIFException("Invalid pixel format");
  }
  header.biPlanes = 1;
  // The size is worked out again because the bit count may just have changed. A top-down bitmap
  // has a negative height, hence the absolute value.
  header.biSizeImage = static_cast<DWORD>(RowBytes(header.biWidth, header.biBitCount, 32)) *
                       static_cast<DWORD>(std::abs(header.biHeight));
}

void ComputeDibSizes(HBITMAP bitmap, int32_t& headerSize, int32_t& bitsSize,
                     TPixelFormat pixelFormat) {
  BITMAPINFOHEADER header{};
  FillDibHeader(bitmap, header, pixelFormat);
  // Formats up to 8 bits need room for a full colour table behind the header: 40 + 4 * 256 = 1064
  // bytes at 8 bits. With BI_BITFIELDS three 4-byte channel masks follow the header instead, which
  // makes 52.
  if (header.biBitCount <= 8)
    headerSize = static_cast<int32_t>(sizeof(BITMAPINFOHEADER) +
                                      sizeof(RGBQUAD) * (size_t{1} << header.biBitCount));
  else
    headerSize =
        header.biCompression == BI_BITFIELDS ? 52 : static_cast<int32_t>(sizeof(BITMAPINFOHEADER));
  bitsSize = static_cast<int32_t>(header.biSizeImage);
}

// The caller must size both buffers with ComputeDibSizes for the same format, since GetDIBits also
// writes the colour table behind the header. Returns false when no rows were copied.
bool CopyBitmapBits(HBITMAP bitmap, HPALETTE palette, BITMAPINFO& header, void* bits,
                    TPixelFormat pixelFormat) {
  FillDibHeader(bitmap, header.bmiHeader, pixelFormat);
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE old = nullptr;
  if (palette) {
    old = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(std::abs(header.bmiHeader.biHeight)),
                             bits, &header, DIB_RGB_COLORS);
  // The palette has to leave the device context before the context is deleted, and it still
  // belongs to the caller.
  if (old) SelectPalette(dc, old, FALSE);
  DeleteDC(dc);
  return rows != 0;
}

TPixelFormat PixelFormatOf(TBitmap* bitmap) {
  return bitmap->GetPixelFormat();
}

void ForcePixelFormat(TBitmap* bitmap, TPixelFormat pixelFormat) {
  bitmap->SetPixelFormat(pixelFormat);
}

// For 8 bits the picture is not converted: the bitmap takes over an empty 8-bit one and is then
// resized, so its old pixels are lost and just its dimensions survive. Other formats are converted
// in place.
void SafeForcePixelFormat(TBitmap* bitmap, TPixelFormat pixelFormat) {
  if (pixelFormat != TPixelFormat::pf8bit) {
    ForcePixelFormat(bitmap, pixelFormat);
    return;
  }
  // Made on the first 8-bit request and kept for the life of the program as the template for later
  // calls.
  static TBitmap* const empty8 = [] {
    auto* b = new TBitmap;
    b->SetPixelFormat(TPixelFormat::pf8bit);
    return b;
  }();
  // Both dimensions must be read before Assign, which replaces them with those of the empty
  // bitmap.
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  bitmap->Assign(empty8);
  bitmap->SetSize(w, h);
}

// ---------------------------------------------------------------------------
// Pixel access

TDIBReader::TDIBReader(TBitmap* bitmap) : TDIB(bitmap, TPixelFormat::pf24bit) {
  // This changes the caller's own bitmap to 24 bits, so code reading the rows can count on three
  // bytes per pixel in blue, green, red order.
  ForcePixelFormat(bitmap, TPixelFormat::pf24bit);
}

TDIBWriter::TDIBWriter(TBitmap* bitmap) : TDIB(bitmap, TPixelFormat::pf8bit) {}

// Takes a private copy of the bitmap's header, colour table and rows. Scanline calls it on first
// use, so a palette must be set on the bitmap before the first row is requested.
void TDIBWriter::MakeDib() {
  if (FBitmap->Empty() || !FBitmap->GetHandle()) throw GIFException("Bitmap image is not valid");
  HBITMAP handle = FBitmap->GetHandle();
  ComputeDibSizes(handle, FHeaderSize, FBitsSize, FPixelFormat);
  try {
    FDibHeader.assign(static_cast<size_t>(FHeaderSize), 0);
    FDibBits.assign(static_cast<size_t>(FBitsSize), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  }
  auto* info = reinterpret_cast<BITMAPINFO*>(FDibHeader.data());
  if (!CopyBitmapBits(handle, FBitmap->GetPalette(), *info, FDibBits.data(), FPixelFormat)) {
    // Emptying both buffers keeps the destructor from writing a half-made copy back into the
    // bitmap.
    FDibHeader.clear();
    FDibBits.clear();
    throw GIFException("Failed to create DIB from Bitmap");
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount <= 8) {
    if (HPALETTE palette = FBitmap->GetPalette()) {
      // The colour table takes the palette's entries (in blue, green, red order); the
      // header counts them, so that the picture written back keeps that palette.
      const UINT tableSize = 1u << h.biBitCount;
      // A count of zero in the header stands for a full table. Slots past the palette's own
      // entries become black: a 236-entry palette in a full 8-bit table leaves 20 such slots.
      const UINT used = h.biClrUsed ? std::min<UINT>(h.biClrUsed, tableSize) : tableSize;
      const std::vector<PALETTEENTRY> entries = EntriesOf(palette);
      const UINT n = std::min(static_cast<UINT>(entries.size()), used);
      for (UINT i = 0; i < tableSize; ++i)
        info->bmiColors[i] =
            i < n ? RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0}
                  : RGBQUAD{0, 0, 0, 0};
      h.biClrUsed = n;
    }
  }
}

uint8_t* TDIBWriter::Scanline(int32_t row) {
  if (FDibBits.empty() && FBitmap) MakeDib();
  if (FDibBits.empty()) throw GIFException("Image has no DIB");
  if (row < 0 || row >= FBitmap->GetHeight())
    throw EInvalidGraphicOperation("Scan line index out of range");
  GdiFlush();
  const BITMAPINFOHEADER& h = reinterpret_cast<const BITMAPINFO*>(FDibHeader.data())->bmiHeader;
  // Rows of a positive-height DIB are stored bottom-up, so with height 10 the top row 0 is stored
  // row 9. A negative height means top-down, and the row number is used as it is.
  const int32_t r = h.biHeight < 1 ? row : h.biHeight - row - 1;
  return &FDibBits[static_cast<size_t>(r) *
                   static_cast<size_t>(RowBytes(h.biWidth, h.biBitCount, 32))];
}

// The copy goes back as a BMP file: the 14-byte file header, the header with its colour
// table, and the rows.
TDIBWriter::~TDIBWriter() {
  // If no row was ever requested there is no copy, and the bitmap is left untouched.
  if (FDibHeader.empty() || FDibBits.empty()) return;
  const uint32_t offset = static_cast<uint32_t>(FHeaderSize) + 14;
  const uint32_t total = offset + static_cast<uint32_t>(FBitsSize);
  uint8_t fileHeader[14] = {'B', 'M'};
  // Stores the file size at byte 2 and the offset of the pixels at byte 10, lowest byte first.
  // With a full 8-bit table the offset is 1064 + 14 = 1078.
  for (int i = 0; i < 4; ++i) {
    fileHeader[2 + i] = static_cast<uint8_t>(total >> (8 * i));
    fileHeader[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
  }
  try {
    TMemoryStream file;
    file.WriteBuffer(fileHeader, sizeof fileHeader);
    file.WriteBuffer(FDibHeader.data(), FHeaderSize);
    file.WriteBuffer(FDibBits.data(), FBitsSize);
    file.SetPosition(0);
    FBitmap->LoadFromStream(&file);
  } catch (const Exception&) {
    // a destructor raises nothing: the bitmap keeps its old pixels
  } catch (const std::bad_alloc&) {
  }
}

// ---------------------------------------------------------------------------
// Colour matchers

TFastColorLookup::TFastColorLookup(HPALETTE palette) : TFastColorLookup(EntriesOf(palette)) {}

// Keeps its own copy of the entries, so the palette handle is not needed after construction. In
// the inverse table -1 marks a cell with no answer yet; cells hit by a palette entry are filled
// here, the others on demand by MatchColor.
TFastColorLookup::TFastColorLookup(const std::vector<PALETTEENTRY>& entries)
    : FEntries(entries.begin(),
               entries.begin() + std::min<size_t>(entries.size(), kMaxPaletteEntries)),
      FInverseTable(32768, -1) {
  ColorCount = static_cast<int32_t>(FEntries.size());
  for (size_t i = 0; i < FEntries.size(); ++i) {
    int16_t& cell = FInverseTable[static_cast<size_t>(
        Cell15(FEntries[i].peRed, FEntries[i].peGreen, FEntries[i].peBlue))];
    // When several entries share a cell, the first one keeps it.
    if (cell < 0) cell = static_cast<int16_t>(i);
  }
}

// The first colour to reach an open cell decides it: the nearest entry by summed channel
// differences is stored through the reference, and later colours in that cell get it without a
// search. The palette must have at least one entry, which ReduceBitmapColors checks through
// ColorCount.
uint8_t TFastColorLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r,
                                     uint8_t& g, uint8_t& b) {
  int16_t& cell = FInverseTable[static_cast<size_t>(Cell15(red, green, blue))];
  if (cell < 0) {
    // Larger than the greatest possible distance, 3 * 255 = 765, so the first entry is accepted.
    // The strict comparison below gives ties to the lower index.
    int32_t best = 196608;
    for (size_t i = 0; i < FEntries.size(); ++i) {
      const PALETTEENTRY& e = FEntries[i];
      int32_t d = std::abs(e.peRed - red) + std::abs(e.peGreen - green) + std::abs(e.peBlue - blue);
      if (d < best) {
        best = d;
        cell = static_cast<int16_t>(i);
      }
    }
  }
  const PALETTEENTRY& e = FEntries[static_cast<size_t>(cell)];
  r = e.peRed;
  g = e.peGreen;
  b = e.peBlue;
  return static_cast<uint8_t>(cell);
}

uint8_t TNetscapeColorLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r,
                                         uint8_t& g, uint8_t& b) {
  // Computes the level from 0 to 5 directly, without a table. The division truncates, so 47 gives
  // level 0, 48 gives level 1 and 255 gives 258 / 51 = 5.
  const int ri = (red + 3) / 51, gi = (green + 3) / 51, bi = (blue + 3) / 51;
  r = static_cast<uint8_t>(51 * ri);
  g = static_cast<uint8_t>(51 * gi);
  b = static_cast<uint8_t>(51 * bi);
  // This formula must agree with the order in which CreateWebPalette lists its entries. Pure red
  // is 36 * 5 = 180 in both.
  return static_cast<uint8_t>(36 * ri + 6 * gi + bi);
}

// ---------------------------------------------------------------------------
// Dither engines

uint8_t TDitherEngine::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                uint8_t& b) {
  uint8_t index = ColorMatcher->MatchColor(red, green, blue, r, g, b);
  Column += Direction;
  return index;
}

// Rows are walked in alternating directions. After the flip the column stands at the end where the
// next row begins, so the caller must finish each row with this call.
void TDitherEngine::EndRow() {
  Direction = -Direction;
  Column = Direction == 1 ? 0 : RowWidth - 1;
}

// One slot per column plus a margin slot at either end. The error for column x waits in slot x +
// 1, which lets both directions reach one step beyond the row without bounds checks.
TFloydSteinbergEngine::TFloydSteinbergEngine(int32_t rowWidth, TColorLookup* colorMatcher)
    : TDitherEngine(rowWidth, colorMatcher) {
  for (Channel& c : FChannels)
    c.Errors.assign(static_cast<size_t>(rowWidth) + 2, 0);
}

// Adds the error left by the row above and the carry from the previous pixel, both held in
// sixteenths, with 8 added for rounding. An error of 20 carries 140, so without any from above the
// next value rises by (140 + 8) / 16 = 9.
uint8_t TFloydSteinbergEngine::Correct(Channel& c, uint8_t value) {
  const int32_t e = c.Errors[static_cast<size_t>(FCursor + Direction)];
  return static_cast<uint8_t>(std::clamp(value + (e + c.Carry + 8) / 16, 0, 255));
}

// Shares the error out in sixteenths: 7 to the next pixel, 3 below the previous one, 5 directly
// below and 1 below the next. Behind and Last hold the last two shares until their slots have been
// read for the current row, so a single array serves both rows.
void TFloydSteinbergEngine::Spread(Channel& c, int32_t error) {
  c.Errors[static_cast<size_t>(FCursor)] = c.Behind + 3 * error;
  c.Behind = c.Last + 5 * error;
  c.Last = error;
  c.Carry = 7 * error;
}

// The error is the corrected value minus the colour chosen, so what clamping cut off is not passed
// on. Correct must come before the base call and Spread after it, while FCursor still points at
// this pixel.
uint8_t TFloydSteinbergEngine::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r,
                                        uint8_t& g, uint8_t& b) {
  const uint8_t vr = Correct(FChannels[0], red);
  const uint8_t vg = Correct(FChannels[1], green);
  const uint8_t vb = Correct(FChannels[2], blue);
  const uint8_t index = TDitherEngine::MapPixel(vr, vg, vb, r, g, b);
  Spread(FChannels[0], vr - r);
  Spread(FChannels[1], vg - g);
  Spread(FChannels[2], vb - b);
  FCursor += Direction;
  return index;
}

void TFloydSteinbergEngine::EndRow() {
  for (Channel& c : FChannels) {
    // The last pixel's share for the row below is still pending and is stored here. The 1/16 that
    // would fall outside the picture is dropped, and the carry does not run into the next row.
    c.Errors[static_cast<size_t>(FCursor)] = c.Behind;
    c.Carry = c.Last = c.Behind = 0;
  }
  TDitherEngine::EndRow();
  // The cursor starts one slot before the one to be read, seen in the direction of travel: slot 0
  // reads slot 1 for column 0, and slot RowWidth + 1 reads slot RowWidth for the last column.
  FCursor = Direction == 1 ? 0 : RowWidth + 1;
}

// ---------------------------------------------------------------------------
// Octree quantizer

TOctreeNode::~TOctreeNode() {
  for (TOctreeNode* c : Child)
    delete c;
}

// A channel has 8 bits and each level uses one of them, so a depth beyond 8 would have no bits
// left to branch on.
TColorQuantizer::TColorQuantizer(int32_t colorLimit, int32_t depth)
    : ColorLimit(colorLimit), Depth(std::clamp(depth, 1, 8)) {}

TColorQuantizer::~TColorQuantizer() {
  delete Root;
}

// Merging right after each insertion keeps the tree small however many colours the picture has.
// One merge may not lower the count, as a node with a single child just replaces it, hence the
// loop; the test against 1 ends it when the limit is below one.
void TColorQuantizer::ScanImage(TDIBReader& reader) {
  TBitmap* bitmap = reader.Bitmap();
  for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
    const uint8_t* row = reader.Scanline(y);
    for (int32_t x = 0; x < bitmap->GetWidth(); ++x) {
      const uint8_t* p = row + 3 * x;
      InsertColor(p[2], p[1], p[0]);
      while (LeafTotal > ColorLimit && LeafTotal > 1)
        MergeDeepest();
    }
  }
}

// Walks down from the root, creating missing nodes, until it meets a leaf and adds the colour to
// its sums. New inner nodes go to the front of their level's list, where MergeDeepest finds them.
// A node merged earlier is a leaf too, so the walk can end above the full depth.
void TColorQuantizer::InsertColor(uint8_t red, uint8_t green, uint8_t blue) {
  TOctreeNode** slot = &Root;
  for (int32_t level = 0;; ++level) {
    if (!*slot) {
      *slot = new TOctreeNode;
      if (level == Depth) {
        (*slot)->Leaf = true;
        ++LeafTotal;
      } else {
        (*slot)->NextInLevel = LevelLists[static_cast<size_t>(level)];
        LevelLists[static_cast<size_t>(level)] = *slot;
      }
    }
    TOctreeNode* node = *slot;
    if (node->Leaf) {
      ++node->Hits;
      node->SumRed += red;
      node->SumGreen += green;
      node->SumBlue += blue;
      return;
    }
    const int m = 0x80 >> level, s = 7 - level;
    // One bit of each channel picks the child, starting from the highest. For (200, 100, 50) the
    // root uses bits 1, 0, 0 and goes to child 4; the next level uses 1, 1, 0 and goes to child 6.
    const int child = ((red & m) >> s) * 4 + ((green & m) >> s) * 2 + ((blue & m) >> s);
    slot = &node->Child[static_cast<size_t>(child)];
  }
}

// Turns the newest inner node of the deepest occupied level into a leaf. Its children are all
// leaves, because an inner child would be in the list of a deeper level.
void TColorQuantizer::MergeDeepest() {
  int32_t level = Depth - 1;
  while (level >= 0 && !LevelLists[static_cast<size_t>(level)])
    --level;
  if (level < 0) return;
  TOctreeNode* node = LevelLists[static_cast<size_t>(level)];
  LevelLists[static_cast<size_t>(level)] = node->NextInLevel;
  int32_t children = 0;
  for (TOctreeNode*& c : node->Child) {
    if (!c) continue;
    node->Hits += c->Hits;
    node->SumRed += c->SumRed;
    node->SumGreen += c->SumGreen;
    node->SumBlue += c->SumBlue;
    delete c;
    // Clearing the pointer keeps the node's destructor from deleting the child a second time.
    c = nullptr;
    ++children;
  }
  node->Leaf = true;
  // The children disappear and the node itself becomes a leaf: three children lower the total by
  // two.
  LeafTotal -= children - 1;
}

// Appends one averaged colour per leaf to the table without clearing it first, and returns how
// many were added.
int32_t TColorQuantizer::FillColorTable(std::vector<RGBQUAD>& table) const {
  // depth-first, children 0 to 7, with an explicit stack (the tree is at most 9 deep)
  std::vector<const TOctreeNode*> stack;
  if (Root) stack.push_back(Root);
  int32_t n = 0;
  while (!stack.empty()) {
    const TOctreeNode* node = stack.back();
    stack.pop_back();
    if (node->Leaf) {
      RGBQUAD q{};
      if (node->Hits > 0) {
        q.rgbRed = static_cast<BYTE>(node->SumRed / node->Hits);
        q.rgbGreen = static_cast<BYTE>(node->SumGreen / node->Hits);
        q.rgbBlue = static_cast<BYTE>(node->SumBlue / node->Hits);
      }
      table.push_back(q);
      ++n;
      continue;
    }
    // Pushed from 7 down to 0 so that child 0 is popped first.
    for (size_t i = 8; i-- > 0;)
      if (node->Child[i]) stack.push_back(node->Child[i]);
  }
  return n;
}

// ---------------------------------------------------------------------------
// Palettes

HPALETTE CopyPalette(HPALETTE palette) {
  return palette ? PaletteOf(EntriesOf(palette)) : nullptr;
}

// Builds 6 * 6 * 6 = 216 entries, with blue changing fastest.
HPALETTE CreateWebPalette() {
  std::vector<PALETTEENTRY> entries;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k)
        entries.push_back(PALETTEENTRY{static_cast<BYTE>(51 * i), static_cast<BYTE>(51 * j),
                                       static_cast<BYTE>(51 * k), 0});
  return PaletteOf(entries);
}

// Entries the quantizer does not fill stay black. With windowsColors the colour count passed in is
// ignored, and the result has 256 entries.
HPALETTE MakeOptimizedPalette(TDIBReader& reader, int32_t colors, int32_t colorBits,
                              bool windowsColors) {
  colors = std::clamp(colors, 1, kMaxPaletteEntries);
  std::vector<PALETTEENTRY> entries;
  size_t first = 0;
  if (windowsColors) {
    entries.assign(kMaxPaletteEntries, PALETTEENTRY{0, 0, 0, 0});
    std::vector<PALETTEENTRY> stock =
        EntriesOf(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
    for (size_t i = 0; i < 10 && i < stock.size(); ++i)
      entries[i] = stock[i];
    // The second ten stock colours go to the top of the palette, entries 246 to 255. With the
    // first ten at 0 to 9, that leaves 10 to 245 for the 236 picture colours.
    for (size_t i = 10; i < 20 && i < stock.size(); ++i)
      entries[236 + i] = stock[i];
    colors = 236;
    first = 10;
  } else {
    entries.assign(static_cast<size_t>(colors), PALETTEENTRY{0, 0, 0, 0});
  }
  TColorQuantizer quantizer(colors, colorBits);
  quantizer.ScanImage(reader);
  std::vector<RGBQUAD> table;
  quantizer.FillColorTable(table);
  for (size_t i = 0; i < table.size() && i < static_cast<size_t>(colors); ++i)
    entries[first + i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  return PaletteOf(entries);
}

HPALETTE MakeOptimizedPaletteFromBitmap(TBitmap* bitmap, int32_t colors, int32_t colorBits,
                                        bool windowsColors) {
  TDIBReader reader(bitmap);
  return MakeOptimizedPalette(reader, colors, colorBits, windowsColors);
}

// ---------------------------------------------------------------------------
// Reduction

std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap* bitmap, uint8_t reduction,
                                            uint8_t ditherMode) {
  return ReduceBitmapColors(bitmap, reduction, ditherMode, ScreenPalette());
}

// Returns a new bitmap. Except with rmNone, the source is turned into 24 bits on the way. When the
// reduction or dither mode is unknown, or no usable palette can be had, the result is the blank
// 8-bit picture.
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap* bitmap, uint8_t reduction, uint8_t ditherMode,
                                            HPALETTE screenPalette) {
  auto result = std::make_unique<TBitmap>();
  if (reduction == rmNone) {
    result->Assign(bitmap);
    result->SetPixelFormat(TPixelFormat::pf24bit);
    return result;
  }
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  // The size is set first because SafeForcePixelFormat carries it over to the 8-bit bitmap.
  result->SetSize(w, h);
  SafeForcePixelFormat(result.get(), TPixelFormat::pf8bit);
  // a blank picture: every pixel index 0
  for (int32_t y = 0; y < h; ++y)
    std::fill_n(static_cast<uint8_t*>(result->GetScanLine(y)), w, uint8_t{0});
  TDIBReader reader(bitmap);

  HPALETTE palette = nullptr;
  switch (reduction) {
  case rmWindows20:
    palette = PaletteOf(EntriesOf(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE))));
    break;
  case rmNetscape:
    palette = CreateWebPalette();
    break;
  case rmScreen:
    palette = CopyPalette(screenPalette);
    break;
  case rmOptimized:
    palette = MakeOptimizedPaletteFromBitmap(bitmap, 256, 8, true);
    break;
  default:
    return result;
  }
  // the bitmap owns the palette from here on
  result->SetPalette(palette);
  if (!palette || w <= 0 || h <= 0) return result;

  std::unique_ptr<TColorLookup> matcher;
  if (reduction == rmNetscape)
    matcher = std::make_unique<TNetscapeColorLookup>();
  else
    matcher = std::make_unique<TFastColorLookup>(palette);
  if (matcher->ColorCount == 0) return result;

  std::unique_ptr<TDitherEngine> engine;
  if (ditherMode == dmNearest)
    engine = std::make_unique<TDitherEngine>(w, matcher.get());
  else if (ditherMode == dmFloydSteinberg)
    engine = std::make_unique<TFloydSteinbergEngine>(w, matcher.get());
  else
    return result;

  // The writer is destroyed on return, after the result has been handed to the caller's pointer,
  // and that is when the pixels reach the bitmap. It keeps the raw bitmap pointer, which moving
  // the unique_ptr does not change.
  TDIBWriter writer(result.get());
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = reader.Scanline(y);
    uint8_t* dst = writer.Scanline(y);
    uint8_t r, g, b;
    // The engine chooses the column, so odd rows run from right to left with Floyd-Steinberg and
    // nearest matching alike. MapPixel advances it until it leaves the row.
    while (engine->Column >= 0 && engine->Column < w) {
      const int32_t x = engine->Column;
      const uint8_t* p = src + 3 * x;
      dst[x] = engine->MapPixel(p[2], p[1], p[0], r, g, b);
    }
    engine->EndRow();
  }
  return result;
}

std::unique_ptr<TBitmap> DitherForScreen(TBitmap* bitmap) {
  return DitherForScreen(bitmap, ScreenColorBits(), ScreenPalette());
}

// A null or empty bitmap gives a null result, and a device-dependent one is copied without
// reduction. Below 8 bits per pixel the 20 stock colours are used, otherwise the screen palette
// passed in.
std::unique_ptr<TBitmap> DitherForScreen(TBitmap* bitmap, int32_t screenColorBits,
                                         HPALETTE screenPalette) {
  if (!bitmap || bitmap->Empty()) return nullptr;
  if (PixelFormatOf(bitmap) == TPixelFormat::pfDevice) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(bitmap);
    return copy;
  }
  return ReduceBitmapColors(bitmap, screenColorBits < 8 ? rmWindows20 : rmScreen, dmFloydSteinberg,
                            screenPalette);
}
