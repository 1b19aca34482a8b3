// Questions asked of a laid-out paragraph: which document position lies under a point
// and where a position is drawn, which link and title lie under the mouse, forward and
// backward text search, the character at a position, and the selected text handed to
// the document's selection sink. Lines are measured the way they are drawn, so answers
// match the picture.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutLines.h"

#include "platform/framework/Graphics.h"

#include <algorithm>

using namespace htmllines;

namespace {

// Pixels a point may lie left of a line and still be taken as its start.
constexpr int32_t LeftSlack = 10;

// The character of a line under Offset pixels right of its PaintX, the x of its leading and
// trailing edges, and whether Offset lies on its trailing half (right of the middle when it
// reads left to right, left of it otherwise). Index -1: no character is there.
struct Hit {
  int32_t index = -1;
  int32_t leading = 0;
  int32_t trailing = 0;
  bool onTrailingHalf = false;
};

Hit CharAtOffset(TCanvas* canvas, const TSection& s, const LineRec* line, const VisualLine& visual,
                 int32_t offset) {
  Hit hit;
  for (const LinePiece& piece : visual.pieces) {
    if (offset < piece.left || offset >= piece.left + piece.width) continue;
    const std::vector<int32_t> extents = PieceExtents(canvas, s, line, piece);
    // The distance into the piece from its first character's side.
    const int32_t into = piece.rtl ? piece.left + piece.width - offset : offset - piece.left + 1;
    const auto k = std::lower_bound(extents.begin() + 1, extents.end(), into) - extents.begin() - 1;
    hit.index =
        piece.start + static_cast<int32_t>(std::min<ptrdiff_t>(k, piece.end - piece.start - 1));
    const auto [left, right] = SpanOf(piece, extents, hit.index, hit.index + 1);
    hit.leading = piece.rtl ? right : left;
    hit.trailing = piece.rtl ? left : right;
    // A point on the half of a character after its leading edge puts the caret after it.
    hit.onTrailingHalf = (piece.rtl ? right - offset : offset - left) > (right - left) / 2;
    return hit;
  }
  return hit;
}

// The line that holds document Y, stacking the lines from the paragraph's top; Top gets
// its top. None when Y lies below the last line.
const LineRec* LineAtY(const TSection& s, int32_t y, int32_t& top) {
  top = s.TopY;
  for (int32_t l = 0; l < s.LineList.GetCount(); ++l) {
    const LineRec* line = s.Line(l);
    const int32_t full = line->SpaceAbove + line->TextHeight + line->SpaceBelow;
    if (top + full > y) return line;
    top += full;
  }
  return nullptr;
}

} // namespace

bool TSection::PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y) {
  const int32_t i = cursor - FirstPos;
  if (i < 0 || i >= PosCount) return false;
  int32_t top = TopY;
  for (int32_t l = 0; l < LineList.GetCount(); ++l) {
    const LineRec* line = Line(l);
    if (line->CharCount == 0 || i >= line->FirstChar + line->CharCount) {
      top += line->SpaceAbove + line->TextHeight + line->SpaceBelow;
      continue;
    }
    y = top;
    x = line->PaintX +
        (canvas ? LeadingEdge(canvas, *this, line, OrderLine(canvas, *this, line), i) : 0);
    return true;
  }
  return false;
}

int32_t TSection::PositionAtPoint(TCanvas* canvas, int32_t x, int32_t y, int32_t& xr, int32_t& yr,
                                  int32_t& caretHeight, bool& inText) {
  if (PosCount == 0) return -1;
  int32_t top;
  const LineRec* line = LineAtY(*this, y, top);
  if (!line || x > line->PaintX + line->AvailWidth || x < line->PaintX - LeftSlack) return -1;
  inText = true;
  caretHeight = line->TextHeight;
  yr = top + line->SpaceAbove;
  if (x < line->PaintX) {
    inText = false;
    xr = line->PaintX;
    return FirstPos + line->FirstChar;
  }
  const VisualLine visual = OrderLine(canvas, *this, line);
  const Hit hit = CharAtOffset(canvas, *this, line, visual, x - line->PaintX);
  if (hit.index < 0) {
    inText = false;
    xr = line->PaintX + visual.width;
    return FirstPos + line->FirstChar + line->CharCount;
  }
  xr = line->PaintX + (hit.onTrailingHalf ? hit.trailing : hit.leading);
  const int32_t n = hit.index - line->FirstChar + (hit.onTrailingHalf ? 1 : 0);
  if (n == line->CharCount) inText = false;
  return FirstPos + line->FirstChar + n;
}

uint8_t TSection::GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                           TObject*& formControl, std::string& title) {
  if (const uint8_t flags = ImageUrlAt(x, y, urlTarget, formControl, title)) return flags;
  // The link and title of the element the character at Index stands in.
  const auto runAnswer = [&](int32_t index) -> uint8_t {
    int32_t runIndex;
    TFontObj* run = FontRuns.RunAtPos(index, runIndex);
    uint8_t flags = 0;
    if (!run) return flags;
    if (!run->Link->url.empty()) {
      urlTarget = run->Link;
      if (Document) Document->HoverLink = run;
      flags |= guUrl;
    }
    if (!run->RunTitle.empty()) {
      title = run->RunTitle;
      flags |= guTitle;
    }
    return flags;
  };
  // A control taller than the text reaches above its line's text: anywhere on its window
  // it stands for its character.
  const int32_t scrollY = Document ? Document->ScrollY : 0;
  for (int32_t i = 0; i < FormControls.GetCount(); ++i) {
    auto* control = static_cast<TFormControlObj*>(FormControls.Get(i));
    TWinControl* window = control->GetControl();
    if (!control->ShownByDraw || !window) continue;
    const int32_t left = window->GetLeft(), top = window->GetTop() + scrollY;
    if (x >= left && x < left + window->GetWidth() && y >= top && y < top + window->GetHeight())
      return runAnswer(control->TextPos);
  }
  for (int32_t l = 0; l < LineList.GetCount(); ++l) {
    const LineRec* line = Line(l);
    if (line->PaintY >= y || y > line->PaintY + line->TextHeight) continue;
    if (x < line->PaintX) return 0;
    const int32_t index =
        CharAtOffset(canvas, *this, line, OrderLine(canvas, *this, line), x - line->PaintX).index;
    if (index < 0 || Text[static_cast<size_t>(index)] == ImgPanChar) return 0;
    return runAnswer(index);
  }
  return 0;
}

int32_t TSection::SearchForward(int32_t from, const std::u16string& text, bool matchCase) {
  if (PosCount == 0 || from >= FirstPos + PosCount || text.empty()) return -1;
  const std::u16string buffer = matchCase ? Text : WideLowerCase(Text);
  const size_t found = buffer.find(text, static_cast<size_t>(std::max(0, from - FirstPos)));
  return found == std::u16string::npos ? -1 : FirstPos + static_cast<int32_t>(found);
}

int32_t TSection::SearchBackward(int32_t from, const std::u16string& text, bool matchCase) {
  const auto length = static_cast<int32_t>(text.size());
  if (length == 0 || from < FirstPos || PosCount < length || from - FirstPos + 1 < length)
    return -1;
  const int32_t upTo = std::min(from - FirstPos, PosCount);
  std::u16string buffer = Text.substr(0, static_cast<size_t>(upTo));
  if (!matchCase) buffer = WideLowerCase(buffer);
  // The last occurrence that ends inside the searched text.
  const size_t found = buffer.rfind(text);
  return found == std::u16string::npos ? -1 : FirstPos + static_cast<int32_t>(found);
}

bool TSection::CharAt(int32_t pos, char16_t& ch, TObject*& obj) {
  if (pos < FirstPos || pos >= FirstPos + PosCount) return false;
  ch = Text[static_cast<size_t>(pos - FirstPos)];
  obj = this;
  return true;
}

void TSection::CopySelection() {
  if (!Document || !Document->ClipSink) return;
  SelTextCount* sink = Document->ClipSink;
  const int32_t relStart = Document->SelStart - FirstPos;
  const int32_t relEnd = Document->SelEnd - FirstPos;
  for (int32_t l = 0; l < LineList.GetCount(); ++l) {
    const LineRec* line = Line(l);
    const int32_t lineEnd = line->FirstChar + line->CharCount;
    if (line->FirstChar >= relEnd || lineEnd < relStart) continue;
    const int32_t from = std::max(0, relStart - line->FirstChar);
    int32_t to = std::min(line->CharCount, relEnd - line->FirstChar);
    // The paragraph's closing blank is never copied.
    if (lineEnd >= PosCount && to == line->CharCount) --to;
    if (to > from) sink->AddText(Text.data() + line->FirstChar + from, to - from);
  }
  if (relEnd > PosCount) AddTextLine(sink, nullptr, 0);
}
