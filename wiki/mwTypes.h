// Basic types of the wiki engine: the text slice every stage passes around, byte sets,
// the recogniser callback, the attribute pair and the engine's exception.
//
// A slice is a view of UTF-8 bytes that never owns them; recognisers look at the start
// of a slice and answer how many bytes they match (0 for none).
#pragma once

#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <string_view>

// A view of Len bytes at Text. A slice with Len 0 is empty whatever Text holds.
struct mwSliceRec {
  const char* Text = nullptr;
  uint32_t Len = 0;
};

// A set of byte values as 256 bits: value v is in the set when bit (v mod 8) of byte
// (v div 8) is 1. Sets are built as constants: mwCharSet::Of(" \t") + mwCharSet::Range('0', '9').
struct mwCharSet {
  uint8_t Bits[32] = {};

  constexpr bool Contains(uint8_t b) const { return (Bits[b >> 3] >> (b & 7)) & 1; }
  constexpr bool Contains(char c) const { return Contains(static_cast<uint8_t>(c)); }
  constexpr void Include(uint8_t b) { Bits[b >> 3] |= static_cast<uint8_t>(1u << (b & 7)); }
  constexpr void Exclude(uint8_t b) { Bits[b >> 3] &= static_cast<uint8_t>(~(1u << (b & 7))); }

  // The set of the given bytes.
  static constexpr mwCharSet Of(std::string_view bytes) {
    mwCharSet s;
    for (char c : bytes)
      s.Include(static_cast<uint8_t>(c));
    return s;
  }
  // The set of the bytes from Lo to Hi inclusive.
  static constexpr mwCharSet Range(uint8_t lo, uint8_t hi) {
    mwCharSet s;
    for (unsigned b = lo; b <= hi; ++b)
      s.Include(static_cast<uint8_t>(b));
    return s;
  }
  constexpr mwCharSet operator+(const mwCharSet& o) const {
    mwCharSet s;
    for (int i = 0; i < 32; ++i)
      s.Bits[i] = Bits[i] | o.Bits[i];
    return s;
  }
  constexpr mwCharSet operator-(const mwCharSet& o) const {
    mwCharSet s;
    for (int i = 0; i < 32; ++i)
      s.Bits[i] = Bits[i] & ~o.Bits[i];
    return s;
  }
};

// The bytes removed from text that is "trimmed": tab, LF, CR and blank.
inline constexpr mwCharSet mwTrimSet = mwCharSet::Of("\t\n\r ");

// A recogniser: answers the number of bytes it matches at the start of a slice (0 for
// none) without changing the slice. It is a plain function (the class-level recognisers
// of TmwIs) or a method bound to its object:
//   mwRecogniser r = TmwIs::Comment;
//   mwRecogniser m = mwRecogniser::Bind<&TMyParser::StopMarker>(this);
// A default-constructed recogniser is unset (operator bool gives false) and must not be called.
class mwRecogniser {
public:
  using Function = uint32_t (*)(const mwSliceRec& s);

  constexpr mwRecogniser() = default;
  constexpr mwRecogniser(Function fn) : FFunction(fn) {}

  // A recogniser that calls Method on Obj; Obj must outlive the recogniser.
  template <auto Method, class T>
  static mwRecogniser Bind(T* obj) {
    mwRecogniser r;
    r.FObject = obj;
    r.FThunk = [](void* o, const mwSliceRec& s) -> uint32_t {
      return (static_cast<T*>(o)->*Method)(s);
    };
    return r;
  }

  uint32_t operator()(const mwSliceRec& s) const {
    return FThunk ? FThunk(FObject, s) : FFunction(s);
  }
  explicit operator bool() const { return FThunk || FFunction; }

private:
  Function FFunction = nullptr;
  void* FObject = nullptr;
  uint32_t (*FThunk)(void*, const mwSliceRec&) = nullptr;
};

// The result of mwParseAttribute: the name and the value (Text absent, Len 0 when none).
struct mwNameValueRec {
  mwSliceRec Name;
  mwSliceRec Value;
};

// Raised by the engine when it cannot go on, such as an output buffer that would pass
// its size limit.
VELLUMOR_DECLARE_EXCEPTION(EmwError, Exception);
