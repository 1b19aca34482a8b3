// The viewer control: the window that shows one HTML document. It owns the document
// (TSectionList), hands it the HTML text to parse, lays it out for its own width, keeps a
// vertical and a horizontal scroll bar in step with the laid-out size and paints the
// visible part through a double-buffered child window, the paint panel, with the document
// background under the text. An application talks to it through its published properties,
// its events and a few operations: loading (LoadHtmlString), positions (GetDocPosition,
// SetDocPosition, ScrollToAnchor), the visited list (MarkVisited) and find and selection
// (FindText, GetSelectionLength, SetSelectionLength, SetCaretPosition).
//
// The class is split into source files by topic:
//   - HtmlControl.cpp            construction, properties, progress and processing
//   - HtmlControlInput.cpp       mouse, keys, wheel, hot spots, link following, history
//   - HtmlControlSelect.cpp      find, selection and caret
//   - HtmlControlLoad.cpp        loading strings and files, meta refresh, resetting
//   - HtmlControlScroll.cpp      layout width, scroll bars, scrolling, positions, anchors
//   - HtmlControlPaintPanel.cpp  the paint panel, the document background, the focus frame
//   - HtmlControlForms.cpp       form events, queued submissions, focus moving to controls
//
// Everything runs on the user-interface thread. While a load, a re-layout or an option
// change runs (Processing), further loads, resets and re-layouts are ignored, so an event
// handler called during a load cannot start another one.
#pragma once

#include "htmlview/HtmlLayout.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/StdCtrls.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class THtmlControl;
class TPrintRecorder;
class TTablePartRec;

// ---------------------------------------------------------------------------
// Options, styles and events

enum class THTMLBorderStyle { htFocused, htNone, htSingle };

// The options of the viewer, a set of bits in this order.
enum THtmlControlOption : uint16_t {
  htOverLinksActive = 1 << 0, // links take the hover colour and state
  htNoLinkUnderline = 1 << 1, // links are not underlined
  htPrintTableBackground = 1 << 2,
  htPrintBackground = 1 << 3,
  htPrintMonochromeBlack = 1 << 4,
  htShowDummyCaret = 1 << 5,
  htShowVScroll = 1 << 6,  // the vertical bar always shows, disabled when not needed
  htNoWheelMouse = 1 << 7, // no wheel scrolling and no middle-button panning
  htNoLinkHilite = 1 << 8, // a press on a link starts no text selection
  htNoFocusRect = 1 << 9,  // no focus rectangle around a focused link or control
};
using THtmlControlOptions = uint16_t;

using TProgressEvent =
    std::function<void(TObject* sender, TProgressStage stage, int32_t percentDone)>;
using TProcessingEvent = std::function<void(TObject* sender, bool processingOn)>;
using TParseBeginEvent = std::function<void(TObject* sender, std::string& source)>;
using TSoundRequestEvent =
    std::function<void(TObject* sender, const std::string& src, int32_t loop, bool terminate)>;
using TMetaEvent = std::function<void(TObject* sender, const std::string& httpEq,
                                      const std::string& name, const std::string& content)>;
using TMetaRefreshEvent =
    std::function<void(TObject* sender, int32_t delay, const std::string& url)>;
using TLinkEvent = std::function<void(TObject* sender, const std::string& rel,
                                      const std::string& rev, const std::string& href)>;

// Printing: a header or footer drawn on the page canvas; an HTML header or footer loaded
// into a viewer of its own; the notice before the print (page 0) and after every page.
using TPagePrinted = std::function<void(TObject* sender, TCanvas* canvas, int32_t numPage,
                                        int32_t w, int32_t h, bool& stopPrinting)>;
using ThtmlPagePrinted =
    std::function<void(TObject* sender, THtmlControl* hfViewer, int32_t numPage, bool lastPage,
                       int32_t& xl, int32_t& xr, bool& stopPrinting)>;
using TPageNotifyEvent = std::function<void(TObject* sender, int32_t page, bool& stopPrinting)>;

// The widest content the viewer scrolls to, in pixels.
inline constexpr int32_t MaxDocWidth = 6000;

using THotSpotEvent = std::function<void(TObject* sender, const std::string& src)>;
using THotSpotClickEvent =
    std::function<void(TObject* sender, const std::string& src, bool& handled)>;
using TImageClickEvent = std::function<void(TObject* sender, TObject* obj, TMouseButton button,
                                            TShiftState shift, int32_t x, int32_t y)>;
using TImageOverEvent =
    std::function<void(TObject* sender, TObject* obj, TShiftState shift, int32_t x, int32_t y)>;
using TScriptEvent = std::function<void(TObject* sender, const std::string& name,
                                        const std::string& language, const std::string& script)>;
using TGetStreamEvent =
    std::function<void(TObject* sender, const std::string& src, TStream*& stream)>;

// What a right click hit: made for one OnRightClick and freed after it.
class TRightClickParameters : public TObject {
public:
  std::string LinkUrl;
  std::string LinkTarget;
  TObject* ImageObject = nullptr;
  int32_t ImageOffsetX = 0;
  int32_t ImageOffsetY = 0;
  std::u16string WordUnderMouse;
};
using TRightClickEvent = std::function<void(TObject* sender, TRightClickParameters* parameters)>;

// One entry of the viewer's own history: the document position it was left at, its load
// kind and the values of its form controls (or none).
class PositionObj : public TObject {
public:
  int64_t ScrollPos = 0;
  uint8_t LoadKind = 0;
  std::unique_ptr<TFreeList> FormState;
};

// The viewer's own messages: the auto-scroll and panning loop, following the current link.
inline constexpr UINT WM_HTML_AUTOSCROLL = WM_USER + 102;
inline constexpr UINT WM_HTML_FOLLOWLINK = WM_USER + 103;

// ---------------------------------------------------------------------------
// Child windows

// The child window the document is drawn into. Every paint draws the background and the
// document into an off-screen bitmap of the area to paint and copies it in one piece.
class TPaintPanel : public TCustomPanel {
public:
  TPaintPanel(TComponent* owner, THtmlControl* viewer);

  THtmlControl* Viewer;
  // Draws the document on BufferCanvas; the viewer's PaintDocument.
  TNotifyEvent OnPaintDocument;
  // The canvas the document draws on; exists only while a paint runs.
  TCanvas* BufferCanvas = nullptr;

  // Draws the document background (colour and image) for the clip rectangle Clip of
  // Canvas; nothing for a printer copy.
  void PaintBackground(TCanvas* canvas, const RECT& clip);

protected:
  void Paint() override;
  // Erases nothing; hands a left double click to the viewer.
  void WndProc(TMessage& message) override;
};

// The vertical bar: keeps its own 32-bit position, range and page, and scrolls the document
// when the user moves it.
class T32ScrollBar : public TScrollBar {
public:
  T32ScrollBar(TComponent* owner, THtmlControl* viewer);

  int32_t Position = 0;
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t Page = 0;

  // Sets the four values and the window's scroll information; nothing when all four are
  // unchanged.
  void SetParams(int32_t position, int32_t page, int32_t min, int32_t max);
  // Moves the position, firing OnChange when it changed.
  void MoveTo(int32_t position);
  void SetRangeMax(int32_t max);

protected:
  void CreateWnd() override;
  void WndProc(TMessage& message) override;

private:
  void HandleVScroll(TMessage& message);
  void SendScrollInfo();
  THtmlControl* FViewer;
};

// ---------------------------------------------------------------------------
// The viewer

class THtmlControl : public TWinControl {
public:
  explicit THtmlControl(TComponent* owner);
  ~THtmlControl() override;

  // Loading and resetting.
  // Loads HTML from a string. Reference is a file name, optionally followed by "#" and an
  // anchor name; an empty reference always shows the top of the page unless an anchor
  // is found. Fires OnMetaRefresh afterwards when the page asked for a refresh.
  void LoadHtmlString(const std::string& source, const std::string& reference);
  // The routine behind LoadHtmlString: PlainText shows Source as preformatted text.
  void LoadDocument(const std::string& source, const std::string& reference, bool plainText);
  // Loads a file as HTML (kind 0), plain text (1) or image (2); FileName may end in "#"
  // and an anchor name. Raises EInOutError "Can't locate file: " + name for a missing file,
  // leaving the document shown as it was.
  virtual void LoadHtmlFile(const std::string& fileName, uint8_t kind);
  // Empties the document.
  virtual void ResetDocument();
  // The hook through which link and image names are expanded; Name unchanged here.
  virtual std::string ExpandUrlName(const std::string& name);

  // Positions and scrolling. A document position is layout-independent: (section index + 1)
  // x 65536 + the offset within the section while the index is below 32767 and the offset
  // below 65536; beyond either, (section index + 1) x 2^32 + the offset, so that long
  // pages are restored exactly. A value up to 65535 is a plain pixel position; -1 means
  // none and moves nothing.
  int64_t GetDocPosition();
  void SetDocPosition(int64_t value);
  // Scrolls to the element with that id or anchor name (one leading "#" removed, any
  // letter case); false when there is none.
  bool ScrollToAnchor(const std::string& name);
  int32_t GetVScrollPos();
  void SetVScrollPos(int32_t value);
  int32_t GetHScrollPos();
  void SetHScrollPos(int32_t value);
  std::string GetDocumentTitle() const { return DocumentTitle; }
  bool GetViewImages() const;
  void SetViewImages(bool value);
  // Puts URL at the head of the visited list (links to it take the visited colour).
  void MarkVisited(const std::string& url);
  // Switches every link run to visited whose URL is in the visited list.
  void MarkVisitedLinks();

  // Events of interaction.
  THotSpotEvent OnHotSpotCovered;
  THotSpotClickEvent OnHotSpotClick;
  TNotifyEvent OnHistoryChange;
  TImageClickEvent OnImageClick;
  TImageOverEvent OnImageOver;
  TRightClickEvent OnRightClick;
  TMouseEvent OnMouseDouble;
  // Image requests, copied into the document, which fires them.
  TGetImageEvent GetOnImageRequest() const { return FDocument->OnImageRequest; }
  void SetOnImageRequest(TGetImageEvent value) { FDocument->OnImageRequest = std::move(value); }
  TGetBitmapEvent GetOnBitmapRequest() const { return FDocument->OnBitmapRequest; }
  void SetOnBitmapRequest(TGetBitmapEvent value) { FDocument->OnBitmapRequest = std::move(value); }
  // Dragging onto the viewer: the viewer's own OnDragOver and OnDragDrop, set through
  // these accessors, which make the paint panel (the window under the mouse) forward its
  // drag-over and drop to them with the viewer as Sender; clearing one clears the panel's.
  const TDragOverEvent& GetOnDragOver() const { return OnDragOver; }
  void SetOnDragOver(TDragOverEvent value);
  const TDragDropEvent& GetOnDragDrop() const { return OnDragDrop; }
  void SetOnDragDrop(TDragDropEvent value);
  void PanelDragOver(TObject* sender, TObject* source, int32_t x, int32_t y, TDragState state,
                     bool& accept);
  void PanelDragDrop(TObject* sender, TObject* source, int32_t x, int32_t y);
  // Read by the parser.
  TScriptEvent OnScript;
  TGetStreamEvent OnhtStreamRequest;
  TObjectTagEvent OnObjectTag;

  // Interaction: links, history and the application's events.
  // Fires OnHotSpotClick with CurrentUrl; its Handled answer (false without a handler).
  virtual bool DoHotSpotClick();
  // Activates CurrentUrl: a same-page anchor, an HTML file or an image file.
  void FollowLink();
  // Loads a file as HTML or as an image, with a history entry for the page left; nothing
  // while processing or for an empty name.
  void OpenHtmlFile(const std::string& fileName);
  void OpenImageFile(const std::string& fileName);
  void AddToHistory(const std::string& oldFile, const std::string& oldTitle, int64_t oldPos,
                    std::unique_ptr<TFreeList> formState, uint8_t oldKind);
  void ClearHistory();
  int32_t GetHistoryMaxCount() const { return FHistoryMaxCount; }
  void SetHistoryMaxCount(int32_t value);
  TStringList* GetHistory() const { return FHistory.get(); }
  TStringList* GetHistoryTitles() const { return FHistoryTitles.get(); }
  PositionObj* GetHistoryPosition(int32_t index) const {
    return static_cast<PositionObj*>(FHistoryPositions->Get(index));
  }
  // The entry of the page shown; 0 after every addition. Setting it goes back or forward:
  // the page left keeps its position and, when another file is loaded, what its form
  // controls hold; the entry's file is loaded (when it is not the one shown), its form
  // controls get back what they held, and its position is restored. Nothing while
  // processing or for an index outside the history.
  int32_t GetHistoryIndex() const { return FHistoryIndex; }
  void SetHistoryIndex(int32_t value);
  // What the page's form controls hold (one list per form), or none without a form; and
  // putting such values back into the same page.
  std::unique_ptr<TFreeList> GetFormState() { return FDocument->GetFormData(); }
  void SetFormState(const TFreeList& state) { FDocument->SetFormData(state); }
  // The word under a panel point: the indexes just before and after it and its text; the
  // caret moves to the point. False when there is no word there.
  bool GetWordAtPoint(int32_t x, int32_t y, int32_t& beforeStart, int32_t& afterEnd,
                      std::u16string& word);
  // The text of the link whose source positions run from First to Last, and where it
  // starts on the panel (CurrentLinkOrigin).
  void FetchLinkText(int32_t first, int32_t last, std::u16string& text);
  // Scrolls the view by the wheel's turn.
  void WheelScroll(int32_t wheelDelta);
  // The mouse on the paint panel, in its coordinates.
  virtual void PanelMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x,
                              int32_t y);
  virtual void PanelMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  virtual void PanelMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x,
                            int32_t y);
  void HandleDoubleClick(TShiftState shift, int32_t x, int32_t y);

  // Find, selection and caret.
  void SetCaretPosition(int32_t value);
  // The selection length, negative when the caret stands at its end.
  int32_t GetSelectionLength();
  // Selects Value characters from the caret (backwards when negative); the caret stays.
  void SetSelectionLength(int32_t value);
  // Finds Text from the caret, selects it and brings it into view; false when not found.
  bool FindText(const std::u16string& text, bool matchCase, bool backward);
  std::u16string GetSelectedText();
  int32_t SourceToCharIndex(int32_t sourcePos, bool prev);
  // The point of character Index in document coordinates.
  bool CharToPoint(int32_t index, int32_t& x, int32_t& y);
  // Extends a running drag selection to the character under the panel point.
  virtual void DragSelectTo(int32_t x, int32_t y);
  bool GetNoSelect() const { return FNoSelect; }
  void SetNoSelect(bool value);

  // Progress notifications: psStarting 0, psRunning Percent, psEnding 100.
  void ProgressStart();
  void ProgressStep(int32_t percent);
  void ProgressEnd();

  // Layout and painting (used by the paint panel, the bars and the tools).
  // Lays the document out for the control's size and arranges the bars.
  void LayoutDocument();
  void ArrangeScrollBars();
  // Lays out anew keeping the document position (a size change).
  void Relayout();
  void ScrollToY(int32_t y);
  void UpdateFocusFrame();
  // Draws the document on the paint panel's buffer canvas.
  virtual void PaintDocument(TObject* sender);
  void DocumentBackgroundChanged();
  // The horizontal bar's OnScroll.
  void HScrollChanging(TObject* sender, TScrollCode code, int32_t& scrollPos);
  // Hides the embedded panels and the focus frame, then repaints: the paint shows each
  // again where it belongs.
  void Repaint() override;

  // Published properties.
  std::string DefFontName = "Times New Roman";
  std::string GetDefPreFontName() const { return FDefPreFontName; }
  void SetDefPreFontName(const std::string& value);
  int32_t GetDefFontSize() const { return FDefFontSize; }
  void SetDefFontSize(int32_t value) { FDefFontSize = value; }
  TColor DefFontColor = clBtnText;
  TColor GetDefHotSpotColor() const { return FDefHotSpotColor; }
  void SetDefHotSpotColor(TColor value);
  TColor GetDefVisitedLinkColor() const { return FDefVisitedLinkColor; }
  void SetDefVisitedLinkColor(TColor value);
  TColor GetDefOverLinkColor() const { return FDefOverLinkColor; }
  void SetDefOverLinkColor(TColor value);
  TColor GetDefBackground() const { return FDefBackground; }
  void SetDefBackground(TColor value);
  uint8_t CharSet = 1; // DEFAULT_CHARSET
  int32_t MarginWidth = 10;
  int32_t MarginHeight = 5;
  TScrollStyle GetScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle value);
  THTMLBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(THTMLBorderStyle value);
  THtmlControlOptions GethtOptions() const { return FOptions; }
  void SethtOptions(THtmlControlOptions value);
  int32_t GetVisitedMaxCount() const { return FVisitedMaxCount; }
  void SetVisitedMaxCount(int32_t value);
  int32_t GetImageCacheCount() const { return FImageCacheCount; }
  void SetImageCacheCount(int32_t value);
  std::string GetServerRoot() const { return FServerRoot; }
  void SetServerRoot(const std::string& value);
  double PrintMarginLeft = 2.0;
  double PrintMarginRight = 2.0;
  double PrintMarginTop = 2.0;
  double PrintMarginBottom = 2.0;
  double GetPrintScale() const { return FPrintScale; }
  void SetPrintScale(double value);
  // The text cursor; the value 2 is kept as crIBeam.
  TCursor GetCursor() const { return TControl::GetCursor(); }
  void SetCursor(TCursor value);

  // Events of loading and layout.
  TProgressEvent OnProgress;
  TProcessingEvent OnProcessing;
  TParseBeginEvent OnParseBegin;
  TNotifyEvent OnParseEnd;
  TSoundRequestEvent OnSoundRequest;
  TMetaEvent OnMeta;
  TMetaRefreshEvent OnMetaRefresh;
  TLinkEvent OnLink;
  TIncludeHandler OnInclude;

  // Forms (HtmlControlForms.cpp). The setters also hand the events to the document, whose
  // forms and controls fire them; a submission reaches OnFormSubmit through the message
  // queue (WM_USER+100), its list then belonging to the handler.
  const TFormSubmitEvent& GetOnFormSubmit() const { return FOnFormSubmit; }
  void SetOnFormSubmit(TFormSubmitEvent value);
  void SetOnObjectClick(TObjectClickEvent value);
  void SetOnObjectFocus(ThtObjectEvent value);
  void SetOnObjectBlur(ThtObjectEvent value);
  void SetOnObjectChange(ThtObjectEvent value);
  void SetOnFileBrowse(TFileBrowseEvent value);
  // The document's submit callback: keeps the submission (replacing one still waiting)
  // and posts WM_USER+100; without OnFormSubmit the list is dropped.
  void QueueFormSubmit(TObject* sender, const std::string& action, const std::string& target,
                       const std::string& encType, const std::string& method,
                       std::unique_ptr<TStringList> results);
  // Fires OnFormSubmit with the waiting submission.
  void DeliverFormSubmit();
  // A form control took the focus: the page scrolls it to the middle of the panel unless
  // its line is in view.
  void ScrollIntoView(TObject* obj);
  // The mouse moved over a control's window (X, Y relative to it): OnMouseMove fires.
  void HandleControlMouseMove(TFormControlObj* sender, TShiftState shift, int32_t x, int32_t y);
  // Printing (HtmlControlPrint.cpp). PrintPages prints the document page by page onto
  // Printer: a copy laid out for the paper, cut at line boundaries, with the header and
  // footer events on every page and the table parts a split table asks for. Answers the
  // number of pages printed; 0 while processing or for an empty document. MeasureOnly lays
  // out and measures but paints no text.
  int32_t PrintPages(TPrintRecorder* printer, bool measureOnly);
  // A hidden viewer for HTML headers and footers with this viewer's defaults.
  THtmlControl* CreateHeaderFooterViewer();
  TPagePrinted OnPrintHeader;
  TPagePrinted OnPrintFooter;
  ThtmlPagePrinted OnPrintHTMLHeader;
  ThtmlPagePrinted OnPrintHTMLFooter;
  TPageNotifyEvent PrintPageNotify;
  TNotifyEvent OnPrinting; // never fired
  TNotifyEvent OnPrinted;  // never fired
  int32_t PrintPageNumber = 0;
  // The part record of the table being split over printed pages; set by the table.
  TTablePartRec* CurrentTablePart = nullptr;

  // State read by the paint panel, the bars, the tools and the tests.
  TSectionList* GetDocument() const { return FDocument; }
  TPaintPanel* GetPaintPanel() const { return FPaintPanel; }
  TPanel* GetBorderPanel() const { return FBorderPanel; }
  T32ScrollBar* GetVScrollBar() const { return FVScrollBar; }
  TScrollBar* GetHScrollBar() const { return FHScrollBar; }
  TStringList* GetVisitedList() const { return FVisited.get(); }
  TStringBitmapList* GetImageCache() const { return FImageCache.get(); }
  // The largest horizontal position + panel width: the horizontal bar's range.
  int32_t HScrollMax() const;

  std::string CurrentFileName;
  uint8_t LoadKind = 0;
  std::string SourceText;
  std::string DocumentTitle;
  std::string DocumentBase;
  std::string DocumentBaseTarget;
  int32_t DocHeight = 0;
  int32_t DocWidth = 0;
  int32_t ScrollBarWidth = 0;
  bool Processing = false;
  bool LayoutBusy = false;
  bool Constructing = false;
  bool FixedBackground = false;
  int32_t RefreshDelay = 0;
  std::string RefreshUrl;
  int32_t CaretPosition = 0;
  int32_t SelectionAnchor = -1;
  bool OwnsImageCache = false;
  std::string CurrentUrl;
  std::string CurrentTarget;
  std::string CurrentTitle;
  std::u16string CurrentLinkText;
  POINT CurrentLinkOrigin{0, 0};
  TStringList* GetCurrentLinkAttributes() const { return FLinkAttributes.get(); }
  bool Panning = false;
  int32_t PanStartY = 0;
  bool AutoScrolling = false;
  bool LeftButtonDown = false;
  bool DragSelecting = false;
  bool LinkFollowed = false;
  TTimer* GetHotSpotTimer() const { return FHotSpotTimer; }

protected:
  // Makes the windows and stacks the children: the border panel at the bottom, the paint
  // panel above it, the bars on top.
  void CreateHandle() override;
  void WndProc(TMessage& message) override;
  void PaintWindow(HDC dc) override;
  void DoEnter() override;
  void DoExit() override;
  void KeyDown(WORD& key, TShiftState shift) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) override;

public:
  // The viewer's screen palette when one was made (palette-based screens), else the
  // framework's answer; either way the control is invalidated so that it is drawn again
  // with the palette now in force.
  HPALETTE GetPalette() override;

private:
  friend class TPaintPanel;
  friend class T32ScrollBar;

  void SetProcessing(bool value);
  // The link under a panel point (document flags guUrl, guControl, guTitle).
  uint8_t GetLinkAt(int32_t x, int32_t y, TUrlTarget*& target, TObject*& formControl,
                    std::string& title);
  // Takes over the link the mouse is on or clicked: URL, target, attributes and text.
  void TakeLink(const TUrlTarget* target);
  void CheckHotSpotLeft(TObject* sender);
  // What lies under the mouse at a panel point: the cursor, the image hovered and the link,
  // reported by OnHotSpotCovered when its URL or target changed.
  void TrackHotSpot(TShiftState shift, int32_t x, int32_t y);
  // After the content moved under a pointer resting on the panel (a scroll by the wheel,
  // a key or the bar), the hot spot follows what lies under it now.
  void RecheckHotSpot();
  void EndPanning();
  // A left press at a panel point: the selection anchor, the caret and the selection.
  void SetSelectionAnchor(int32_t x, int32_t y, TShiftState shift);
  void AutoScrollLoop();
  void LoadWithHistory(const std::string& fileName, uint8_t kind);
  void PrepareLoad();
  void FinishLoad();
  void AgeImageCache();
  // Scrolls to the anchor, or to the top for a new file name; the shared end of a load.
  void PositionAfterLoad(const std::string& anchor, const std::string& oldFile);
  // LoadHtmlFile up to the refresh event, under the hourglass cursor.
  void LoadFileShown(const std::string& fileName, uint8_t kind);
  void HandleMeta(TObject* sender, const std::string& httpEq, const std::string& name,
                  const std::string& content);
  THtmlParseEvents ParseEvents();
  void FormatAt(int32_t width);
  int32_t BorderTotal() const { return FBorderStyle == THTMLBorderStyle::htNone ? 0 : 2; }
  void HandleSize();
  // Moves the view after the vertical bar moved to a new position Y (from Old).
  void VScrollTo(int32_t y, int32_t old, bool pixelStep);
  // Printing helpers (HtmlControlPrint.cpp), working on the geometry of the print running.
  struct PrintState;
  void PaintPrintBackground(PrintState& ps, TCanvas* canvas, int32_t left, int32_t top,
                            int32_t width, int32_t height);
  void DrawPrintBackground(TCanvas* canvas, TSectionList* doc, const RECT& area, int32_t x0,
                           int32_t y0, int32_t areaWidth, int32_t areaHeight);
  void BlankPageRemainder(PrintState& ps, TCanvas* canvas, int32_t b);
  void DrawPageColumn(PrintState& ps, TCanvas* canvas);
  void PrintHeaderFooter(PrintState& ps, TCanvas* canvas, bool isFooter, THtmlControl* hfViewer,
                         const ThtmlPagePrinted& event, bool& stopPrinting);

  TPanel* FBorderPanel;
  TPaintPanel* FPaintPanel;
  T32ScrollBar* FVScrollBar;
  TScrollBar* FHScrollBar;
  TSectionList* FDocument;
  TTimer* FHotSpotTimer;
  std::unique_ptr<TStringList> FVisited;
  std::unique_ptr<TStringList> FLinkAttributes;
  std::unique_ptr<TStringList> FHistory;
  std::unique_ptr<TStringList> FHistoryTitles;
  std::unique_ptr<TFreeList> FHistoryPositions;
  int32_t FHistoryMaxCount = 0;
  int32_t FHistoryIndex = 0;
  bool FNoSelect = false;
  std::unique_ptr<TStringBitmapList> FImageCache;
  std::string FBase; // the viewer's own base, empty after every reset
  std::string FDefPreFontName = "Courier New";
  int32_t FDefFontSize = 12;
  TColor FDefHotSpotColor = clBlue;
  TColor FDefVisitedLinkColor = clPurple;
  TColor FDefOverLinkColor = clBlue;
  TColor FDefBackground = clBtnFace;
  TFormSubmitEvent FOnFormSubmit;
  struct PendingSubmission {
    std::string action, target, encType, method;
    std::unique_ptr<TStringList> results;
  };
  std::unique_ptr<PendingSubmission> FPendingSubmission;
  TScrollStyle FScrollBars = TScrollStyle::ssBoth;
  THTMLBorderStyle FBorderStyle = THTMLBorderStyle::htFocused;
  THtmlControlOptions FOptions = htPrintTableBackground | htPrintMonochromeBlack;
  int32_t FVisitedMaxCount = 50;
  int32_t FImageCacheCount = 5;
  std::string FServerRoot;
  double FPrintScale = 1.0;
};

// ---------------------------------------------------------------------------
// Background placement, shared by the screen and the printed background

// The first tile (X, Y) and the end coordinates (X2, Y2) of a background image of IW x IH
// placed by Position in an area of AW x AH whose origin is at (X0, Y0) of the clip
// rectangle's coordinates. A repeated axis starts at or above (left of) the clip rectangle
// and ends at its far edge; a single tile that meets the clip rectangle ends one pixel
// after its start, one that misses it where it starts (nothing drawn).
void ComputeBackgroundTiles(int32_t& x, int32_t& y, int32_t& x2, int32_t& y2, int32_t iw,
                            int32_t ih, int32_t aw, int32_t ah,
                            const std::array<BackgroundPlacement, 2>& position, const RECT& clip,
                            int32_t x0, int32_t y0);
// Fills Clip with Colour, then draws the image at every tile from (X, Y) while below (X2,
// Y2) in steps of IW and IH: the animated image's current frame, else the bitmap through
// its mask (when it has one) or copied.
void PaintBackgroundTiles(TCanvas* canvas, const RECT& clip, int32_t x, int32_t y, int32_t x2,
                          int32_t y2, TBitmap* bitmap, TBitmap* mask, TGIFImage* animated,
                          int32_t iw, int32_t ih, TColor colour);
