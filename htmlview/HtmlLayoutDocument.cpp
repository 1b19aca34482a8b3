// Sections, containers and the document root: the protocol every section answers, the
// containers that lay their sections out one below the other and route point and text
// queries to them, and the document with its layout pass at a width, positions, anchors,
// link hovering, inline boxes and the selected text.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutLists.h"

#include "htmlview/HtmlPlatform.h"

#include "widgets/UcStdCtrls.h"

#include "platform/framework/Graphics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinUser.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TSectionBase

TSectionBase::TSectionBase(TSectionList* document, DisplayKind display)
    : Display(display), Document(document) {}

// Carries over just the display kind, the flow height and the stacking order. Positions are not
// copied, since the copy belongs to another document and must be laid out there before its
// coordinates mean anything.
TSectionBase::TSectionBase(TSectionList* document, const TSectionBase& source)
    : Display(source.Display), Document(document), FlowHeight(source.FlowHeight),
      StackOrder(source.StackOrder) {}

TSectionBase* TSectionBase::Clone(TSectionList* document) const {
  return new TSectionBase(document, *this);
}

bool TSectionBase::PointOfPosition(TCanvas*, int32_t, int32_t&, int32_t&) {
  return false;
}

// Returns the section's bottom edge in document coordinates. A container hands on the result of
// its last section as its own.
int32_t TSectionBase::Draw(TCanvas*, const RECT&, IndentManager*, int32_t, int32_t, int32_t) {
  return LayoutY + FlowHeight;
}

// A plain section is a fixed gap of FlowHeight pixels without text. The cursor is left as it came,
// so the next section starts at the same character position. With y 100 and FlowHeight 20,
// FlowBottom is 120 and 20 is returned, which puts the next section at 120.
int32_t TSectionBase::Layout(TCanvas*, int32_t, int32_t y, int32_t, int32_t, int32_t, int32_t,
                             int32_t, IndentManager*, int32_t& maxWidth, int32_t& cursor) {
  FirstPos = cursor;
  PaintHeight = FlowHeight;
  maxWidth = 0;
  TopY = PaintTop = LayoutY = y;
  FlowBottom = y + FlowHeight;
  PaintBottom = y + PaintHeight;
  return FlowHeight;
}

// Here and in the queries below, -1 means "not in this section". Position 0 is a real answer, so
// callers test for >= 0 and not for nonzero.
int32_t TSectionBase::PositionAtPoint(TCanvas*, int32_t, int32_t, int32_t&, int32_t&, int32_t&,
                                      bool&) {
  return -1;
}
int32_t TSectionBase::DocPosOfSource(int32_t, bool) {
  return -1;
}
int32_t TSectionBase::SourceOfDocPos(int32_t) {
  return -1;
}
int32_t TSectionBase::SearchForward(int32_t, const std::u16string&, bool) {
  return -1;
}
int32_t TSectionBase::SearchBackward(int32_t, const std::u16string&, bool) {
  return -1;
}
bool TSectionBase::CharAt(int32_t, char16_t&, TObject*&) {
  return false;
}
uint8_t TSectionBase::GetUrlAt(TCanvas*, int32_t, int32_t, TUrlTarget*&, TObject*&, std::string&) {
  return 0;
}
bool TSectionBase::ObjectAtPoint(int32_t, int32_t, TObject*&, int32_t&, int32_t&) {
  return false;
}
// Containers call this on their sections in order, so Positions ends up in document order, which
// FindSectionAtY relies on.
void TSectionBase::AddToPositions() {
  if (Document) Document->Positions.Add(this);
}
void TSectionBase::CopySelection() {}
void TSectionBase::MeasureWidths(TCanvas*, int32_t& min, int32_t& max) {
  min = 0;
  max = 0;
}

// The base has no cheaper estimate than a full measurement, so the bound is the measured minimum
// itself.
int32_t TSectionBase::MinWidthBound(TCanvas* canvas) {
  int32_t min = 0, max = 0;
  MeasureWidths(canvas, min, max);
  return min;
}

// ---------------------------------------------------------------------------
// TCellBasic

TCellBasic::TCellBasic(TSectionList* document) : Document(document) {}

// The clones go through AddSection like freshly parsed sections, so they get the new document, and
// empty paragraphs are filtered out again.
TCellBasic::TCellBasic(TSectionList* document, const TCellBasic& source)
    : Document(document), OwnerTag(source.OwnerTag) {
  for (int32_t i = 0; i < source.GetCount(); ++i)
    AddSection(source.Section(i)->Clone(document), 0);
}

TCellBasic::~TCellBasic() {
  Clear();
}

// Takes over the section. It may be passed to another cell or deleted in here, so a caller must
// not use the pointer afterwards without knowing that it was kept.
void TCellBasic::AddSection(TSectionBase* section, int32_t sourceIndex) {
  if (!section) return;
  // While FlattenInto is set, this cell keeps nothing: the section goes to the other cell, which
  // applies the same filtering and sets its own document.
  if (FlattenInto) {
    FlattenInto->AddSection(section, sourceIndex);
    return;
  }
  if (TSection* paragraph = section->AsParagraph()) {
    // The text is closed before the emptiness test, so that PosCount is judged on a finished
    // paragraph.
    if (paragraph->IsOpen()) paragraph->CloseText(sourceIndex);
    // An empty paragraph is dropped unless it still matters without text: preformatted ones, ones
    // holding an anchor and ones with a clear value are kept.
    if (paragraph->PosCount == 0 && !paragraph->IsPreformatted() && !paragraph->HasAnchor &&
        paragraph->ClearValue == clrNone) {
      // Only a paragraph with an ID of its own can be in the id list: the others are not
      // looked for there.
      if (paragraph->InIdList && Document && Document->IDNames) {
        // The list holds a bare pointer to the paragraph, so the entry must go before the delete
        // or it would dangle. A print copy has no IDNames, hence the null test above.
        const int32_t index = Document->IDNames->IndexOfObject(paragraph);
        if (index >= 0) Document->IDNames->Delete(index);
      }
      delete paragraph; // its runs leave the document's Links as it goes
      return;
    }
  }
  section->Document = Document;
  Add(section);
}

// Walks back from the end to the last block in the flow and zeroes its bottom margin if that
// margin is flagged as default. Returns true if a margin was dropped. With a block followed by an
// empty paragraph, the paragraph is passed over and the block loses its margin.
bool TCellBasic::DropTrailingDefaultMargin() {
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    TSectionBase* section = Section(i);
    if (!section) continue;
    TBlock* block = section->AsBlock();
    if (!block) {
      // Text after the last block keeps that block's margin: the margin is not trailing.
      const TSection* paragraph = section->AsParagraph();
      if (paragraph && paragraph->PosCount > 0) return false;
      continue;
    }
    // An absolute block takes no part in the flow, so the margin that trails is that of a block
    // before it.
    if (block->IsAbsolute()) continue;
    // A list item's trailing margin is that of its own content.
    if (auto* item = dynamic_cast<TBlockLI*>(block))
      return item->ContentCell()->DropTrailingDefaultMargin();
    // A margin not flagged as default stays, and the search ends there: blocks further up are not
    // trailing.
    if (block->BottomMarginIsDefault) {
      block->Box[piMarginBottom] = 0;
      return true;
    }
    return false;
  }
  return false;
}

// Stacks the sections: each starts where the heights before it end. With y 50 and heights 20 and
// 30, they start at 50 and 70 and the result is 50. The cursor runs on through the sections, so a
// cursor going from 10 to 35 gives a CharCount of 25.
int32_t TCellBasic::Layout(TCanvas* canvas, int32_t y, int32_t width, int32_t availHeight,
                           int32_t blockHeight, int32_t& maxWidth, int32_t& cursor) {
  StartY = y;
  StartCursor = cursor;
  maxWidth = 0;
  int32_t total = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    int32_t w = 0;
    total += Section(i)->Layout(canvas, 0, y + total, 0, 0, width, availHeight, blockHeight,
                                Indents, w, cursor);
    maxWidth = std::max(maxWidth, w);
  }
  CharCount = cursor - StartCursor;
  return total;
}

// Both results are maxima and not sums, because the sections lie one below the other. Sections
// measuring 40/200 and 70/90 give 70/200.
void TCellBasic::MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) {
  min = 0;
  max = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    int32_t mn = 0, mx = 0;
    Section(i)->MeasureWidths(canvas, mn, mx);
    min = std::max(min, mn);
    max = std::max(max, mx);
  }
}

int32_t TCellBasic::MinWidthBound(TCanvas* canvas) {
  int32_t bound = 0;
  for (int32_t i = 0; i < GetCount(); ++i)
    bound = std::max(bound, Section(i)->MinWidthBound(canvas));
  return bound;
}

// The sections draw at the positions their layout recorded, so y is not passed on. It is returned
// unchanged when the cell is empty.
int32_t TCellBasic::Draw(TCanvas* canvas, const RECT& clip, int32_t, int32_t x, int32_t y,
                         int32_t xRef, int32_t yRef) {
  int32_t result = y;
  for (int32_t i = 0; i < GetCount(); ++i)
    result = Section(i)->Draw(canvas, clip, Indents, x, xRef, yRef);
  return result;
}

// Clears the target and the control first, but leaves title as the caller set it. The first
// section with a nonzero answer ends the search.
uint8_t TCellBasic::GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                             TObject*& formControl, std::string& title) {
  urlTarget = nullptr;
  formControl = nullptr;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TSectionBase* s = Section(i);
    // The paint extent is used, not the flow extent, so content reaching out of its section's flow
    // can still be hit. The bottom is exclusive: a point on the edge between two touching sections
    // belongs to the lower one.
    if (s->PaintTop <= y && y < s->PaintBottom) {
      const uint8_t flags = s->GetUrlAt(canvas, x, y, urlTarget, formControl, title);
      if (flags != 0) return flags;
    }
  }
  return 0;
}

bool TCellBasic::PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y) {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (Section(i)->PointOfPosition(canvas, cursor, x, y)) return true;
  return false;
}

bool TCellBasic::CharAt(int32_t pos, char16_t& ch, TObject*& obj) {
  // The upper end is inclusive. With StartCursor 10 and CharCount 5, positions 10 to 15 are passed
  // on to the sections, which decide for themselves.
  if (pos < StartCursor || pos > StartCursor + CharCount) return false;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (Section(i)->CharAt(pos, ch, obj)) return true;
  return false;
}

bool TCellBasic::ObjectAtPoint(int32_t x, int32_t y, TObject*& obj, int32_t& ix, int32_t& iy) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    TSectionBase* s = Section(i);
    if (s->PaintTop <= y && y < s->PaintBottom && s->ObjectAtPoint(x, y, obj, ix, iy)) return true;
  }
  return false;
}

// Paint extents may overlap, so a section that contains y but answers -1 does not end the search.
int32_t TCellBasic::PositionAtPoint(TCanvas* canvas, int32_t x, int32_t y, int32_t& xr, int32_t& yr,
                                    int32_t& caretHeight, bool& inText) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    TSectionBase* s = Section(i);
    if (s->PaintTop <= y && y < s->PaintBottom) {
      const int32_t pos = s->PositionAtPoint(canvas, x, y, xr, yr, caretHeight, inText);
      if (pos >= 0) return pos;
    }
  }
  return -1;
}

// Every section asked gets the same start position, and the first hit in document order wins. The
// container does not join text across sections, so it finds no match that runs from one into the
// next.
int32_t TCellBasic::SearchForward(int32_t from, const std::u16string& text, bool matchCase) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    const int32_t pos = Section(i)->SearchForward(from, text, matchCase);
    if (pos >= 0) return pos;
  }
  return -1;
}

// Sections are asked from last to first, so the first hit comes from the latest section that has
// one.
int32_t TCellBasic::SearchBackward(int32_t from, const std::u16string& text, bool matchCase) {
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    const int32_t pos = Section(i)->SearchBackward(from, text, matchCase);
    if (pos >= 0) return pos;
  }
  return -1;
}

int32_t TCellBasic::SourceOfDocPos(int32_t docPos) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    const int32_t pos = Section(i)->SourceOfDocPos(docPos);
    if (pos >= 0) return pos;
  }
  return -1;
}

// With prev the sections are asked from the end: for three sections the order is 2, 1, 0 instead
// of 0, 1, 2. This matters when more than one section could answer for the source offset.
int32_t TCellBasic::DocPosOfSource(int32_t sourcePos, bool prev) {
  const int32_t n = GetCount();
  for (int32_t k = 0; k < n; ++k) {
    const int32_t pos = Section(prev ? n - 1 - k : k)->DocPosOfSource(sourcePos, prev);
    if (pos >= 0) return pos;
  }
  return -1;
}

void TCellBasic::AddToPositions() {
  for (int32_t i = 0; i < GetCount(); ++i)
    Section(i)->AddToPositions();
}

// The selection is half open, from SelStart up to but not including SelEnd. With 10 to 20
// selected, a section holding 5 to 9 is skipped, because 5 + 5 is not above 10, and a section
// starting at 20 ends the loop. The break relies on FirstPos not decreasing from section to
// section.
void TCellBasic::CopySelection() {
  if (!Document || Document->SelStart >= Document->SelEnd) return;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TSectionBase* s = Section(i);
    if (s->FirstPos >= Document->SelEnd) break;
    if (s->FirstPos + s->PosCount > Document->SelStart) s->CopySelection();
  }
}

// ---------------------------------------------------------------------------
// TCell, TCellObjCell, TBlockCell

TCell::TCell(TSectionList* document)
    : TCellBasic(document), FOwnIndents(std::make_unique<IndentManager>()) {
  // Indents is the bare pointer the base class works with; FOwnIndents owns the object behind it.
  Indents = FOwnIndents.get();
}

// The copy gets an indent manager of its own. Sharing the source's would let the layout of one
// cell overwrite the float state of the other.
TCell::TCell(TSectionList* document, const TCell& source)
    : TCellBasic(document, source), FOwnIndents(std::make_unique<IndentManager>()) {
  Indents = FOwnIndents.get();
}

// Members are destroyed before the base destructor runs. Clearing here frees the sections while
// the indent manager still exists.
TCell::~TCell() {
  Clear();
}

// Lays the sections out inside a fresh set of edges from 0 to width. The height covers floating
// images that reach below the text: with StartY 100, a text height of 50 and an image bottom of
// 180, the result is 80.
int32_t TCell::Layout(TCanvas* canvas, int32_t y, int32_t width, int32_t availHeight,
                      int32_t blockHeight, int32_t& maxWidth, int32_t& cursor) {
  IndentManager* indents = FOwnIndents.get();
  indents->Clear();
  indents->Reset(0, width);
  indents->width = width;
  TObject* saved = indents->current;
  // Marks the edge entries added below as belonging to this cell. The previous owner is put back
  // once they are removed.
  indents->current = &FOwnerMark;
  const int32_t left = indents->AddLeft(0, y);
  const int32_t right = indents->AddRight(width, y);
  const int32_t height =
      TCellBasic::Layout(canvas, y, width, availHeight, blockHeight, maxWidth, cursor);
  // Both edges were needed only while the sections were laid out, and they go before ImageBottom
  // is asked.
  indents->DeleteRight(right);
  indents->DeleteLeft(left);
  indents->current = saved;
  return std::max(height, indents->ImageBottom() - StartY);
}

// Needs an earlier Layout, which stored the width used here. The width is read before Reset and
// set again after it, so it stays the laid-out width whatever Reset does to it.
int32_t TCell::Draw(TCanvas* canvas, const RECT& clip, int32_t clipWidth, int32_t x, int32_t y,
                    int32_t xRef, int32_t yRef) {
  const int32_t width = Indents->width;
  Indents->Reset(x, x + width);
  Indents->width = width;
  Indents->clipWidth = clipWidth;
  PaintY = y;
  return TCellBasic::Draw(canvas, clip, clipWidth, x, y, xRef, yRef);
}

// The content answers first and the cell only fills in what is missing. A link without a title
// inside a cell with one keeps its own address and gains the cell's title.
uint8_t TCellObjCell::GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                               TObject*& formControl, std::string& title) {
  uint8_t flags = TCell::GetUrlAt(canvas, x, y, urlTarget, formControl, title);
  // HitRect is compared in scrolled coordinates, while y comes in document coordinates: with
  // ScrollY 300, a y of 350 is tested as 50.
  const POINT point{x, y - (Document ? Document->ScrollY : 0)};
  if (PtInRect(&HitRect, point)) {
    if (!(flags & guTitle) && !Title.empty()) {
      title = Title;
      flags |= guTitle;
    }
    if (!(flags & guUrl) && !Url.empty()) {
      // The cell's own link lives as long as the cell; the caller reads it at once.
      FCellLink.url = Url;
      FCellLink.target = Target;
      urlTarget = &FCellLink;
      flags |= guUrl;
    }
  }
  return flags;
}

// Differs from the base layout in passing the horizontal offset and reference point on to the
// sections, and in gathering their paint extent and lowest flow edge for the enclosing block.
int32_t TBlockCell::Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef,
                           int32_t width, int32_t availHeight, int32_t blockHeight,
                           int32_t& maxWidth, int32_t& cursor) {
  StartY = y;
  StartCursor = cursor;
  maxWidth = 0;
  TallestBottom = 0;
  // Start values for the minimum and maximum below. A cell without sections keeps them, and with
  // the top below the bottom no y can fall inside.
  PaintTop = 990000;
  PaintBottom = 0;
  int32_t total = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TSectionBase* s = Section(i);
    int32_t w = 0;
    total += s->Layout(canvas, x, y + total, xRef, yRef, width, availHeight, blockHeight, Indents,
                       w, cursor);
    maxWidth = std::max(maxWidth, w);
    // Absolute blocks do not push the flow bottom down, yet they do count in the paint extent so
    // that they can be found by point.
    if (!s->IsAbsoluteBlock()) TallestBottom = std::max(TallestBottom, s->FlowBottom);
    PaintTop = std::min(PaintTop, s->PaintTop);
    PaintBottom = std::max(PaintBottom, s->PaintBottom);
  }
  // Clipped content cannot stick out, so its real width is hidden and the block's own width is
  // reported instead.
  if (ParentBlock && ParentBlock->ClipContent) maxWidth = width;
  CharCount = cursor - StartCursor;
  ContentHeight = total;
  return total;
}

// ---------------------------------------------------------------------------
// Inline boxes

void TInlineList::Convert() {
  // Source offsets are fixed by parsing, but document positions exist only after a layout, so the
  // translation waits until a position is asked for.
  NeedsConverting = false;
  for (InlineRec& rec : Items) {
    rec.FirstDocPos = Document->DocPosOfSource(rec.StartSource, false);
    rec.EndDocPos = Document->DocPosOfSource(rec.EndSource, false);
    // An inline without text would cover nothing. It is widened by one position to the left, so 40
    // to 40 becomes 39 to 40.
    if (rec.FirstDocPos == rec.EndDocPos) --rec.FirstDocPos;
  }
}

// An index out of range gives a huge position instead of an error, so a caller comparing its
// cursor with it sees an inline that starts far beyond the text.
int32_t TInlineList::GetFirstDocPos(int32_t i) {
  if (NeedsConverting) Convert();
  return i >= 0 && i < Count() ? Items[static_cast<size_t>(i)].FirstDocPos : 99999999;
}

int32_t TInlineList::GetEndDocPos(int32_t i) {
  if (NeedsConverting) Convert();
  return i >= 0 && i < Count() ? Items[static_cast<size_t>(i)].EndDocPos : 99999999;
}

// ---------------------------------------------------------------------------
// TSectionList

TSectionList::TSectionList(TObject* viewer)
    : TCell(this), Viewer(viewer), StyleSheet(std::make_unique<TStyleList>(this)),
      IDNames(std::make_unique<TIDNameList>(this)), Inlines(new TInlineList(this)) {
  TabOrderQueue.SetSorted(true);
  TabOrderQueue.SetDuplicates(TDuplicates::dupAccept);
}

// Builds a copy for printing. It shares the inline list and the image cache with the source and
// owns neither style sheet nor id list, so the source must outlive it. The plain TCell constructor
// is used, which is why the sections are cloned here.
TSectionList::TSectionList(const TSectionList& source)
    : TCell(this), ImagesOn(source.ImagesOn), ForPrinter(true), PreFont(source.PreFont),
      PrintTableBackground(source.PrintTableBackground), PrintBackground(source.PrintBackground),
      PrintMonochromeBlack(source.PrintMonochromeBlack), Viewer(source.Viewer),
      BackgroundColor(source.BackgroundColor), ImageCache(source.ImageCache), PrintCopy(true),
      Inlines(source.Inlines) {
  for (int32_t i = 0; i < source.GetCount(); ++i)
    AddSection(source.Section(i)->Clone(this), 0);
}

TSectionList::~TSectionList() {
  // The id list looks at its entries as it frees its anchors: it goes while they live.
  IDNames.reset();
  // Resetting InLinks first makes RemoveLink return at once for these runs, so freeing the
  // sections does not search a list that is being emptied.
  for (int32_t i = 0; i < Links.GetCount(); ++i)
    static_cast<TFontObj*>(Links.Get(i))->InLinks = false;
  Links.Clear();
  AnimatedGifs.Clear();
  PendingImages.Clear();
  Panels.Clear();
  // The sections are freed here, while the document's lists still exist, because they reach into
  // those lists as they go.
  TCellBasic::Clear();
  if (!PrintCopy) delete Inlines;
}

void TSectionList::Clear() {
  // A print copy has neither IDNames nor StyleSheet, and its Inlines belong to the source
  // document, which still needs them.
  if (!PrintCopy) {
    IDNames->Clear();
    Positions.Clear();
    Inlines->Clear();
    StyleSheet->Clear();
  }
  // These pointers are borrowed from the cache, so they are dropped before the key is released.
  BgImage = BgMask = nullptr;
  BgAnimation = nullptr;
  if (ImageCache && !FBgCacheKey.empty()) ImageCache->Release(FBgCacheKey);
  FBgCacheKey.clear();
  BgImageName.clear();
  BgRequested = false;
  AnimatedGifs.Clear();
  AnimationTimer.reset();
  ImageMaps.Clear();
  PendingImages.Clear();
  SelStart = SelEnd = 0;
  for (int32_t i = 0; i < Links.GetCount(); ++i)
    static_cast<TFontObj*>(Links.Get(i))->InLinks = false;
  Links.Clear();
  HoverLink = nullptr;
  HoverImage = nullptr;
  TabOrderQueue.Clear();
  // The lists that images and panels leave as they go are emptied first, so that freeing
  // the sections costs no search per object.
  Panels.Clear();
  TCellBasic::Clear();
  FormList.Clear();
  FormControls.Clear();
  RunFonts.Clear();
  LinkTargets.Clear(); // after the sections: no run points at a target any more
}

// The background colour is set last, so a handler of OnBackgroundChange already sees the new style
// sheet and link colours.
void TSectionList::ApplyDefaults(const std::string& fontName, const std::string& preFontName,
                                 int32_t size, int32_t fontColor, int32_t hotSpotColor,
                                 int32_t visitedColor, int32_t overLinkColor,
                                 int32_t backgroundColor, bool overLinksActive, bool linkUnderline,
                                 uint8_t charset, int32_t marginHeight, int32_t marginWidth) {
  StyleSheet->LoadDefaults(fontName, preFontName, size, fontColor, hotSpotColor, visitedColor,
                           overLinkColor, linkUnderline, charset, marginHeight, marginWidth);
  SetFontSizeTables(size);
  PreFont = preFontName;
  HotSpotColor = hotSpotColor;
  VisitedLinkColor = visitedColor;
  OverLinkColor = overLinkColor;
  OverLinksActive = overLinksActive;
  SetBackgroundColor(backgroundColor);
}

void TSectionList::SetBackgroundColor(int32_t colour) {
  BackgroundColor = colour;
  if (OnBackgroundChange) OnBackgroundChange();
}

// Lets go of the old image and only notes the new one; LoadBackgroundImage fetches it, as
// BgRequested is reset. The old animation leaves AnimatedGifs before its key is released, so a
// timer tick cannot reach an image the cache has given up.
void TSectionList::SetBackgroundImage(const std::string& name,
                                      const std::array<BackgroundPlacement, 2>& position) {
  BgImage = BgMask = nullptr;
  if (BgAnimation) AnimatedGifs.Remove(BgAnimation);
  BgAnimation = nullptr;
  if (ImageCache && !FBgCacheKey.empty()) ImageCache->Release(FBgCacheKey);
  FBgCacheKey.clear();
  BgImageName = name;
  BgPosition = position;
  BgRequested = false;
}

// ---------------------------------------------------------------------------
// Images

std::unique_ptr<TPersistent> TSectionList::DecodeStream(TMemoryStream* stream, uint8_t& transparent,
                                                        std::unique_ptr<TBitmap>& mask) {
  if (stream->GetSize() == 0) return nullptr;
  const uint8_t kind = DetectImageKind(static_cast<const uint8_t*>(stream->GetMemory()),
                                       static_cast<size_t>(stream->GetSize()));
  // The kind is taken from the data itself. A GIF that cannot be decoded falls through to the
  // general loader at the end.
  if (kind == ikGif87 || kind == ikGif89) {
    stream->SetPosition(0);
    bool singleFrame = false;
    std::unique_ptr<TGIFImage> gif = DecodeGifImage(singleFrame, stream);
    if (gif) {
      // An animation is returned whole, with its frames and no separate mask; callers tell it from
      // a still image by its type.
      if (gif->IsAnimation && !singleFrame) return gif;
      // A still GIF becomes a plain bitmap with the GIF's own transparency.
      auto bitmap = std::make_unique<TBitmap>();
      // The frame belongs to the GIF, which is freed on return, so its pixels are copied into a
      // bitmap that outlives it.
      bitmap->Assign(gif->GetFirstFrameBitmap());
      if (TBitmap* gifMask = gif->GetFirstFrameMask()) {
        mask = std::make_unique<TBitmap>();
        mask->Assign(gifMask);
        // A value of 1 on entry asks for a mask worked out from the bitmap; 2 on return says the
        // image brought its own, whatever was asked for.
        transparent = 2;
      } else if (transparent == 1) {
        mask = MakeTransparencyMask(bitmap.get(), false, 0);
      }
      return bitmap;
    }
  }
  return LoadImageStream(stream, transparent, mask);
}

std::unique_ptr<TPersistent> TSectionList::LoadFile(const std::string& fileName,
                                                    uint8_t& transparent,
                                                    std::unique_ptr<TBitmap>& mask) {
  const uint8_t kind = DetectFileImageKind(fileName);
  if (kind != ikGif87 && kind != ikGif89) return LoadImageFile(fileName, transparent, mask);
  TMemoryStream stream;
  try {
    stream.LoadFromFile(fileName);
  } catch (const Exception&) {
    // A file that cannot be read is reported like one that cannot be decoded, as null.
    return nullptr;
  }
  return DecodeStream(&stream, transparent, mask);
}

// Looks in the cache, then asks the handlers or reads the file, and stores what it finds. The
// image and mask returned stay owned by the cache. Null with pending set means the image will come
// later; null without it means there is none.
TPersistent* TSectionList::RequestImage(const std::string& name, uint8_t& transparent,
                                        bool& pending, bool& fromCache, TBitmap*& mask) {
  mask = nullptr;
  pending = false;
  fromCache = false;
  if (name.empty() || !ImageCache) return nullptr;
  const std::string key = ImageCacheKey(name);
  const int32_t index = ImageCache->IndexOf(key);
  if (index >= 0) {
    TPersistent* image = ImageCache->GetImage(index);
    fromCache = true;
    auto* item = static_cast<TBitmapItem*>(ImageCache->GetObject(index));
    if (auto* bitmap = dynamic_cast<TBitmap*>(image)) {
      // Transparency stored with the image overrides what the caller asked for. Otherwise a mask
      // is made on the first request that wants one and kept in the item for later requests.
      if (item->transparency == 2 || item->transparency == 3) {
        transparent = item->transparency;
      } else if (transparent == 1) {
        if (!item->mask) item->mask = MakeTransparencyMask(bitmap, false, 0);
        item->transparency = 1;
      }
      mask = item->mask.get();
    }
    return image;
  }
  std::unique_ptr<TPersistent> image;
  std::unique_ptr<TBitmap> ownMask;
  if (!OnBitmapRequest && !OnImageRequest) image = LoadFile(name, transparent, ownMask);
  if (OnBitmapRequest) {
    TBitmap* given = nullptr;
    // The preset -1 tells afterwards whether the handler named a transparent colour.
    TColor colour = -1;
    OnBitmapRequest(Viewer, name, given, colour);
    if (given) {
      // A bitmap handed over by the handler is owned from here on.
      std::unique_ptr<TBitmap> bitmap(given);
      if (colour != -1) {
        ownMask = MakeTransparencyMask(bitmap.get(), true, colour);
        transparent = 2;
      } else if (transparent == 1) {
        ownMask = MakeTransparencyMask(bitmap.get(), false, 0);
      }
      image = std::move(bitmap);
    }
  }
  if (!image && OnImageRequest) {
    TMemoryStream* stream = nullptr;
    OnImageRequest(Viewer, name, stream);
    // This stream is only a marker and must be recognised before the owning pointer below is
    // formed, or the marker would be deleted.
    if (stream == PendingImageStream()) {
      pending = true;
      return nullptr;
    }
    // No stream means the handler left the image to the document, which then loads it from a file
    // under the expanded name.
    if (!stream) {
      image = LoadFile(ExpandUrlName ? ExpandUrlName(name) : name, transparent, ownMask);
    } else {
      std::unique_ptr<TMemoryStream> owned(stream); // freed on every path
      image = DecodeStream(owned.get(), transparent, ownMask);
    }
  }
  // A failure is not stored, so a later request for the same name tries again.
  if (!image) return nullptr;
  // The bare pointers are taken before ownership moves into the cache item. Moving a unique_ptr
  // leaves the object where it is, so they stay valid.
  TPersistent* result = image.get();
  mask = ownMask.get();
  ImageCache->AddObject(
      key, new TBitmapItem(std::move(image), std::move(ownMask), mask ? transparent : 0));
  return result;
}

void TSectionList::LoadBackgroundImage() {
  // BgRequested is set after the first attempt even if it failed, so one name is asked for once
  // until SetBackgroundImage or Clear resets the flag.
  if (!ImagesOn || BgRequested || BgImageName.empty() || BgImage) return;
  std::string name = BgImageName;
  if (!OnBitmapRequest && !OnImageRequest) {
    if (ExpandUrlName) name = ExpandUrlName(name);
  } else if (OnExpandName) {
    std::string expanded;
    OnExpandName(Viewer, name, expanded);
    name = expanded;
  }
  uint8_t transparent = 0;
  bool pending = false, fromCache = false;
  TBitmap* mask = nullptr;
  TPersistent* image = RequestImage(name, transparent, pending, fromCache, mask);
  if (auto* bitmap = dynamic_cast<TBitmap*>(image)) {
    BgImage = bitmap;
    BgMask = mask;
  } else if (auto* gif = dynamic_cast<TGIFImage*>(image)) {
    // The background refers to the GIF's first frame. An animated one is also registered for the
    // timer, except in a print copy, which stays still.
    BgImage = gif->GetFirstFrameBitmap();
    BgMask = gif->GetFirstFrameMask();
    if (!PrintCopy && gif->IsAnimation) {
      BgAnimation = gif;
      AnimatedGifs.Add(gif);
      gif->SetRunning(true);
    }
  } else if (pending) {
    PendingImages.AddObject(name, this);
  }
  // Remembered so that the cache entry can be released when the background changes or the document
  // is cleared.
  if (image) FBgCacheKey = ImageCacheKey(name);
  BgRequested = true;
}

// Advances the animations marked as shown by the last paint. A new background frame invalidates
// the whole panel, since the background lies behind everything, so its frame index is compared
// before and after the loop.
void TSectionList::AnimationTick() {
  if (PrintCopy) return;
  const int32_t backgroundFrame = BgAnimation ? BgAnimation->GetFrameIndex() : 0;
  for (int32_t i = 0; i < AnimatedGifs.GetCount(); ++i) {
    auto* gif = static_cast<TGIFImage*>(AnimatedGifs.Get(i));
    if (gif->Shown) gif->AdvanceOnTick(PaintPanel);
  }
  if (BgAnimation && BgAnimation->GetFrameIndex() != backgroundFrame && PaintPanel)
    PaintPanel->Invalidate();
  if (AnimationTimer) AnimationTimer->SetInterval(40);
}

// ---------------------------------------------------------------------------
// Layout pass

int32_t TSectionList::Layout(TCanvas* canvas, int32_t y, int32_t width, int32_t availHeight,
                             int32_t blockHeight, int32_t& maxWidth, int32_t& cursor) {
  // State left over from an earlier pass is reset first, and the timer is stopped so that no
  // animation advances while sections are being moved.
  ++LayoutCycle;
  TableDepth = 0;
  TableFinalPass = false;
  if (AnimationTimer) AnimationTimer->SetEnabled(false);
  PrepareFormControls(canvas);
  // Clears any extra spacing left in the device context, which would otherwise falsify the text
  // widths measured during layout.
  SetTextJustification(canvas->GetHandle(), 0, 0);
  // The pass assigns new character positions, so the converted positions of the inlines are stale
  // from here on.
  Inlines->NeedsConverting = true;
  const int32_t height =
      TCell::Layout(canvas, y, width, availHeight, blockHeight, maxWidth, cursor);
  // Every animation starts its current frame's delay again.
  for (int32_t i = 0; i < AnimatedGifs.GetCount(); ++i) {
    auto* gif = static_cast<TGIFImage*>(AnimatedGifs.Get(i));
    gif->SetRunning(false);
    if (!PrintCopy) gif->SetRunning(true);
  }
  if (!PrintCopy) {
    if (!AnimationTimer) {
      // Created on the first layout that needs it and again after Clear. A print copy never has
      // one.
      AnimationTimer = std::make_unique<TTimer>(nullptr);
      AnimationTimer->SetOnTimer([this](TObject*) { AnimationTick(); });
    }
    AnimationTimer->SetInterval(50);
    AnimationTimer->SetEnabled(AnimatedGifs.GetCount() > 0);
  }
  ShowControlsOffscreen();
  // Filled once, on the first layout after the document was built or cleared. The list holds
  // pointers to sections, whose TopY is read when needed, so later layouts need no refill.
  if (!PrintCopy && Positions.GetCount() == 0) AddToPositions();
  return height;
}

int32_t TSectionList::Draw(TCanvas* canvas, const RECT& clip, int32_t clipWidth, int32_t x,
                           int32_t y, int32_t xRef, int32_t yRef) {
  // The document y at which the visible area ends: with ScrollY 500 and a clip bottom of 800 it is
  // 1300.
  PageCut = ScrollY + clip.bottom;
  PageBreakSet = false;
  FirstOnPage = true;
  TableDepth = 0;
  SkipNextBlock = false;
  // Only the animations that this paint draws advance; images mark themselves as drawn.
  if (AnimationTimer) AnimationTimer->SetEnabled(false);
  for (int32_t i = 0; i < AnimatedGifs.GetCount(); ++i)
    static_cast<TGIFImage*>(AnimatedGifs.Get(i))->Shown = false;
  // No image in the text stands for the background, so it is marked here or its animation would
  // stop.
  if (BgAnimation && !PrintCopy) BgAnimation->Shown = true;
  HDC dc = canvas->GetHandle();
  HPALETTE oldPalette = nullptr;
  // On displays with at most 256 colours the palette must be selected before drawing. The old one
  // is put back on both ways out, normal and by exception.
  if (ScreenColorBits() <= 8 && ScreenPalette()) {
    oldPalette = SelectPalette(dc, ScreenPalette(), TRUE);
    RealizePalette(dc);
  }
  int32_t result;
  DeferredDraws.Clear();
  // After a scroll, panels are first marked as not shown. Those the drawing does not mark again
  // lie outside the view and are hidden further down.
  if (ScrollYChanged)
    for (int32_t i = 0; i < Panels.GetCount(); ++i)
      static_cast<TPanelObj*>(Panels.Get(i))->ShownByDraw = false;
  try {
    result = TCell::Draw(canvas, clip, clipWidth, x, y, xRef, yRef);
    // Floating images lie above the text around them.
    for (int32_t i = 0; i < DeferredDraws.GetCount(); ++i) {
      auto* rec = static_cast<TImageRec*>(DeferredDraws.Get(i));
      rec->Image->Draw(rec->Canvas, rec->X, rec->Y, rec->BaselineY, rec->FontRun);
    }
  } catch (...) {
    DeferredDraws.Clear();
    if (oldPalette) SelectPalette(dc, oldPalette, TRUE);
    throw;
  }
  DeferredDraws.Clear();
  if (oldPalette) SelectPalette(dc, oldPalette, TRUE);
  if (ScrollYChanged && !PrintCopy)
    for (int32_t i = 0; i < Panels.GetCount(); ++i) {
      auto* panel = static_cast<TPanelObj*>(Panels.Get(i));
      if (!panel->ShownByDraw) panel->Panel->SetVisible(false);
    }
  if (ScrollYChanged) ShowControlsOffscreen();
  // Reset only now, because the steps before and after the drawing both depend on it.
  ScrollYChanged = false;
  if (AnimationTimer && AnimatedGifs.GetCount() > 0) AnimationTimer->SetEnabled(true);
  return result;
}

// Besides answering, this keeps the hover state. The old link and image are remembered and
// cleared, the query sets the new ones, and only a difference causes a change of colour or
// picture. Moving within the same run therefore repaints nothing.
uint8_t TSectionList::GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                               TObject*& formControl, std::string& title) {
  TFontObj* previous = HoverLink;
  TImageObj* previousImage = HoverImage;
  HoverLink = nullptr;
  HoverImage = nullptr;
  const uint8_t flags = TCell::GetUrlAt(canvas, x, y, urlTarget, formControl, title);
  if (OverLinksActive && HoverLink != previous) {
    // The old link is reset before the new one is marked, so if both touch the same run the
    // hovered state wins.
    if (previous) previous->SetLinkHovered(Links, false);
    if (HoverLink) HoverLink->SetLinkHovered(Links, true);
    if (OnInvalidate) OnInvalidate();
  }
  if (HoverImage != previousImage) {
    if (previousImage) previousImage->SetHoverState(0);
    // A negative result of GetKeyState means the button is down: state 2 is pressed, state 1 is
    // merely hovered.
    if (HoverImage) HoverImage->SetHoverState(GetKeyState(VK_LBUTTON) < 0 ? 2 : 1);
  }
  return flags;
}

void TSectionList::ClearHover() {
  if (HoverImage) {
    HoverImage->SetHoverState(0);
    HoverImage = nullptr;
  }
  if (HoverLink) {
    HoverLink->SetLinkHovered(Links, false);
    HoverLink = nullptr;
    if (OnInvalidate) OnInvalidate();
  }
}

void TSectionList::AddLink(TFontObj* run) {
  // Makes a repeated call harmless, so a run is in Links at most once, which RemoveLink relies on.
  if (run->InLinks) return;
  const int32_t tabIndex = run->Link->tabIndex;
  // A link may consist of several runs, added one after another with the same linkId. Only the
  // first of them gets a tab stop, or the Tab key would halt several times in one link.
  const bool first = Links.GetCount() == 0 ||
                     static_cast<TFontObj*>(Links.Last())->Link->linkId != run->Link->linkId;
  Links.Add(run);
  run->InLinks = true;
  if (tabIndex < 1 || !first || PrintCopy || !PaintPanel || run->TabControl) return;
  auto* button = new TUcButton(nullptr);
  // The button exists to receive keyboard focus, so it is one pixel large and placed outside the
  // visible area.
  button->SetBounds(-4000, 0, 1, 1);
  button->SetTabStop(true);
  run->TabControl = button;
  button->SetParent(PaintPanel);
  // The queue sorts by text, so the numbers are padded with zeros. Tab index 7 with 12 entries
  // present gives "00007012"; the second part keeps links with equal tab index in the order they
  // were added.
  TabOrderQueue.AddObject(Format("%.5d%.3d", {tabIndex, TabOrderQueue.GetCount()}), run);
}

void TSectionList::RemoveLink(TFontObj* run) {
  if (!run->InLinks) return;
  run->InLinks = false;
  if (run->TabControl)
    for (int32_t i = TabOrderQueue.GetCount() - 1; i >= 0; --i)
      if (TabOrderQueue.GetObject(i) == run) TabOrderQueue.Delete(i);
  for (int32_t i = Links.GetCount() - 1; i >= 0; --i)
    if (Links.Get(i) == run) {
      Links.Delete(i);
      return;
    }
}

// Only records the new offset. The flag tells the next Draw to sort out which panels are still
// visible.
void TSectionList::SetScrollY(int32_t y) {
  ScrollY = y;
  ScrollYChanged = true;
  MarkControlsHidden();
}

// Finds the last section that starts at or above y. With tops 0, 100 and 250, a y of 180 gives
// index 1 and topY 100. Above the first section, or before the first layout has filled Positions,
// the result is null and the outputs stay untouched.
TSectionBase* TSectionList::FindSectionAtY(int32_t y, int32_t& topY, int32_t& index) const {
  for (int32_t i = Positions.GetCount() - 1; i >= 0; --i) {
    auto* s = static_cast<TSectionBase*>(Positions.Get(i));
    if (s->TopY <= y) {
      topY = s->TopY;
      index = i;
      return s;
    }
  }
  return nullptr;
}

// At the root an offset that no section knows becomes the end of the text instead of -1, so
// callers such as the inline conversion always get a usable position.
int32_t TSectionList::DocPosOfSource(int32_t sourcePos, bool prev) {
  const int32_t pos = TCellBasic::DocPosOfSource(sourcePos, prev);
  return pos < 0 ? CharCount : pos;
}

bool TSectionList::PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y) {
  TCanvas screen;
  HDC dc = nullptr;
  if (!canvas) {
    dc = GetDC(nullptr);
    screen.SetHandle(dc);
    canvas = &screen;
  }
  bool found;
  // No character stands at the very end, so the point of the last one is taken and moved 15 pixels
  // right. With CharCount 200, cursor 200 asks for position 199. An empty document takes the other
  // branch.
  if (cursor >= CharCount && CharCount > 0) {
    found = TCellBasic::PointOfPosition(canvas, CharCount - 1, x, y);
    if (found) x += 15;
  } else {
    found = TCellBasic::PointOfPosition(canvas, cursor, x, y);
  }
  if (dc) {
    // The handle is taken out of the canvas first, so that the canvas does not hold on to a device
    // context already given back.
    screen.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
  }
  return found;
}

// Runs the same copy as SelectionText into a sink that only counts, so both follow the same rules.
// ClipSink points to a local object and must be reset before returning.
int32_t TSectionList::SelectionLength() {
  if (SelStart >= SelEnd) return 0;
  SelTextCount sink;
  ClipSink = &sink;
  CopySelection();
  ClipSink = nullptr;
  return sink.Terminate();
}

int32_t TSectionList::SelectionText(char16_t* buffer, int32_t bufferSize) {
  // Done before the early return, so that an empty selection leaves a valid empty string in the
  // buffer.
  if (bufferSize > 0) buffer[0] = 0;
  if (SelStart >= SelEnd) return 0;
  SelTextBuf sink(buffer, bufferSize);
  ClipSink = &sink;
  CopySelection();
  ClipSink = nullptr;
  return sink.Terminate();
}

// Called at the start and at the end of an inline element. The start adds a record with the box
// values already resolved; the end looks for the record with the same serial and notes where it
// stops.
void TSectionList::TrackInline(int32_t sourcePos, TProperties* properties, bool start) {
  Inlines->NeedsConverting = true;
  if (start) {
    InlineRec rec;
    rec.StartSource = sourcePos;
    rec.ID = properties->serial;
    TBoxValues box;
    properties->CopyBoxValues(box);
    int32_t autoCount;
    ResolveBoxLengths(box, 200, 200, properties->emSize, properties->exSize, autoCount,
                      rec.MargArray);
    // Writes into the same array as the call before, so the order matters: where both set an
    // entry, the inline rule stands.
    ResolveInlineBoxLengths(box, 200, properties->emSize, properties->exSize, rec.MargArray);
    // A side without a colour of its own is drawn in the element's text colour (inside a
    // link, the link's), as block borders are.
    for (int i = piBorderTopColor; i <= piBorderLeftColor; ++i)
      if (!box[i].IsAssigned() || box[i].IsInteger(NotSet))
        rec.MargArray[i] = properties->values[piColor].AsInteger();
    Inlines->Items.push_back(rec);
    return;
  }
  // Searched from the back, because the element that closes is usually among the last opened. An
  // end without a matching start is ignored.
  for (auto it = Inlines->Items.rbegin(); it != Inlines->Items.rend(); ++it)
    if (it->ID == properties->serial) {
      it->EndSource = sourcePos;
      return;
    }
}
