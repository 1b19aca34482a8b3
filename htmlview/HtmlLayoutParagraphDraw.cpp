// Painting a laid-out paragraph: the lines that meet the clip rectangle, run by run in
// their fonts and colours, with the selection drawn inverted, sub- and superscripts moved
// off the baseline, a hyphen after a line broken at a soft hyphen, and the pieces of
// inline boxes (borders and backgrounds of inline elements) under the text. While a page
// is printed, a line that would be cut by the page end moves the page end above it.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutLines.h"

#include "htmlview/HtmlPlatform.h"

#include "platform/framework/Graphics.h"
#include "platform/win/WinGdi.h"

#include <algorithm>
#include <climits>

using namespace htmllines;

namespace {

// Lines and paragraphs further than this outside the clip rectangle are not drawn.
constexpr int32_t CullMargin = 40;

// The colour with which Colour is printed: black on a monochrome printer when asked for,
// and near-white text grey unless backgrounds are printed too.
COLORREF PrintedColour(const TSectionList& doc, HDC dc, COLORREF colour) {
  if (doc.PrintMonochromeBlack && GetDeviceCaps(dc, NUMCOLORS) < 3)
    return colour == 0xFFFFFF ? colour : 0;
  if (!doc.PrintTableBackground && (colour & 0xE0E0) == 0xE0E0) return RGB(160, 160, 160);
  return colour;
}

// The caret shown in place of the real one: one pixel wide, one font height tall, ending
// at Bottom.
void DrawDummyCaret(TCanvas* canvas, int32_t x, int32_t bottom, int32_t height, TColor colour) {
  canvas->GetPen()->SetColor(colour);
  canvas->GetBrush()->SetColor(clWhite);
  canvas->GetBrush()->SetStyle(TBrushStyle::bsSolid);
  canvas->Rectangle(x, bottom - height, x + 1, bottom);
}

// Calls Use with each border piece of Line.
template <typename Use>
void ForPieces(const LineRec* line, Use use) {
  if (!line->Borders) return;
  for (int32_t k = 0; k < line->Borders->GetCount(); ++k)
    use(*static_cast<BorderRec*>(line->Borders->Get(k)));
}

// A stretch of a line's text drawn in one call: logically and visually adjacent pieces at
// one reading direction in fonts that draw alike (colour aside), at one vertical offset, so
// that letters joined across their boundaries are drawn as the whole word is, without a
// seam where two drawings of the joining stroke meet. Piece holds the stretch's characters,
// place and justification share; Baseline is its baseline on the canvas.
struct TextStretch {
  LinePiece piece;
  int32_t baseline = 0;
};

// A part of the selection's highlight on a line: a selected span of one piece over the height
// of its font, filled with Back, in which every glyph of the line is drawn in Fore.
struct HighlightBox {
  RECT rect;
  COLORREF back;
  COLORREF fore;
};

// Adds Box to the line's boxes, which come from left to right: a box that continues the one
// before it in the same colours and height widens that one.
void AddHighlightBox(std::vector<HighlightBox>& boxes, const HighlightBox& box) {
  if (!boxes.empty()) {
    HighlightBox& last = boxes.back();
    if (last.rect.right == box.rect.left && last.rect.top == box.rect.top &&
        last.rect.bottom == box.rect.bottom && last.back == box.back && last.fore == box.fore) {
      last.rect.right = box.rect.right;
      return;
    }
  }
  boxes.push_back(box);
}

// The text stretches of a line (Pieces its text pieces with their baselines), each as one
// piece: pieces that follow each other in the text and on the line, read in one direction,
// in fonts alike and at one baseline join into one stretch.
std::vector<TextStretch> StretchesOf(const TSection& s, std::vector<TextStretch> pieces) {
  std::sort(pieces.begin(), pieces.end(), [](const TextStretch& a, const TextStretch& b) {
    return a.piece.start < b.piece.start;
  });
  std::vector<TextStretch> stretches;
  constexpr TFontStyles drawing = fsBold | fsItalic | fsUnderline | fsStrikeOut;
  for (const TextStretch& p : pieces) {
    if (!stretches.empty()) {
      LinePiece& last = stretches.back().piece;
      const bool adjacent = p.piece.rtl ? p.piece.left + p.piece.width == last.left
                                        : last.left + last.width == p.piece.left;
      if (last.end == p.piece.start && last.rtl == p.piece.rtl && adjacent &&
          stretches.back().baseline == p.baseline &&
          FontsAlike(s, last.end - 1, p.piece.start, drawing)) {
        last.end = p.piece.end;
        last.left = std::min(last.left, p.piece.left);
        last.width += p.piece.width;
        continue;
      }
    }
    stretches.push_back(p);
  }
  return stretches;
}

// One line's pieces, from left to right in the order the bidirectional algorithm gives the
// whole line. The selected characters are highlighted afterwards: their boxes are filled, and
// every glyph of the line is drawn again inside them in the highlight's colours, so that
// no piece covers the ink its neighbours draw into its box (the joining stroke of a letter
// before a link, a ligature or a letter with its marks drawn by the piece that holds its
// first character). BoundsOnly walks the line without painting, to measure its border
// pieces.
void DrawRuns(TSection& s, TCanvas* canvas, LineRec* line, IndentManager* indents, int32_t x,
              int32_t textBottom, int32_t relStart, int32_t relEnd, bool boundsOnly) {
  TSectionList& doc = *s.Document;
  const int32_t scrollY = doc.ScrollY;
  line->PaintY = textBottom - line->TextHeight;
  line->PaintX = x + line->LineIndent;
  const int32_t end = line->FirstChar + line->CharCount;
  // The line's final blank or forced break is not drawn.
  const char16_t lastChar = end > line->FirstChar ? s.Text[static_cast<size_t>(end - 1)] : u'\0';
  const int32_t drawnEnd = lastChar == u' ' || lastChar == BrkChar ? end - 1 : end;
  const bool preformatted =
      dynamic_cast<TPreFormated*>(&s) != nullptr && !(s.ParentBlock && s.ParentBlock->ClipContent);
  const VisualLine visual = OrderLine(canvas, s, line);
  bool drawn = false; // something was drawn on the line before the current piece
  std::vector<TextStretch> textPieces;
  std::vector<HighlightBox> highlight;
  // Draws the characters of Piece up to the line's drawn end, with the hyphen that ends
  // the line, in Colour, transparent or on Background (NoColor), with its left end at Left.
  const auto drawText = [&](const LinePiece& piece, int32_t left, int32_t y, COLORREF colour,
                            TColor background) {
    const int32_t count = std::max(std::min(piece.end, drawnEnd) - piece.start, 0);
    std::u16string shown(s.Text.data() + piece.start, static_cast<size_t>(count));
    if (piece.end == end && line->EndsWithHyphen) shown += u'-';
    HDC dc = BeginPiece(canvas, s, line, piece);
    // Shaped beside what follows the drawn characters: the blank that ends the line.
    ShapeBeside(dc, s, piece.start, piece.start + count);
    if (background != NoColor) {
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, ColorToRGB(background));
    } else {
      SetBkMode(dc, TRANSPARENT);
    }
    SetTextColor(dc, doc.ForPrinter ? PrintedColour(doc, dc, colour) : colour);
    const auto* text = reinterpret_cast<LPCWSTR>(shown.data());
    if (preformatted) {
      const RECT r{indents->leftEdge, textBottom - line->TextHeight - line->SpaceAbove - scrollY,
                   x + indents->clipWidth, textBottom - scrollY};
      ExtTextOutW(dc, left, y, ETO_CLIPPED, &r, text, static_cast<UINT>(shown.size()), nullptr);
    } else if (!shown.empty()) {
      TextOutW(dc, left, y, text, static_cast<int>(shown.size()));
    }
    EndReading(dc);
  };
  for (const LinePiece& piece : visual.pieces) {
    const int32_t i = piece.start;
    int32_t cpx = line->PaintX + piece.left;
    std::vector<int32_t> extents;
    const auto span = [&](int32_t from, int32_t to) {
      if (extents.empty()) extents = PieceExtents(canvas, s, line, piece);
      const auto [left, right] = SpanOf(piece, extents, from, to);
      return std::pair{line->PaintX + left, line->PaintX + right};
    };
    if (boundsOnly) {
      // Every border piece reaches over the drawn characters of it that this piece holds.
      ForPieces(line, [&](BorderRec& b) {
        const int32_t from = std::max(b.StartIndex, piece.start);
        const int32_t to = std::min({b.EndIndex, piece.end, drawnEnd});
        if (from >= to) return;
        const auto [left, right] = span(from, to);
        b.Bounds.left = b.Bounds.left == INT_MIN ? left : std::min<int32_t>(b.Bounds.left, left);
        b.Bounds.right = std::max<int32_t>(b.Bounds.right, right);
      });
    }
    if (IsPlaceholder(s.Text[static_cast<size_t>(i)])) {
      if (TFormControlObj* control = s.FormControls.ControlAt(i)) {
        if (!boundsOnly && !doc.MeasureOnly)
          control->DrawInLine(&doc, canvas, cpx, line->PaintY, textBottom, line->TextHeight,
                              line->MaxDescent);
      } else if (boundsOnly) {
        // An image in an inline box widens the box's piece to the picture.
        const auto* image = dynamic_cast<const TImageObj*>(s.InlineObjects.ObjectAt(i));
        if (image && !image->Floats()) {
          int32_t runIndex;
          const int32_t top =
              image->OuterTop(textBottom - line->TextHeight, textBottom - line->MaxDescent,
                              s.FontRuns.RunAtPos(i, runIndex));
          ForPieces(line, [&](BorderRec& b) {
            if (i < b.StartIndex || i >= b.EndIndex) return;
            b.Bounds.top = std::min<int32_t>(b.Bounds.top, top);
            b.Bounds.bottom = std::max<int32_t>(b.Bounds.bottom, top + image->ObjHeight);
          });
        }
      } else {
        DrawInlineObject(s, canvas, line, indents, i, cpx, textBottom, !drawn);
      }
      if (piece.width != 0) drawn = true;
      continue;
    }
    drawn = true;
    int32_t runIndex;
    TFontObj* run = s.FontRuns.RunAtPos(i, runIndex);
    TMyFont* font = run->Font.get();
    int32_t shift = 0;
    if (run->ScriptShift == akSuper)
      shift = -(font->height / 3);
    else if (run->ScriptShift == akSub)
      shift = font->descent / 2 + 1;
    const int32_t baseline = textBottom + shift - line->MaxDescent;
    if (boundsOnly) {
      ForPieces(line, [&](BorderRec& b) {
        if (piece.end <= b.StartIndex || i >= b.EndIndex) return;
        b.Bounds.top =
            std::min<int32_t>(b.Bounds.top, baseline - (font->height - font->descent) + 1);
        b.Bounds.bottom = std::max<int32_t>(b.Bounds.bottom, baseline + font->descent);
      });
      continue;
    }
    if (doc.MeasureOnly) continue;
    const TColor textColour = font->GetColor();
    const COLORREF fore = ColorToRGB(textColour);
    const int32_t y = baseline - scrollY;
    drawText(piece, cpx, y, fore, font->textBackground);
    textPieces.push_back(TextStretch{piece, y});
    // The selected characters' box: the height of the font's text cell over their span, on
    // the text colour, their glyphs in the background colour or the text colour inverted.
    const int32_t selFrom = std::max(relStart, i);
    const int32_t selTo = std::min({relEnd, piece.end, drawnEnd});
    if (selFrom < selTo) {
      const auto [left, right] = span(selFrom, selTo);
      HDC dc = SelectRunFont(canvas, run);
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      RECT box{left, y - tm.tmAscent, right, y - tm.tmAscent + tm.tmHeight};
      if (preformatted) {
        box.left = std::max<LONG>(box.left, indents->leftEdge);
        box.right = std::min<LONG>(box.right, x + indents->clipWidth);
        box.top =
            std::max<LONG>(box.top, textBottom - line->TextHeight - line->SpaceAbove - scrollY);
        box.bottom = std::min<LONG>(box.bottom, textBottom - scrollY);
      }
      const COLORREF selected =
          font->textBackground != NoColor ? ColorToRGB(font->textBackground) : fore ^ 0xFFFFFF;
      if (box.left < box.right && box.top < box.bottom)
        AddHighlightBox(highlight, HighlightBox{box, fore, selected});
    }
    if (doc.ShowDummyCaret && relStart == relEnd && relStart >= i && relStart < piece.end) {
      const int32_t caretX = line->PaintX + LeadingEdge(canvas, s, line, visual, relStart);
      DrawDummyCaret(canvas, caretX, baseline + font->descent - scrollY, font->height, textColour);
    }
  }
  if (!highlight.empty()) {
    HDC dc = canvas->GetHandle();
    for (const HighlightBox& box : highlight) {
      SetBkColor(dc, box.back);
      ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &box.rect, nullptr, 0, nullptr);
    }
    const std::vector<TextStretch> stretches = StretchesOf(s, std::move(textPieces));
    // The clip region is put back by hand: the context's own save and restore would also
    // take back the fonts the canvas selects meanwhile, which the canvas would not know.
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    const bool clipped = GetClipRgn(dc, saved) == 1;
    for (const HighlightBox& box : highlight) {
      IntersectClipRect(dc, box.rect.left, box.rect.top, box.rect.right, box.rect.bottom);
      for (const TextStretch& stretch : stretches) {
        // Only stretches whose ink can reach the box: glyphs reach out of their place by
        // less than the line's height.
        const int32_t left = line->PaintX + stretch.piece.left;
        const int32_t reach = line->TextHeight;
        if (left - reach >= box.rect.right || left + stretch.piece.width + reach <= box.rect.left)
          continue;
        drawText(stretch.piece, left, stretch.baseline, box.fore, NoColor);
      }
      SelectClipRgn(dc, clipped ? saved : nullptr);
    }
    DeleteObject(saved);
  }
  SetTextJustification(canvas->GetHandle(), 0, 0);
  const int32_t lineRight = line->PaintX + visual.drawnWidth;
  if (!boundsOnly && !doc.MeasureOnly && doc.ShowDummyCaret && line->CharCount > 0 &&
      end >= s.PosCount && doc.SelStart == s.FirstPos + s.PosCount &&
      doc.SelStart == doc.CharCount) {
    // The caret after the document's last character.
    int32_t runIndex;
    TMyFont* font = s.FontRuns.RunAtPos(end - 1, runIndex)->Font.get();
    DrawDummyCaret(canvas, lineRight, textBottom - line->MaxDescent + font->descent - scrollY,
                   font->height, font->GetColor());
  }
  if (!boundsOnly) return;
  // Pieces that go on past the line, or whose end was not met, end where the line does;
  // those around no drawn character stand where their first character would.
  ForPieces(line, [&](BorderRec& b) {
    if (b.Bounds.left == INT_MIN) {
      b.Bounds.left = b.StartIndex < end
                          ? line->PaintX + LeadingEdge(canvas, s, line, visual, b.StartIndex)
                          : lineRight;
      if (b.Bounds.right == INT_MIN) b.Bounds.right = b.Bounds.left;
    }
    if (b.ContinuesToRight) b.Bounds.right = lineRight;
    if (b.Bounds.top > b.Bounds.bottom) {
      b.Bounds.top = textBottom - line->TextHeight;
      b.Bounds.bottom = textBottom;
    }
  });
}

// True when the section lies inside an absolutely positioned block.
bool InAbsoluteBlock(const TSectionBase& s) {
  for (const TBlock* b = s.ParentBlock; b; b = b->ParentBlock)
    if (b->IsAbsolute()) return true;
  return false;
}

} // namespace

void BorderRec::DrawBorder(TCanvas* canvas, int32_t xShift, bool printing, int32_t scrollY) const {
  RECT content = Bounds;
  OffsetRect(&content, xShift, -scrollY);
  const int32_t background = Box[piBackgroundColor];
  if (background != NoColor)
    FillRectangle(canvas, content.left, content.top, content.right, content.bottom,
                  background | PaletteFlag());
  const uint8_t left =
      ContinuesFromLeft ? uint8_t{bssNone} : static_cast<uint8_t>(Box[piBorderLeftStyle]);
  const uint8_t right =
      ContinuesToRight ? uint8_t{bssNone} : static_cast<uint8_t>(Box[piBorderRightStyle]);
  // Widths are cut to the longest length a style gives, so that the rectangle stays in range.
  const auto width = [this](int index) { return std::clamp(Box[index], 0, MaxStyleLength); };
  const RECT outer{content.left - width(piBorderLeftWidth), content.top - width(piBorderTopWidth),
                   content.right + width(piBorderRightWidth),
                   content.bottom + width(piBorderBottomWidth)};
  ::DrawBorder(canvas, outer, content,
               MakeColours(Box[piBorderLeftColor], Box[piBorderTopColor], Box[piBorderRightColor],
                           Box[piBorderBottomColor]),
               PackStyles(left, static_cast<uint8_t>(Box[piBorderTopStyle]), right,
                          static_cast<uint8_t>(Box[piBorderBottomStyle])),
               background == NoColor ? clNone : background, printing);
}

void TSection::BuildBorders(LineRec* line) {
  line->BordersPending = false;
  if (!Document || line->CharCount == 0) return;
  TInlineList& inlines = *Document->Inlines;
  const int32_t lineStart = FirstPos + line->FirstChar;
  const int32_t lineEnd = lineStart + line->CharCount;
  if (line->Borders) line->Borders->Clear();
  for (int32_t k = 0; k < inlines.Count(); ++k) {
    const int32_t first = inlines.GetFirstDocPos(k);
    const int32_t end = inlines.GetEndDocPos(k);
    if (first >= lineEnd || end <= lineStart) continue;
    // A box around nothing but a float on this line has no piece here.
    const int32_t from = std::max(first, lineStart) - FirstPos;
    if (std::min(end, lineEnd) - FirstPos - from == 1 &&
        Text[static_cast<size_t>(from)] == ImgPanChar) {
      const TFloatingObj* obj = InlineObjects.ObjectAt(from);
      if (obj && obj->Floats()) continue;
    }
    if (!line->Borders) line->Borders = std::make_unique<TFreeList>();
    auto* piece = new BorderRec();
    piece->Box = inlines.Items[static_cast<size_t>(k)].MargArray;
    piece->ContinuesFromLeft = first < lineStart;
    piece->StartIndex = piece->ContinuesFromLeft ? line->FirstChar : first - FirstPos;
    piece->ContinuesToRight = end > lineEnd;
    piece->EndIndex = piece->ContinuesToRight ? line->FirstChar + line->CharCount : end - FirstPos;
    piece->Bounds = RECT{INT_MIN, INT_MAX, INT_MIN, INT_MIN};
    line->Borders->Add(piece);
    line->BordersPending = true;
  }
}

int32_t TSection::Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x,
                       int32_t /*xRef*/, int32_t /*yRef*/) {
  const int32_t result = LayoutY + FlowHeight;
  if (!Document || PosCount == 0 || LineList.GetCount() == 0) return result;
  TSectionList& doc = *Document;
  const int32_t scrollY = doc.ScrollY;
  if (LayoutY - scrollY + PaintHeight + CullMargin < clip.top ||
      LayoutY - scrollY - CullMargin >= clip.bottom)
    return result;
  HDC dc = canvas->GetHandle();
  SetTextAlign(dc, TA_BASELINE);
  const int32_t relStart = doc.SelStart - FirstPos;
  const int32_t relEnd = doc.SelEnd - FirstPos;
  const bool printing = doc.ForPrinter;
  int32_t y = LayoutY;
  for (int32_t l = 0; l < LineList.GetCount(); ++l) {
    LineRec* line = Line(l);
    const int32_t full = line->SpaceAbove + line->TextHeight + line->SpaceBelow;
    const int32_t bottom = y + line->PaintedHeight;
    bool draw;
    if (!printing) {
      draw = bottom - scrollY + CullMargin >= clip.top && y - scrollY - CullMargin < clip.bottom;
    } else if (bottom <= doc.PageCut) {
      draw = bottom - 1 > clip.top + scrollY; // not on an earlier page already
    } else {
      draw = line->PaintedHeight >= clip.bottom - clip.top || doc.PageBreakSet ||
             InAbsoluteBlock(*this);
      if (!draw) doc.PageCut = std::min(doc.PageCut, y);
    }
    if (!draw) {
      y += full;
      continue;
    }
    const int32_t textBottom = y + line->SpaceAbove + line->TextHeight;
    if (line->BordersPending) {
      BuildBorders(line);
      if (line->BordersPending) {
        line->BorderX = x;
        DrawRuns(*this, canvas, line, indents, x, textBottom, relStart, relEnd, true);
      }
    }
    ForPieces(line,
              [&](BorderRec& b) { b.DrawBorder(canvas, x - line->BorderX, printing, scrollY); });
    DrawRuns(*this, canvas, line, indents, x, textBottom, relStart, relEnd, false);
    y += full;
    doc.FirstOnPage = false;
    line->BordersPending = false;
  }
  return result;
}
