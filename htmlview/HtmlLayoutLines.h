// Walking the laid-out lines of a paragraph: the pieces a line is drawn and measured in,
// the fonts of those pieces and the share of a justified line's extra room that each
// piece takes. Drawing and hit testing both measure through these, so that a point found
// under the mouse is the point where the character was drawn.
#pragma once

#include "htmlview/HtmlLayout.h"

#include "platform/framework/Graphics.h"
#include "platform/win/WinGdi.h"

#include <algorithm>

namespace htmllines {

inline bool IsPlaceholder(char16_t ch) { return ch == FmCtlChar || ch == ImgPanChar; }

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

// The number of blanks of Line before Index: the blanks that share a justified line's
// extra room, in order.
inline int32_t BlanksBefore(const TSection& s, const LineRec* line, int32_t index) {
  int32_t blanks = 0;
  for (int32_t k = line->FirstChar; k < index; ++k)
    if (s.Text[static_cast<size_t>(k)] == u' ') ++blanks;
  return blanks;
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

// The width of Count characters from Start (one piece: no placeholder, one font run) as
// Line draws them, Blank counting the line's blanks before Start as for JustifyPiece;
// leaves the piece's font and justification selected.
inline int32_t PieceWidth(TCanvas* canvas, const TSection& s, const LineRec* line,
                          int32_t start, int32_t count, int32_t& blank) {
  int32_t index;
  HDC dc = SelectRunFont(canvas, s.FontRuns.RunAtPos(start, index));
  JustifyPiece(dc, s, line, start, count, blank);
  return count > 0 ? ::TextWidth(dc, s.Text.data() + start, count) : 0;
}

}  // namespace htmllines
