// The measured widths of a paragraph's characters (TSectionWidths), which the paragraph
// keeps in itself: measuring a paragraph then takes no allocation of its own for them.
// Measured, and read, by htmlview/HtmlLayoutParagraph.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class TCanvas;
class TCharWidthTables;
class TFontObj;
class TSection;

// A list of trivially copied values that keeps its first N in itself: most paragraphs
// are short and have a few font runs and source stretches, and their measured widths and
// source stretches then take no allocation of their own. Values past N are in an array of
// its own, owned while the data is not the list's own room.
template <typename T, size_t N>
class TShortList {
public:
  TShortList() = default;
  TShortList(const TShortList&) = delete;
  TShortList& operator=(const TShortList&) = delete;

  size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  T& operator[](size_t i) { return FData[i]; }
  const T& operator[](size_t i) const { return FData[i]; }
  T* data() { return FData; }
  const T* data() const { return FData; }
  T* begin() { return FData; }
  T* end() { return FData + FCount; }
  const T* begin() const { return FData; }
  const T* end() const { return FData + FCount; }
  const T& front() const { return FData[0]; }
  const T& back() const { return FData[FCount - 1]; }
  void clear() { FCount = 0; }
  void pop_back() { --FCount; }
  ~TShortList() {
    if (FData != FInline.data()) delete[] FData;
  }
  void reserve(size_t capacity) {
    if (capacity <= FCapacity) return;
    T* grown = new T[capacity];
    std::copy(FData, FData + FCount, grown);
    if (FData != FInline.data()) delete[] FData;
    FData = grown;
    FCapacity = static_cast<uint32_t>(capacity);
  }
  // Count values whose contents are left to the caller to write (after clear, nothing
  // is copied when the list grows).
  void resize_for_overwrite(size_t count) {
    reserve(count);
    FCount = static_cast<uint32_t>(count);
  }
  void push_back(const T& value) {
    if (FCount == FCapacity) reserve(2 * FCapacity);
    FData[FCount++] = value;
  }

private:
  std::array<T, N> FInline;
  T* FData = FInline.data();
  uint32_t FCount = 0;
  uint32_t FCapacity = N;
};

// The widths of a paragraph's characters summed from the start, so that the width of any
// range is found as TSection::TextRangeWidth finds it, without measuring again: per piece
// (a font run between placeholders) of the range the difference of two sums and the
// font's overhang. Only for text whose characters' widths add up: no shaped scripts, no
// soft hyphens; their widths come from the document's width tables. Kept by the paragraph
// until its fonts change, so that fitting its lines, at every layout, measures nothing
// again; measuring again starts afresh and only reuses the room the lists took.
class TSectionWidths {
public:
  // Measures S; false when its text is not of such characters.
  bool Measure(const TSection& s, TCanvas* canvas, TCharWidthTables& tables);

  // A width no word of the text is wider than (as TSection::MeasureWidths measures a
  // word, without indent or hyphen): the widest stretch between two spaces where a line
  // may break, with every piece's overhang. A word ends at such a space at the latest, and
  // no part of a stretch is narrower than nothing when no width is. False when some width
  // or overhang is below zero or an object's placeholder is in the text.
  bool WidestWordBound(int32_t& bound) const {
    if (!FGrowing || !FStretchBound || !FPlaceholders.empty()) return false;
    bound =
        static_cast<int32_t>(std::min<int64_t>(int64_t{FWidestStretch} + FOverhangs, INT32_MAX));
    return true;
  }

  // The width TSection::TextRangeWidth gives for the same range.
  int32_t Width(const TSection& s, int32_t start, int32_t count) const {
    size_t hint = 0;
    return Width(s, start, count, hint);
  }

  // The same, Hint being the index of a piece at or before the one holding Start (0 will
  // do); it is moved to that piece, so that ranges asked for in text order find their
  // pieces in one walk.
  int32_t Width(const TSection& s, int32_t start, int32_t count, size_t& hint) const {
    if (count <= 0) return 0;
    // Without placeholders and overhangs the pieces' differences add up to one.
    const int32_t end = start + count;
    const int32_t difference = FSums[static_cast<size_t>(end)] - FSums[static_cast<size_t>(start)];
    if (FPlain) return difference;
    // Ranges asked for in order mostly lie in the text piece where the last one started:
    // one difference and that piece's overhang.
    if (hint < FPieces.size()) {
      const Piece& piece = FPieces[hint];
      const int32_t pieceEnd = hint + 1 < FPieces.size() ? FPieces[hint + 1].Start : FLength;
      if (!piece.Placeholder && piece.Start <= start && end <= pieceEnd)
        return difference + piece.Overhang;
    }
    return WidthByPieces(s, start, count, hint);
  }

  // The paragraph's narrowest-width bound once found from these widths (TSection::
  // MinWidthBound): it depends on nothing else that changes while they are kept. -1
  // until found.
  int32_t ParagraphBound() const { return FParagraphBound; }
  void KeepParagraphBound(int32_t bound) const { FParagraphBound = bound; }

  // The width of all the measured characters.
  int32_t TotalWidth() const { return FSums[static_cast<size_t>(FLength)]; }

  // The first image or control placeholder at or after Pos; Limit when none.
  int32_t NextPlaceholder(int32_t pos, int32_t limit) const {
    const auto it = std::lower_bound(FPlaceholders.begin(), FPlaceholders.end(), pos);
    return it == FPlaceholders.end() ? limit : *it;
  }

  // The run of the text piece holding Pos (not a placeholder's); End gets the piece's
  // end. Hint is as for Width.
  const TFontObj* PieceAt(int32_t pos, size_t& hint, int32_t& end) const {
    FindPiece(pos, hint);
    end = hint + 1 < FPieces.size() ? FPieces[hint + 1].Start : FLength;
    return FPieces[hint].Run;
  }

  // The first forced break at or after Pos; Limit when none.
  int32_t NextBreak(int32_t pos, int32_t limit) const {
    const auto it = std::lower_bound(FBreaks.begin(), FBreaks.end(), pos);
    return it == FBreaks.end() ? limit : *it;
  }

  // What FitChunked answers for Count characters of one piece from Start in Room pixels,
  // found from the sums: per chunk the last character whose running width stays within
  // the room, as FitText finds it.
  int32_t Fit(int32_t start, int32_t count, int32_t room, int32_t averageWidth,
              int32_t& used) const;

private:
  // A stretch of one font run between placeholders, or one placeholder.
  struct Piece {
    int32_t Start;
    int32_t Overhang; // the overhang of the run's font
    bool Placeholder;
    const TFontObj* Run; // the run whose font measured it; none for a placeholder
  };

  // Moves Hint to the piece holding Pos: forward from where it is, or by a search when
  // that is far or behind.
  void FindPiece(int32_t pos, size_t& hint) const {
    if (hint >= FPieces.size() || FPieces[hint].Start > pos) hint = 0;
    if (hint + 8 < FPieces.size() && FPieces[hint + 8].Start <= pos)
      hint = static_cast<size_t>(
          std::upper_bound(FPieces.begin() + static_cast<std::ptrdiff_t>(hint), FPieces.end(), pos,
                           [](int32_t at, const Piece& p) { return at < p.Start; }) -
          FPieces.begin() - 1);
    while (hint + 1 < FPieces.size() && FPieces[hint + 1].Start <= pos)
      ++hint;
  }

  // Width for text with placeholders or overhangs: per piece the difference of two sums
  // and the piece's overhang, or the placeholder's object.
  int32_t WidthByPieces(const TSection& s, int32_t start, int32_t count, size_t& hint) const;

  int32_t FLength = 0;       // the measured characters
  bool FGrowing = true;      // no character narrower than nothing (letter-spacing)
  bool FPlain = true;        // no placeholder and no overhang
  bool FStretchBound = true; // no overhang below zero
  mutable int32_t FParagraphBound = -1;
  int32_t FWidestStretch = 0;         // the widest stretch between spaces that may break
  int64_t FOverhangs = 0;             // the pieces' overhangs added up
  TShortList<int32_t, 16> FSums;      // width of the characters before each position
  TShortList<Piece, 4> FPieces;       // in text order, from position 0
  std::vector<int32_t> FPlaceholders; // the positions of the placeholders, in order
  std::vector<int32_t> FBreaks;       // the positions of the forced breaks, in order
};
