// TmwWriter: the growable UTF-8 output buffer into which every rendering stage of the
// wiki engine writes (expanded wiki text, page HTML, title texts). Besides plain bytes it
// writes the escapings the engine's outputs need: HTML text, text that must not be read
// again as wiki markup, CSS class names, URL and anchor encodings, decimal and
// floating-point numbers (always with "." and 15 significant digits), Roman numerals,
// case-changed text, and normalized titles and links (AddGeneric, AddTitleLink).
//
// Every writing operation ends in AddChar, the only one that touches the block. A
// growing writer doubles its block when full and refuses to pass mwWriterLimit bytes
// (EmwError); a fixed writer (Size > 0) calls the virtual Flush when full.
#pragma once

#include "wiki/mwTypes.h"
#include "wiki/mwUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class TmwWiki;
struct mwTitleRec;

// The largest block a writer allocates: 256 MiB.
inline constexpr size_t mwWriterLimit = size_t(256) << 20;

// One row of the Roman-numeral table.
struct AraRomRec {
  int32_t Value;
  const char* Roman;
};
// 1 "I", 4 "IV", 5 "V", ... 1000 "M", in ascending order.
extern const AraRomRec mwAraRomTable[13];

// How AddGeneric normalizes a text (fields in this order).
struct mwGenericOptions {
  uint8_t Mode = 0;                   // 0: code points as UTF-8; 1: AddEncodedCodePoint
  uint32_t UpperCount = 0;            // this many leading written code points are upper-cased
  mwCharSet TrimSet;                  // bytes dropped at both ends of the input first
  uint32_t CollapseChar = 0;          // a run of this code point is written once
  bool DecodeEntities = false;        // character references of the input are decoded
  char BlankChar = '_';               // what a blank becomes in encoded mode
  char EscapeChar = '%';              // the escape byte of encoded mode
  std::vector<uint32_t> Replacements; // pairs (from, to); an odd last element is ignored
};

// Parts and forms of a title link (AddTitleLink).
using mwTitleLinkFlags = uint16_t;
inline constexpr mwTitleLinkFlags tlKeepCase = 0x001;        // no capital first letter
inline constexpr mwTitleLinkFlags tlEncodeNameSpace = 0x002; // namespace name encoded
inline constexpr mwTitleLinkFlags tlEncodeTitle = 0x004;     // title encoded
inline constexpr mwTitleLinkFlags tlEncodeFragment = 0x008;  // fragment encoded (anchor)
inline constexpr mwTitleLinkFlags tlNoInterWiki = 0x010;     // interwiki prefix left out
inline constexpr mwTitleLinkFlags tlNoPath = 0x020;          // "/wiki/" left out
inline constexpr mwTitleLinkFlags tlNoNameSpace = 0x040;     // namespace left out
inline constexpr mwTitleLinkFlags tlNoTitle = 0x080;         // title left out
inline constexpr mwTitleLinkFlags tlNoFragment = 0x100;      // fragment left out

class TmwWriter {
public:
  // Size > 0: a fixed block of Size bytes, flushed when full; Size < 0: a growing block of
  // -Size bytes to start with; 0: a growing block of 4096 bytes. Blocks larger than
  // mwWriterLimit are cut to it.
  explicit TmwWriter(int32_t size = 0);
  TmwWriter(const TmwWriter&) = delete;
  TmwWriter& operator=(const TmwWriter&) = delete;
  virtual ~TmwWriter();

  // Called when a fixed block is full; an override must take away the Capacity bytes of
  // the block. The base raises Exception "TmwWriter.Flush not implemented".
  virtual void Flush();

  size_t Length() const { return FCapacity - FFree; } // bytes written since the last clear
  size_t GetCapacity() const { return FCapacity; }
  const char* GetBuffer() const { return FBuffer; }
  void Clear(); // forgets the bytes; the block stays
  std::string GetAsString() const;
  mwSliceRec GetAsSlice() const; // a copy; release it with mwFreeSlice
  mwSliceRec GetAsSliceTrimmed(const mwCharSet& set) const;
  bool AtLineStart() const; // nothing written, or the last byte is CR or LF

  // Plain writers.
  void AddChar(char c) {
    if (FFree == 0) MakeRoom();
    *FCursor++ = c;
    --FFree;
  }
  void AddChars(char c, uint32_t count);
  void AddBuf(const char* text, size_t len) {
    if (len > FFree) return AddBufGrowing(text, len);
    if (len) std::memcpy(FCursor, text, len);
    FCursor += len;
    FFree -= len;
  }
  void AddSlice(const mwSliceRec& s) { AddBuf(s.Text, s.Len); }
  void AddSliceTrimmed(mwSliceRec s, const mwCharSet& set);
  void AddStr(std::string_view s) { AddBuf(s.data(), s.size()); }
  void AddAsciiLower(const char* text, size_t len);
  // Each byte through the NUL-terminated byte pairs (from, to); absent Pairs: unchanged.
  void AddTranslated(const char* text, size_t len, const char* pairs);
  void AddTranslatedSlice(const mwSliceRec& s, const char* pairs);
  void AddCodePoint(uint32_t codePoint); // UTF-8; nothing from 0x7FFFFFFF up
  // Each UTF-8 character case-mapped; bytes that start no valid sequence pass unchanged.
  void AddUpperSlice(const mwSliceRec& s);
  void AddUpperSliceTrimmed(mwSliceRec s, const mwCharSet& set);
  void AddLowerSlice(const mwSliceRec& s);
  void AddLowerSliceTrimmed(mwSliceRec s, const mwCharSet& set);
  // Decimal; PadChar fills up to MinWidth digits after the "-".
  void AddInteger(int64_t value, uint32_t minWidth = 0, char padChar = '0');
  // 15 significant digits, "." as separator, exponent form outside 0.0001 <= |v| < 10^15.
  void AddFloat(long double value);
  void AddRoman(int64_t value); // 1 to 3000 as Roman numerals, else decimal

  // HTML writers: double quote, "&", "<" and ">" as entities, every other byte unchanged.
  void AddHtmlChar(char c);
  // Character references decoded and written again with AddHtmlCodePoint.
  void AddHtml(const char* text, size_t len);
  void AddHtmlSlice(const mwSliceRec& s) { AddHtml(s.Text, s.Len); }
  void AddHtmlSliceTrimmed(mwSliceRec s, const mwCharSet& set);
  void AddHtmlStr(const std::string& s) { AddHtml(s.data(), s.size()); }
  // The code point's UTF-8 form HTML-escaped; 0, surrogates and values above U+10FFFF,
  // which would cut or corrupt the page, are written as U+FFFD.
  void AddHtmlCodePoint(uint32_t codePoint);
  void AddHtmlLowerChar(char c) { AddHtmlChar(mwAsciiLower(c)); }
  void AddHtmlLower(const char* text, size_t len);

  // Text that must not be read again as wiki markup: "'", "[", "]", "|", "{{" and "://"
  // as character references, the rest HTML-escaped.
  void AddWikiEscaped(const char* text, size_t len);
  void AddWikiEscapedStr(const std::string& s) { AddWikiEscaped(s.data(), s.size()); }
  // A CSS class name: other bytes than "-", digits, letters, backslash, "_" and 0x7F-0xFF
  // become "_"; runs of "_" are written once, and not at the end.
  void AddCssClassNameBuf(const char* text, size_t len);
  void AddCssClassName(const std::string& s) { AddCssClassNameBuf(s.data(), s.size()); }
  // Bytes in the set unchanged, others as "%" and two upper-case hexadecimal digits.
  void AddUrlEncoded(const char* text, size_t len, const mwCharSet& set);
  void AddUrlEncodedSlice(const mwSliceRec& s, const mwCharSet& set);
  // A blank as BlankChar; "-", ".", "/", digits, ":", letters and "_" unchanged; every
  // other byte as EscapeChar and two upper-case hexadecimal digits.
  void AddEncodedChar(char c, char blankChar, char escapeChar);
  void AddEncoded(const char* text, size_t len, char blankChar, char escapeChar);
  void AddEncodedTrimmed(const char* text, size_t len, const mwCharSet& set, char blankChar,
                         char escapeChar);
  void AddEncodedSlice(const mwSliceRec& s, char blankChar, char escapeChar);
  void AddEncodedSliceTrimmed(const mwSliceRec& s, const mwCharSet& set, char blankChar,
                              char escapeChar);
  void AddEncodedStr(const std::string& s, char blankChar, char escapeChar);
  void AddEncodedStrTrimmed(const std::string& s, const mwCharSet& set, char blankChar,
                            char escapeChar);
  void AddEncodedCodePoint(uint32_t codePoint, char blankChar, char escapeChar);

  // Writes the text normalized under Options; returns the number of code points written.
  uint32_t AddGeneric(const char* text, size_t len, const mwGenericOptions& options);
  uint32_t AddGenericSlice(const mwSliceRec& s, const mwGenericOptions& options);
  uint32_t AddGenericStr(const std::string& s, const mwGenericOptions& options);
  // Writes the parts of a parsed title that Flags select, in plain, URL or anchor form:
  // interwiki prefix and ":", "/wiki/", namespace name and ":", title, "#" and fragment.
  void AddTitleLink(const mwTitleRec& title, const TmwWiki& wiki, mwTitleLinkFlags flags);

protected:
  char* FBuffer = nullptr;
  size_t FCapacity = 0;
  char* FCursor = nullptr;
  size_t FFree = 0;
  int32_t FSizeMode = 0;

private:
  void MakeRoom();
  // AddBuf for text that does not fit the room left in the block.
  void AddBufGrowing(const char* text, size_t len);
  template <class Map>
  void AddMappedSlice(const mwSliceRec& s, Map map);
};
