// Loading a document into the viewer: from a string or a file (HTML, plain text or an
// image), the defaults handed to the document before each parse, the title and base the
// parse found, meta refresh, the image cache's ageing, images on and off, and resetting
// the viewer to an empty document.
#include "htmlview/HtmlControl.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"

#include <utility>

namespace {

// Splits a reference at its first "#": the name before it and the anchor after it.
void SplitReference(const std::string& reference, std::string& name, std::string& anchor) {
  // A reference such as "a.htm#top#x" gives the name "a.htm" and the anchor "top#x". Without a "#"
  // the anchor is cleared, so the caller's string keeps no earlier value.
  const size_t hash = reference.find('#');
  if (hash == std::string::npos) {
    name = reference;
    anchor.clear();
  } else {
    name = reference.substr(0, hash);
    anchor = reference.substr(hash + 1);
  }
}

// The whole of a file, read with others allowed to read it too.
std::string ReadWholeFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  std::string text(static_cast<size_t>(stream.GetSize()), '\0');
  if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  return text;
}

// Sets the screen cursor and puts the old one back on every way out.
class TScreenCursorHold {
public:
  explicit TScreenCursorHold(TCursor cursor) : FSaved(Screen->GetCursor()) {
    Screen->SetCursor(cursor);
  }
  ~TScreenCursorHold() { Screen->SetCursor(FSaved); }
  // A copy would put the saved cursor back a second time, perhaps after another hold had set its
  // own.
  TScreenCursorHold(const TScreenCursorHold&) = delete;
  TScreenCursorHold& operator=(const TScreenCursorHold&) = delete;

private:
  TCursor FSaved;
};

} // namespace

// Takes the handlers as they stand at the time of the call. Meta tags go through HandleMeta, which
// passes them to OnMeta and also notes a refresh. Two of the functions capture this, so the result
// must not outlive the viewer.
THtmlParseEvents THtmlControl::ParseEvents() {
  THtmlParseEvents events;
  events.onLink = OnLink;
  events.onMeta = [this](TObject* sender, const std::string& httpEq, const std::string& name,
                         const std::string& content) { HandleMeta(sender, httpEq, name, content); };
  events.onSoundRequest = OnSoundRequest;
  events.onInclude = OnInclude;
  events.onScript = OnScript;
  events.onStreamRequest = OnhtStreamRequest;
  events.onObjectTag = OnObjectTag;
  events.expandUrlName = [this](const std::string& url) { return ExpandUrlName(url); };
  events.marginWidth = MarginWidth;
  events.marginHeight = MarginHeight;
  return events;
}

void THtmlControl::LoadHtmlString(const std::string& source, const std::string& reference) {
  // LoadDocument has the same guard, but without this one a RefreshDelay left from the last load
  // would raise OnMetaRefresh again.
  if (Processing) return;
  LoadDocument(source, reference, false);
  if (RefreshDelay > 0 && OnMetaRefresh) OnMetaRefresh(this, RefreshDelay, RefreshUrl);
}

void THtmlControl::LoadDocument(const std::string& source, const std::string& reference,
                                bool plainText) {
  if (Processing) return;
  SetProcessing(true);
  // HandleMeta sets this during the parse; clearing it first keeps a page without a refresh from
  // inheriting the delay of the page before.
  RefreshDelay = 0;
  std::string name, anchor;
  SplitReference(reference, name, anchor);
  // While this is set, Paint and PaintDocument return without drawing, so a half-parsed document
  // does not reach the screen.
  LayoutBusy = true;
  auto finish = [this] {
    ProgressEnd();
    SetProcessing(false);
    LayoutBusy = false;
  };
  try {
    // Kept from before the name changes, since PositionAfterLoad compares the two to tell a reload
    // from a new document.
    const std::string oldFile = CurrentFileName;
    CurrentFileName = name.empty() ? std::string() : ExpandFileName(name);
    LoadKind = plainText ? 1 : 0;
    FDocument->ProgressBase = 75;
    ProgressStart();
    PrepareLoad();
    CaretPosition = 0;
    SelectionAnchor = -1;
    if (OnSoundRequest) OnSoundRequest(this, "", 0, true);
    SourceText = source;
    if (OnParseBegin) OnParseBegin(this, SourceText);
    if (plainText)
      ParsePlainText(SourceText, FDocument);
    else
      ParseHtmlDocument(SourceText, FDocument, ParseEvents());
    FinishLoad();
    MarkVisitedLinks();
    PositionAfterLoad(anchor, oldFile);
    FPaintPanel->Invalidate();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void THtmlControl::LoadHtmlFile(const std::string& fileName, uint8_t kind) {
  LoadFileShown(fileName, kind);
  if (RefreshDelay > 0 && OnMetaRefresh) OnMetaRefresh(this, RefreshDelay, RefreshUrl);
}

// Kind 0 is parsed as HTML and 1 as plain text; a higher kind names an image, shown through a
// one-tag page built here with no parse handlers.
void THtmlControl::LoadFileShown(const std::string& fileName, uint8_t kind) {
  TScreenCursorHold cursor(crHourGlass);
  std::string name, anchor;
  SplitReference(fileName, name, anchor);
  RefreshDelay = 0;
  SetProcessing(true);
  auto finish = [this] {
    LayoutBusy = false;
    ProgressEnd();
    SetProcessing(false);
  };
  // Tested before PrepareLoad clears anything, so a missing file leaves the shown document and
  // CurrentFileName as they were.
  if (!FileExists(name)) {
    finish();
    throw EInOutError("Can't locate file: " + name);
  }
  std::string oldFile = CurrentFileName;
  try {
    FDocument->ProgressBase = 75;
    ProgressStart();
    LayoutBusy = true;
    PrepareLoad();
    CaretPosition = 0;
    SelectionAnchor = -1;
    CurrentFileName = ExpandFileName(name);
    LoadKind = kind;
    SourceText = kind > 1 ? std::string() : ReadWholeFile(name);
    if (OnParseBegin) OnParseBegin(this, SourceText);
    if (kind == 0) {
      if (OnSoundRequest) OnSoundRequest(this, "", 0, true);
      ParseHtmlDocument(SourceText, FDocument, ParseEvents());
    } else if (kind == 1) {
      ParsePlainText(SourceText, FDocument);
    } else {
      ParseHtmlDocument("<img src=\"" + name + "\">", FDocument, THtmlParseEvents());
    }
    FinishLoad();
    MarkVisitedLinks();
    PositionAfterLoad(anchor, oldFile);
    FPaintPanel->Invalidate();
  } catch (...) {
    // What was built is shown before the failure is passed on.
    try {
      FinishLoad();
      MarkVisitedLinks();
      PositionAfterLoad(anchor, oldFile);
      // FinishLoad has switched LayoutBusy off by now, so this draws at once, before the exception
      // reaches the caller.
      FPaintPanel->Repaint();
    } catch (...) {
    }
    finish();
    // The inner handler has ended, so this passes on the first failure and not one raised while
    // showing the partial document.
    throw;
  }
  finish();
}

// An anchor that is found decides the position. Otherwise a reload of the same named file keeps
// its scroll position, while another file, or a document without a name, starts at the top left.
void THtmlControl::PositionAfterLoad(const std::string& anchor, const std::string& oldFile) {
  if (!anchor.empty() && ScrollToAnchor(anchor)) return;
  if (CurrentFileName.empty() || CurrentFileName != oldFile) {
    ScrollToY(0);
    SetHScrollPos(0);
  }
}

void THtmlControl::PrepareLoad() {
  if (!FImageCache) {
    FImageCache = std::make_unique<TStringBitmapList>();
    FImageCache->SetSorted(true);
    FImageCache->SetMaxAge(FImageCacheCount);
    // Marks the cache as the viewer's own, which is what allows ResetDocument to empty it.
    OwnsImageCache = true;
    FDocument->ImageCache = FImageCache.get();
  }
  FDocument->Clear();
  AgeImageCache();
  FDocument->ApplyDefaults(DefFontName, FDefPreFontName, FDefFontSize, DefFontColor,
                           FDefHotSpotColor, FDefVisitedLinkColor, FDefOverLinkColor,
                           FDefBackground, (FOptions & htOverLinksActive) != 0,
                           (FOptions & htNoLinkUnderline) == 0, CharSet, MarginHeight, MarginWidth);
}

void THtmlControl::AgeImageCache() {
  if (FImageCache) FImageCache->AgeEntries();
}

// Reads the results the last parse left in HtmlParse, so it must run before another parse.
// OnParseEnd sees the new title and base, but the layout has not been done yet.
void THtmlControl::FinishLoad() {
  DocumentTitle = UTF8Encode(HtmlParse.title);
  DocumentBase = HtmlParse.base.empty() ? FBase : HtmlParse.base;
  DocumentBaseTarget = HtmlParse.baseTarget;
  if (OnParseEnd) OnParseEnd(this);
  LayoutBusy = true;
  try {
    FDocument->LoadBackgroundImage();
    LayoutDocument();
  } catch (...) {
    LayoutBusy = false;
    throw;
  }
  LayoutBusy = false;
}

void THtmlControl::HandleMeta(TObject*, const std::string& httpEq, const std::string& name,
                              const std::string& content) {
  if (OnMeta) OnMeta(this, httpEq, name, content);
  if (!OnMetaRefresh || CompareText(httpEq, "refresh") != 0) return;
  const size_t semicolon = content.find(';');
  // For "5; url=next.htm" the text before the semicolon gives 5; a bare "5" is read whole. Text
  // that is not a number gives -1 and the tag is ignored.
  const int32_t delay = StrToIntDef(content.substr(0, semicolon), -1);
  if (delay < 0) return;
  // Zero becomes 1 because the load methods raise OnMetaRefresh just for delays above zero.
  RefreshDelay = delay == 0 ? 1 : delay;
  // The search runs on a lower-case copy, but the address is cut from the original and keeps its
  // case: "5; URL=Next.htm" matches at 3 and gives "Next.htm" from 7.
  const size_t url = LowerCase(content).find("url=");
  RefreshUrl = url == std::string::npos ? std::string() : content.substr(url + 4);
}

void THtmlControl::ResetDocument() {
  if (Processing) return;
  FHotSpotTimer->SetEnabled(false);
  FDocument->Clear();
  // Done after the document's sections are cleared, and skipped for a cache the viewer does not
  // own.
  if (OwnsImageCache && FImageCache) FImageCache->Clear();
  FDocument->ApplyDefaults(DefFontName, FDefPreFontName, FDefFontSize, DefFontColor,
                           FDefHotSpotColor, FDefVisitedLinkColor, FDefOverLinkColor,
                           FDefBackground, (FOptions & htOverLinksActive) != 0,
                           (FOptions & htNoLinkUnderline) == 0, CharSet, MarginHeight, MarginWidth);
  DocumentBase.clear();
  FBase.clear();
  DocumentBaseTarget.clear();
  DocumentTitle.clear();
  DocHeight = 0;
  FVScrollBar->SetRangeMax(0);
  FVScrollBar->SetVisible(false);
  FVScrollBar->SetHeight(FPaintPanel->GetHeight());
  FHScrollBar->SetVisible(false);
  CaretPosition = 0;
  SelectionAnchor = -1;
  if (OnSoundRequest) OnSoundRequest(this, "", 0, true);
  Invalidate();
}

bool THtmlControl::GetViewImages() const {
  return FDocument->ImagesOn;
}

void THtmlControl::SetViewImages(bool value) {
  if (value == FDocument->ImagesOn || Processing) return;
  TScreenCursorHold cursor(crHourGlass);
  SetProcessing(true);
  try {
    FDocument->ImagesOn = value;
    if (FDocument->GetCount() > 0) {
      FDocument->LoadBackgroundImage();
      // Read before the layout and set again after it, because images coming or going change the
      // heights above the reader's place.
      const int64_t position = GetDocPosition();
      LayoutDocument();
      SetDocPosition(position);
      Invalidate();
    }
  } catch (...) {
    // Left on, this flag would make later calls to LoadDocument and ResetDocument return without
    // doing anything.
    SetProcessing(false);
    throw;
  }
  SetProcessing(false);
}
