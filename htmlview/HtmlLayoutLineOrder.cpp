// The order in which a laid-out line's pieces stand from left to right. A line is cut where
// its font runs, placeholders and bidirectional levels change; the levels are resolved once
// over the whole paragraph, so that a line read alone gets the levels its characters have in
// the paragraph (a number, bracket or quotation mark that starts a wrapped line belongs to
// the right-to-left words before it), and each line's pieces are reordered as the
// bidirectional algorithm reorders a line, its trailing blanks back at the paragraph's level.
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutLines.h"

#include "platform/win/WinGdi.h"

#include <vector>

namespace {

// What the bidirectional algorithm reads for a character of the paragraph: images and
// controls are objects (neutral, as the object replacement character), a forced break
// (which ends the paragraph) is white space at the line's end.
constexpr char16_t ObjectReplacement = u'\uFFFC';

char16_t BidiCharOf(char16_t ch) {
  if (htmllines::IsPlaceholder(ch)) return ObjectReplacement;
  if (ch == BrkChar) return u' ';
  return ch;
}

// Whether the algorithm takes the character for white space at a line's end, which goes
// back to the paragraph's level: a blank, a forced break, the other spaces of the white
// space class and the isolate marks.
bool IsTrailingBlank(char16_t ch) {
  return ch == u' ' || ch == BrkChar || ch == u'\f' || ch == u'\u1680' ||
         (ch >= u'\u2000' && ch <= u'\u200A') || ch == u'\u2028' || ch == u'\u205F' ||
         ch == u'\u3000' || (ch >= u'\u2066' && ch <= u'\u2069');
}

} // namespace

const std::vector<uint8_t>& TSection::ParagraphLevels() const {
  if (FLevels && !FBuilding) return *FLevels;
  const auto count = static_cast<size_t>(std::min(PosCount, static_cast<int32_t>(Text.size())));
  std::u16string text(Text, 0, count);
  for (char16_t& ch : text)
    ch = BidiCharOf(ch);
  auto levels = std::make_unique<std::vector<uint8_t>>(count, 0);
  GetBidiLevels(reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(count), false,
                levels->data());
  if (std::all_of(levels->begin(), levels->end(), [](uint8_t level) { return level == 0; }))
    levels->clear();
  FLevels = std::move(levels);
  return *FLevels;
}

namespace htmllines {

namespace {

// The bidirectional level of each character of Line: its slice of the paragraph's levels,
// with the blanks that end it at the paragraph's level; empty when all read left to right.
std::vector<BYTE> LineLevels(const TSection& s, const LineRec* line) {
  const std::vector<uint8_t>& paragraph = s.ParagraphLevels();
  if (paragraph.empty()) return {};
  const auto first = paragraph.begin() + line->FirstChar;
  std::vector<BYTE> levels(first, first + line->CharCount);
  for (size_t k = levels.size();
       k-- > 0 && IsTrailingBlank(s.Text[static_cast<size_t>(line->FirstChar) + k]);)
    levels[k] = 0;
  if (std::all_of(levels.begin(), levels.end(), [](BYTE level) { return level == 0; }))
    levels.clear();
  return levels;
}

} // namespace

bool FontsAlike(const TSection& s, int32_t a, int32_t b, TFontStyles styles) {
  int32_t index;
  const TMyFont* x = s.FontRuns.RunAtPos(a, index)->Font.get();
  const TMyFont* y = s.FontRuns.RunAtPos(b, index)->Font.get();
  return x == y || (x->GetName() == y->GetName() && x->GetHeight() == y->GetHeight() &&
                    (x->GetStyle() & styles) == (y->GetStyle() & styles) &&
                    x->GetCharset() == y->GetCharset());
}

namespace {

// Whether the characters at A and B are drawn in fonts that shape alike: the same face,
// size, weight and slant (colour, underline and background change no glyph).
bool ShapeAlike(const TSection& s, int32_t a, int32_t b) {
  return FontsAlike(s, a, b, fsBold | fsItalic);
}

} // namespace

void ShapeBeside(HDC dc, const TSection& s, int32_t start, int32_t end) {
  // Most text shapes alone: letters whose shapes never depend on their neighbours on both
  // sides of both ends need none.
  const auto alone = [&s](int32_t k) {
    return k < 0 || k >= s.PosCount || IsContextFreeChar(s.Text[static_cast<size_t>(k)]);
  };
  if (alone(start - 1) && alone(start) && alone(end - 1) && alone(end)) {
    EndShaping(dc);
    return;
  }
  const auto joins = [&s](int32_t k) {
    const char16_t ch = s.Text[static_cast<size_t>(k)];
    return !IsPlaceholder(ch) && ch != BrkChar;
  };
  int32_t from = start;
  while (from > 0 && start - from < TextContextUnits && joins(from - 1))
    --from;
  int32_t to = end;
  while (to < s.PosCount && to - end < TextContextUnits && joins(to))
    ++to;
  const auto* text = reinterpret_cast<LPCWSTR>(s.Text.data());
  SetTextContext(dc, text + from, start - from, text + end, to - end,
                 from == start || ShapeAlike(s, start - 1, start),
                 to == end || ShapeAlike(s, end - 1, end));
}

void EndShaping(HDC dc) {
  SetTextContext(dc, nullptr, 0, nullptr, 0);
}

HDC BeginPiece(TCanvas* canvas, const TSection& s, const LineRec* line, const LinePiece& piece) {
  int32_t runIndex;
  HDC dc = SelectRunFont(canvas, s.FontRuns.RunAtPos(piece.start, runIndex));
  int32_t blank = piece.blank;
  JustifyPiece(dc, s, line, piece.start, piece.end - piece.start, blank);
  const UINT align = GetTextAlign(dc);
  SetTextAlign(dc, piece.rtl ? align | TA_RTLREADING : align & ~TA_RTLREADING);
  ShapeBeside(dc, s, piece.start, piece.end);
  return dc;
}

void EndReading(HDC dc) {
  SetTextAlign(dc, GetTextAlign(dc) & ~TA_RTLREADING);
  EndShaping(dc);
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
      if (drawn < stop - i) {
        ShapeBeside(dc, s, i, i + drawn);
        undrawn = piece.width - ::TextWidth(dc, text, drawn);
      }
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
