// The laid-out document: a tree of sections (paragraphs, blocks and the kinds that later
// join them) in containers, the document root that runs the layout pass at a width and
// hands out images and the animation clock, the font runs of paragraph text, the breaking
// of paragraphs into lines around floats, and block boxes with margins, borders, padding,
// widths, floats and clearance.
//
// All Y values are document pixels from the top of the document; X values are pixels from
// the left edge of the paint panel. Document positions count the characters of all
// paragraph buffers in document order from 0.
//
// The header is organised in sections, each served by its own source file:
//   - Sections, containers and the document   (HtmlLayoutDocument.cpp)
//   - Font runs and links                      (HtmlLayoutFontRuns.cpp)
//   - Paragraphs                               (HtmlLayoutParagraph.cpp)
//   - Block boxes and floats                   (HtmlLayoutBlocks.cpp)
//   - Paragraph drawing and inline boxes       (HtmlLayoutParagraphDraw.cpp)
//   - Hit testing, search and selected text    (HtmlLayoutHitTest.cpp)
//   - Block painting                           (HtmlLayoutBlockPaint.cpp)
// Inline images, lists, tables, forms, panels and rules join as further sections below.
// Forms and their controls have their own header (htmlview/HtmlLayoutForms.h); the
// document holds the page's forms and the paragraphs the controls' places.
//
// Everything here runs on the user-interface thread; a layout pass is not re-entrant.
#pragma once

#include "htmlview/CssStyle.h"
#include "htmlview/GifAnimation.h"
#include "htmlview/HtmlBase.h"
#include "htmlview/HtmlLayoutForms.h"
#include "htmlview/HtmlLayoutWidths.h"
#include "htmlview/HtmlParser.h"

#include "platform/framework/ExtCtrls.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TBlock;
class TCanvas;
class IndentManager;
class TFontObj;
class TRunFontMemo;
class TSection;
class TSectionList;
class TCharWidthTables;
class TTablePartRec;
class ThtmlTable;

// ===========================================================================
// Sections, containers and the document

// Flags of a GetUrlAt answer.
enum : uint8_t { guUrl = 1, guControl = 2, guTitle = 4 };

// One vertical piece of a page. Every kind of section implements this protocol of layout,
// drawing, point queries, search, position mapping and selection copy; the base answers
// "nothing" (-1, false, no flags) to every query.
class TSectionBase : public TIDObject {
public:
  // A section of Document with the display value of its element; TopY 999999999 until the
  // first layout.
  TSectionBase(TSectionList* document, DisplayKind display);
  // The print copy's start: Display, FlowHeight and StackOrder of Source.
  TSectionBase(TSectionList* document, const TSectionBase& source);

  // The Y to which an anchor on this section scrolls.
  int32_t YOfObject() override { return TopY; }
  // A read-only copy for printing in Document.
  virtual TSectionBase* Clone(TSectionList* document) const;
  // The point of a document position; false when the section does not hold it.
  virtual bool PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y);
  // Paints the section; answers the Y below it.
  virtual int32_t Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x,
                       int32_t xRef, int32_t yRef);
  // Lays the section out at document Y and width Width in the edges of Indents; answers
  // its FlowHeight, sets MaxWidth to the width it needs and advances Cursor over its
  // document positions.
  virtual int32_t Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef,
                         int32_t width, int32_t availHeight, int32_t blockHeight,
                         IndentManager* indents, int32_t& maxWidth, int32_t& cursor);
  virtual int32_t PositionAtPoint(TCanvas* canvas, int32_t x, int32_t y, int32_t& xr, int32_t& yr,
                                  int32_t& caretHeight, bool& inText);
  // The document position of a source position (searching from the end when Prev).
  virtual int32_t DocPosOfSource(int32_t sourcePos, bool prev);
  virtual int32_t SourceOfDocPos(int32_t docPos);
  virtual int32_t SearchForward(int32_t from, const std::u16string& text, bool matchCase);
  virtual int32_t SearchBackward(int32_t from, const std::u16string& text, bool matchCase);
  virtual bool CharAt(int32_t pos, char16_t& ch, TObject*& obj);
  // The link, form control and title under a point; a set of gu flags.
  virtual uint8_t GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                           TObject*& formControl, std::string& title);
  virtual bool ObjectAtPoint(int32_t x, int32_t y, TObject*& obj, int32_t& ix, int32_t& iy);
  // Appends the section to the document's Positions.
  virtual void AddToPositions();
  // Hands the selected part of the section to the document's ClipSink.
  virtual void CopySelection();
  // The narrowest and the widest useful width.
  virtual void MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max);
  // A width no smaller than MeasureWidths' Min, for a caller that only needs to know
  // whether Min exceeds some width: found without measuring every word where the section
  // can. It leaves the section as MeasureWidths would (box values, clipping). Here: Min.
  virtual int32_t MinWidthBound(TCanvas* canvas);
  // True for an absolutely positioned block, which takes no room in its container's flow.
  virtual bool IsAbsoluteBlock() const { return false; }
  // The section as a paragraph, and as a block; none for the other kinds. Asked of the
  // sections of a container while the page is built, where a virtual answer costs far less
  // than a dynamic cast.
  virtual TSection* AsParagraph() { return nullptr; }
  virtual TBlock* AsBlock() { return nullptr; }

  DisplayKind Display;
  TBlock* ParentBlock = nullptr;
  TSectionList* Document;
  int32_t FlowHeight = 0;
  int32_t PaintHeight = 0;
  int32_t FirstPos = 0;
  int32_t PosCount = 0;
  int32_t StackOrder = 0;
  int32_t TopY = 999999999;
  int32_t FlowBottom = 0;
  int32_t ContentLeft = 0;
  int32_t PaintTop = 0;
  int32_t PaintBottom = 0;
  int32_t LayoutY = 0;
};

// A container of sections: the document, every block's content and every table cell. It
// owns its sections.
class TCellBasic : public TFreeList {
public:
  explicit TCellBasic(TSectionList* document);
  // A copy of Source's sections (each by its own Clone) for Document.
  TCellBasic(TSectionList* document, const TCellBasic& source);
  ~TCellBasic() override;

  TSectionBase* Section(int32_t index) const { return static_cast<TSectionBase*>(Get(index)); }

  // Lays the sections out one below the other from Y; answers the total height.
  virtual int32_t Layout(TCanvas* canvas, int32_t y, int32_t width, int32_t availHeight,
                         int32_t blockHeight, int32_t& maxWidth, int32_t& cursor);
  // The largest Min and the largest Max of the sections; 0 and 0 when empty.
  virtual void MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max);
  // The largest of the sections' MinWidthBound: no smaller than MeasureWidths' Min.
  int32_t MinWidthBound(TCanvas* canvas);
  // Paints every section in order; answers what the last answered, or Y without one.
  virtual int32_t Draw(TCanvas* canvas, const RECT& clip, int32_t clipWidth, int32_t x, int32_t y,
                       int32_t xRef, int32_t yRef);
  // Asks the sections whose paint range holds Y, in order, until one answers.
  virtual uint8_t GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                           TObject*& formControl, std::string& title);

  // Appends Section (none is ignored). A paragraph still being built is finished first
  // (CloseText with SourceIndex); one that then holds nothing worth keeping is freed.
  void AddSection(TSectionBase* section, int32_t sourceIndex);
  // The last block that is not absolutely positioned loses a default bottom margin; true
  // when it had one. Text after that block keeps the margin (false).
  bool DropTrailingDefaultMargin();

  bool PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y);
  bool CharAt(int32_t pos, char16_t& ch, TObject*& obj);
  bool ObjectAtPoint(int32_t x, int32_t y, TObject*& obj, int32_t& ix, int32_t& iy);
  int32_t PositionAtPoint(TCanvas* canvas, int32_t x, int32_t y, int32_t& xr, int32_t& yr,
                          int32_t& caretHeight, bool& inText);
  int32_t SearchForward(int32_t from, const std::u16string& text, bool matchCase);
  int32_t SearchBackward(int32_t from, const std::u16string& text, bool matchCase);
  int32_t SourceOfDocPos(int32_t docPos);
  int32_t DocPosOfSource(int32_t sourcePos, bool prev);
  void AddToPositions();
  // The sections that meet the document's selection copy their part, in order.
  void CopySelection();

  TSectionList* Document;
  int32_t StartY = 0;
  IndentManager* Indents = nullptr; // not owned here; TCell owns its own
  int32_t StartCursor = 0;
  int32_t CharCount = 0;
  bool HasBackground = false;
  int32_t BackgroundColor = NoColor;
  int32_t TallestBottom = 0;
  int32_t PaintTop = 990000;
  int32_t PaintBottom = 0;
  std::string OwnerTag;
  TBlock* ParentBlock = nullptr;
  // The number of blocks around this container. Blocks nested deeper than MaxBlockNesting
  // hand their content to the container at that depth (FlattenInto), so that layout,
  // queries and destruction never recurse deeper than that.
  int32_t Depth = 0;
  TCellBasic* FlattenInto = nullptr;
};

// The deepest nesting of blocks that keeps its own containers.
inline constexpr int32_t MaxBlockNesting = 200;

// The largest length, in pixels either way, that a style gives the layout: longer ones are
// cut to it, so that document coordinates stay within integer range.
inline constexpr int32_t MaxStyleLength = 65536;
// Length cut to MaxStyleLength; AutoLength stays as it is.
int32_t ClampStyleLength(int32_t length);

// A container with its own indent manager: the document and table cells.
class TCell : public TCellBasic {
public:
  explicit TCell(TSectionList* document);
  TCell(TSectionList* document, const TCell& source);
  ~TCell() override;

  // Resets the indent manager to the edges 0 and Width, lays the sections out and answers
  // the larger of their height and the bottom of the lowest float minus Y.
  int32_t Layout(TCanvas* canvas, int32_t y, int32_t width, int32_t availHeight,
                 int32_t blockHeight, int32_t& maxWidth, int32_t& cursor) override;
  int32_t Draw(TCanvas* canvas, const RECT& clip, int32_t clipWidth, int32_t x, int32_t y,
               int32_t xRef, int32_t yRef) override;

  int32_t PaintY = 0;

private:
  std::unique_ptr<IndentManager> FOwnIndents;
  TObject FOwnerMark; // the owner of the cell's own edge entries in its indent manager
};

// The content of a table cell: a cell's own title and link answer where its text has none.
class TCellObjCell : public TCell {
public:
  using TCell::TCell;

  uint8_t GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                   TObject*& formControl, std::string& title) override;

  RECT HitRect{0, 0, 0, 0};
  std::string Title;
  std::string Url;
  std::string Target;

private:
  TUrlTarget FCellLink; // the cell's own link as GetUrlAt answers it
};

// The content of a block.
class TBlockCell : public TCellBasic {
public:
  using TCellBasic::Layout;
  using TCellBasic::TCellBasic;

  // As the container layout, with the X and reference point the block passes; records
  // TallestBottom, PaintTop, PaintBottom and ContentHeight.
  int32_t Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef, int32_t width,
                 int32_t availHeight, int32_t blockHeight, int32_t& maxWidth, int32_t& cursor);

  int32_t ContentHeight = 0;
};

// An inline box with borders or padding, in source positions while the page is read and in
// document positions once converted.
struct InlineRec {
  int32_t FirstDocPos = 0;
  int32_t EndDocPos = 0;
  int32_t ID = 0; // the serial of the element's properties
  int32_t StartSource = 0;
  int32_t EndSource = 999999;
  TBoxLengths MargArray{}; // margins, borders and paddings in pixels
};

// The inline boxes of the page in the order they opened. The document owns them; its
// print copy shares them.
class TInlineList {
public:
  explicit TInlineList(TSectionList* document) : Document(document) {}

  // The converted positions of entry I; 99999999 for an index out of range.
  int32_t GetFirstDocPos(int32_t i);
  int32_t GetEndDocPos(int32_t i);
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  void Clear() {
    Items.clear();
    NeedsConverting = true;
  }

  TSectionList* Document;
  bool NeedsConverting = true;
  std::vector<InlineRec> Items;

private:
  void Convert();
};

// The viewer's image events, copied into the document. A bitmap handed back belongs to
// the document from then on; so does a stream, except the shared PendingImageStream.
using TGetBitmapEvent =
    std::function<void(TObject* sender, const std::string& src, TBitmap*& bitmap, TColor& color)>;
using TGetImageEvent =
    std::function<void(TObject* sender, const std::string& src, TMemoryStream*& stream)>;
using TExpandNameEvent =
    std::function<void(TObject* sender, const std::string& srcName, std::string& result)>;

// The viewer's panel events, copied into the document (embedded panels,
// htmlview/HtmlLayoutImages.h): a PANEL element's window to fill, its end, and its picture
// for printing.
class ThvPanel;
class TFloatingObj;
class TImageObj;
class TImageObjList;
class TPanelObj;
using TPanelCreateEvent =
    std::function<void(TObject* sender, const std::string& name, ThvPanel* panel,
                       const std::string& src, const std::string& type)>;
using TPanelDestroyEvent = std::function<void(TObject* sender, ThvPanel* panel)>;
using TPanelPrintEvent = std::function<void(TObject* sender, ThvPanel* panel, TBitmap* bitmap)>;

// The fonts of a page's font runs, one per look, shared by the runs in that look: making a
// run copies no font. A run's font is its style font (TProperties::cachedFont) with the
// character set the text layer chose, or such a font in a link-state look. A plain font is
// found by the identity of its style font, a linked one by the identity of the font it was
// made from and the look; the memo keeps the fonts it is looked up by, so that no other
// object can take their place. None of them changes once made (style fonts and the fonts
// here never change), so an entry stays right for as long as it is kept. The document
// empties the memo with every new page.
class TRunFontMemo {
public:
  // The run font of StyleFont.
  std::shared_ptr<TMyFont> Plain(const std::shared_ptr<const TMyFont>& styleFont);
  // Base (a font of this memo) in the link-state look Info.
  std::shared_ptr<TMyFont> Linked(const std::shared_ptr<TMyFont>& base, const ThtFontInfo& info);
  void Clear();

private:
  struct PlainEntry {
    std::shared_ptr<const TMyFont> styleFont; // kept, so that its address stays its own
    std::shared_ptr<TMyFont> font;
  };
  struct LinkedLook {
    ThtFontInfo info;
    int32_t pixelsPerInch;
    std::shared_ptr<TMyFont> font;
  };
  struct LinkedEntry {
    std::shared_ptr<TMyFont> base; // kept, so that its address stays its own
    std::vector<LinkedLook> looks;
  };
  std::unordered_map<const TMyFont*, PlainEntry> FPlain;
  std::unordered_map<const TMyFont*, LinkedEntry> FLinked;
  // The plain entries found last, newest first: runs of text mostly take one of the few
  // fonts before them again. The entries of an unordered map stay where they are.
  std::array<const PlainEntry*, 4> FRecent{};
};

// The document root: the page's sections and what the page holds as a whole.
class TSectionList : public TCell, public TAnchorDocument, public TObject {
public:
  // Viewer is the owning control (the Sender of its events).
  explicit TSectionList(TObject* viewer);
  // The read-only print copy of Source.
  explicit TSectionList(const TSectionList& source);
  ~TSectionList() override;

  // Empties the document for a new page (the paragraph numbering runs on).
  void Clear();
  // Hands the defaults to the style sheet and the size to the parser's FONT size tables, and
  // keeps the link colours and options.
  void ApplyDefaults(const std::string& fontName, const std::string& preFontName, int32_t size,
                     int32_t fontColor, int32_t hotSpotColor, int32_t visitedColor,
                     int32_t overLinkColor, int32_t backgroundColor, bool overLinksActive,
                     bool linkUnderline, uint8_t charset, int32_t marginHeight,
                     int32_t marginWidth);
  void SetBackgroundColor(int32_t colour);
  // Forgets the current background image and records the new name and its placement.
  void SetBackgroundImage(const std::string& name,
                          const std::array<BackgroundPlacement, 2>& position);

  // The image of Name (a TBitmap or a TGIFImage) from the image cache, from the viewer's
  // events or from the file of that name; none when there is no cache, the name is empty,
  // the image is pending (Pending set) or cannot be decoded. Transparent is in and out: 0
  // none, 1 by the lower left pixel, 2 by the image's own colour, 3 as the cache records.
  // The cache owns the image and the Mask handed back.
  TPersistent* RequestImage(const std::string& name, uint8_t& transparent, bool& pending,
                            bool& fromCache, TBitmap*& mask);
  // Requests the page background image once, when images are shown.
  void LoadBackgroundImage();
  // The animation clock's tick: the animated images drawn by the last paint advance when
  // their frame's time has passed; the panel is painted anew when the background moved.
  void AnimationTick();

  // The layout pass at Width: every section from Y down; fills Positions once per page.
  int32_t Layout(TCanvas* canvas, int32_t y, int32_t width, int32_t availHeight,
                 int32_t blockHeight, int32_t& maxWidth, int32_t& cursor) override;
  int32_t Draw(TCanvas* canvas, const RECT& clip, int32_t clipWidth, int32_t x, int32_t y,
               int32_t xRef, int32_t yRef) override;
  // The container query with link hover tracking.
  uint8_t GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                   TObject*& formControl, std::string& title) override;
  // Ends link hovering.
  void ClearHover();
  // Enters a link run in Links once; takes one out again. Runs are entered and taken out
  // near the end of the list, where these look first. The first run of a link with a
  // TABINDEX of 1 or more gets its focus window (TabControl) on the paint panel and a
  // place in TabOrderQueue; taken out, it leaves the queue.
  void AddLink(TFontObj* run);
  void RemoveLink(TFontObj* run);
  void SetScrollY(int32_t y);
  // The last section of Positions whose TopY <= Y, its TopY and index; none when none.
  TSectionBase* FindSectionAtY(int32_t y, int32_t& topY, int32_t& index) const;

  // The container's answer, or CharCount when it is negative.
  int32_t DocPosOfSource(int32_t sourcePos, bool prev) override;
  // For a cursor at or past the end, the point of the last character 15 pixels further
  // right. A missing canvas uses a screen context for measuring.
  bool PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y) override;
  // The number of characters in the selection (0 when empty).
  int32_t SelectionLength();
  // Copies the selection into Buffer of BufferSize characters; answers its length.
  int32_t SelectionText(char16_t* buffer, int32_t bufferSize);
  // Opens an inline box of Properties at SourcePos (Start) or closes its last open box.
  void TrackInline(int32_t sourcePos, TProperties* properties, bool start);

  bool ImagesOn = false;
  bool ForPrinter = false;
  int32_t ScrollY = 0;
  bool ScrollYChanged = false;
  int32_t SelStart = 0;
  int32_t SelEnd = 0;
  std::string PreFont;
  int32_t VisitedLinkColor = 0;
  int32_t OverLinkColor = 0;
  int32_t HotSpotColor = 0;
  bool PrintTableBackground = false;
  bool PrintBackground = false;
  bool PrintMonochromeBlack = false;
  TObject* Viewer;
  TWinControl* PaintPanel = nullptr; // the panel the document is painted on
  int32_t BackgroundColor = NoColor;
  std::function<void()> OnBackgroundChange;
  TBitmap* BgImage = nullptr; // from the image cache, not owned
  TBitmap* BgMask = nullptr;
  TGIFImage* BgAnimation = nullptr;
  std::array<BackgroundPlacement, 2> BgPosition{};
  std::string BgImageName;
  bool BgRequested = false;
  TList AnimatedGifs; // not owned
  TGetBitmapEvent OnBitmapRequest;
  TGetImageEvent OnImageRequest;
  TExpandNameEvent OnExpandName;
  // The viewer's expansion of an image name into a file name; the name itself when unset.
  std::function<std::string(const std::string&)> ExpandUrlName;
  SelTextCount* ClipSink = nullptr;
  int32_t PageCut = 0;
  bool PageBreakSet = false;
  TList Links;              // every link font run (not owned)
  TLinkTargets LinkTargets; // the targets of the links of the page
  TFontObj* HoverLink = nullptr;
  bool OverLinksActive = false;
  bool ShowDummyCaret = false;
  bool NoFocusRect = false; // no focus rectangle around a focused control
  std::unique_ptr<TStyleList> StyleSheet;
  int32_t* FirstBaselineSlot = nullptr;
  std::unique_ptr<TIDNameList> IDNames;
  TFreeList ImageMaps;                     // of TMapItem
  TStringList PendingImages;               // names the host left pending, with who asked
  TStringBitmapList* ImageCache = nullptr; // the viewer's, shared by the print copy
  std::unique_ptr<TTimer> AnimationTimer;  // made by the first layout of a screen document
  TList Positions;                         // sections in document order (not owned)
  int32_t ParagraphCount = 0;
  int32_t LayoutCycle = 0;
  int32_t ProgressBase = 0;
  bool PrintCopy = false;
  bool MeasureOnly = false;
  bool FirstOnPage = false;
  TInlineList* Inlines; // owned unless PrintCopy
  int32_t TableDepth = 0;
  bool TableFinalPass = false;
  float PrintScaleX = 1.0f;
  float PrintScaleY = 1.0f;
  bool SkipNextBlock = false;
  // The table being split over printed pages, and where it hands its part record to the
  // page loop (the viewer's current-part reference, set by the viewer for its print copy).
  ThtmlTable* SplitTable = nullptr;
  TTablePartRec** CurrentTablePartRef = nullptr;
  // The fonts of the page's font runs (HtmlLayoutFontRuns.cpp).
  TRunFontMemo RunFonts;
  // The widths of characters per font for measuring paragraphs (HtmlLayoutParagraph.cpp);
  // made by the first paragraph measured.
  std::shared_ptr<TCharWidthTables> CharWidths;
  // The viewer's running-progress event: the percentage of the layout done.
  std::function<void(int32_t percent)> OnProgress;
  // Paints the panel anew after a hover change; set by the viewer.
  std::function<void()> OnInvalidate;

  // Inline images and embedded panels (htmlview/HtmlLayoutImages.h).
  // The image under the mouse shows itself pressed (Down) or hovered.
  void PressImage(bool down);
  TImageObj* HoverImage = nullptr;
  TList Panels; // every panel object of the page (not owned)
  TPanelCreateEvent OnPanelCreate;
  TPanelDestroyEvent OnPanelDestroy;
  TPanelPrintEvent OnPanelPrint;
  TFreeList DeferredDraws; // floating images painted after the sections (TImageRec)
  TUrlTarget ImageLink;    // the link of an image map area or ISMAP point, as GetUrlAt answers it
  // Forms (HtmlLayoutForms.cpp). The viewer connects the events; the forms and their
  // controls fire them with Viewer as Sender.
  TFreeList FormList;        // of ThtmlForm, owned; a form owns its controls
  TList FormControls;        // every form control of the page (not owned)
  TStringList TabOrderQueue; // controls with a TABINDEX, sorted by "%.5d%.3d" keys
  TFormSubmitEvent OnSubmitForm;
  TObjectClickEvent OnObjectClick;
  ThtObjectEvent OnObjectFocus;
  ThtObjectEvent OnObjectBlur;
  ThtObjectEvent OnObjectChange;
  TFileBrowseEvent OnFileBrowse;
  // A control took the focus (the viewer scrolls it into view).
  std::function<void(TFormControlObj* control)> OnControlEnter;
  // A key that a check box or radio button does not use (the viewer scrolls with it).
  std::function<void(WORD& key, TShiftState shift)> OnControlKeyDown;
  // The mouse moved over a control's window, X and Y relative to it.
  std::function<void(TFormControlObj* control, TShiftState shift, int32_t x, int32_t y)>
      OnControlMouseMove;
  // Empties Panels and FormControls (the parser discards what came before the BODY tag).
  void ClearControlLists();
  // Marks every form control and every panel as not placed by a draw.
  void MarkControlsHidden();
  // Moves the window of every control that the last draw did not place to X -4000, while
  // the paint panel is showing; the windows keep existing for focus and tab order.
  void ShowControlsOffscreen();
  // One list of saved values per form (CollectValues); none when the page has no form.
  std::unique_ptr<TFreeList> GetFormData();
  // Puts saved values (GetFormData of this page) back into the forms, in order.
  void SetFormData(const TFreeList& data);

private:
  // Before a layout: every form sizes its controls; the first layout of a page hands out
  // the tab order of the controls with a TABINDEX.
  void PrepareFormControls(TCanvas* canvas);
  std::unique_ptr<TPersistent> DecodeStream(TMemoryStream* stream, uint8_t& transparent,
                                            std::unique_ptr<TBitmap>& mask);
  std::unique_ptr<TPersistent> LoadFile(const std::string& fileName, uint8_t& transparent,
                                        std::unique_ptr<TBitmap>& mask);
  std::string FBgCacheKey; // the cache entry the background image uses, when loaded
};

// ===========================================================================
// Font runs and links

// A stretch of a paragraph's characters in one font, with the link it belongs to and, for
// link text, the fonts of the four link states.
class TFontObj : public TObject {
public:
  // A run of Section from StartPos in Font (owned from now on), outside any link.
  TFontObj(TSection* section, int32_t startPos, std::unique_ptr<TMyFont> font);
  // A run in the font of Properties (TakeStyleFont) in the link Link (NoLink() outside any
  // link).
  TFontObj(TSection* section, int32_t startPos, TProperties* properties, TUrlTarget* link);
  // The print copy: the plain link look, no link fonts, the same link.
  TFontObj(TSection* section, const TFontObj& source);
  ~TFontObj() override;

  void EnsureLinkFonts();
  // Sets the link fonts to States and the font to the plain link look (entry 0). The link
  // fonts of Neighbour (none for no run) are shared when they are equal to States, else
  // States itself is: a style changes its states only in a copy of its own once they are
  // shared (TProperties::OwnLinkStates), and link fonts are read only.
  void TakeLinkFonts(const std::shared_ptr<TFontInfoArray>& states, const TFontObj* neighbour);
  // Takes Font in place of the current one and measures the run again. Shared: Font is
  // also other runs' (from the document's TRunFontMemo) and is never changed through this run.
  void SwapFont(std::shared_ptr<TMyFont> font, bool shared);
  // Takes the font of Properties in place of the current one: a copy of its style font
  // with the character set the text layer chose, shared with the other runs of the
  // document in that font.
  void TakeStyleFont(TProperties* properties);
  // Sets the font from one link-state description.
  void ApplyFontInfo(const ThtFontInfo& info);
  void SetVisited(bool value);
  void SetHovered(bool value);
  // Sets the hover state of this run and of its neighbours in LinkRuns with the same link id.
  void SetLinkHovered(TList& linkRuns, bool value);
  // The link's URL; empty when it cannot be read.
  std::string RunUrl() const;
  // The empty link target that the runs outside any link share; never changed.
  static TUrlTarget* NoLink();
  int32_t HeightAndDescent(int32_t& descent) const {
    descent = FontDescent;
    return LineHeight;
  }

  // The fields are in an order that leaves no gaps: a page has tens of thousands of runs.
  TSection* OwnerSection;
  bool IsVisited = false;
  bool IsHovered = false;
  int32_t StartPos;
  std::string RunTitle;
  // The run's font. Runs of the same look share one from their document's TRunFontMemo;
  // such a font is never changed: a run that changes its font takes a copy of its own first
  // (OwnFont), so change it only through the run.
  std::shared_ptr<TMyFont> Font;
  // Never changed once the run has them, so that runs of the same link fonts share them.
  std::shared_ptr<TFontInfoArray> LinkFonts;
  int32_t LineHeight = 0;
  int32_t TextHeight = 0;
  int32_t MaxCharWidth = 0;
  int32_t ItalicOverhang = 0;
  int32_t FontDescent = 0;
  // The link the run belongs to, never none. The runs of one link share its target, kept
  // by their document's LinkTargets (a print copy's runs use the original's), so that
  // starting a run copies no texts; the parser sets only the end of a link's target once
  // runs have it.
  TUrlTarget* Link;
  // The first run of a link with a TABINDEX of 1 or more: the window that takes the focus
  // for the link (a 1 x 1 button off the page, in the tab order); owned.
  TWinControl* TabControl = nullptr;
  AlignKind ScriptShift = akNone;
  bool InLinks = false; // the run is in its document's Links

private:
  void ComputeMetrics();
  // The run's font, made its own first when it is shared.
  TMyFont& OwnFont();
  // The memo of the run's document; none without one.
  TRunFontMemo* FontMemo() const;

  bool FFontShared = false; // Font is a memo's, shared with other runs
};

// The runs of one paragraph in order of StartPos; the first starts at 0 and the starts
// increase strictly. Owns its runs (frees them when they leave the list); they are never
// extracted.
class TFontList : public TList {
public:
  TFontList() = default;
  ~TFontList() override;

  TFontObj* Items(int32_t index) const { return static_cast<TFontObj*>(Get(index)); }
  // Appends a new run made from Args, as TFontObj's constructors take them. The first run
  // of a paragraph is made in the list itself (many paragraphs have only the one, which
  // then takes no allocation of its own); later ones are allocated as usual.
  template <class... Args>
  TFontObj* AddRun(Args&&... args) {
    TFontObj* run = FInlineUsed < InlineRuns ? new (FInline[FInlineUsed])
                                                   TFontObj(std::forward<Args>(args)...)
                                             : new TFontObj(std::forward<Args>(args)...);
    if (FInlineUsed < InlineRuns) ++FInlineUsed;
    try {
      AppendUnnotified(run); // nothing to tell of an added run
    } catch (...) {
      Free(run);
      throw;
    }
    return run;
  }
  // Appends copies of Source's runs for Section.
  void CloneFrom(TSection* section, const TFontList& source);
  // The font of the run holding Pos and that run's italic overhang.
  TMyFont* FontAtPos(int32_t pos, int32_t& overhang) const;
  // The last run that starts at or before Pos, and its index.
  TFontObj* RunAtPos(int32_t pos, int32_t& index) const;
  // How many characters from Pos on share Pos's run; Limit - Pos in the last run.
  int32_t GetRunLength(int32_t pos, int32_t limit) const;
  // Moves the runs after a removed character at Pos one back; a run left empty leaves the
  // list and the document's Links.
  void RemoveChar(int32_t pos, TSectionList* document);

protected:
  void Notify(void* item, TListNotification action) override;

private:
  static constexpr int32_t InlineRuns = 1;
  // Ends Run: one made in the list itself is destroyed there, any other is deleted. An
  // inline room is never handed out twice (runs are removed only while a paragraph closes,
  // when no run is added after).
  void Free(TFontObj* run);

  alignas(TFontObj) unsigned char FInline[InlineRuns][sizeof(TFontObj)];
  int32_t FInlineUsed = 0; // inline rooms handed out, from the first on
};

// ===========================================================================
// Paragraphs

// The images and panels of one paragraph in text order; owns them. Held by value in its
// paragraph: most paragraphs have none, and an empty list takes no storage.
class TImageObjList : public TFreeList {
public:
  TImageObjList() = default;
  // Copies of Source's images and panels for Document.
  TImageObjList(TSectionList* document, const TImageObjList& source);

  TFloatingObj* Items(int32_t index) const { return static_cast<TFloatingObj*>(Get(index)); }
  // The object at exactly CharPos, or none.
  TFloatingObj* ObjectAt(int32_t charPos) const;
  // Height plus vertical spaces of the object at CharPos; -1 when none.
  int32_t HeightAt(int32_t charPos, AlignKind& align, TFloatingObj*& obj) const;
  // Width of the object at CharPos; -1 when none.
  int32_t WidthAt(int32_t charPos, AlignKind& align, TFloatingObj*& obj, int32_t& hSpaceL,
                  int32_t& hSpaceR) const;
  // CharPos of the first object at or after CharPos minus CharPos; 99999999 when none.
  int32_t DistanceToNext(int32_t charPos) const;
  // Every object after CharPos moves one position back.
  void RemoveChar(int32_t charPos);
  // The first image (panels skipped) whose picture holds the document point (X, Y), with
  // the point inside it; with a USEMAP, the map of that name from the document's maps.
  bool HitTestWithMap(int32_t x, int32_t y, TImageObj*& image, TMapItem*& mapItem, bool& mapFound,
                      bool& isMap, int32_t& charPos, int32_t& iy, int32_t& ix) const;
  bool HitTest(int32_t x, int32_t y, TImageObj*& image, int32_t& ix, int32_t& iy) const;

private:
  // The index of the first object at or after CharPos; the count when none.
  int32_t FirstAtOrAfter(int32_t charPos) const;
};

// The parser's no-break state (NOBR and table cells with NOWRAP): characters appended while
// it is set are marked unbreakable. Set by the parser only.
extern bool NoBreak;

// The piece of one inline box (an inline element with borders or padding) that lies on
// one line; made from the document's Inlines when the line is first drawn.
class BorderRec : public TObject {
public:
  // Paints the piece: Bounds moved right by XShift and up by ScrollY is the content
  // rectangle; its background, then its border outside it. A piece that continues from
  // or to another line has no border on that side.
  void DrawBorder(TCanvas* canvas, int32_t xShift, bool printing, int32_t scrollY) const;

  int32_t StartIndex = 0; // buffer index where the piece starts
  int32_t EndIndex = 0;   // buffer index after its last character
  bool ContinuesFromLeft = false;
  bool ContinuesToRight = false;
  RECT Bounds{0, 0, 0, 0}; // content rectangle in document coordinates
  TBoxLengths Box{};       // the inline box's colours, border widths and styles
};

// One line of a paragraph's last layout.
class LineRec : public TObject {
public:
  int32_t FirstChar = 0; // index of the line's first character in the paragraph's Text
  int32_t SpaceAbove = 0;
  int32_t SpaceBelow = 0;
  int32_t TextHeight = 0;
  int32_t PaintedHeight = 0;
  int32_t CharCount = 0; // 0 for a spacer line
  int32_t MaxDescent = 0;
  int32_t LineIndent = 0;
  int32_t PaintX = 0;
  int32_t AvailWidth = 0;
  int32_t PaintY = 0;
  int32_t JustifySpaces = 0;
  int32_t JustifyExtra = 0;
  std::unique_ptr<TFreeList> Borders; // of BorderRec; made on demand
  bool BordersPending = false;
  int32_t BorderX = 0;
  bool EndsWithHyphen = false;
  int32_t LineY = 0; // document Y of the line's top at the last layout
};

// The lines of a paragraph, kept by value: a layout clears them and adds its lines into
// the room the previous layout left, so laying a paragraph out again (a table cell is laid
// out once to measure its row and once to place it) allocates nothing per line. The first
// line lies in the list itself: most paragraphs (list items, table cells, links in
// navigation boxes) are one line, and theirs then takes no allocation at all.
class TLineList {
public:
  int32_t GetCount() const { return FCount; }
  LineRec* Get(int32_t index) const {
    if (index == 0 && FCount > 0) return const_cast<LineRec*>(&*FFirst);
    // Any other index is one of the further lines; at() refuses one outside them.
    return const_cast<LineRec*>(&FMore.at(static_cast<size_t>(index) - 1));
  }
  // A new empty line at the end; the reference holds until the next Add or Clear.
  LineRec& Add() {
    if (FCount++ == 0) return FFirst.emplace();
    return FMore.emplace_back();
  }
  void Clear() {
    FFirst.reset();
    FMore.clear();
    FCount = 0;
  }
  // Room for Count lines at once.
  void Reserve(size_t count) {
    if (count > 1) FMore.reserve(count - 1);
  }

private:
  std::optional<LineRec> FFirst;
  std::vector<LineRec> FMore; // the lines after the first
  int32_t FCount = 0;
};

// Paragraph alignment.
enum : uint8_t { paLeft = 1, paCenter = 2, paRight = 3, paJustify = 4 };

// A run of inline content between two block boundaries: one buffer of characters with
// font runs, break flags and source positions, broken into lines at layout.
//
// A page has thousands of paragraphs, and what a paragraph keeps in itself (its first font
// run, its first measured widths) saves allocations but costs room in every one: under 1 KB
// a paragraph comes from the allocator's lists of exact sizes, and a large page loads
// measurably faster with one run kept in itself and short lists of widths than with more.
class TSection : public TSectionBase {
public:
  // An empty paragraph with the first font run from Properties; LinkTarget (may be none) is
  // the link open where the paragraph starts, which the run then shares.
  TSection(TSectionList* document, bool firstLineIndentAllowed, TUrlTarget* linkTarget,
           TProperties* properties, TAttributeList* attributes);
  TSection(TSectionList* document, const TSection& source);
  ~TSection() override;

  TSectionBase* Clone(TSectionList* document) const override;
  TSection* AsParagraph() override { return this; }
  // Appends one character with its source position.
  virtual void AppendChar(char16_t ch, int32_t sourceIndex);
  // Makes the control of an INPUT (by its TYPE), SELECT or TEXTAREA symbol at the end of
  // the text and appends its #2 (a file field two, the edit's and its browse button's; a
  // hidden or image input none); answers the control (a file field's edit).
  TFormControlObj* InsertFormControl(THtmlSymbol symbol, TSectionList* document,
                                     TProperties* properties, int32_t sourceIndex, TCellBasic* cell,
                                     TAttributeList* attributes);
  // Appends the characters of Token with their source positions, styled by the top of the
  // property stack; small-caps text gets the parser's "small" element around its
  // lower-case stretches.
  virtual void AppendToken(TokenObj& token);
  // Starts a font run at the current end with Properties' font.
  void StartFontRun(TProperties* properties);
  // The same at the start (Symbol is the A start symbol) or end of a link; the run shares
  // LinkTarget (none: outside any link).
  void StartLinkRun(THtmlSymbol symbol, TProperties* properties, TUrlTarget* linkTarget);
  // The last character may end a line.
  void MarkBreakAfter();
  // Finishes the buffer: removes doubled and needless spaces and soft hyphens, ends it in
  // one space, numbers the paragraph.
  virtual void CloseText(int32_t sourceIndex);
  // Still being built: CloseText has not run.
  bool IsOpen() const { return FBuilding; }

  void MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) override;
  int32_t MinWidthBound(TCanvas* canvas) override;
  int32_t Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef, int32_t width,
                 int32_t availHeight, int32_t blockHeight, IndentManager* indents,
                 int32_t& maxWidth, int32_t& cursor) override;
  int32_t DocPosOfSource(int32_t sourcePos, bool prev) override;
  int32_t SourceOfDocPos(int32_t docPos) override;
  // The left end of the line holding the position (X after the characters before it).
  bool PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y) override;
  void AddToPositions() override;

  // Drawing, hit testing, search and selection of the laid-out lines
  // (HtmlLayoutParagraphDraw.cpp and HtmlLayoutHitTest.cpp).
  // Paints the lines that meet Clip; answers LayoutY + FlowHeight.
  int32_t Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x, int32_t xRef,
               int32_t yRef) override;
  int32_t PositionAtPoint(TCanvas* canvas, int32_t x, int32_t y, int32_t& xr, int32_t& yr,
                          int32_t& caretHeight, bool& inText) override;
  uint8_t GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                   TObject*& formControl, std::string& title) override;
  int32_t SearchForward(int32_t from, const std::u16string& text, bool matchCase) override;
  int32_t SearchBackward(int32_t from, const std::u16string& text, bool matchCase) override;
  bool CharAt(int32_t pos, char16_t& ch, TObject*& obj) override;
  void CopySelection() override;
  // Makes Line's border pieces from the document's inline boxes that meet it.
  void BuildBorders(LineRec* line);

  // The width of Count characters from Start; StripTrailing leaves out trailing breaks
  // and spaces.
  int32_t TextRangeWidth(TCanvas* canvas, int32_t start, int32_t count, bool stripTrailing) const;
  // How many of the Count characters from Start fit on a line at Y. Floats met before any
  // text are placed beside the line (FloatHeight gets their tallest height); those after
  // text go to DeferredFloats, to be placed below the line. Edges, when given, are the
  // left indent and right side of Indents at Y.
  int32_t FitCount(TCanvas* canvas, int32_t start, int32_t count, int32_t y, IndentManager* indents,
                   bool firstLine, int32_t& floatHeight, std::vector<TFloatingObj*>* deferredFloats,
                   const std::pair<int32_t, int32_t>* edges = nullptr) const;

  // Inline images and panels, each at the index of its image placeholder.
  // A new image of Attributes at the end of the text, in container Cell.
  TImageObj* InsertImage(TAttributeList* attributes, TCellBasic* cell, int32_t sourceIndex);
  // A new panel of a PANEL element at the end of the text.
  TPanelObj* InsertPanel(TAttributeList* attributes, int32_t sourceIndex);
  // A new panel of an OBJECT element, not yet in the text (InsertPanelObject adds it).
  TPanelObj* NewPanel(TAttributeList* attributes);
  void InsertPanelObject(TPanelObj* panel, int32_t sourceIndex);
  // The image under a document point and the point inside its picture.
  bool ObjectAtPoint(int32_t x, int32_t y, TObject*& obj, int32_t& ix, int32_t& iy) override;
  // The image under a point as GetUrlAt answers it: its title, its link (of its map area,
  // with the point for ISMAP) or its image input (which keeps the point inside the
  // picture), the document's hover image. 0 when no image is there.
  uint8_t ImageUrlAt(int32_t x, int32_t y, TUrlTarget*& urlTarget, TObject*& formControl,
                     std::string& title);
  TImageObjList InlineObjects;

  int32_t ParagraphNumber = 0;
  int32_t ProgressCycle = 0;
  std::u16string Text;
  std::string BreakFlags;
  TFontList FontRuns;
  TFormControlList FormControls; // each at the index of its #2; the forms own them
  struct IndexObj {
    int32_t Pos;       // buffer index
    int32_t SourceIdx; // source position of that character
  };
  // The stretches of the text whose characters come from consecutive source positions:
  // a stretch starts at the first character and at every character whose source position
  // does not follow that of the character before it. Kept up as characters are appended,
  // so that building a paragraph keeps no position per character.
  TShortList<IndexObj, 4> SourceRuns;
  TLineList LineList;
  uint8_t Alignment = paLeft;
  ClearSide ClearValue = clrNone;
  int32_t CssLineHeight = -1;
  bool HasAnchor = false;
  bool InIdList = false; // entered in the document's id list by its own ID attribute
  int32_t MinWidthCache = 0;
  int32_t MaxWidthCache = 0;
  int32_t TextIndent = 0;
  int32_t IndentPercent = 0;
  bool WordWrapBreak = false;

  LineRec* Line(int32_t index) const { return LineList.Get(index); }
  // The bidirectional level of each of the PosCount characters, resolved over the whole
  // paragraph read left to right (images and controls read as objects, the forced break
  // that may end it as white space); empty when every level is 0. Resolved once for the
  // closed text.
  const std::vector<uint8_t>& ParagraphLevels() const;
  // Forgets the widths measured of the text, whose fonts changed.
  void DropMeasuredWidths();
  // True for preformatted text, whose lines are not wrapped at the room.
  virtual bool IsPreformatted() const { return false; }

protected:
  // The character that ends the buffer (CloseText's final space).
  void AppendRaw(char16_t ch, int32_t sourceIndex, char flag);
  // Removes the last character of the text being built, with its source position.
  void RemoveLastChar();
  // BreakFlags's sentinel, the source runs and the paragraph number.
  void FinishText();
  int32_t ClearHeight(IndentManager* indents, int32_t y) const;

  bool FBuilding = true;

private:
  friend class TPreFormated;
  // The index of the first forced break at or after the last line's start (PosCount when
  // none), found anew only when a line passes it, so that fitting lines stays linear.
  mutable int32_t FNextBreak = -1;
  // The same for the next image or control placeholder.
  mutable int32_t FNextPlaceholder = -1;
  // Floats at buffer indexes below this one were placed by the current layout.
  mutable int32_t FPlacedUpTo = 0;
  // The widths of the closed text measured once, when its characters' widths add up; null
  // when they do not or before the first measuring. Asked for at every line fitted: once
  // measured, the answer takes no call.
  const TSectionWidths* MeasuredWidths(TCanvas* canvas) const {
    if (!FWidthsTried && !FBuilding) MeasureText(canvas);
    return FWidthsKept ? &FWidths : nullptr;
  }
  // Measures the closed text into FWidths (MeasuredWidths, the first time).
  void MeasureText(TCanvas* canvas) const;
  mutable TSectionWidths FWidths;
  // ParagraphLevels' answer for the closed text; null before it is first asked for.
  mutable std::unique_ptr<std::vector<uint8_t>> FLevels;
  mutable bool FWidthsTried = false;
  mutable bool FWidthsKept = false; // FWidths holds the widths of the closed text
  // What the last layout was given and what it gave, for a paragraph without images or
  // controls laid out where no float and no partial edge lies below it: laid out again in
  // the same pass at the same edges (a table cell is laid out to measure its row, then to
  // place it) it breaks into the same lines, only moved.
  struct LayoutMemo {
    int32_t cycle = -1; // the document's layout pass; -1 for none
    int32_t x = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t width = 0;
    int32_t textIndent = 0;
    int32_t y = 0;
    int32_t flowHeight = 0;
    int32_t paintHeight = 0;
    int32_t maxWidth = 0;
  };
  LayoutMemo FLayoutMemo;
  struct LineState;
  void CompleteLine(TCanvas* canvas, LineState& state, int32_t start, int32_t count);
  // The end of a layout: Cursor past the text, the first baseline where it is asked for,
  // and the progress report.
  void FinishLayout(int32_t& cursor);
  int32_t ChooseBreak(LineState& state, int32_t start, int32_t fit, bool& retry);
  int32_t IndentedWidth(int32_t w) const;
  // StartFontRun; a new run shares the previous run's link only when CopyLink (a caller
  // that sets the link itself at once needs none). Answers the run.
  TFontObj* BeginFontRun(TProperties* properties, bool copyLink);
  // The run whose link fonts a new link run may share: the document's last link run.
  const TFontObj* LastLinkRun() const;
  // Appends Count characters of Text with their source positions Positions, each with
  // break flag Flag.
  void AppendRun(const char16_t* text, size_t count, const int32_t* positions, char flag);
  // The source position of the last character; the text must not be empty.
  int32_t LastSource() const;
  // The source position of every character, from SourceRuns; and back.
  std::vector<int32_t> SourceIndexes() const;
  void SetSourceIndexes(const std::vector<int32_t>& indexes);
  // What CloseText looks for, noted as characters are appended so that closing a
  // paragraph needs no scan of its text: soft hyphens, forced breaks, a space after a space.
  bool FSoftHyphens = false;
  bool FBreaks = false;
  bool FDoubledSpaces = false;
  // Pushes the parser's "small" element and starts a run in its font; answers the stack
  // height with it, 0 when the stack is full (or empty) and nothing was pushed.
  int32_t PushSmall();
  // Pops the "small" element pushed at Height (when it is still there) and starts a run in
  // the font of the entry below; answers 0.
  int32_t PopSmall(int32_t height);
};

// One line of preformatted text, laid out without wrapping unless word-wrap breaks.
class TPreFormated : public TSection {
public:
  using TSection::TSection;

  bool IsPreformatted() const override { return true; }

  TSectionBase* Clone(TSectionList* document) const override;
  void AppendToken(TokenObj& token) override;
  void CloseText(int32_t sourceIndex) override;
  void MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) override;
  int32_t Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef, int32_t width,
                 int32_t availHeight, int32_t blockHeight, IndentManager* indents,
                 int32_t& maxWidth, int32_t& cursor) override;
};

// ===========================================================================
// Block boxes and floats

// The indent manager of a container with the placement of floated blocks.
class IndentManager : public IndentManagerBasic {
public:
  // The left edge for a left float of Width at Y; moves Y below the left floats when it
  // does not fit beside them.
  int32_t PlaceLeftFloat(int32_t& y, int32_t x, int32_t width, int32_t availWidth,
                         int32_t startIndex);
  // Records a floated block from Y for Height: Edge is the right end of a left float or
  // the outer width of a right float.
  void RecordFloat(int32_t y, int32_t edge, AlignKind side, int32_t height);
  // Records a floated image or panel at Y beside the edge of its side and sets its FloatX
  // (from the left edge); other alignments add nothing.
  void RecordImageFloat(int32_t y, TFloatingObj* obj);
};

// A block-level element: margins, borders and padding around a content container that
// holds the element's own sections.
// Empties the box values that blocks computed lately keep for blocks styled alike.
void ForgetSharedBoxValues();

// Tiled backgrounds of block boxes and table cells (HtmlLayoutBlockPaint.cpp).
//
// Tiles the picture of Image (its first frame for an animation) over a box of Width by
// Height pixels as Position places and repeats it: Bitmap holds the tiles and is black
// where none lies; Mask is monochrome, white where the canvas shows through; Opaque is
// set for a picture without mask repeated both ways, which needs no mask (Mask is then
// dropped). Without a usable picture, or for a box too large to hold, both are dropped.
void BuildTiledBackground(TImageObj* image, const std::array<BackgroundPlacement, 2>& position,
                          int32_t width, int32_t height, std::unique_ptr<TBitmap>& bitmap,
                          std::unique_ptr<TBitmap>& mask, bool& opaque);
// Paints the band of a box at (Left, Top), Width by Height, in window pixels: first
// Colour (NoColor: none), then, with Tiles, the tiles from their row Row, through Mask
// unless Opaque. Scratch is the compositing buffer, made when needed. In a print copy the
// band is put together off the page and printed as one picture (through the mask when
// there is no colour).
void PaintBackgroundBand(TCanvas* canvas, const TSectionList& document, int32_t left, int32_t top,
                         int32_t width, int32_t height, int32_t row, int32_t colour, TBitmap* tiles,
                         TBitmap* mask, bool opaque, std::unique_ptr<TBitmap>& scratch);

class TBlock : public TSectionBase {
public:
  // A block made from Properties in HomeCell; its vertical margins are settled here,
  // collapsing with the block before it, unless SettleMargins is false (the table blocks
  // settle them after reading their own attributes).
  TBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* homeCell,
         TProperties* properties, bool settleMargins = true);
  TBlock(TSectionList* document, const TBlock& source);
  ~TBlock() override;

  TSectionBase* Clone(TSectionList* document) const override;
  TBlock* AsBlock() override { return this; }
  bool PointOfPosition(TCanvas* canvas, int32_t cursor, int32_t& x, int32_t& y) override;
  int32_t Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef, int32_t width,
                 int32_t availHeight, int32_t blockHeight, IndentManager* indents,
                 int32_t& maxWidth, int32_t& cursor) override;
  int32_t PositionAtPoint(TCanvas* canvas, int32_t x, int32_t y, int32_t& xr, int32_t& yr,
                          int32_t& caretHeight, bool& inText) override;
  int32_t DocPosOfSource(int32_t sourcePos, bool prev) override;
  int32_t SourceOfDocPos(int32_t docPos) override;
  int32_t SearchForward(int32_t from, const std::u16string& text, bool matchCase) override;
  int32_t SearchBackward(int32_t from, const std::u16string& text, bool matchCase) override;
  bool CharAt(int32_t pos, char16_t& ch, TObject*& obj) override;
  uint8_t GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                   TObject*& formControl, std::string& title) override;
  bool ObjectAtPoint(int32_t x, int32_t y, TObject*& obj, int32_t& ix, int32_t& iy) override;
  void AddToPositions() override;
  void CopySelection() override;
  void MeasureWidths(TCanvas* canvas, int32_t& min, int32_t& max) override;
  int32_t MinWidthBound(TCanvas* canvas) override;

  // Painting (HtmlLayoutBlockPaint.cpp).
  // Paints the box where its positioning puts it, and while printing decides where the
  // page ends because of page-break properties; answers LayoutY + FlowHeight (0 for
  // display none).
  int32_t Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x, int32_t xRef,
               int32_t yRef) override;
  // Draws the border between the border box and the padding box.
  virtual void PaintBorder(TCanvas* canvas, const RECT& borderRect, const RECT& paddingRect);
  // Background, clipped content and border of the box whose origin is (X, Y).
  void PaintBox(TCanvas* canvas, const RECT& clip, int32_t x, int32_t y, int32_t xRef,
                int32_t yRef);
  // The content's sections in stacking order, at content X and Width W.
  void PaintContent(TCanvas* canvas, const RECT& clip, int32_t w, int32_t x, int32_t xRef,
                    int32_t yRef);
  // Fills the visible band of the padding box with the background colour and the tiled
  // background image, rebuilding the tiles first when the image arrived since.
  void PaintBackground(TCanvas* canvas, const RECT& clip, const RECT& paddingBox);
  // Tiles the background image's picture over Width by Height pixels as
  // BackgroundPosition places and repeats it (BuildTiledBackground).
  void BuildBackground(TCanvas* canvas, int32_t width, int32_t height);

  // The background-image of the element (none for the body, whose background is the
  // document's); layout loads it and sets BackgroundPending, painting then tiles it.
  std::unique_ptr<TImageObj> BackgroundImage;
  bool BackgroundPending = false;
  std::unique_ptr<TBitmap> BackgroundBitmap;
  std::unique_ptr<TBitmap> BackgroundMask;
  std::unique_ptr<TBitmap> ScratchBitmap; // compositing buffer
  bool BackgroundOpaque = false;

  virtual bool IsBlockBox() { return true; }
  // Resolves the width and horizontal margins in AvailWidth; answers the content width.
  virtual int32_t ResolveWidth(TCanvas* canvas, int32_t availWidth, int32_t availHeight,
                               int32_t autoCount);

  bool IsAbsolute() const { return PositionMode == posAbsolute; }
  bool IsAbsoluteBlock() const override { return IsAbsolute(); }

  TBoxLengths Box{}; // pixel values at indexes 9 to 36
  // The cell of the block's content, kept in the block itself: a page has thousands of
  // blocks, and every one has its cell.
  TBlockCell* ContentCell() { return &FContentCell; }
  const TBlockCell* ContentCell() const { return &FContentCell; }
  int32_t EmPixels = 0;
  int32_t ExPixels = 0;
  int32_t TextColor = 0;
  BorderStyleCode BorderStyle = bssNone;
  AlignKind FloatSide = akNone;
  ClearSide ClearValue = clrNone;
  std::array<BackgroundPlacement, 2> BackgroundPosition{};
  PositionKind PositionMode = posStatic;
  VisibilityKind VisibilityCode = viVisible;
  bool BottomMarginIsDefault = false;
  bool BreakBefore = false;
  bool BreakAfter = false;
  bool AvoidBreakInside = false;
  bool ClipContent = false;
  uint8_t ParentAlign = 1;
  TBoxValues StyleValues;
  TCellBasic* HomeCell;
  std::string StyleKey;
  int32_t ContentWidth = 0;
  int32_t Clearance = 0;
  int32_t ContentOffset = 0;
  int32_t TopOffset = 0;
  int32_t LeftOffset = 0;
  TList DrawOrder; // ContentCell's sections by StackOrder (not owned)
  int32_t InnerBottom = 0;
  std::string Title;
  RECT BorderRect{0, 0, 0, 0};
  IndentManager* OuterIndents = nullptr;

protected:
  // Resolves the vertical margins of StyleValues and collapses them with the block before.
  void SettleVerticalMargins(TProperties* properties);
  // Fills Box from StyleValues with the bases; answers the number of automatic values
  // among margin-right, margin-left and width. Side border colours not given take
  // TextColor.
  int32_t ComputeBoxValues(int32_t baseWidth, int32_t baseHeight);
  // Margin-left + padding-left + border-left-width, and the right side's.
  int32_t LeftSpace() const;
  int32_t RightSpace() const;
  // Padding and border widths of both sides.
  int32_t HorizontalPadding() const;
  void BuildDrawOrder();
  void CollapseMargins(bool topDefault);

  std::unique_ptr<IndentManager> FOwnIndents; // absolutely positioned blocks
  // The widths measured in the layout pass FMeasuredCycle: a block's content does not
  // change during a pass, and every enclosing block measures it again.
  int32_t FMeasuredCycle = -1;
  int32_t FMinCache = 0;
  int32_t FMaxCache = 0;
  // MinWidthBound's answer in the layout pass FBoundCycle, for the same reason.
  int32_t FBoundCycle = -1;
  int32_t FBoundCache = 0;
  // The box values computed last and the bases they were computed for. They depend on
  // nothing else that changes: StyleValues, EmPixels, ExPixels and TextColor are settled
  // when the block is made, so the same bases give the same values at every pass.
  // Measuring and laying out a block ask for different bases in turn, so a block whose
  // values depend on the bases keeps a second memo, made when first needed; for any
  // other block (most of a page's) one memo serves all bases.
  struct BoxMemo {
    bool valid = false;
    int32_t baseWidth = 0;
    int32_t baseHeight = 0;
    int32_t autoCount = 0;
    TBoxLengths box{};
  };
  BoxMemo FBoxMemo;
  std::unique_ptr<BoxMemo> FOtherBoxMemo;
  bool FOtherBoxMemoNext = false; // the second memo is the one to replace next
  // 1 when no style value is a percentage, so that the bases change nothing; 0 when one
  // is; -1 until first asked.
  int8_t FBaseFree = -1;
  TBlockCell FContentCell;
};

// The block of the body element: its background is the document's.
class TBodyBlock : public TBlock {
public:
  TBodyBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* homeCell,
             TProperties* properties);
  using TBlock::TBlock;

  TSectionBase* Clone(TSectionList* document) const override;
  int32_t Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef, int32_t width,
                 int32_t availHeight, int32_t blockHeight, IndentManager* indents,
                 int32_t& maxWidth, int32_t& cursor) override;
  uint8_t GetUrlAt(TCanvas* canvas, int32_t x, int32_t y, TUrlTarget*& urlTarget,
                   TObject*& formControl, std::string& title) override;
  // Paints only the content: the body's background and border are the document's.
  int32_t Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x, int32_t xRef,
               int32_t yRef) override;
};
