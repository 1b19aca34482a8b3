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

// The last question put to CharsInWidth and its answer. One user-interface thread
// measures at a time; the layout cycle and the line's justification make an answer of
// an earlier layout a different question.
struct FitCache {
  const TSection* section = nullptr;
  int32_t start = -1;
  int32_t width = 0;
  int32_t maxCount = 0;
  int32_t cycle = 0;
  int32_t justify = 0;
  int32_t answer = 0;
};
FitCache gFit;

// The width of the characters of Line from its first up to (not including) UpTo.
int32_t WidthTo(TCanvas* canvas, const TSection& s, const LineRec* line, int32_t upTo) {
  int32_t width = 0, blank = 0;
  for (int32_t i = line->FirstChar; i < upTo;) {
    const int32_t stop = std::min(PieceEnd(s, line, i, upTo), upTo);
    if (!IsPlaceholder(s.Text[static_cast<size_t>(i)]))
      width += PieceWidth(canvas, s, line, i, stop - i, blank);
    else
      width += InlineObjectWidth(s, i);
    i = stop;
  }
  SetTextJustification(canvas->GetHandle(), 0, 0);
  return width;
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

}  // namespace

int32_t TSection::CharsInWidth(TCanvas* canvas, int32_t width, int32_t maxCount, int32_t start,
                               const LineRec* line) const {
  const int32_t cycle = Document ? Document->LayoutCycle : 0;
  const int32_t justify = line ? line->JustifyExtra : 0;
  if (gFit.section == this && gFit.start == start && gFit.width == width &&
      gFit.maxCount == maxCount && gFit.cycle == cycle && gFit.justify == justify)
    return gFit.answer;
  const int32_t end = std::min(start + maxCount, PosCount);
  int32_t used = 0;
  int32_t i = start;
  int32_t blank = line ? BlanksBefore(*this, line, start) : 0;
  while (i < end) {
    const int32_t stop = PieceEnd(*this, line, i, end);
    if (IsPlaceholder(Text[static_cast<size_t>(i)])) {
      const int32_t objectWidth = InlineObjectWidth(*this, i);
      if (used + objectWidth > width) break;
      used += objectWidth;
      i = stop;
      continue;
    }
    const int32_t pieceWidth = PieceWidth(canvas, *this, line, i, stop - i, blank);
    if (used + pieceWidth > width) {
      int32_t extent = 0;
      i += FitText(canvas->GetHandle(), Text.data() + i, stop - i, width - used, extent);
      break;
    }
    used += pieceWidth;
    i = stop;
  }
  SetTextJustification(canvas->GetHandle(), 0, 0);
  gFit = FitCache{this, start, width, maxCount, cycle, justify, i - start};
  return i - start;
}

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
    x = line->PaintX + (canvas ? WidthTo(canvas, *this, line, i) : 0);
    return true;
  }
  return false;
}

int32_t TSection::PositionAtPoint(TCanvas* canvas, int32_t x, int32_t y, int32_t& xr,
                                  int32_t& yr, int32_t& caretHeight, bool& inText) {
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
  const int32_t offset = x - line->PaintX;
  int32_t n = CharsInWidth(canvas, offset, line->CharCount, line->FirstChar, line);
  const int32_t before = WidthTo(canvas, *this, line, line->FirstChar + n);
  xr = line->PaintX + before;
  if (n < line->CharCount) {
    const int32_t at = line->FirstChar + n;
    int32_t blank = BlanksBefore(*this, line, at);
    const int32_t charWidth = IsPlaceholder(Text[static_cast<size_t>(at)])
                                  ? InlineObjectWidth(*this, at)
                                  : PieceWidth(canvas, *this, line, at, 1, blank);
    SetTextJustification(canvas->GetHandle(), 0, 0);
    // A point on the right half of a character puts the caret after it.
    if (before + charWidth / 2 < offset) {
      xr += charWidth;
      ++n;
    }
  }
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
    const int32_t n = CharsInWidth(canvas, x - line->PaintX, line->CharCount, line->FirstChar, line);
    if (n >= line->CharCount || Text[static_cast<size_t>(line->FirstChar + n)] == ImgPanChar)
      return 0;
    return runAnswer(line->FirstChar + n);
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
