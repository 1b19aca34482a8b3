// A small GIF writer for the tests: builds GIF files block by block, with an LZW encoder
// that can also leave the code table full without a clear code, or clear it when full.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace giftest {

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels; // row by row, in display order
  bool interlaced = false;
  std::vector<uint32_t> localTable; // 0xRRGGBB entries; empty: use the global table
  int minCodeSize = 2;
  // graphic control extension (written when hasControl)
  bool hasControl = false;
  int disposal = 0;
  int delay = 0;
  int transparent = -1;
};

enum class FullTable { keep, clear };

// LZW codes of pixels, packed least significant bit first into bytes.
inline std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& pixels, int minSize,
                                      FullTable full = FullTable::keep) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int nbits = 0;
  const int clear = 1 << minSize, end = clear + 1;
  int size = minSize + 1, next = end + 1;
  auto emit = [&](int code) {
    acc |= static_cast<uint32_t>(code) << nbits;
    nbits += size;
    while (nbits >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      nbits -= 8;
    }
  };
  std::map<int, int> dict;
  emit(clear);
  if (!pixels.empty()) {
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
      int key = (prefix << 8) | pixels[i];
      auto it = dict.find(key);
      if (it != dict.end()) {
        prefix = it->second;
        continue;
      }
      emit(prefix);
      if (next >= (1 << size) && size < 12) ++size;
      if (next < 4096) {
        dict[key] = next++;
      } else if (full == FullTable::clear) {
        emit(clear);
        dict.clear();
        size = minSize + 1;
        next = end + 1;
      }
      prefix = pixels[i];
    }
    emit(prefix);
    if (next >= (1 << size) && size < 12) ++size;
  }
  emit(end);
  if (nbits > 0) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

inline void Put16(std::string& s, int v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

inline void PutTable(std::string& s, const std::vector<uint32_t>& table) {
  for (uint32_t c : table) {
    s += static_cast<char>((c >> 16) & 0xFF);
    s += static_cast<char>((c >> 8) & 0xFF);
    s += static_cast<char>(c & 0xFF);
  }
}

// The bits 0-2 of a packed byte for a table of n entries (n a power of two, 2..256).
inline int TableBits(size_t n) {
  int b = 0;
  while ((2u << b) < n)
    ++b;
  return b;
}

// Data sub-blocks of at most 255 bytes and the 0 terminator.
inline void PutSubBlocks(std::string& s, const std::vector<uint8_t>& data) {
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    s += static_cast<char>(n);
    s.append(reinterpret_cast<const char*>(&data[i]), n);
  }
  s += '\0';
}

inline std::string Header(int width, int height, const std::vector<uint32_t>& global,
                          const char* signature = "GIF89a") {
  std::string s = signature;
  Put16(s, width);
  Put16(s, height);
  s += static_cast<char>(global.empty() ? 0 : 0x80 | 0x70 | TableBits(global.size()));
  s += '\0';
  s += '\0';
  PutTable(s, global);
  return s;
}

inline std::string Netscape(int repeat) {
  std::string s = "!\xFF\x0BNETSCAPE2.0";
  s += '\x03';
  s += '\x01';
  Put16(s, repeat);
  s += '\0';
  return s;
}

inline std::string Control(int disposal, int delay, int transparent) {
  std::string s = "!\xF9\x04";
  s += static_cast<char>((disposal << 2) | (transparent >= 0 ? 1 : 0));
  Put16(s, delay);
  s += static_cast<char>(transparent >= 0 ? transparent : 0);
  s += '\0';
  return s;
}

// The interlaced row order of a frame of the given height.
inline std::vector<int> InterlaceOrder(int height) {
  std::vector<int> rows;
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int p = 0; p < 4; ++p)
    for (int r = start[p]; r < height; r += step[p])
      rows.push_back(r);
  return rows;
}

inline std::string ImageBlock(const Frame& f, FullTable full = FullTable::keep) {
  std::string s;
  if (f.hasControl) s += Control(f.disposal, f.delay, f.transparent);
  s += ',';
  Put16(s, f.left);
  Put16(s, f.top);
  Put16(s, f.width);
  Put16(s, f.height);
  int packed = (f.interlaced ? 0x40 : 0);
  if (!f.localTable.empty()) packed |= 0x80 | TableBits(f.localTable.size());
  s += static_cast<char>(packed);
  PutTable(s, f.localTable);
  s += static_cast<char>(f.minCodeSize);
  std::vector<uint8_t> stream = f.pixels;
  if (f.interlaced) {
    stream.clear();
    for (int r : InterlaceOrder(f.height))
      stream.insert(stream.end(), f.pixels.begin() + r * f.width,
                    f.pixels.begin() + (r + 1) * f.width);
  }
  PutSubBlocks(s, LzwEncode(stream, f.minCodeSize, full));
  return s;
}

} // namespace giftest
