// Test helper: builds the compiled data of one zone entry, as a zone database holds it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Builds one compiled zone entry (big-endian) from its parts.
struct ZoneBuilder {
  std::vector<uint8_t> Bytes;

  // Writes the highest byte first: 0x01020304 becomes 01 02 03 04. Negative values arrive as their
  // two's complement.
  void U32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      Bytes.push_back(uint8_t(v >> shift));
  }
  void U8(uint8_t v) { Bytes.push_back(v); }
};

// AbbrIndex is a byte position in the abbreviation text: in "CET\0CEST\0" index 4 is CEST.
struct ZoneType {
  int32_t Offset;
  uint8_t Dst, AbbrIndex;
};

// The parser finds each section from the counts before it, so the order of writing is fixed. Give
// one transition type for each transition.
inline std::vector<uint8_t> MakeZone(const std::vector<int32_t>& transitions,
                                     const std::vector<uint8_t>& transitionTypes,
                                     const std::vector<ZoneType>& types, const std::string& abbrs,
                                     const std::vector<std::pair<int32_t, int32_t>>& leaps,
                                     const std::string& comment) {
  ZoneBuilder b;
  for (char c : std::string("TZif"))
    b.U8(uint8_t(c));
  b.U8(1);
  b.U8('N');
  b.U8('L');
  // Pads to 20 bytes; six counts follow, so the transitions start at byte 44.
  for (int i = 0; i < 13; ++i)
    b.U8(0);
  b.U32(uint32_t(types.size())); // UT indicators
  b.U32(uint32_t(types.size())); // standard indicators
  b.U32(uint32_t(leaps.size()));
  b.U32(uint32_t(transitions.size()));
  b.U32(uint32_t(types.size()));
  b.U32(uint32_t(abbrs.size()));
  for (int32_t t : transitions)
    b.U32(uint32_t(t));
  for (uint8_t t : transitionTypes)
    b.U8(t);
  for (const ZoneType& t : types) {
    b.U32(uint32_t(t.Offset));
    b.U8(t.Dst);
    b.U8(t.AbbrIndex);
  }
  for (char c : abbrs)
    b.U8(uint8_t(c));
  for (auto [time, correction] : leaps) {
    b.U32(uint32_t(time));
    b.U32(uint32_t(correction));
  }
  // Standard indicators come first here, although their count is written second.
  for (size_t i = 0; i < types.size(); ++i)
    b.U8(1);
  for (size_t i = 0; i < types.size(); ++i)
    b.U8(0);
  // Stored as (52 + 90) * 100000, which keeps southern latitudes positive; longitude adds 180
  // likewise.
  b.U32(142 * 100000); // latitude 52
  b.U32(185 * 100000); // longitude 5
  b.U32(uint32_t(comment.size()));
  for (char c : comment)
    b.U8(uint8_t(c));
  return b.Bytes;
}
