// Block boxes: margins settled and collapsed when a block is made, widths and horizontal
// margins resolved at every layout, clearance below floats, left and right floats placed
// in the indent manager, relative and absolute positioning, stacking order, and the body
// block whose background is the document's.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlLayoutImages.h"

#include "platform/framework/Forms.h"
#include "platform/win/WinUser.h"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>

int32_t ClampStyleLength(int32_t length) {
  return length == AutoLength ? length : std::clamp(length, -MaxStyleLength, MaxStyleLength);
}

// ---------------------------------------------------------------------------
// Float placement

int32_t IndentManager::PlaceLeftFloat(int32_t& y, int32_t x, int32_t width, int32_t availWidth,
                                      int32_t startIndex) {
  // A float goes no higher than the last left entry made before it; beside it are the
  // left entries that still reach down to that Y.
  if (std::ssize(leftEdges) > startIndex && !leftEdges.empty())
    y = std::max(y, leftEdges.back().top);
  int32_t edge = std::max(x, LeftIndent(y));
  if (width + edge > availWidth + x) {
    int32_t leftY, rightY;
    GetClearY(leftY, rightY);
    edge = x;
    y = std::max(y, leftY); // below the left floats, never above where it was to go
  }
  return edge;
}

void IndentManager::RecordFloat(int32_t y, int32_t edge, AlignKind side, int32_t height) {
  if (side != akLeft && side != akRight) return;
  IndentRec rec;
  rec.top = y;
  rec.bottom = y + height;
  rec.isFloat = true;
  // Entries of both sides hold X relative to the left edge, as the queries read them.
  if (side == akLeft) {
    rec.x = edge - leftEdge;
    leftEdges.push_back(rec);
  } else {
    rec.x = RightSide(y) - edge - leftEdge;
    rightEdges.push_back(rec);
  }
}

// ---------------------------------------------------------------------------
// Creating a block

TBlock::TBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* homeCell,
               TProperties* properties, bool settleMargins)
    : TSectionBase(document, properties->GetDisplayKind()), HomeCell(homeCell),
      FContentCell(document) {
  ContentCell()->OwnerTag = properties->tag;
  ContentCell()->ParentBlock = this;
  if (HomeCell) {
    if (HomeCell->FlattenInto) HomeCell = HomeCell->FlattenInto;
    ContentCell()->Depth = HomeCell->Depth + 1;
    if (ContentCell()->Depth > MaxBlockNesting) ContentCell()->FlattenInto = HomeCell;
  }
  properties->CopyBoxValues(StyleValues);
  ClearSide clear;
  if (properties->TakeClear(clear)) ClearValue = clear;
  AlignKind side;
  FloatSide = properties->GetFloatSide(side) ? side : akNone;
  BorderStyle = properties->GetBorderStyle();
  TextColor = properties->values[piColor].AsInteger();
  properties->MadeFont(); // settles the em and ex sizes
  EmPixels = properties->emSize;
  ExPixels = properties->exSize;
  Title = properties->title;
  properties->GetBackgroundPlacement(EmPixels, ExPixels, BackgroundPosition);
  std::string backgroundName;
  if (properties->GetBackgroundImageName(backgroundName) && !backgroundName.empty())
    BackgroundImage = std::make_unique<TImageObj>(document, backgroundName);
  PositionMode = properties->GetPositionKind();
  if (PositionMode == posAbsolute) FloatSide = akNone;
  VisibilityCode = properties->GetVisibilityKind();
  properties->GetPageBreaks(BreakBefore, BreakAfter, AvoidBreakInside);
  if (PositionMode != posStatic) {
    StackOrder = properties->GetStackLevel() * 10;
    if (PositionMode == posAbsolute) {
      if (StackOrder == 0) StackOrder = 1;
      FOwnIndents = std::make_unique<IndentManager>();
      ContentCell()->Indents = FOwnIndents.get();
    }
  } else if (FloatSide != akNone && StackOrder == 0) {
    StackOrder = 1;
  }
  StyleKey = properties->tag + "." + properties->className;
  if (settleMargins) SettleVerticalMargins(properties);
  if (attributes && document && document->IDNames) {
    const std::string id = attributes->GetId();
    if (!id.empty()) document->IDNames->AddObject(id, this);
  }
  ClipContent = properties->IsOverflowHidden();
  const StyleValue& align = properties->values[piTextAlign];
  ParentAlign = align.Is("right") ? 3 : align.Is("center") ? 2 : 1;
}

void TBlock::SettleVerticalMargins(TProperties* properties) {
  bool topDefault = false;
  properties->ResolveVerticalMargins(StyleValues, 400, EmPixels, ExPixels, Box, topDefault,
                                     BottomMarginIsDefault);
  for (int i : {piMarginTop, piMarginBottom})
    Box[i] = ClampStyleLength(Box[i]);
  CollapseMargins(topDefault);
}

void TBlock::CollapseMargins(bool topDefault) {
  int32_t& top = Box[piMarginTop];
  if (PositionMode == posAbsolute) {
    if (topDefault) top = 0;
    return;
  }
  if (FloatSide != akNone || !HomeCell) return;
  TSectionBase* before = nullptr;
  for (int32_t i = HomeCell->GetCount() - 1; i >= 0 && !before; --i) {
    TSectionBase* section = HomeCell->Section(i);
    if (!section) continue;
    TBlock* block = section->AsBlock();
    if (!block || !block->IsAbsolute()) before = section;
  }
  if (TBlock* block = before ? before->AsBlock() : nullptr) {
    int32_t& a = block->Box[piMarginBottom];
    const int32_t b = top;
    if (a >= 0 && b >= 0)
      top = std::max(a, b);
    else if (a < 0 && b < 0)
      top = std::min(a, b);
    else
      top = a + b;
    a = 0;
  } else if (before) {
    if (HomeCell->OwnerTag == "li" && topDefault &&
        (StyleKey.starts_with("ul.") || StyleKey.starts_with("ol.")))
      top = 0;
  } else if (topDefault) {
    top = 0;
  } else if ((HomeCell->OwnerTag == "default" || HomeCell->OwnerTag == "body") &&
             HomeCell->ParentBlock) {
    top = std::max(0, top - HomeCell->ParentBlock->Box[piMarginTop]);
  }
}

TBlock::TBlock(TSectionList* document, const TBlock& source)
    : TSectionBase(document, source), Box(source.Box), EmPixels(source.EmPixels),
      ExPixels(source.ExPixels), TextColor(source.TextColor), BorderStyle(source.BorderStyle),
      FloatSide(source.FloatSide), ClearValue(source.ClearValue),
      BackgroundPosition(source.BackgroundPosition), PositionMode(source.PositionMode),
      VisibilityCode(source.VisibilityCode), BottomMarginIsDefault(source.BottomMarginIsDefault),
      BreakBefore(source.BreakBefore), BreakAfter(source.BreakAfter),
      AvoidBreakInside(source.AvoidBreakInside), ClipContent(source.ClipContent),
      ParentAlign(source.ParentAlign), StyleValues(source.StyleValues), HomeCell(nullptr),
      StyleKey(source.StyleKey), FContentCell(document, source.FContentCell) {
  ContentCell()->ParentBlock = this;
  if (PositionMode == posAbsolute) {
    FOwnIndents = std::make_unique<IndentManager>();
    ContentCell()->Indents = FOwnIndents.get();
  }
  // The copy shares the picture, and only when backgrounds are printed.
  if (source.BackgroundImage && document && document->PrintTableBackground)
    BackgroundImage = std::make_unique<TImageObj>(document, *source.BackgroundImage);
}

TBlock::~TBlock() = default;

TSectionBase* TBlock::Clone(TSectionList* document) const {
  return new TBlock(document, *this);
}

// ---------------------------------------------------------------------------
// Box values and widths

namespace {

// The values in Box that ComputeBoxValues may write: the colours, margins, paddings,
// borders, sizes and offsets.
constexpr size_t ResolvedFrom = piBackgroundColor;
using TResolvedValues = std::array<int32_t, std::tuple_size_v<TBoxLengths> - ResolvedFrom>;

TResolvedValues ResolvedPart(const TBoxLengths& box) {
  TResolvedValues part;
  std::copy(box.begin() + ResolvedFrom, box.end(), part.begin());
  return part;
}

// Box values computed lately by any block, with everything they were computed from: the
// style values (held, so that their block cannot change while it is kept, and blocks of
// one style share it), the bases unless no value is a percentage, the em and ex sizes,
// the text colour, the screen's pixels per inch, and the block's values before (what the
// computing leaves as it was, and the settled vertical margins, stay those values). The
// same inputs give the same values, so that the blocks of one style (list items, table
// rows, paragraphs) compute their box values once between them.
struct TSharedBoxMemo {
  bool made = false;
  bool baseFree = false;
  TBoxValues values;
  int32_t baseWidth = 0, baseHeight = 0, emPixels = 0, exPixels = 0, textColor = 0;
  int32_t pixelsPerInch = 0;
  int32_t autoCount = 0;
  TResolvedValues before{};
  TResolvedValues after{};
};
constexpr size_t SharedBoxMemoSize = 8;
std::array<TSharedBoxMemo, SharedBoxMemoSize> gSharedBoxMemos;
size_t gNextSharedBoxMemo = 0;

} // namespace

void ForgetSharedBoxValues() {
  gSharedBoxMemos.fill(TSharedBoxMemo{});
  gNextSharedBoxMemo = 0;
}

int32_t TBlock::ComputeBoxValues(int32_t baseWidth, int32_t baseHeight) {
  // The vertical margins were settled when the block was made; everything else is new.
  const int32_t top = Box[piMarginTop], bottom = Box[piMarginBottom];
  // The bases count only for percentages: a block whose style has none gets the same
  // values at any bases, so that one memo serves measuring and every layout. Whether it
  // has one is asked only when a memo was made at other bases.
  for (const BoxMemo* kept : {&FBoxMemo, FOtherBoxMemo.get()}) {
    if (!kept || !kept->valid) continue;
    const BoxMemo& memo = *kept;
    if (memo.baseWidth != baseWidth || memo.baseHeight != baseHeight) {
      if (FBaseFree < 0) FBaseFree = FreeOfBases(StyleValues) ? 1 : 0;
      if (FBaseFree != 1) continue;
    }
    std::copy(memo.box.begin() + piBackgroundColor, memo.box.end(),
              Box.begin() + piBackgroundColor);
    Box[piMarginTop] = top;
    Box[piMarginBottom] = bottom;
    return memo.autoCount;
  }
  int32_t autoCount = 0;
  const int32_t pixelsPerInch = Screen->GetPixelsPerInch();
  const TResolvedValues before = ResolvedPart(Box);
  const TSharedBoxMemo* shared = nullptr;
  for (const TSharedBoxMemo& m : gSharedBoxMemos)
    if (m.made && StyleValues.Shares(m.values) && m.emPixels == EmPixels &&
        m.exPixels == ExPixels && m.textColor == TextColor && m.pixelsPerInch == pixelsPerInch &&
        (m.baseFree || (m.baseWidth == baseWidth && m.baseHeight == baseHeight)) &&
        m.before == before) {
      shared = &m;
      break;
    }
  if (shared) {
    std::copy(shared->after.begin(), shared->after.end(), Box.begin() + ResolvedFrom);
    autoCount = shared->autoCount;
    FBaseFree = shared->baseFree ? 1 : 0;
  } else {
    ResolveBoxLengths(StyleValues, baseWidth, baseHeight, EmPixels, ExPixels, autoCount, Box);
    for (int i = piMarginTop; i <= piBorderLeftWidth; ++i)
      Box[i] = ClampStyleLength(Box[i]);
    for (int i = piWidth; i <= piLeft; ++i)
      Box[i] = ClampStyleLength(Box[i]);
    Box[piMarginTop] = top;
    Box[piMarginBottom] = bottom;
    // A side border without a colour of its own is drawn in the element's text colour.
    for (int i = piBorderTopColor; i <= piBorderLeftColor; ++i)
      if (!StyleValues[i].IsAssigned() || StyleValues[i].IsInteger(NotSet)) Box[i] = TextColor;
    if (FBaseFree < 0) FBaseFree = FreeOfBases(StyleValues) ? 1 : 0;
    TSharedBoxMemo& m = gSharedBoxMemos[gNextSharedBoxMemo];
    gNextSharedBoxMemo = (gNextSharedBoxMemo + 1) % SharedBoxMemoSize;
    m.made = true;
    m.baseFree = FBaseFree == 1;
    m.values = StyleValues;
    m.baseWidth = baseWidth;
    m.baseHeight = baseHeight;
    m.emPixels = EmPixels;
    m.exPixels = ExPixels;
    m.textColor = TextColor;
    m.pixelsPerInch = pixelsPerInch;
    m.autoCount = autoCount;
    m.before = before;
    m.after = ResolvedPart(Box);
  }
  BoxMemo* memo = &FBoxMemo;
  if (FBaseFree != 1) {
    if (FOtherBoxMemoNext) {
      if (!FOtherBoxMemo) FOtherBoxMemo = std::make_unique<BoxMemo>();
      memo = FOtherBoxMemo.get();
    }
    FOtherBoxMemoNext = !FOtherBoxMemoNext;
  }
  memo->valid = true;
  memo->baseWidth = baseWidth;
  memo->baseHeight = baseHeight;
  memo->autoCount = autoCount;
  memo->box = Box;
  return autoCount;
}

int32_t TBlock::LeftSpace() const {
  return Box[piMarginLeft] + Box[piPaddingLeft] + Box[piBorderLeftWidth];
}

int32_t TBlock::RightSpace() const {
  return Box[piMarginRight] + Box[piPaddingRight] + Box[piBorderRightWidth];
}

int32_t TBlock::HorizontalPadding() const {
  return Box[piPaddingLeft] + Box[piPaddingRight] + Box[piBorderLeftWidth] +
         Box[piBorderRightWidth];
}

void TBlock::MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) {
  min = max = 0;
  if (Display == pdNone || IsAbsolute()) return;
  if (Document && FMeasuredCycle == Document->LayoutCycle) {
    min = FMinCache;
    max = FMaxCache;
    return;
  }
  ComputeBoxValues(0, 400);
  const bool autoWidth = Box[piWidth] == AutoLength;
  ClipContent = ClipContent && !autoWidth && Box[piWidth] > 20;
  int32_t contentMin, contentMax;
  if (ClipContent)
    contentMin = contentMax = Box[piWidth];
  else
    ContentCell()->MeasureWidths(canvas, contentMin, contentMax);
  for (int i : {piMarginLeft, piMarginRight, piWidth})
    if (Box[i] == AutoLength) Box[i] = 0;
  const int32_t sides = LeftSpace() + RightSpace();
  min = sides + std::max(contentMin, Box[piWidth]);
  max = Box[piWidth] > 0 ? min : sides + std::max(contentMax, Box[piWidth]);
  if (Document) {
    FMeasuredCycle = Document->LayoutCycle;
    FMinCache = min;
    FMaxCache = max;
  }
}

int32_t TBlock::MinWidthBound(TCanvas* canvas) {
  if (Display == pdNone || IsAbsolute()) return 0;
  if (Document && FMeasuredCycle == Document->LayoutCycle) return FMinCache;
  if (Document && FBoundCycle == Document->LayoutCycle) return FBoundCache;
  // As MeasureWidths, with the content's bound for its Min: Min grows with the content's.
  ComputeBoxValues(0, 400);
  const bool autoWidth = Box[piWidth] == AutoLength;
  ClipContent = ClipContent && !autoWidth && Box[piWidth] > 20;
  const int32_t contentBound = ClipContent ? Box[piWidth] : ContentCell()->MinWidthBound(canvas);
  for (int i : {piMarginLeft, piMarginRight, piWidth})
    if (Box[i] == AutoLength) Box[i] = 0;
  const int32_t bound = LeftSpace() + RightSpace() + std::max(contentBound, Box[piWidth]);
  if (Document) {
    FBoundCycle = Document->LayoutCycle;
    FBoundCache = bound;
  }
  return bound;
}

int32_t TBlock::ResolveWidth(TCanvas* canvas, int32_t availWidth, int32_t /*availHeight*/,
                             int32_t autoCount) {
  // The content's Min counts only where it exceeds the width it is compared with: while
  // its bound does not, that width is the answer, and the content is not measured. A
  // float shrinks to the content's Max, which is measured.
  const bool floated = FloatSide != akNone;
  int32_t min = 0, max = 0;
  bool measured = false;
  const auto measure = [&] {
    if (measured) return;
    ContentCell()->MeasureWidths(canvas, min, max);
    measured = true;
  };
  if (floated) measure();
  // The larger of W and the content's Min.
  const auto atLeastMin = [&](int32_t w) {
    if (!measured && ContentCell()->MinWidthBound(canvas) <= w) return w;
    measure();
    return std::max(w, min);
  };
  int32_t& width = Box[piWidth];
  int32_t& left = Box[piMarginLeft];
  int32_t& right = Box[piMarginRight];
  ClipContent = ClipContent && width != AutoLength && width > 20;
  const int32_t p = HorizontalPadding();
  // A block in the flow takes the room there is: its lines wrap there, and only what cannot
  // fit (a word longer than a line, a wide table or picture) sticks out of it, rather than
  // every line of the block growing as wide as that.
  const auto fill = [&] {
    const int32_t room = availWidth - p - left - right;
    if (IsAbsolute())
      width = atLeastMin(room - LeftOffset);
    else if (floated)
      width = std::min(max, room);
    else
      width = std::max(0, room);
  };
  const auto widthAtLeastMin = [&] {
    if (!ClipContent) width = atLeastMin(width);
  };
  const bool autoWidth = width == AutoLength;
  switch (autoCount) {
  case 0:
    widthAtLeastMin();
    if ((ParentAlign == 2 || ParentAlign == 3) && PositionMode == posStatic && !floated &&
        left == 0 && right == 0) {
      const int32_t c = std::max(0, availWidth - width - p);
      if (ParentAlign == 2)
        left = right = c / 2;
      else
        left = c;
    }
    break;
  case 1:
    if (autoWidth) {
      fill();
    } else {
      widthAtLeastMin();
      if (right != AutoLength) {
        left = std::max(0, availWidth - p - right - width);
      } else if (!floated) {
        right = std::max(0, availWidth - p - left - width);
      } else {
        right = 0;
      }
    }
    break;
  case 2:
    if (autoWidth) {
      (left == AutoLength ? left : right) = 0;
      fill();
    } else {
      widthAtLeastMin();
      left = right = std::max(0, availWidth - width - p) / 2;
    }
    break;
  default:
    left = right = 0;
    fill();
    break;
  }
  return width;
}

// ---------------------------------------------------------------------------
// Layout

void TBlock::BuildDrawOrder() {
  DrawOrder.Clear();
  DrawOrder.SetCapacity(ContentCell()->GetCount()); // one allocation for the whole order
  for (int32_t i = 0; i < ContentCell()->GetCount(); ++i) {
    TSectionBase* s = ContentCell()->Section(i);
    s->ParentBlock = this;
    // Insert before the first entry of a larger order: equal orders keep document order.
    int32_t at = DrawOrder.GetCount();
    while (at > 0 && static_cast<TSectionBase*>(DrawOrder.Get(at - 1))->StackOrder > s->StackOrder)
      --at;
    DrawOrder.Insert(at, s);
  }
}

int32_t TBlock::Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef,
                       int32_t width, int32_t availHeight, int32_t blockHeight,
                       IndentManager* indents, int32_t& maxWidth, int32_t& cursor) {
  if (Display == pdNone) {
    FlowHeight = PaintHeight = FlowBottom = PaintBottom = 0;
    maxWidth = 0;
    return 0;
  }
  LayoutY = y;
  Clearance = 0;
  if (ClearValue != clrNone) {
    int32_t leftY, rightY;
    indents->GetClearY(leftY, rightY);
    const int32_t l = std::max(0, leftY - y - 1), r = std::max(0, rightY - y - 1);
    Clearance = ClearValue == clrLeft ? l : ClearValue == clrRight ? r : std::max(l, r);
  }
  FirstPos = cursor;
  maxWidth = width;
  const int32_t autoCount = ComputeBoxValues(width, availHeight);
  const bool absolute = IsAbsolute();
  const bool relative = PositionMode == posRelative;
  TopOffset = Box[piTop];
  LeftOffset = Box[piLeft];
  if (relative) {
    if (TopOffset == AutoLength) TopOffset = 0;
    if (LeftOffset == AutoLength) LeftOffset = 0;
  } else if (absolute) {
    if (TopOffset == AutoLength) TopOffset = 0;
    if (LeftOffset == AutoLength) {
      if (Box[piRight] == AutoLength || autoCount > 0)
        LeftOffset = 0;
      else
        LeftOffset = width - Box[piRight] - Box[piWidth] - Box[piMarginRight] - Box[piMarginLeft] -
                     HorizontalPadding();
    }
  }
  const int32_t givenX = x;
  if (absolute) x = LeftOffset;
  ContentWidth = ResolveWidth(canvas, width, availHeight, autoCount);
  // Every automatic margin is settled by now; none may reach a position.
  for (int i : {piMarginLeft, piMarginRight})
    if (Box[i] == AutoLength) Box[i] = 0;
  const int32_t hl = LeftSpace(), hr = RightSpace();
  if (absolute) {
    OuterIndents = indents;
    FOwnIndents->Clear();
    FOwnIndents->Reset(0, ContentWidth);
    FOwnIndents->width = ContentWidth;
    indents = FOwnIndents.get();
  } else {
    ContentCell()->Indents = indents;
  }
  TObject* savedCurrent = indents->current;
  indents->current = this;
  int32_t t = (absolute ? yRef + TopOffset : y) + Clearance;
  if (FloatSide == akLeft) {
    const int32_t e = indents->PlaceLeftFloat(t, x, ContentWidth + hl + hr, width, 0);
    ContentOffset = e + hl - x;
  } else if (FloatSide == akRight) {
    // Both edges are X positions: the offset is taken from the given X.
    ContentOffset = std::min(x + width, indents->RightSide(t)) - x - hr - ContentWidth;
  } else {
    ContentOffset = hl;
  }
  const int32_t marginTop = Box[piMarginTop];
  PaintTop = marginTop < 1 ? t + marginTop : t;
  TopY = t + marginTop + Box[piPaddingTop] + Box[piBorderTopWidth];
  ContentLeft = x + ContentOffset;
  const int32_t leftIndex = indents->AddLeft(ContentLeft, TopY);
  const int32_t rightIndex = indents->AddRight(ContentLeft + ContentWidth, TopY);
  const int32_t declaredHeight = Box[piHeight];
  const int32_t innerBlockHeight = declaredHeight >= 1 ? declaredHeight
                                   : availHeight >= 1  ? availHeight
                                                       : blockHeight;
  int32_t refX = xRef, refY = yRef;
  if (relative) {
    refY = TopY + TopOffset;
  } else if (absolute) {
    refX = xRef + LeftOffset + Box[piMarginLeft] + Box[piBorderLeftWidth];
    refY = yRef + TopOffset + marginTop + Box[piBorderTopWidth];
  }
  int32_t contentMax = 0;
  ContentCell()->Layout(canvas, ContentLeft, relative ? TopY + TopOffset : TopY, refX, refY,
                        ContentWidth, declaredHeight, innerBlockHeight, contentMax, cursor);
  PosCount = cursor - FirstPos;
  if (PositionMode == posStatic)
    maxWidth = contentMax + hr + ContentOffset;
  else
    maxWidth = hl + hr + contentMax + LeftOffset - Box[piMarginRight] - givenX;
  InnerBottom = std::max(TopY, ContentCell()->TallestBottom - (relative ? TopOffset : 0));
  if (ClipContent && declaredHeight > 3)
    InnerBottom = TopY + declaredHeight;
  else
    InnerBottom = std::max(InnerBottom, TopY + declaredHeight);
  if (absolute) InnerBottom = std::max(InnerBottom, FOwnIndents->ImageBottom());
  FlowBottom = InnerBottom + Box[piPaddingBottom] + Box[piBorderBottomWidth] + Box[piMarginBottom];
  PaintBottom = std::max(InnerBottom, ContentCell()->PaintBottom) + Box[piPaddingBottom] +
                Box[piBorderBottomWidth];
  FlowHeight = FlowBottom - LayoutY;
  // The background image is fetched and sized; one that cannot be had is dropped, and
  // the tiles of one that arrived are built at the next painting.
  if (BackgroundImage && Document && Document->ImagesOn) {
    BackgroundImage->LoadAndSize(Document, canvas, nullptr, ContentWidth, availHeight);
    if (BackgroundImage->Picture == ErrorBitmap())
      BackgroundImage.reset();
    else
      BackgroundPending = true;
  }
  indents->DeleteRight(rightIndex);
  indents->DeleteLeft(leftIndex);
  // The container's own edges apply again: a right float is recorded where it was placed,
  // against the same right edge.
  indents->current = savedCurrent;
  if (FloatSide != akNone || absolute) {
    PaintHeight = absolute ? 0 : FlowHeight;
    if (FloatSide == akLeft)
      indents->RecordFloat(PaintTop, ContentLeft + ContentWidth + hr, akLeft,
                           PaintBottom - PaintTop);
    else if (FloatSide == akRight)
      indents->RecordFloat(PaintTop, hl + hr + ContentWidth, akRight, PaintBottom - PaintTop);
    FlowHeight = 0;
  } else {
    PaintHeight = std::max(FlowHeight, indents->ImageBottom() - LayoutY);
  }
  if (DrawOrder.GetCount() == 0) BuildDrawOrder();
  return FlowHeight;
}

// ---------------------------------------------------------------------------
// Queries

bool TBlock::PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y) {
  return Display != pdNone && ContentCell()->PointOfPosition(canvas, cursor, x, y);
}

int32_t TBlock::PositionAtPoint(TCanvas* canvas, int32_t x, int32_t y, int32_t& xr, int32_t& yr,
                                int32_t& caretHeight, bool& inText) {
  if (Display == pdNone) return -1;
  for (int32_t i = DrawOrder.GetCount() - 1; i >= 0; --i) {
    auto* s = static_cast<TSectionBase*>(DrawOrder.Get(i));
    if (s->PaintTop <= y && y < s->PaintBottom) {
      const int32_t pos = s->PositionAtPoint(canvas, x, y, xr, yr, caretHeight, inText);
      if (pos >= 0) return pos;
    }
  }
  return -1;
}

int32_t TBlock::DocPosOfSource(int32_t sourcePos, bool prev) {
  return Display == pdNone ? -1 : ContentCell()->DocPosOfSource(sourcePos, prev);
}

int32_t TBlock::SourceOfDocPos(int32_t docPos) {
  return Display == pdNone ? -1 : ContentCell()->SourceOfDocPos(docPos);
}

int32_t TBlock::SearchForward(int32_t from, const std::u16string& text, bool matchCase) {
  return Display == pdNone ? -1 : ContentCell()->SearchForward(from, text, matchCase);
}

int32_t TBlock::SearchBackward(int32_t from, const std::u16string& text, bool matchCase) {
  return Display == pdNone ? -1 : ContentCell()->SearchBackward(from, text, matchCase);
}

bool TBlock::CharAt(int32_t pos, char16_t& ch, TObject*& obj) {
  return Display != pdNone && ContentCell()->CharAt(pos, ch, obj);
}

uint8_t TBlock::GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                         TObject*& formControl, std::string& title) {
  if (Display == pdNone) return 0;
  const POINT point{x, y - (Document ? Document->ScrollY : 0)};
  if (!Title.empty() && PtInRect(&BorderRect, point)) title = Title;
  return ContentCell()->GetUrlAt(canvas, x, y, urlTarget, formControl, title);
}

bool TBlock::ObjectAtPoint(int32_t x, int32_t y, TObject*& obj, int32_t& ix, int32_t& iy) {
  if (Display == pdNone) return false;
  for (int32_t i = DrawOrder.GetCount() - 1; i >= 0; --i) {
    auto* s = static_cast<TSectionBase*>(DrawOrder.Get(i));
    if (s->PaintTop <= y && y < s->PaintBottom && s->ObjectAtPoint(x, y, obj, ix, iy)) return true;
  }
  return false;
}

void TBlock::AddToPositions() {
  ContentCell()->AddToPositions();
}

void TBlock::CopySelection() {
  if (Display == pdNone) return;
  ContentCell()->CopySelection();
  if (Document && Document->ClipSink && StyleKey.starts_with("p.") &&
      FirstPos + PosCount < Document->SelEnd)
    AddTextLine(Document->ClipSink, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Body block

TBodyBlock::TBodyBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* homeCell,
                       TProperties* properties)
    : TBlock(document, attributes, homeCell, properties) {
  PositionMode = posStatic;
  BackgroundImage.reset(); // the body's background image is the document's
  if (!document) return;
  std::array<BackgroundPlacement, 2> position;
  properties->GetBackgroundPlacement(0, 0, position);
  std::string name;
  if (properties->GetBackgroundImageName(name) && !name.empty())
    document->SetBackgroundImage(name, position);
  const StyleValue& colour = properties->values[piBackgroundColor];
  if (colour.IsInteger() && colour.AsInteger() != NoColor)
    document->SetBackgroundColor(colour.AsInteger() | PaletteFlag());
}

TSectionBase* TBodyBlock::Clone(TSectionList* document) const {
  return new TBodyBlock(document, *this);
}

int32_t TBodyBlock::Layout(TCanvas* canvas, int32_t /*x*/, int32_t y, int32_t /*xRef*/,
                           int32_t /*yRef*/, int32_t width, int32_t availHeight,
                           int32_t blockHeight, IndentManager* indents, int32_t& maxWidth,
                           int32_t& cursor) {
  LayoutY = y;
  FirstPos = cursor;
  ComputeBoxValues(width, availHeight);
  // The body never resolves a width: automatic margins are plain zeros.
  for (int i : {piMarginLeft, piMarginRight})
    if (Box[i] == AutoLength) Box[i] = 0;
  const int32_t hl = LeftSpace(), hr = RightSpace();
  ContentWidth = indents->width - hl - hr;
  ContentLeft = hl;
  PaintTop = Box[piMarginTop];
  ContentCell()->Indents = indents;
  TObject* savedCurrent = indents->current;
  indents->current = this;
  const int32_t leftIndex = indents->AddLeft(hl, y);
  const int32_t rightIndex = indents->AddRight(hl + ContentWidth, y);
  TopY = y + Box[piMarginTop] + Box[piPaddingTop] + Box[piBorderTopWidth];
  int32_t contentMax = 0;
  ContentCell()->Layout(canvas, hl, TopY, 0, 0, ContentWidth,
                        availHeight - Box[piMarginTop] - Box[piMarginBottom], blockHeight,
                        contentMax, cursor);
  PosCount = cursor - FirstPos;
  const int32_t b = std::max(TopY, ContentCell()->TallestBottom);
  FlowBottom = b + Box[piPaddingBottom] + Box[piBorderBottomWidth] + Box[piMarginBottom];
  PaintBottom =
      std::max(b, ContentCell()->PaintBottom) + Box[piPaddingBottom] + Box[piBorderBottomWidth];
  ContentCell()->PaintTop = 0;
  ContentCell()->TallestBottom = 999000;
  FlowHeight = PaintBottom + Box[piMarginBottom] - y;
  indents->DeleteRight(rightIndex);
  indents->DeleteLeft(leftIndex);
  indents->current = savedCurrent;
  PaintHeight = std::max(FlowHeight, indents->ImageBottom() - y);
  maxWidth = std::max(indents->width,
                      std::max(contentMax, ContentWidth) + Box[piMarginLeft] + Box[piMarginRight]);
  if (DrawOrder.GetCount() == 0) BuildDrawOrder();
  return FlowHeight;
}

uint8_t TBodyBlock::GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                             TObject*& formControl, std::string& title) {
  if (!Title.empty()) title = Title;
  return ContentCell()->GetUrlAt(canvas, x, y, urlTarget, formControl, title);
}
