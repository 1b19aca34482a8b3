// Horizontal rules and page-break markers: two small kinds of section. A rule is a bar of
// its thickness across its container, engraved or filled with its colour; a page-break
// marker draws nothing and, when printing, ends the page at its place.
#include "htmlview/HtmlLayoutImages.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinUser.h"

#include <algorithm>
#include <string>

// ---------------------------------------------------------------------------
// Horizontal rules

THorzLine::THorzLine(TSectionList* document, TProperties* properties, TAttributeList* attributes)
    : TSectionBase(document, properties->GetDisplayKind()) {
  for (int32_t i = 0; attributes && i < attributes->GetCount(); ++i) {
    const TAttribute* a = attributes->Items(i);
    switch (a->symbol) {
    case symSizeAttr:
      // A SIZE outside 1 to 20 is ignored and RuleHeight keeps the value it had, so SIZE=5 gives 5
      // while SIZE=50 changes nothing.
      if (a->value >= 1 && a->value <= 20) RuleHeight = a->value;
      break;
    case symColorAttr: {
      int32_t colour;
      // The colour is read only when ParseColor succeeds, because the variable holds no value
      // before that.
      if (ParseColor(a->text, false, colour)) {
        RuleColor = colour;
        properties->SetUnlessOwn(piColor, colour);
      }
      break;
    }
    case symAlignAttr:
      // The comparison is exact, and any other text, "center" included, leaves RuleAlign as it
      // was.
      if (a->text == "left")
        RuleAlign = raLeft;
      else if (a->text == "right")
        RuleAlign = raRight;
      break;
    case symNoshadeAttr:
      NoShade = true;
      break;
    case symWidthAttr:
      // The percent sign in the text decides the unit, since the value holds just the number.
      // Pixel widths must be positive and are capped at MaxStyleLength; percentages must lie
      // within 0 to 100, so "150%" is dropped rather than cut down to 100.
      if (a->text.find('%') == std::string::npos) {
        if (a->value > 0)
          properties->SetUnlessOwn(piWidth,
                                   std::to_string(std::min(a->value, MaxStyleLength)) + "px");
      } else if (a->value >= 0 && a->value <= 100) {
        properties->SetUnlessOwn(piWidth, std::to_string(a->value) + "%");
      }
      break;
    default:
      break;
    }
  }
  // Only the rule's own text-align counts: the one it inherits says nothing about it.
  const StyleValue& align =
      properties->own[piTextAlign] ? properties->values[piTextAlign] : StyleValue();
  // This runs after the attribute loop so that a text-align of the rule's own overrides its ALIGN
  // attribute. With no own value the empty StyleValue is tested instead and the attribute's choice
  // stands.
  if (align.Is("left"))
    RuleAlign = raLeft;
  else if (align.Is("right"))
    RuleAlign = raRight;
  else if (align.Is("center"))
    RuleAlign = raCenter;
  properties->SetUnlessOwn(piHeight, std::to_string(RuleHeight) + "px");
  // Read last, so an own colour in the properties replaces what the loop stored; NoColor leaves
  // the attribute's colour in place.
  const int32_t colour = properties->GetOwnColor();
  if (colour != NoColor) RuleColor = colour;
}

THorzLine::THorzLine(TSectionList* document, const THorzLine& source)
    : TSectionBase(document, source), RuleHeight(source.RuleHeight), RuleColor(source.RuleColor),
      RuleAlign(source.RuleAlign), NoShade(source.NoShade) {}

TSectionBase* THorzLine::Clone(TSectionList* document) const {
  return new THorzLine(document, *this);
}

int32_t THorzLine::Layout(TCanvas* /*canvas*/, int32_t x, int32_t y, int32_t /*xRef*/,
                          int32_t /*yRef*/, int32_t width, int32_t /*availHeight*/,
                          int32_t /*blockHeight*/, IndentManager* indents, int32_t& maxWidth,
                          int32_t& cursor) {
  LayoutY = TopY = PaintTop = y;
  FirstPos = cursor;
  // Draw may be given another x than this one; it shifts the rule by the difference, so the layout
  // x has to be kept.
  FLayoutX = x;
  // The rule is narrowed to the gap between floats at y. With x 10, width 200, a left indent of 50
  // and a right side of 180, it starts at 50 and is min(160, 130) = 130 wide. The outer max keeps
  // the width at zero when the floats leave no gap.
  RuleLeft = std::max(x, indents->LeftIndent(y));
  RuleWidth = std::max(0, std::min(x + width - RuleLeft, indents->RightSide(y) - RuleLeft));
  maxWidth = RuleWidth;
  FlowHeight = PaintHeight = RuleHeight;
  FlowBottom = PaintBottom = y + RuleHeight;
  return FlowHeight;
}

int32_t THorzLine::Draw(TCanvas* canvas, const RECT& clip, IndentManager* /*indents*/, int32_t x,
                        int32_t /*xRef*/, int32_t /*yRef*/) {
  // This is a document coordinate and is returned on each path, drawn or not, so the caller can go
  // on below the rule; top, by contrast, has the scroll position taken off to match the clip
  // rectangle.
  const int32_t below = LayoutY + FlowHeight;
  const bool printing = Document->ForPrinter || Document->PrintCopy;
  const int32_t top = LayoutY - Document->ScrollY;
  if (top + RuleHeight <= clip.top || top >= clip.bottom) return below;
  // A rule that starts at or below the page cut is left for a later page. Both values are document
  // coordinates, so the unscrolled LayoutY is compared.
  if (printing && LayoutY >= Document->PageCut) return below;
  const int32_t left = x + RuleLeft - FLayoutX;
  // The right edge is the last pixel inside the rule: left 10 and width 100 give 109.
  // FillRectangle is therefore passed right + 1, while the pen strokes below use right itself.
  const int32_t right = left + RuleWidth - 1;
  if (RuleColor != NoColor) {
    FillRectangle(canvas, left, top, right + 1, top + RuleHeight, RuleColor);
  } else {
    const int32_t bottom = top + RuleHeight - 1;
    // The canvas must have a device handle before GetDeviceCaps can ask about its colour depth.
    canvas->RequiredState(csHandleValid);
    const bool monochrome = printing && GetDeviceCaps(canvas->GetHandle(), BITSPIXEL) == 1 &&
                            GetDeviceCaps(canvas->GetHandle(), PLANES) == 1;
    // Black for both edges is the result for NOSHADE and for one-bit printers, which have no greys
    // to engrave with.
    TColor light = clBlack, dark = clBlack;
    if (!NoShade && !monochrome) {
      // The page background without its palette flag; a system colour (the window colour)
      // counts by its present value.
      const int32_t background = Document->BackgroundColor;
      const bool whitePage =
          background != NoColor &&
          (ColorToRGB(static_cast<TColor>(background & ~0x02000000)) & 0xFFFFFF) == 0xFFFFFF;
      // A highlight colour, usually white, would not show on a white page, so silver stands in for
      // it there and on paper.
      light = printing || whitePage ? clSilver : clBtnHighlight;
      dark = clBtnShadow;
    }
    TPen* pen = canvas->GetPen();
    pen->SetStyle(TPenStyle::psSolid);
    pen->SetWidth(1);
    pen->SetColor(light);
    // LineTo leaves out its end point, so each stroke starts on the pixel the last one left open.
    // The light strokes cover the right and bottom edges and the dark ones the left and top,
    // ending just short of the light top right corner. At height 1 both pairs share one row: the
    // dark stroke covers the light one except for the last pixel.
    canvas->MoveTo(right, top);
    canvas->LineTo(right, bottom);
    canvas->LineTo(left, bottom);
    pen->SetColor(dark);
    canvas->LineTo(left, top);
    canvas->LineTo(right, top);
  }
  // Reached only when the rule was really drawn; the early returns above leave the flag alone.
  Document->FirstOnPage = false;
  return below;
}

void THorzLine::CopySelection() {
  // A rule holds no text, so it adds an empty line to the copied text when a sink is set.
  if (Document && Document->ClipSink) AddTextLine(Document->ClipSink, u"", 0);
}

// ---------------------------------------------------------------------------
// Page-break markers

TSectionBase* TPage::Clone(TSectionList* document) const {
  return new TPage(document, *this);
}

int32_t TPage::Draw(TCanvas* /*canvas*/, const RECT& clip, IndentManager* /*indents*/,
                    int32_t /*x*/, int32_t /*xRef*/, int32_t /*yRef*/) {
  const int32_t below = LayoutY + FlowHeight;
  if (!(Document->ForPrinter || Document->PrintCopy)) return below;
  const int32_t y = LayoutY;
  const int32_t clipTop = clip.top + Document->ScrollY;
  const int32_t clipBottom = clip.bottom + Document->ScrollY;
  // The marker must lie more than 5 below the top of the page: with clipTop 1000, one at 1003 is
  // passed over and one at 1006 counts. Without this, a marker that ended the previous page would
  // cut the next one at its very top. The test against PageCut lets the cut move up but not down,
  // so the highest marker on the page wins.
  if (y > clipTop + 5 && y < clipBottom && y < Document->PageCut) {
    Document->PageCut = y;
    Document->PageBreakSet = true;
  }
  return below;
}
