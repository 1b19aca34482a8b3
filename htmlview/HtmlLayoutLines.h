// Walking the laid-out lines of a paragraph: the pieces a line is drawn and measured in,
// the fonts of those pieces, the share of a justified line's extra room that each piece
// takes, and the order in which the pieces stand from left to right. Drawing and hit
// testing both measure through these, so that a point found under the mouse is the point
// where the character was drawn.
#pragma once

#include "htmlview/HtmlLayout.h"

#include "platform/framework/Graphics.h"
#include "platform/win/WinGdi.h"

#include <algorithm>
#include <vector>

namespace htmllines {

inline bool IsPlaceholder(char16_t ch) {
  return ch == FmCtlChar || ch == ImgPanChar;
}

// The end of the piece of text that starts at I on Line up to End: the next font run
// boundary or placeholder, whichever comes first. A placeholder is a piece of its own, and
// so is the last character of a justified line, which takes no share of its extra room.
inline int32_t PieceEnd(const TSection& s, const LineRec* line, int32_t i, int32_t end) {
  if (IsPlaceholder(s.Text[static_cast<size_t>(i)])) return i + 1;
  int32_t stop = std::min(end, i + s.FontRuns.GetRunLength(i, s.PosCount));
  if (line && line->JustifySpaces > 0) {
    const int32_t last = line->FirstChar + line->CharCount - 1;
    if (i < last && stop > last) stop = last;
  }
  for (int32_t k = i + 1; k < stop; ++k)
    if (IsPlaceholder(s.Text[static_cast<size_t>(k)])) return k;
  return stop;
}

// Selects the font of Run into Canvas and answers the device context.
inline HDC SelectRunFont(TCanvas* canvas, TFontObj* run) {
  SelectFontWithSpacing(run->Font.get(), canvas);
  canvas->RequiredState(csHandleValid | csFontValid);
  return canvas->GetHandle();
}

// Sets the device context's justification for the Count characters from Start of Line,
// Blank being the number of the line's blanks before Start; advances Blank past the
// piece's. A justified line shares JustifyExtra among its blanks, the first ones taking
// the odd pixels; the piece is given the share of the blanks it holds, so that pieces
// measured and drawn one by one land where the whole line would.
inline void JustifyPiece(HDC dc, const TSection& s, const LineRec* line, int32_t start,
                         int32_t count, int32_t& blank) {
  if (!line || line->JustifySpaces <= 0) {
    SetTextJustification(dc, 0, 0);
    return;
  }
  const int32_t shares = line->JustifySpaces;
  const int32_t each = line->JustifyExtra / shares;
  const int32_t odd = line->JustifyExtra % shares;
  int32_t blanks = 0, extra = 0;
  for (int32_t k = start; k < start + count; ++k) {
    if (s.Text[static_cast<size_t>(k)] != u' ') continue;
    const int32_t index = blank + blanks++;
    if (index < shares) extra += each + (index < odd ? 1 : 0);
  }
  blank += blanks;
  SetTextJustification(dc, blanks > 0 ? extra : 0, blanks);
}

// One piece of a line as it is drawn: the characters [Start, End) of the paragraph, in one
// font run (or one placeholder) and at one bidirectional level, standing Left pixels right
// of the line's PaintX. A piece that reads right to left has its first character at its
// right end.
struct LinePiece {
  int32_t start = 0;
  int32_t end = 0;
  bool rtl = false;
  int32_t left = 0;
  int32_t width = 0; // all its characters, a hyphen that ends the line included
  int32_t blank = 0; // the line's blanks before Start, for its share of justification
};

// The pieces of a line, from left to right: the whole line's characters ordered as the
// bidirectional algorithm orders a line read left to right, over all its runs, so that
// fonts, links and placeholders never change where a word stands. DrawnWidth is the width
// of what is drawn: the line's final blank or forced break is not.
struct VisualLine {
  std::vector<LinePiece> pieces;
  int32_t width = 0;
  int32_t drawnWidth = 0;
};
VisualLine OrderLine(TCanvas* canvas, const TSection& s, const LineRec* line);

// Whether the characters at A and B are drawn in fonts of the same face, size and
// character set whose Styles (bold, italic, underline, strike-out) are the same.
bool FontsAlike(const TSection& s, int32_t a, int32_t b, TFontStyles styles);

// Tells DC which characters of the paragraph stand around its characters [Start, End), so
// that the letters at their ends (Arabic letters cut by a link, a bold letter or a coloured
// span inside a word) are measured and drawn joined with their neighbours, as in the whole
// text. Nothing joins across an image, a control or a forced break. A ligature across an
// end (lam-alef cut by a link or a colour) is drawn whole, in the style of its first
// character, where the fonts on both sides shape alike; a vowel mark is drawn with its
// letter. EndShaping makes DC forget the neighbours again.
void ShapeBeside(HDC dc, const TSection& s, int32_t start, int32_t end);
void EndShaping(HDC dc);

// Selects Piece's font, justification, reading order and neighbours (ShapeBeside) into
// Canvas, as it is measured and drawn; answers the device context. EndReading puts the
// context's reading order back and forgets the neighbours.
HDC BeginPiece(TCanvas* canvas, const TSection& s, const LineRec* line, const LinePiece& piece);
void EndReading(HDC dc);

// The extents of Piece's characters in logical order: extents[k] is the width of its first
// k characters (extents[0] = 0), measured as the piece is drawn.
std::vector<int32_t> PieceExtents(TCanvas* canvas, const TSection& s, const LineRec* line,
                                  const LinePiece& piece);

// The span [Left, Right) from the line's PaintX that the characters [From, To) of Piece
// cover, From < To inside it; Extents are the piece's.
std::pair<int32_t, int32_t> SpanOf(const LinePiece& piece, const std::vector<int32_t>& extents,
                                   int32_t from, int32_t to);

// The x (from the line's PaintX) of the leading edge of character Index of the line, where
// the caret before it stands: its left edge when it reads left to right, else its right
// edge; the line's drawn end for an index after its last character.
int32_t LeadingEdge(TCanvas* canvas, const TSection& s, const LineRec* line,
                    const VisualLine& visual, int32_t index);

} // namespace htmllines
