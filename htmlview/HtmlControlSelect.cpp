// The viewer's text selection and caret over the characters of the laid-out document:
// the caret position, a signed selection length, the selected text, dragging a selection
// with the mouse, and finding text with the match brought into view.
#include "htmlview/HtmlControl.h"

#include <algorithm>

// A negative value is ignored. There is no upper limit here; FindText cuts a caret beyond the text
// itself.
void THtmlControl::SetCaretPosition(int32_t value) {
  if (value >= 0) CaretPosition = value;
}

// The sign tells which end the caret is at: with a selection from 10 to 25, a caret at 10 gives 15
// and one at 25 gives -15.
int32_t THtmlControl::GetSelectionLength() {
  const int32_t start = FDocument->SelStart, end = FDocument->SelEnd;
  return CaretPosition == start ? end - start : start - end;
}

// The caret stays put as one end of the selection. A caret at 25 and a value of -15 select 10 to
// 25, so SelStart never exceeds SelEnd.
void THtmlControl::SetSelectionLength(int32_t value) {
  if (value >= 0) {
    FDocument->SelStart = CaretPosition;
    FDocument->SelEnd = CaretPosition + value;
  } else {
    FDocument->SelEnd = CaretPosition;
    FDocument->SelStart = CaretPosition + value;
  }
  Invalidate();
  FPaintPanel->Invalidate();
}

std::u16string THtmlControl::GetSelectedText() {
  const int32_t length = FDocument->SelectionLength();
  if (length <= 0) return std::u16string();
  // One character more than the selection is allocated; the resize below cuts the text to the
  // number reported as copied.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int32_t copied = FDocument->SelectionText(text.data(), length + 1);
  text.resize(static_cast<size_t>(std::clamp(copied, 0, length)));
  return text;
}

int32_t THtmlControl::SourceToCharIndex(int32_t sourcePos, bool prev) {
  return FDocument->DocPosOfSource(sourcePos, prev);
}

bool THtmlControl::CharToPoint(int32_t index, int32_t& x, int32_t& y) {
  return FDocument->PointOfPosition(FPaintPanel->GetCanvas(), index, x, y);
}

// Y is relative to the window and is held within the viewer's height before ScrollY turns it into
// a document position.
void THtmlControl::DragSelectTo(int32_t x, int32_t y) {
  if (!DragSelecting || SelectionAnchor < 0) return;
  y = std::clamp(y, 0, GetHeight());
  int32_t xr, yr, caretHeight;
  bool inText = false;
  const int32_t p = FDocument->PositionAtPoint(FPaintPanel->GetCanvas(), x, y + FDocument->ScrollY,
                                               xr, yr, caretHeight, inText);
  if (p < 0) return;
  if (!FNoSelect) {
    // Dragging back from anchor 40 to 12 still stores 12 to 40; the caret goes to 12.
    FDocument->SelStart = std::min(SelectionAnchor, p);
    FDocument->SelEnd = std::max(SelectionAnchor, p);
    FPaintPanel->Invalidate();
  }
  // The caret follows the mouse even when selecting is turned off.
  CaretPosition = p;
}

// Turning it on drops the current selection; turning it off does not bring it back.
void THtmlControl::SetNoSelect(bool value) {
  if (value == FNoSelect) return;
  FNoSelect = value;
  if (!value) return;
  FDocument->SelStart = FDocument->SelEnd = -1;
  Invalidate();
  FPaintPanel->Invalidate();
}

bool THtmlControl::FindText(const std::u16string& text, bool matchCase, bool backward) {
  if (text.empty()) return false;
  const std::u16string wanted = matchCase ? text : WideLowerCase(text);
  // A caret beyond the text (a backward search made to wrap) searches from its end.
  const int32_t from = std::min(CaretPosition, FDocument->CharCount);
  const int32_t found = backward ? FDocument->SearchBackward(from, wanted, matchCase)
                                 : FDocument->SearchForward(from, wanted, matchCase);
  // A failed search leaves selection, caret and view as they were.
  if (found < 0) return false;
  const auto length = static_cast<int32_t>(text.size());
  FDocument->SelStart = found;
  FDocument->SelEnd = found + length;
  // The caret lands on the far side of the match in the search direction, so a repeated search
  // goes on from there: a match of 4 at 10 gives 14 forward and 10 backward.
  CaretPosition = backward ? found : found + length;
  int32_t x = 0, y = 0;
  if (CharToPoint(found, x, y)) {
    const int32_t v = GetVScrollPos(), ch = GetClientHeight(), cw = GetClientWidth();
    // Scrolls only when the match is out of view or within 20 pixels of the bottom. With v 0 and
    // ch 400, a match at 390 scrolls to 190.
    if (y < v || y > v + ch - 20) SetVScrollPos(y - ch / 2);
    const int32_t h = GetHScrollPos();
    if (x < h || x > h + cw - 50) SetHScrollPos(x - cw / 2);
  }
  Invalidate();
  FPaintPanel->Invalidate();
  return true;
}
