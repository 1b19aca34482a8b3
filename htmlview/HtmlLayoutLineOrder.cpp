// The order in which a laid-out line's pieces stand from left to right. A line is cut where
// its font runs, placeholders and bidirectional levels change; the levels are those of the
// whole line read left to right, so that a right-to-left sentence keeps its word order
// whatever links, bold words, coloured spans or highlights it holds, and the pieces are
// reordered as the bidirectional algorithm reorders a line.
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutLines.h"

#include "platform/win/WinGdi.h"

#include <vector>

namespace htmllines {

namespace {

// What the bidirectional algorithm reads for a character of the paragraph: images and
// controls are objects (neutral, as the object replacement character), a forced break is
// white space at the line's end.
constexpr char16_t ObjectReplacement = u'\uFFFC';

char16_t BidiCharOf(char16_t ch) {
  if (IsPlaceholder(ch)) return ObjectReplacement;
  if (ch == BrkChar) return u' ';
  return ch;
}

// The bidirectional level of each character of Line; empty when all read left to right.
std::vector<BYTE> LineLevels(const TSection& s, const LineRec* line) {
  const auto* first = s.Text.data() + line->FirstChar;
  std::u16string text(first, first + line->CharCount);
  for (char16_t& ch : text)
    ch = BidiCharOf(ch);
  std::vector<BYTE> levels(text.size());
  GetBidiLevels(text.data(), static_cast<int>(text.size()), false, levels.data());
  if (std::all_of(levels.begin(), levels.end(), [](BYTE level) { return level == 0; }))
    levels.clear();
  return levels;
}

} // namespace

HDC BeginPiece(TCanvas* canvas, const TSection& s, const LineRec* line, const LinePiece& piece) {
  int32_t runIndex;
  HDC dc = SelectRunFont(canvas, s.FontRuns.RunAtPos(piece.start, runIndex));
  int32_t blank = piece.blank;
  JustifyPiece(dc, s, line, piece.start, piece.end - piece.start, blank);
  const UINT align = GetTextAlign(dc);
  SetTextAlign(dc, piece.rtl ? align | TA_RTLREADING : align & ~TA_RTLREADING);
  return dc;
}

void EndReading(HDC dc) {
  SetTextAlign(dc, GetTextAlign(dc) & ~TA_RTLREADING);
}

std::vector<int32_t> PieceExtents(TCanvas* canvas, const TSection& s, const LineRec* line,
                                  const LinePiece& piece) {
  const int32_t count = piece.end - piece.start;
  std::vector<int32_t> extents(static_cast<size_t>(count) + 1, 0);
  if (IsPlaceholder(s.Text[static_cast<size_t>(piece.start)])) {
    extents[1] = piece.width;
    return extents;
  }
  HDC dc = BeginPiece(canvas, s, line, piece);
  GetTextExtentExPointW(dc, reinterpret_cast<LPCWSTR>(s.Text.data() + piece.start), count, 0,
                        nullptr, extents.data() + 1, nullptr);
  EndReading(dc);
  SetTextJustification(dc, 0, 0);
  return extents;
}

std::pair<int32_t, int32_t> SpanOf(const LinePiece& piece, const std::vector<int32_t>& extents,
                                   int32_t from, int32_t to) {
  const int32_t a = extents[static_cast<size_t>(from - piece.start)];
  const int32_t b = extents[static_cast<size_t>(to - piece.start)];
  const int32_t right = piece.left + piece.width;
  if (piece.rtl) return {right - b, right - a};
  return {piece.left + a, piece.left + b};
}

int32_t LeadingEdge(TCanvas* canvas, const TSection& s, const LineRec* line,
                    const VisualLine& visual, int32_t index) {
  for (const LinePiece& piece : visual.pieces) {
    if (index < piece.start || index >= piece.end) continue;
    const auto [left, right] =
        SpanOf(piece, PieceExtents(canvas, s, line, piece), index, index + 1);
    return piece.rtl ? right : left;
  }
  return visual.drawnWidth;
}

VisualLine OrderLine(TCanvas* canvas, const TSection& s, const LineRec* line) {
  VisualLine result;
  const std::vector<BYTE> levels = LineLevels(s, line);
  const auto levelAt = [&](int32_t i) {
    return levels.empty() ? BYTE{0} : levels[static_cast<size_t>(i - line->FirstChar)];
  };
  const int32_t end = line->FirstChar + line->CharCount;
  std::vector<LinePiece> logical;
  std::vector<BYTE> pieceLevels;
  int32_t blank = 0;
  int32_t undrawn = 0; // width of the final blank or break, which is not drawn
  for (int32_t i = line->FirstChar; i < end;) {
    int32_t stop = PieceEnd(s, line, i, end);
    const BYTE level = levelAt(i);
    for (int32_t k = i + 1; k < stop; ++k)
      if (levelAt(k) != level) {
        stop = k;
        break;
      }
    LinePiece piece{i, stop, level % 2 != 0, 0, 0, blank};
    if (IsPlaceholder(s.Text[static_cast<size_t>(i)])) {
      piece.width = InlineObjectWidth(s, i);
    } else {
      const bool last = stop == end;
      const char16_t lastChar = s.Text[static_cast<size_t>(end - 1)];
      const int32_t drawn =
          last && (lastChar == u' ' || lastChar == BrkChar) ? stop - i - 1 : stop - i;
      HDC dc = BeginPiece(canvas, s, line, piece);
      const auto* text = reinterpret_cast<LPCWSTR>(s.Text.data() + i);
      piece.width = ::TextWidth(dc, text, stop - i);
      if (drawn < stop - i) undrawn = piece.width - ::TextWidth(dc, text, drawn);
      if (last && line->EndsWithHyphen) piece.width += ::TextWidth(dc, u"-", 1);
      EndReading(dc);
      blank += static_cast<int32_t>(std::count(text, text + (stop - i), u' '));
    }
    logical.push_back(piece);
    pieceLevels.push_back(level);
    i = stop;
  }
  SetTextJustification(canvas->GetHandle(), 0, 0);
  std::vector<int> order(logical.size());
  OrderBidiRuns(static_cast<int>(logical.size()), pieceLevels.data(), order.data());
  int32_t x = 0;
  for (int v : order) {
    LinePiece piece = logical[static_cast<size_t>(v)];
    piece.left = x;
    x += piece.width;
    result.pieces.push_back(piece);
  }
  result.width = x;
  result.drawnWidth = x - undrawn;
  return result;
}

} // namespace htmllines
