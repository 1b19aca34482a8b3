// The blocks around a table: the table block turns the table's HTML attributes (ALIGN,
// BGCOLOR, BACKGROUND, WIDTH, HEIGHT, HSPACE, VSPACE, BORDER) into block properties, gives
// the table the width it asks for or the width its columns need, centres or right-aligns
// it, and moves a table that does not float beside the floats at its top; the caption
// wrapper holds the caption block and the table block, makes the table block as wide as
// the table and the caption as wide as at least its narrowest line.
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutTables.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinUser.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Padding and border widths of both sides of Block's last box values.
int32_t SidePadding(const TBlock& block) {
  // Margins are left out, so this is the difference between a border-box width and a content
  // width: paddings of 4 and 4 with borders of 1 and 1 give 10. It reads Box, which must have been
  // resolved before the call.
  return block.Box[piPaddingLeft] + block.Box[piPaddingRight] + block.Box[piBorderLeftWidth] +
         block.Box[piBorderRightWidth];
}

} // namespace

// ---------------------------------------------------------------------------
// Table block

TTableBlock::TTableBlock(TSectionList* document, TAttributeList* attributes, ThtmlTable* table,
                         TCellBasic* homeCell, TProperties* properties)
    : TBlock(document, attributes, homeCell, properties, false), Table(table) {
  if (attributes) {
    for (int32_t i = 0; i < attributes->GetCount(); ++i) {
      const TAttribute* a = attributes->Items(i);
      switch (a->symbol) {
      case symAlignAttr:
        // Centring is an alignment and does not make the table float. Left and right do, but they
        // give way to a float side that is already set.
        if (SameText(a->text, "center"))
          HAlign = 2;
        else if (FloatSide == akNone && SameText(a->text, "left"))
          FloatSide = akLeft;
        else if (FloatSide == akNone && SameText(a->text, "right"))
          FloatSide = akRight;
        break;
      case symBgcolorAttr: {
        int32_t colour = 0;
        if (ParseColor(a->text, false, colour)) {
          // The attribute's colour is kept apart from the style values; ResolveWidth applies it
          // when the style names no background colour.
          BgColorAttr = colour | PaletteFlag();
          HasBgColorAttr = true;
        }
        break;
      }
      case symBackgroundAttr:
        // Tiled from the top left corner, unless the style gives an image of its own.
        if (!BackgroundImage && !a->text.empty()) {
          BackgroundImage = std::make_unique<TImageObj>(document, a->text);
          for (BackgroundPlacement& p : BackgroundPosition)
            p = {bpLength, 0, true, false};
        }
        break;
      case symWidthAttr:
        if (a->text.find('%') != std::string::npos) {
          WidthIsPercent = true;
          // Percentages are held in tenths, so "50%" becomes 500 and ResolveWidth divides by 1000.
          // One outside 1 to 100 becomes 0, which counts as no width asked for.
          AskedWidth = a->value >= 1 && a->value <= 100 ? a->value * 10 : 0;
        } else {
          AskedWidth = ClampStyleLength(a->value);
        }
        break;
      case symHeightAttr:
        // The attribute fills in a height the style has left unset and does not replace one it
        // gives.
        if (StyleValues[piHeight].IsInteger(NotSet)) StyleValues[piHeight] = a->text;
        break;
      case symHspaceAttr:
        // The sign is dropped and the result capped, so -60 gives 40. Taking the absolute value in
        // 64 bits keeps the most negative 32-bit number from overflowing. ResolveWidth uses both
        // spaces just for floating tables whose margin on that side is zero.
        HSpace = static_cast<int32_t>(std::min<int64_t>(40, std::llabs(a->value)));
        break;
      case symVspaceAttr:
        VSpace = static_cast<int32_t>(std::min<int64_t>(200, std::llabs(a->value)));
        break;
      default:
        break;
      }
    }
  }
  // A table border drawn by the BORDER attribute: outset borders of its width, unless the
  // style gives a border of its own.
  if (Table && Table->FrameWidth > 0) {
    // One side with a border style is enough to suppress the attribute's border on all four. The
    // loops here rely on the four sides having consecutive property indexes.
    bool styled = false;
    for (int i = piBorderTopStyle; i <= piBorderLeftStyle; ++i)
      styled = styled || StyleValues[i].AsInteger() != bssNone;
    if (!styled) {
      for (int i = piBorderTopWidth; i <= piBorderLeftWidth; ++i)
        StyleValues[i] = Table->FrameWidth;
      for (int i = piBorderTopStyle; i <= piBorderLeftStyle; ++i)
        StyleValues[i] = static_cast<int32_t>(bssOutset);
      HtmlBorder = true;
    }
  }
  // A width from the style is a border-box width.
  int32_t autoCount = 0;
  // With a base of 100, a percentage width resolves to its own number: "50%" gives 50, stored as
  // 500 tenths below. This comes after the attribute loop, so a style width replaces the WIDTH
  // attribute, its unit included.
  ResolveBoxLengths(StyleValues, 100, 0, EmPixels, ExPixels, autoCount, Box);
  const int32_t width = Box[piWidth];
  if (width > 0 && width != AutoLength) {
    const StyleValue& text = StyleValues[piWidth];
    if (text.IsString() && text.AsString().find('%') != std::string::npos) {
      WidthIsPercent = true;
      AskedWidth = std::min(1000, width * 10);
    } else {
      AskedWidth = ClampStyleLength(width);
      WidthIsPercent = false;
      // AskedWidth stays the border-box width while Box and the style value take the content
      // width: 300 asked with 10 of padding and border leaves 290. Code that starts from
      // AskedWidth must take SidePadding off itself.
      Box[piWidth] = std::max(0, AskedWidth - SidePadding(*this));
      StyleValues[piWidth] = Box[piWidth];
    }
  }
  SettleVerticalMargins(properties);
  // The table is told after both the attributes and the style have had their say on FloatSide.
  if (Table) Table->SetFloating(FloatSide != akNone);
  // A floating table with no stacking order of its own is given order 1.
  if (FloatSide != akNone && StackOrder == 0) StackOrder = 1;
}

// The table pointer is looked up in the copy's own content cell, since the source's pointer would
// lead to the other document's table. The base class must be built first, and the table must be
// the first section of the cell; otherwise Table is null, which the methods below check for.
TTableBlock::TTableBlock(TSectionList* document, const TTableBlock& source)
    : TBlock(document, source),
      Table(dynamic_cast<ThtmlTable*>(ContentCell()->GetCount() > 0 ? ContentCell()->Section(0)
                                                                    : nullptr)),
      AskedWidth(source.AskedWidth), WidthIsPercent(source.WidthIsPercent),
      BgColorAttr(source.BgColorAttr), HasBgColorAttr(source.HasBgColorAttr), HSpace(source.HSpace),
      VSpace(source.VSpace), InCaptionWrapper(source.InCaptionWrapper),
      HtmlBorder(source.HtmlBorder), HAlign(source.HAlign) {}

TSectionBase* TTableBlock::Clone(TSectionList* document) const {
  return new TTableBlock(document, *this);
}

void TTableBlock::MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) {
  // Box has to be resolved before SidePadding reads it on the next line.
  ComputeBoxValues(0, 400);
  // A percentage counts as no fixed width here, because the container's width is not known while
  // measuring.
  const int32_t c = WidthIsPercent ? 0 : std::max(0, AskedWidth - SidePadding(*this));
  if (Table) Table->SpecWidth = c;
  TBlock::MeasureWidths(canvas, min, max);
  // A fixed width makes minimum and maximum equal, but the content can still push it up: with 290
  // asked and a minimum of 320, both become 320.
  if (c > 0) min = max = std::max(min, c);
}

// Returns the content width and settles the margins in Box on the way; left and right are
// references, so setting them changes Box. The table is measured again here because the available
// width is now known.
int32_t TTableBlock::ResolveWidth(TCanvas* canvas, int32_t availWidth, int32_t, int32_t) {
  int32_t& left = Box[piMarginLeft];
  int32_t& right = Box[piMarginRight];
  if (InCaptionWrapper) {
    // Inside a caption wrapper the outer margins belong to the wrapper, so they are not counted a
    // second time here.
    left = right = 0;
  } else {
    for (int i : {piMarginLeft, piMarginRight})
      if (Box[i] == AutoLength) Box[i] = 0;
    if (FloatSide != akNone) {
      if (left == 0) left = HSpace;
      if (right == 0) right = HSpace;
      if (Box[piMarginTop] == 0) Box[piMarginTop] = VSpace;
      if (Box[piMarginBottom] == 0) Box[piMarginBottom] = VSpace;
    }
  }
  const StyleValue& background = StyleValues[piBackgroundColor];
  if (HasBgColorAttr && (!background.IsInteger() || background.AsInteger() == NoColor))
    Box[piBackgroundColor] = BgColorAttr;
  if (!Table) return 0;
  // Cells take the table's colour only when no image is to show between them.
  Table->HasBackground = Box[piBackgroundColor] != NoColor && !BackgroundImage;
  Table->BackgroundColor = Box[piBackgroundColor];
  const int32_t hl = LeftSpace(), hr = RightSpace();
  // Inside a wrapper, SpecWidth holds the width that the wrapper's ResolveWidth has settled, and
  // the branch for it below reads it back, so it must not be cleared.
  if (!InCaptionWrapper) Table->SpecWidth = 0;
  int32_t min = 0, max = 0;
  int32_t w = 0;
  if (AskedWidth <= 0) {
    Table->MeasureWidths(canvas, min, max);
    const int32_t room = availWidth - hl - hr;
    // Shrinks to fit: with a room of 500, a table of 200 to 300 gets 300, one of 200 to 800 gets
    // 500, and one whose minimum is 600 gets 600 and sticks out.
    w = max <= room ? max : std::max(min, room);
  } else if (InCaptionWrapper) {
    w = Table->SpecWidth;
  } else {
    // A percentage is taken of the available width before the side spaces come off: 500 tenths of
    // 800 is 400, less both spaces. A fixed width is a border-box width, so only padding and
    // border are taken off.
    const int32_t w0 = WidthIsPercent ? MulDiv(availWidth, AskedWidth, 1000) - hl - hr
                                      : AskedWidth - SidePadding(*this);
    Table->SpecWidth = w0;
    Table->MeasureWidths(canvas, min, max);
    w = std::max(min, w0);
    // The table is measured with the width asked for, and the width raised to its minimum is then
    // stored for the layout to use.
    Table->SpecWidth = w;
  }
  Box[piWidth] = w;
  // Alignment applies only when both margins are zero and room is left over. With 800 available, a
  // width of 400 and side spaces of 20, centring gives a left margin of 190 and HAlign 3 gives
  // 380.
  if (left == 0 && right == 0 && w + hl + hr < availWidth) {
    if (HAlign == 2)
      left = (availWidth - w - hl - hr) / 2;
    else if (HAlign == 3)
      left = availWidth - w - hl - hr;
  }
  return w;
}

int32_t TTableBlock::Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef,
                            int32_t width, int32_t availHeight, int32_t blockHeight,
                            IndentManager* indents, int32_t& maxWidth, int32_t& cursor) {
  // Cleared first so that a shift from an earlier layout does not linger when the table floats or
  // has no indents to heed.
  FloatShift = 0;
  if (FloatSide != akNone || !indents)
    return TBlock::Layout(canvas, x, y, xRef, yRef, width, availHeight, blockHeight, indents,
                          maxWidth, cursor);
  // The block is laid out in the gap beside the floats at y. With x 0, width 600 and a left indent
  // of 150, it starts at 150 with 450 of room, and the shift is 150.
  const int32_t shifted = std::max(x, indents->LeftIndent(y));
  const int32_t room = std::min(x + width, indents->RightSide(y)) - shifted;
  FloatShift = shifted - x;
  const int32_t height = TBlock::Layout(canvas, shifted, y, xRef, yRef, room, availHeight,
                                        blockHeight, indents, maxWidth, cursor);
  // The base layout measures from the shifted edge; adding the shift makes the width count from
  // the x the caller gave.
  maxWidth += FloatShift;
  return height;
}

// ---------------------------------------------------------------------------
// Caption wrapper

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* document, TTableBlock* tableBlock,
                                             TAttributeList* attributes, TCellBasic* homeCell,
                                             TProperties* properties)
    : TBlock(document, nullptr, homeCell, properties, false), TableBlock(tableBlock),
      HAlign(tableBlock->HAlign) {
  BackgroundImage.reset(); // the table block inside paints the background
  TAttribute* align = nullptr;
  // ALIGN here overrides the alignment taken from the table block, and a float side already set is
  // kept.
  if (attributes && attributes->Find(symAlignAttr, align)) {
    if (SameText(align->text, "center"))
      HAlign = 2;
    else if (FloatSide == akNone && SameText(align->text, "left"))
      FloatSide = akLeft;
    else if (FloatSide == akNone && SameText(align->text, "right"))
      FloatSide = akRight;
  }
  if (FloatSide != akNone && StackOrder == 0) StackOrder = 1;
  // The wrapper takes over the table's vertical margins. This must happen before SetCaptionBlock,
  // which sets them to zero on the table block.
  Box[piMarginTop] = tableBlock->Box[piMarginTop];
  Box[piMarginBottom] = tableBlock->Box[piMarginBottom];
  StyleKey = "TableAndCaption.";
}

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* document,
                                             const TTableAndCaptionBlock& source)
    : TBlock(document, source), TableFirst(source.TableFirst), TableBlock(nullptr),
      HAlign(source.HAlign) {
  // TableFirst serves as the index of the table block in the content cell: 0 puts the table at
  // section 0 and the caption at 1, and 1 swaps them.
  const int32_t tableIndex = TableFirst, captionIndex = 1 - TableFirst;
  // The block pointers must lead to the copy's own sections, not the source's. With fewer than two
  // sections TableBlock stays null, and measuring, width and position lookups allow for that.
  if (ContentCell()->GetCount() > 1) {
    TableBlock = dynamic_cast<TTableBlock*>(ContentCell()->Section(tableIndex));
    CaptionBlock = dynamic_cast<TBlock*>(ContentCell()->Section(captionIndex));
  }
  StyleKey = "TableAndCaption.";
}

TSectionBase* TTableAndCaptionBlock::Clone(TSectionList* document) const {
  return new TTableAndCaptionBlock(document, *this);
}

void TTableAndCaptionBlock::SetCaptionBlock(TBlock* block) {
  CaptionBlock = block;
  // From here on the table block's ResolveWidth drops its side margins and takes a requested width
  // from the wrapper instead of working it out itself.
  TableBlock->InCaptionWrapper = true;
  TableBlock->Box[piMarginTop] = TableBlock->Box[piMarginBottom] = 0;
}

void TTableAndCaptionBlock::MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) {
  int32_t tableMin = 0, tableMax = 0, captionMin = 0, captionMax = 0;
  if (TableBlock) TableBlock->MeasureWidths(canvas, tableMin, tableMax);
  if (CaptionBlock) CaptionBlock->MeasureWidths(canvas, captionMin, captionMax);
  min = std::max(tableMin, captionMin);
  // The caption's minimum is used for the maximum too, so a long caption wraps instead of widening
  // the table: a table of 200 to 300 with a caption of 80 to 900 still gives 200 to 300.
  max = std::max(tableMax, captionMin);
}

int32_t TTableAndCaptionBlock::ResolveWidth(TCanvas* canvas, int32_t availWidth, int32_t, int32_t) {
  BorderStyle = bssNone;
  // The frame around the table belongs to the table block inside and is counted through
  // SidePadding below, so the wrapper must have no padding or border of its own.
  for (int i = piPaddingTop; i <= piBorderLeftWidth; ++i)
    Box[i] = 0;
  Box[piBackgroundColor] = NoColor;
  int32_t& left = Box[piMarginLeft];
  int32_t& right = Box[piMarginRight];
  for (int32_t* margin : {&left, &right})
    if (*margin == AutoLength) *margin = 0;
  if (!TableBlock || !TableBlock->Table) return 0;
  ThtmlTable* table = TableBlock->Table;
  // The wrapper does any floating, so the table block and its table must lie in normal flow within
  // it.
  TableBlock->FloatSide = akNone;
  table->SetFloating(false);
  int32_t captionMin = 0, captionMax = 0;
  if (CaptionBlock) CaptionBlock->MeasureWidths(canvas, captionMin, captionMax);
  int32_t blockMin = 0, blockMax = 0;
  // Besides filling Box for SidePadding, this call leaves a width of its own in the table's
  // SpecWidth, which is why both branches below set it afresh.
  TableBlock->MeasureWidths(canvas, blockMin, blockMax); // settles its paddings and borders
  const int32_t frame = SidePadding(*TableBlock);
  int32_t min = 0, max = 0;
  int32_t w = 0;
  if (TableBlock->AskedWidth <= 0) {
    table->SpecWidth = 0;
    table->MeasureWidths(canvas, min, max);
    const int32_t room = availWidth - frame;
    w = max <= room ? max : std::max(min, room);
  } else {
    // A percentage is limited to the room between the margins, while a fixed width is taken as it
    // stands. Both are border-box widths: 400 asked with a frame of 10 gives 390, and a table
    // minimum of 420 raises that to 420.
    const int32_t asked =
        TableBlock->WidthIsPercent
            ? std::min(MulDiv(availWidth, TableBlock->AskedWidth, 1000), availWidth - left - right)
            : TableBlock->AskedWidth;
    w = asked - frame;
    table->SpecWidth = w;
    table->MeasureWidths(canvas, min, max);
    w = std::max(min, w);
    table->SpecWidth = w;
  }
  // The wrapper is as wide as the framed table or the caption's narrowest line, whichever is
  // wider: 420 plus 10 against a caption minimum of 500 gives 500.
  const int32_t result = std::max(w + frame, captionMin);
  if (result < availWidth && left == 0 && right == 0) {
    if (HAlign == 2)
      left = (availWidth - result) / 2;
    else if (HAlign == 3)
      left = availWidth - result;
  }
  // The wrapper has used its own HAlign for its place in the container; this one centres the table
  // block inside the wrapper. In a wrapper of 500, a framed table of 430 gets a left margin of 35.
  TableBlock->HAlign = 2;
  Box[piWidth] = result;
  return result;
}

int32_t TTableAndCaptionBlock::DocPosOfSource(int32_t sourcePos, bool prev) {
  if (Display == pdNone) return -1;
  // The search starts with the table block when prev is set and with the caption otherwise. The
  // casts give both arms of the conditional the same pointer type.
  TBlock* first = prev ? static_cast<TBlock*>(TableBlock) : CaptionBlock;
  TBlock* second = prev ? CaptionBlock : static_cast<TBlock*>(TableBlock);
  const int32_t answer = first ? first->DocPosOfSource(sourcePos, prev) : -1;
  // A negative answer means the first block does not hold the position, so the second is asked. A
  // missing first block counts as not found, and a missing second one ends the search.
  if (answer >= 0 || !second) return answer;
  return second->DocPosOfSource(sourcePos, prev);
}
