// List items and rule blocks: the marker style an item takes from its list, its nesting
// level and its style; the labels of numbered items; the first baseline an item's layout
// records for its marker; and the width and alignment of a horizontal rule.
#include "htmlview/HtmlLayoutLists.h"

#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlParser.h"

#include "platform/framework/Graphics.h"
#include "platform/win/WinGdi.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// The roman numerals 1 to 20 in lower case; the upper-case ones are made from them.
constexpr std::array<const char*, 20> RomanNumerals{
    "i",  "ii",  "iii",  "iv",  "v",  "vi",  "vii",  "viii",  "ix",  "x",
    "xi", "xii", "xiii", "xiv", "xv", "xvi", "xvii", "xviii", "xix", "xx"};

// The digits and the minus sign are plain ASCII, so widening each char on its own gives valid
// UTF-16.
std::u16string Decimal(int32_t number) {
  const std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

// Zero counts as no margin whether it is stored as a number or as the text "0" or "0px", so an
// item outside a list gets its default indent even where a zero was written.
bool NoMarginGiven(const StyleValue& v) {
  return !v.IsAssigned() || v.IsInteger(NotSet) || v.IsInteger(0) || v.Is("0") || v.Is("0px");
}

} // namespace

std::u16string ListItemLabel(ListStyleKind style, int32_t number) {
  std::u16string label;
  switch (style) {
  case lbDecimal:
    label = Decimal(number);
    break;
  case lbLowerAlpha:
  case lbUpperAlpha: {
    // Number 1 gives 97 + 0, "a", and 26 gives 97 + 25, "z"; the cap at 25 makes 27 and above
    // repeat the last letter instead of running into the characters behind it.
    const int32_t code = (style == lbLowerAlpha ? 97 : 65) + std::min(number - 1, 25);
    label = code >= 32 ? std::u16string(1, static_cast<char16_t>(code)) : Decimal(number);
    break;
  }
  case lbLowerRoman:
  case lbUpperRoman: {
    // This test must come before the table lookup: 0 would become index -1, which size_t turns
    // into a huge number.
    if (number < 1) {
      label = Decimal(number);
      break;
    }
    // Numbers above 20 reuse the last entry, so 23 is labelled "xx" and the index stays within 0
    // to 19.
    const char* roman = RomanNumerals[static_cast<size_t>(std::min(number, 20) - 1)];
    for (const char* p = roman; *p; ++p)
      label += static_cast<char16_t>(style == lbUpperRoman ? *p - 'a' + 'A' : *p);
    break;
  }
  // Returning here skips the full stop below; Draw takes the empty label as a sign that there is
  // no text to write.
  default:
    return label;
  }
  return label + u".";
}

// ---------------------------------------------------------------------------
// List items

TBlockLI::TBlockLI(TSectionList* document, TAttributeList* attributes, int32_t level,
                   int32_t itemNumber, char typeChar, bool plain, THtmlSymbol listTag,
                   TCellBasic* homeCell, TProperties* properties)
    : TBlock(document, attributes, homeCell, properties), ItemNumber(itemNumber) {
  switch (listTag) {
  case symOl:
    ListKind = lkOrdered;
    // The case of the TYPE character matters: "a" and "A" choose different letters. Any other
    // character gives decimal numbers.
    ListStyle = typeChar == 'A'   ? lbUpperAlpha
                : typeChar == 'I' ? lbUpperRoman
                : typeChar == 'a' ? lbLowerAlpha
                : typeChar == 'i' ? lbLowerRoman
                                  : lbDecimal;
    break;
  case symUl:
  case symDir:
  case symMenu:
    ListKind = lkUnordered;
    // The shapes repeat every three levels: 1 is a disc, 2 a circle, 3 a square and 4 a disc
    // again.
    if (plain)
      ListStyle = lbNone;
    else
      ListStyle = level % 3 == 1 ? lbDisc : level % 3 == 2 ? lbCircle : lbSquare;
    break;
  // ListStyle keeps its initial disc here, but Draw leaves before the shapes for this kind.
  case symDl:
    ListKind = lkDefinition;
    break;
  default:
    ListKind = lkNone;
    ListStyle = lbDisc;
    // An item outside a list gets 16 pixels of margin of its own, the distance by which Draw sets
    // a circle or an image left of the content.
    if (NoMarginGiven(StyleValues[piMarginLeft])) StyleValues[piMarginLeft] = 16;
    break;
  }
  // The item's own style wins over the one derived from the list's tag, and lbBlank leaves that
  // one in place. ListKind does not change with it.
  const ListStyleKind own = properties->GetListStyleKind();
  if (own != lbBlank) ListStyle = own;
  properties->MadeFont();
  BulletFont = properties->cachedFont;
  const std::string bullet = properties->GetListImageName();
  if (!bullet.empty()) BulletImage = std::make_unique<TImageObj>(document, bullet);
}

// The font is shared with the source, while the image is built anew for the new document.
// FirstLineY is not copied: it stays 0, and Draw paints no marker, until the copy has been laid
// out itself.
TBlockLI::TBlockLI(TSectionList* document, const TBlockLI& source)
    : TBlock(document, source), ListKind(source.ListKind), ItemNumber(source.ItemNumber),
      ListStyle(source.ListStyle), BulletFont(source.BulletFont) {
  if (source.BulletImage) BulletImage = std::make_unique<TImageObj>(document, *source.BulletImage);
}

TBlockLI::~TBlockLI() = default;

TSectionBase* TBlockLI::Clone(TSectionList* document) const {
  return new TBlockLI(document, *this);
}

int32_t TBlockLI::Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef,
                         int32_t width, int32_t availHeight, int32_t blockHeight,
                         IndentManager* indents, int32_t& maxWidth, int32_t& cursor) {
  if (BulletImage && Document) {
    BulletImage->LoadAndSize(Document, canvas, nullptr, 100, 0);
    // A picture that failed to load is dropped for good, so this and later draws fall back to the
    // list style's shape or label.
    if (BulletImage->Picture == ErrorBitmap()) BulletImage.reset();
  }
  // TSection::FinishLayout writes a baseline only into a slot that holds 0. Without this reset a
  // second layout would keep the position of the first.
  FirstLineY = 0;
  // Lends FirstLineY to the document while the content is laid out. The destructor takes the
  // pointer back even when the layout throws, so that no later paragraph writes into this item.
  struct Slot {
    TSectionList* document;
    Slot(TSectionList* d, int32_t* slot) : document(d) {
      if (document) document->FirstBaselineSlot = slot;
    }
    ~Slot() {
      if (document) document->FirstBaselineSlot = nullptr;
    }
  } slot(Document, &FirstLineY);
  return TBlock::Layout(canvas, x, y, xRef, yRef, width, availHeight, blockHeight, indents,
                        maxWidth, cursor);
}

int32_t TBlockLI::Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x,
                       int32_t xRef, int32_t yRef) {
  const int32_t result = TBlock::Draw(canvas, clip, indents, x, xRef, yRef);
  // A FirstLineY of 0 means that no line inside the item recorded a baseline, so there is nothing
  // to set the marker beside.
  if (FirstLineY <= 0 || !Document || Display == pdNone || VisibilityCode == viHidden ||
      !BulletFont || Document->MeasureOnly)
    return result;
  // The baseline is kept in document coordinates: with 1200 recorded and the view scrolled by
  // 1000, the marker stands at 200.
  const int32_t y = FirstLineY - Document->ScrollY;
  const int32_t l = x + ContentOffset;
  // The slack of 50 pixels keeps markers that reach into the clip from a baseline outside it: with
  // a clip bottom of 400, a baseline at 430 is still drawn and one at 451 is not.
  if (y < clip.top - 50 || y > clip.bottom + 50) return result;
  if (BulletImage && BulletImage->Picture && BulletImage->Picture != PlaceholderBitmap() &&
      Document->ImagesOn) {
    // The picture stands on the first line's baseline, 16 pixels left of the content.
    BulletImage->DrawPicture(canvas, l - 16, y - BulletImage->DrawHeight, BulletImage->Picture,
                             BulletImage->MaskBitmap);
    return result;
  }
  // Tested after the image, so a definition item can show a list image but never a shape or label.
  if (ListKind == lkDefinition) return result;
  HDC dc = canvas->GetHandle();
  const TColor colour = BulletFont->GetColor() | PaletteFlag();
  TPen* pen = canvas->GetPen();
  TBrush* brush = canvas->GetBrush();
  const TColor penColour = pen->GetColor(), brushColour = brush->GetColor();
  const TBrushStyle brushStyle = brush->GetStyle();
  const UINT align = GetTextAlign(dc);
  const int mode = GetBkMode(dc);
  switch (ListStyle) {
  case lbCircle:
    pen->SetColor(colour);
    brush->SetStyle(TBrushStyle::bsClear);
    canvas->Ellipse(l - 16, y - 7, l - 9, y);
    break;
  case lbDisc:
  case lbSquare:
    pen->SetColor(colour);
    brush->SetStyle(TBrushStyle::bsSolid);
    brush->SetColor(colour);
    if (ListStyle == lbDisc)
      canvas->Ellipse(l - 15, y - 6, l - 10, y - 1);
    else
      canvas->Rectangle(l - 15, y - 6, l - 10, y - 1);
    break;
  default: {
    const std::u16string label = ListItemLabel(ListStyle, ItemNumber);
    // Breaks rather than returns, so that the canvas state saved above is still restored.
    if (label.empty()) break;
    TMyFont font(*BulletFont); // the canvas takes a description to select
    SelectFontWithSpacing(&font, canvas);
    // The calls below use the device context directly, so the canvas has to have its font selected
    // there first.
    canvas->RequiredState(csHandleValid | csFontValid);
    const auto count = static_cast<int>(label.size());
    const LPCWSTR text = reinterpret_cast<LPCWSTR>(label.data());
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text, count, &size);
    SetBkMode(dc, TRANSPARENT);
    // With baseline alignment y is the line the characters stand on, so label and text line up
    // even when their fonts differ in size.
    SetTextAlign(dc, TA_BASELINE);
    SetTextColor(dc, ColorToRGB(colour));
    // Labels end 10 pixels before the content and grow to the left: with l at 40 and a label 14
    // wide, the text starts at 16 and ends at 30.
    TextOutW(dc, l - size.cx - 10, y, text, count);
    break;
  }
  }
  pen->SetColor(penColour);
  brush->SetColor(brushColour);
  brush->SetStyle(brushStyle);
  SetTextAlign(dc, align);
  SetBkMode(dc, mode);
  return result;
}

// ---------------------------------------------------------------------------
// Rule blocks

THRBlock::THRBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* homeCell,
                   TProperties* properties, uint8_t ruleAlign)
    : TBlock(document, attributes, homeCell, properties), RuleAlign(ruleAlign) {}

// Rule is not copied and stays null, which is why ResolveWidth tests it before setting a
// thickness.
THRBlock::THRBlock(TSectionList* document, const THRBlock& source)
    : TBlock(document, source), RuleAlign(source.RuleAlign) {}

TSectionBase* THRBlock::Clone(TSectionList* document) const {
  return new THRBlock(document, *this);
}

int32_t THRBlock::ResolveWidth(TCanvas*, int32_t availWidth, int32_t, int32_t) {
  if (IsAbsolute()) RuleAlign = 1;
  // Auto is a marker value, not a length, so it has to become 0 before the margins are used in
  // sums and the left one is enlarged below.
  for (int i : {piMarginLeft, piMarginRight})
    if (Box[i] == AutoLength) Box[i] = 0;
  const int32_t h = LeftSpace() + RightSpace();
  int32_t width = Box[piWidth];
  // With 500 available and 20 of side space, no given width yields 480, a width of 600 is cut to
  // 480, and 200 stays.
  width = width < 1 ? std::max(15, availWidth - h) : std::min(width, availWidth - h);
  // In the same example a width of 200 leaves 280 free: centring adds 140 to the left margin,
  // right alignment all 280.
  const int32_t free = availWidth - width - h;
  if (free > 0 && RuleAlign == 2)
    Box[piMarginLeft] += free / 2;
  else if (free > 0 && RuleAlign == 3)
    Box[piMarginLeft] += free;
  if (Rule) Rule->RuleHeight = std::max(0, Box[piHeight]);
  Box[piWidth] = width;
  // The block's height is the rule's thickness (its SIZE, unless a style set another).
  if (Rule && Box[piHeight] > 0) Rule->RuleHeight = Box[piHeight];
  return width;
}
