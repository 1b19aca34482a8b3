// The HTML viewer control in form files.
#include "htmlview/HtmlControlFormClass.h"

#include "htmlview/HtmlControl.h"
#include "htmlview/HtmlLayout.h"
#include "platform/framework/FormFiles.h"

#include <mutex>

namespace {

// An event the viewer keeps in its document: read there and, for those without a setter
// of the viewer's own, written there.
template <class E>
struct Document {
  // Which of the document's events is meant, as a pointer to member. The instance holds no
  // document, so one object serves whichever viewer it is called with.
  E TSectionList::*Event;
  // Reading goes through GetDocument on each call. The reference returned points at the document's
  // own event, not at a copy kept by the viewer.
  const E& operator()(THtmlControl* h) const { return h->GetDocument()->*Event; }
  // The value arrives by value and is moved into the document, so what the caller passed stays
  // with the caller unless it was moved in.
  void operator()(THtmlControl* h, E value) const { h->GetDocument()->*Event = std::move(value); }
};
// Spelt out for compilers that deduce no aggregate's arguments (clang before 17).
template <class E>
Document(E TSectionList::*) -> Document<E>;

// Builds the table that ties each published name to a way of reading and writing it: a plain
// field, a getter with a setter, or a Document accessor. OnFileBrowse, for example, is read
// through Document and written through SetOnFileBrowse, while OnPanelCreate uses Document for
// both. The quoted names are what form files refer to, so a C++ member can be renamed freely but
// its string cannot.
void RegisterClass() {
  // The framework's classes come first, because the builder below names TWinControl's class
  // information as the parent.
  RegisterFrameworkClasses();
  using T = THtmlControl;
  // The whole description is one chained expression, and Register closes it once the members are
  // in place. DefFontColor passes its field twice, since NamedInteger is given one way to read and
  // one to write and the field serves as both.
  TClassBuilder<T>("THtmlControl", ClassInfoOfType<TWinControl>())
      .Creatable()
      .String("DefFontName", &T::DefFontName)
      .String("DefPreFontName", &T::GetDefPreFontName, &T::SetDefPreFontName)
      .Integer("DefFontSize", &T::GetDefFontSize, &T::SetDefFontSize)
      .NamedInteger("DefFontColor", ColorIdents(), &T::DefFontColor, &T::DefFontColor)
      .NamedInteger("DefHotSpotColor", ColorIdents(), &T::GetDefHotSpotColor,
                    &T::SetDefHotSpotColor)
      .NamedInteger("DefVisitedLinkColor", ColorIdents(), &T::GetDefVisitedLinkColor,
                    &T::SetDefVisitedLinkColor)
      .NamedInteger("DefOverLinkColor", ColorIdents(), &T::GetDefOverLinkColor,
                    &T::SetDefOverLinkColor)
      .NamedInteger("DefBackground", ColorIdents(), &T::GetDefBackground, &T::SetDefBackground)
      .Integer("CharSet", &T::CharSet)
      .Integer("MarginWidth", &T::MarginWidth)
      .Integer("MarginHeight", &T::MarginHeight)
      .Enum("ScrollBars", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, &T::GetScrollBars,
            &T::SetScrollBars)
      .Enum("BorderStyle", {"htFocused", "htNone", "htSingle"}, &T::GetBorderStyle,
            &T::SetBorderStyle)
      .Set("htOptions",
           {"htOverLinksActive", "htNoLinkUnderline", "htPrintTableBackground", "htPrintBackground",
            "htPrintMonochromeBlack", "htShowDummyCaret", "htShowVScroll", "htNoWheelMouse",
            "htNoLinkHilite", "htNoFocusRect"},
           &T::GethtOptions, &T::SethtOptions)
      .Boolean("ViewImages", &T::GetViewImages, &T::SetViewImages)
      .Boolean("NoSelect", &T::GetNoSelect, &T::SetNoSelect)
      .Integer("HistoryMaxCount", &T::GetHistoryMaxCount, &T::SetHistoryMaxCount)
      .Integer("VisitedMaxCount", &T::GetVisitedMaxCount, &T::SetVisitedMaxCount)
      .Integer("ImageCacheCount", &T::GetImageCacheCount, &T::SetImageCacheCount)
      .String("ServerRoot", &T::GetServerRoot, &T::SetServerRoot)
      .Float("PrintMarginLeft", &T::PrintMarginLeft)
      .Float("PrintMarginRight", &T::PrintMarginRight)
      .Float("PrintMarginTop", &T::PrintMarginTop)
      .Float("PrintMarginBottom", &T::PrintMarginBottom)
      .Float("PrintScale", &T::GetPrintScale, &T::SetPrintScale)
      .NamedInteger("Cursor", CursorIdents(), &T::GetCursor, &T::SetCursor)
      .Event("OnHotSpotCovered", &T::OnHotSpotCovered)
      .Event("OnHotSpotClick", &T::OnHotSpotClick)
      .Event("OnImageRequest", &T::GetOnImageRequest, &T::SetOnImageRequest)
      .Event("OnBitmapRequest", &T::GetOnBitmapRequest, &T::SetOnBitmapRequest)
      .Event("OnFormSubmit", &T::GetOnFormSubmit, &T::SetOnFormSubmit)
      .Event("OnHistoryChange", &T::OnHistoryChange)
      .Event("OnImageClick", &T::OnImageClick)
      .Event("OnImageOver", &T::OnImageOver)
      .Event("OnRightClick", &T::OnRightClick)
      .Event("OnMouseDouble", &T::OnMouseDouble)
      .Event("OnScript", &T::OnScript)
      .Event("OnFileBrowse", Document{&TSectionList::OnFileBrowse}, &T::SetOnFileBrowse)
      .Event("OnObjectClick", Document{&TSectionList::OnObjectClick}, &T::SetOnObjectClick)
      .Event("OnObjectFocus", Document{&TSectionList::OnObjectFocus}, &T::SetOnObjectFocus)
      .Event("OnObjectBlur", Document{&TSectionList::OnObjectBlur}, &T::SetOnObjectBlur)
      .Event("OnObjectChange", Document{&TSectionList::OnObjectChange}, &T::SetOnObjectChange)
      .Event("OnPanelCreate", Document{&TSectionList::OnPanelCreate},
             Document{&TSectionList::OnPanelCreate})
      .Event("OnPanelDestroy", Document{&TSectionList::OnPanelDestroy},
             Document{&TSectionList::OnPanelDestroy})
      .Event("OnPanelPrint", Document{&TSectionList::OnPanelPrint},
             Document{&TSectionList::OnPanelPrint})
      .Event("OnObjectTag", &T::OnObjectTag)
      .Event("OnhtStreamRequest", &T::OnhtStreamRequest)
      .Event("OnDragDrop", &T::GetOnDragDrop, &T::SetOnDragDrop)
      .Event("OnDragOver", &T::GetOnDragOver, &T::SetOnDragOver)
      .Event("OnProgress", &T::OnProgress)
      .Event("OnProcessing", &T::OnProcessing)
      .Event("OnParseBegin", &T::OnParseBegin)
      .Event("OnParseEnd", &T::OnParseEnd)
      .Event("OnSoundRequest", &T::OnSoundRequest)
      .Event("OnMeta", &T::OnMeta)
      .Event("OnMetaRefresh", &T::OnMetaRefresh)
      .Event("OnLink", &T::OnLink)
      .Event("OnInclude", &T::OnInclude)
      .Event("OnPrintHeader", &T::OnPrintHeader)
      .Event("OnPrintFooter", &T::OnPrintFooter)
      .Event("OnPrintHTMLHeader", &T::OnPrintHTMLHeader)
      .Event("OnPrintHTMLFooter", &T::OnPrintHTMLFooter)
      .Event("OnPrinting", &T::OnPrinting)
      .Event("OnPrinted", &T::OnPrinted)
      .Register(true);
}

} // namespace

// Can be called from several places and threads; callers after the first successful one find the
// work done.
void RegisterHtmlControlClass() {
  // Static, so that the flag outlives the call and later callers see what the first one did.
  static std::once_flag once;
  // A second thread arriving during the registration waits until it has finished, so no caller
  // returns with the class half described. If RegisterClass throws, the flag stays unset and the
  // next call runs it again from its start.
  std::call_once(once, RegisterClass);
}
