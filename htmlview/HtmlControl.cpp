// The viewer control's construction and destruction, its published properties, the
// visited list, the progress and processing notifications and its own messages.
#include "htmlview/HtmlControl.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinUser.h"

#include <algorithm>
#include <unordered_set>

// ---------------------------------------------------------------------------
// Construction

THtmlControl::THtmlControl(TComponent* owner) : TWinControl(owner) {
  // Constructing stays set until the constructor's last line: the child, document and timer
  // pointers have no default value, so nothing that runs in between may rely on them.
  Constructing = true;
  ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  SetBounds(FLeft, FTop, 150, 150);
  SetCursor(crIBeam);
  InstallViewerCursors();

  FBorderPanel = new TPanel(this);
  FBorderPanel->SetBevelOuter(TBevelCut::bvNone);
  FBorderPanel->SetBevelInner(TBevelCut::bvNone);
  FBorderPanel->SetAlign(TAlign::alClient);
  FBorderPanel->SetParentColor(false);
  FBorderPanel->SetParent(this);

  // The first argument is the owner, the second the viewer that the panel works for; the vertical
  // bar below takes the same pair.
  FPaintPanel = new TPaintPanel(this, this);
  FPaintPanel->SetBevelOuter(TBevelCut::bvNone);
  FPaintPanel->SetBevelInner(TBevelCut::bvNone);
  FPaintPanel->SetParentFont(false);
  // One pixel is left free on every side for the focus frame: 1 + 148 + 1 fills the initial 150.
  FPaintPanel->SetBounds(1, 1, 148, 148);
  FPaintPanel->SetParent(this);
  FPaintPanel->OnPaintDocument = [this](TObject* sender) { PaintDocument(sender); };
  FPaintPanel->ControlStyle |= csDoubleClicks;
  FPaintPanel->OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int x,
                                    int y) { PanelMouseDown(sender, button, shift, x, y); };
  FPaintPanel->OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) {
    PanelMouseMove(sender, shift, x, y);
  };
  FPaintPanel->OnMouseUp = [this](TObject* sender, TMouseButton button, TShiftState shift, int x,
                                  int y) { PanelMouseUp(sender, button, shift, x, y); };

  // No OnScroll is assigned here, unlike for the horizontal bar: this bar handles its own scroll
  // messages and moves the document through its viewer pointer.
  FVScrollBar = new T32ScrollBar(this, this);
  FVScrollBar->SetKind(TScrollBarKind::sbVertical);
  FVScrollBar->SmallChange = 16;
  FVScrollBar->SetVisible(false);
  FVScrollBar->SetTabStop(false);
  FVScrollBar->SetParent(this);
  // The vertical bar's own width is kept and reused below as the horizontal bar's height, so both
  // bars are equally thick.
  ScrollBarWidth = FVScrollBar->GetWidth();

  FHScrollBar = new TScrollBar(this);
  FHScrollBar->SetKind(TScrollBarKind::sbHorizontal);
  FHScrollBar->SmallChange = 15;
  FHScrollBar->OnScroll = [this](TObject* sender, TScrollCode code, int32_t& pos) {
    HScrollChanging(sender, code, pos);
  };
  FHScrollBar->SetVisible(false);
  FHScrollBar->SetTabStop(false);
  FHScrollBar->SetHeight(ScrollBarWidth);
  FHScrollBar->SetParent(this);

  // The callbacks below capture the viewer as a raw pointer, so the document must not outlive it;
  // the destructor deletes it explicitly.
  FDocument = new TSectionList(this);
  FDocument->PaintPanel = FPaintPanel;
  FDocument->OnBackgroundChange = [this] { DocumentBackgroundChanged(); };
  FDocument->OnProgress = [this](int32_t percent) { ProgressStep(percent); };
  FDocument->OnInvalidate = [this] { FPaintPanel->Invalidate(); };
  FDocument->ExpandUrlName = [this](const std::string& name) { return ExpandUrlName(name); };
  FDocument->ImagesOn = true;
  FDocument->OnControlEnter = [this](TFormControlObj* control) { ScrollIntoView(control); };
  FDocument->OnControlMouseMove = [this](TFormControlObj* control, TShiftState shift, int32_t x,
                                         int32_t y) {
    HandleControlMouseMove(control, shift, x, y);
  };
  FDocument->OnControlKeyDown = [this](WORD& key, TShiftState shift) { KeyDown(key, shift); };

  FDocument->HotSpotColor = FDefHotSpotColor;
  FDocument->VisitedLinkColor = FDefVisitedLinkColor;
  FDocument->OverLinkColor = FDefOverLinkColor;
  FDocument->PreFont = FDefPreFontName;
  // Needs both the document and the paint panel, and works only because Processing is still false
  // here.
  SetDefBackground(FDefBackground);
  // Passes the default options on to the new document, which otherwise would not know them.
  SethtOptions(FOptions);

  FHistory = std::make_unique<TStringList>();
  FHistoryTitles = std::make_unique<TStringList>();
  FHistoryPositions = std::make_unique<TFreeList>();
  FVisited = std::make_unique<TStringList>();
  FLinkAttributes = std::make_unique<TStringList>();
  FHotSpotTimer = new TTimer(this);
  // Made disabled, so no tick can arrive until the hot spot code switches the timer on.
  FHotSpotTimer->SetEnabled(false);
  FHotSpotTimer->SetInterval(200);
  FHotSpotTimer->SetOnTimer([this](TObject* sender) { CheckHotSpotLeft(sender); });
  Constructing = false;
}

// The order matters: first the flags, the paint callback and the timer are silenced, then the
// document is emptied while its image cache is still attached, and only then are cache and
// document let go.
THtmlControl::~THtmlControl() {
  // Paints and size changes that arrive while the children go find nothing to do.
  LayoutBusy = true;
  Processing = true;
  Constructing = true;
  FPaintPanel->OnPaintDocument = nullptr;
  FHotSpotTimer->SetEnabled(false);
  FDocument->Clear();
  // Cleared before the cache can be freed, so the document's own destructor finds no dangling
  // pointer.
  FDocument->ImageCache = nullptr;
  if (OwnsImageCache) FImageCache.reset();
  delete FDocument;
  FDocument = nullptr;
}

// ---------------------------------------------------------------------------
// Properties

void THtmlControl::SetDefPreFontName(const std::string& value) {
  // Compares with the document's font and ignores case: setting "courier new" over "Courier New"
  // changes nothing, not even the stored spelling.
  if (CompareText(value, FDocument->PreFont) == 0) return;
  FDefPreFontName = value;
  FDocument->PreFont = value;
}

void THtmlControl::SetDefHotSpotColor(TColor value) {
  FDefHotSpotColor = value;
  FDocument->HotSpotColor = value;
}

void THtmlControl::SetDefVisitedLinkColor(TColor value) {
  FDefVisitedLinkColor = value;
  FDocument->VisitedLinkColor = value;
}

void THtmlControl::SetDefOverLinkColor(TColor value) {
  FDefOverLinkColor = value;
  FDocument->OverLinkColor = value;
}

void THtmlControl::SetDefBackground(TColor value) {
  // A colour set while processing is dropped, not deferred: the getter goes on returning the old
  // one.
  if (Processing) return;
  FDefBackground = value;
  FDocument->SetBackgroundColor(value);
  FPaintPanel->SetColor(value);
  Invalidate();
}

void THtmlControl::SetScrollBars(TScrollStyle value) {
  if (value == FScrollBars) return;
  FScrollBars = value;
  // Without a window the new style is only stored; there is nothing to lay out yet.
  if (!HandleAllocated()) return;
  SetProcessing(true);
  try {
    LayoutDocument();
  } catch (...) {
    // Processing must be cleared before the exception travels on, or later loads and layouts would
    // be ignored for good.
    SetProcessing(false);
    throw;
  }
  SetProcessing(false);
  Invalidate();
}

void THtmlControl::SetBorderStyle(THTMLBorderStyle value) {
  FBorderStyle = value;
  UpdateFocusFrame();
}

void THtmlControl::SethtOptions(THtmlControlOptions value) {
  FOptions = value;
  if (!FDocument) return;
  FDocument->OverLinksActive = (value & htOverLinksActive) != 0;
  // Either option turns table backgrounds on. With the defaults (4 + 16 = 20), 20 & 12 is 4, so
  // table backgrounds print, while 20 & 8 is 0, so the page background does not.
  FDocument->PrintTableBackground = (value & (htPrintTableBackground | htPrintBackground)) != 0;
  FDocument->PrintBackground = (value & htPrintBackground) != 0;
  FDocument->PrintMonochromeBlack = (value & htPrintMonochromeBlack) != 0;
  FDocument->ShowDummyCaret = (value & htShowDummyCaret) != 0;
  FDocument->NoFocusRect = (value & htNoFocusRect) != 0;
}

void THtmlControl::SetImageCacheCount(int32_t value) {
  // 25 becomes 20 and -3 becomes 0. The count is stored even when no cache exists yet.
  FImageCacheCount = std::clamp(value, 0, 20);
  if (FImageCache) FImageCache->SetMaxAge(FImageCacheCount);
}

void THtmlControl::SetServerRoot(const std::string& value) {
  FServerRoot = ExcludeTrailingPathDelimiter(Trim(value));
}

void THtmlControl::SetPrintScale(double value) {
  FPrintScale = std::clamp(value, 0.125, 8.0);
}

void THtmlControl::SetCursor(TCursor value) {
  TControl::SetCursor(value == 2 ? crIBeam : value);
}

std::string THtmlControl::ExpandUrlName(const std::string& name) {
  // Virtual: an override changes both what the document asks for and the URLs compared with the
  // visited list.
  return name;
}

// ---------------------------------------------------------------------------
// Visited links

namespace {

// The URL of a link run as the visited list holds it: a same-page reference ("#name")
// prefixed with the file shown, any other expanded by the viewer.
std::string AbsoluteRunUrl(THtmlControl* viewer, const TFontObj* run) {
  // With "a.htm" shown, "#top" becomes "a.htm#top", so equal anchors in different files stay
  // distinct.
  const std::string url = run->RunUrl();
  if (!url.empty() && url[0] == '#') return viewer->CurrentFileName + url;
  return viewer->ExpandUrlName(url);
}

} // namespace

// Keeps the list ordered from newest to oldest without duplicates; a maximum of 0 switches it off.
void THtmlControl::MarkVisited(const std::string& url) {
  if (FVisitedMaxCount == 0) return;
  if (FVisited->GetCount() > 0 && FVisited->Get(0) == url) return;
  int32_t found = -1;
  // Starts at 1 because the head was compared just above.
  for (int32_t i = 1; i < FVisited->GetCount(); ++i)
    if (FVisited->Get(i) == url) {
      found = i;
      break;
    }
  if (found > 0) {
    // Deleted before the insertion, which would shift the index by one. Marking c in a, b, c gives
    // c, a, b.
    FVisited->Delete(found);
    FVisited->Insert(0, url);
    return;
  }
  bool changed = false;
  for (int32_t i = 0; i < FDocument->Links.GetCount(); ++i) {
    auto* run = static_cast<TFontObj*>(FDocument->Links.Get(i));
    if (!run->IsVisited && AbsoluteRunUrl(this, run) == url) {
      run->SetVisited(true);
      changed = true;
    }
  }
  FVisited->Insert(0, url);
  // Trims from the tail, so the oldest go first: with a maximum of 50, the 51st entry pushes out
  // one.
  while (FVisited->GetCount() > FVisitedMaxCount)
    FVisited->Delete(FVisited->GetCount() - 1);
  if (changed) FPaintPanel->Invalidate();
}

void THtmlControl::MarkVisitedLinks() {
  if (FVisited->GetCount() == 0) return;
  // CompareText ignores the case of ASCII letters only: so do these keys.
  std::unordered_set<std::string> visited;
  for (int32_t i = 0; i < FVisited->GetCount(); ++i)
    visited.insert(LowerCase(FVisited->Get(i)));
  for (int32_t i = 0; i < FDocument->Links.GetCount(); ++i) {
    auto* run = static_cast<TFontObj*>(FDocument->Links.Get(i));
    // Only ever switches runs to visited, and requests no repaint itself.
    if (visited.count(LowerCase(AbsoluteRunUrl(this, run)))) run->SetVisited(true);
  }
}

void THtmlControl::SetVisitedMaxCount(int32_t value) {
  value = std::max(value, 0);
  if (value == FVisitedMaxCount) return;
  FVisitedMaxCount = value;
  // A lower maximum shortens the list but leaves links already marked as they are; only 0 unmarks
  // them.
  if (value > 0) {
    while (FVisited->GetCount() > value)
      FVisited->Delete(FVisited->GetCount() - 1);
    return;
  }
  FVisited->Clear();
  for (int32_t i = 0; i < FDocument->Links.GetCount(); ++i)
    static_cast<TFontObj*>(FDocument->Links.Get(i))->SetVisited(false);
  Invalidate();
}

// ---------------------------------------------------------------------------
// Progress and processing

void THtmlControl::ProgressStart() {
  if (OnProgress) OnProgress(this, TProgressStage::psStarting, 0);
}

void THtmlControl::ProgressStep(int32_t percent) {
  if (OnProgress) OnProgress(this, TProgressStage::psRunning, percent);
}

void THtmlControl::ProgressEnd() {
  if (OnProgress) OnProgress(this, TProgressStage::psEnding, 100);
}

void THtmlControl::SetProcessing(bool value) {
  // OnProcessing fires only on a real change, and after the field is set, so a handler reads the
  // new state.
  if (value == Processing) return;
  Processing = value;
  if (OnProcessing) OnProcessing(this, value);
}

// ---------------------------------------------------------------------------
// Messages

void THtmlControl::CreateHandle() {
  TWinControl::CreateHandle();
  FBorderPanel->SendToBack();
  FPaintPanel->BringToFront();
  FVScrollBar->BringToFront();
  FHScrollBar->BringToFront();
}

void THtmlControl::WndProc(TMessage& message) {
  switch (message.Msg) {
  case WM_GETDLGCODE:
    // Makes the dialog manager pass arrow keys to the viewer instead of moving the focus with
    // them.
    message.Result = DLGC_WANTARROWS;
    return;
  case WM_HTML_AUTOSCROLL:
    AutoScrollLoop();
    return;
  case WM_HTML_FOLLOWLINK:
    FollowLink();
    return;
  case WM_SIZE:
    // The base class goes first, so that HandleSize works with the new size.
    TWinControl::WndProc(message);
    HandleSize();
    return;
  // Posted by QueueFormSubmit, so OnFormSubmit runs from the message loop and not inside the form
  // control's own event.
  case WM_USER + 100:
    DeliverFormSubmit();
    return;
  default:
    TWinControl::WndProc(message);
  }
}

void THtmlControl::DoEnter() {
  TWinControl::DoEnter();
  UpdateFocusFrame();
}

void THtmlControl::DoExit() {
  TWinControl::DoExit();
  UpdateFocusFrame();
}
