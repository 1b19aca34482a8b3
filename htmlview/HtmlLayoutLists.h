// List items and rule blocks of the laid-out document. A list item is a block whose
// marker (a bullet, a number or letter, or nothing) sits in the left margin beside the
// item's first line; the layout records that line's baseline for it. A rule block gives a
// horizontal rule its width and alignment.
//
// Everything here runs on the user-interface thread, inside a layout pass of the document.
#pragma once

#include "htmlview/HtmlLayout.h"

class THorzLine;

#include <cstdint>
#include <memory>
#include <string>

class THorzLine;

// The kind of list an item belongs to.
enum : uint8_t { lkOrdered = 1, lkUnordered = 2, lkDefinition = 3, lkNone = 4 };

// The text of an item's number in Style: the number as a decimal, a letter (the last one
// for numbers above 26) or a roman numeral (the one for 20 for numbers above 20), followed
// by "."; empty for the styles that draw a shape or nothing. Roman numerals of numbers
// below 1, and letters that would come before the blank in the code table, are shown as
// decimals.
std::u16string ListItemLabel(ListStyleKind style, int32_t number);

class TBlockLI : public TBlock {
public:
  // An item of the list of ListTag (the list's start symbol; anything else for an item
  // outside a list) at nesting Level, with its Number, the ordered list's TYPE character and
  // the unordered list's plain flag.
  TBlockLI(TSectionList* document, TAttributeList* attributes, int32_t level, int32_t itemNumber,
           char typeChar, bool plain, THtmlSymbol listTag, TCellBasic* homeCell,
           TProperties* properties);
  TBlockLI(TSectionList* document, const TBlockLI& source);
  ~TBlockLI() override;

  TSectionBase* Clone(TSectionList* document) const override;
  // The block layout, with the first baseline inside the item recorded in FirstLineY; the
  // bullet image is fetched and sized first.
  int32_t Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef, int32_t width,
                 int32_t availHeight, int32_t blockHeight, IndentManager* indents,
                 int32_t& maxWidth, int32_t& cursor) override;
  bool IsBlockBox() override { return Display != pdUnassigned; }
  // The block, then its marker in the left margin beside the first line: the bullet
  // image when it has arrived, else the list style's shape or label.
  int32_t Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x, int32_t xRef,
               int32_t yRef) override;

  uint8_t ListKind = lkNone;
  int32_t ItemNumber = 0;
  ListStyleKind ListStyle = lbDisc;
  // The item's style font, shared with its style (never changed).
  std::shared_ptr<const TMyFont> BulletFont;
  // The list-style-image, drawn in place of the marker once its picture has arrived;
  // dropped when it cannot be had.
  std::unique_ptr<TImageObj> BulletImage;
  int32_t FirstLineY = 0;
};

// The block around a horizontal rule: its width and alignment.
class THRBlock : public TBlock {
public:
  // RuleAlign: 1 left, 2 centre, 3 right.
  THRBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* homeCell,
           TProperties* properties, uint8_t ruleAlign);
  THRBlock(TSectionList* document, const THRBlock& source);

  TSectionBase* Clone(TSectionList* document) const override;
  // The rule's width: as given, or the whole room, at least 15 pixels; centred or
  // right-aligned by a larger left margin. The resolved height becomes the rule's
  // thickness.
  int32_t ResolveWidth(TCanvas* canvas, int32_t availWidth, int32_t availHeight,
                       int32_t autoCount) override;

  uint8_t RuleAlign = 1;
  THorzLine* Rule = nullptr; // the rule in the content; none in a print copy
};
