// What the bitmap and the image formats share inside the framework's graphics: bytes of
// little-endian file structures, the rest of a stream, and the size of a bitmap row. Not
// part of the interface.
#pragma once

#include "platform/rtl/Classes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace graphics_detail {

inline uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t Le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void Put32(std::vector<unsigned char>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i)
    v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}
inline void Put16(std::vector<unsigned char>& v, uint16_t x) {
  v.push_back(static_cast<unsigned char>(x));
  v.push_back(static_cast<unsigned char>(x >> 8));
}

// The bytes from the stream's position to its end.
inline std::vector<unsigned char> ReadRest(TStream* stream) {
  int64_t n = stream->GetSize() - stream->GetPosition();
  std::vector<unsigned char> data(static_cast<size_t>(std::max<int64_t>(0, n)));
  if (!data.empty()) stream->ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  return data;
}

// Bytes of one row of a device-independent bitmap: whole 32-bit words.
inline int RowBytes(int width, int bits) {
  return ((width * bits + 31) / 32) * 4;
}

} // namespace graphics_detail
