// The reader's additions to the program driver.
#include "reader/ReaderDriver.h"

#include "htmlview/HtmlBase.h"
#include "platform/win/WinDriver.h"
#include "reader/KyAppUtils.h"
#include "reader/VellumorStart.h"
#include "widgets/UcSysUtils.h"

#include <algorithm>
#include <utility>

TReaderDriver::TReaderDriver(std::vector<std::u16string> Params) {
  SetAppParams(std::move(Params));
  FForm.reset(StartVellumor());
  FDriver = std::make_unique<TProgramDriver>(FForm.get());
  // The viewer's own cursors, by what they show.
  FDriver->NameCursor(crHtmlLink, "hand");
  FDriver->NameCursor(crHtmlPanUpDown, "pan-up-down");
  FDriver->NameCursor(crHtmlPanUp, "pan-up");
  FDriver->NameCursor(crHtmlPanDown, "pan-down");
}

TReaderDriver::~TReaderDriver() {
  FDriver.reset();
  FForm.reset();
  Application->ProcessMessages();
  SetAppParams({});
}

POINT TReaderDriver::LinkPoint(const std::u16string& Text) {
  // The page as shown: laid out and painted.
  FDriver->Pump();
  THtmlControl* viewer = FForm->HtmlControl;
  TSectionList* document = viewer->GetDocument();
  const std::u16string wanted = WideLowerCase(Text);
  for (int32_t from = 0;;) {
    const int32_t pos = document->SearchForward(from, wanted, false);
    if (pos < 0) throw EDriverError("The page shows no link " + UTF8Encode(Text));
    from = pos + 1;
    // The middle of the text, so that the point lies inside the link and not at its edge.
    const int32_t middle = pos + static_cast<int32_t>(wanted.size()) / 2;
    int32_t x = 0, y = 0;
    if (!document->PointOfPosition(nullptr, middle, x, y)) continue;
    // Scrolled into view only when it is not in view already.
    const int32_t height = viewer->GetPaintPanel()->GetClientHeight();
    if (y < viewer->GetVScrollPos() || y + 20 > viewer->GetVScrollPos() + height) {
      viewer->SetVScrollPos(std::max(0, y - 40));
      FDriver->Pump();
    }
    // The point's height within its line is not known: the link is looked for a few
    // pixels around it, at a point whose character belongs to the text found.
    TPaintPanel* panel = viewer->GetPaintPanel();
    TCanvas* canvas = panel->GetCanvas();
    for (int32_t dy : {2, -2, 6, -6, 10}) {
      int32_t xr = 0, yr = 0, caretHeight = 0;
      bool inText = false;
      const int32_t at = document->PositionAtPoint(canvas, x, y + dy, xr, yr, caretHeight, inText);
      if (!inText || at < pos || at >= pos + static_cast<int32_t>(wanted.size())) continue;
      TUrlTarget* target = nullptr; // the document's own, not to be freed
      TObject* control = nullptr;
      std::string title;
      if (!(document->GetUrlAt(canvas, x, y + dy, target, control, title) & guUrl)) continue;
      return POINT{x - viewer->GetHScrollPos(), y + dy - document->ScrollY};
    }
  }
}

void TReaderDriver::ClickLink(const std::u16string& Text) {
  const POINT at = LinkPoint(Text);
  WinDriver::Click(FForm->HtmlControl->GetPaintPanel()->GetHandle(), at.x, at.y);
  FDriver->Pump();
}

void TReaderDriver::HoverLink(const std::u16string& Text) {
  const POINT at = LinkPoint(Text);
  WinDriver::MouseMove(FForm->HtmlControl->GetPaintPanel()->GetHandle(), at.x, at.y);
  FDriver->Pump();
}

int32_t TReaderDriver::ScrollPosition() const {
  return FForm->HtmlControl->GetVScrollPos();
}

std::u16string TReaderDriver::SelectedText() const {
  return FForm->HtmlControl->GetSelectedText();
}

std::string TReaderDriver::ViewerHtml() const {
  return FForm->HtmlControl->SourceText;
}

std::u16string TReaderDriver::ViewerText() const {
  TSectionList* document = FForm->HtmlControl->GetDocument();
  const int32_t selStart = document->SelStart, selEnd = document->SelEnd;
  document->SelStart = 0;
  document->SelEnd = INT32_MAX;
  std::u16string text(static_cast<size_t>(document->SelectionLength()) + 1, u'\0');
  text.resize(
      static_cast<size_t>(document->SelectionText(text.data(), static_cast<int32_t>(text.size()))));
  document->SelStart = selStart;
  document->SelEnd = selEnd;
  return text;
}

std::vector<std::string> TReaderDriver::HistoryUrls() const {
  std::vector<std::string> urls;
  for (size_t i = 0; i < FForm->History->Count(); ++i)
    urls.push_back(FForm->History->Entry(i).Url);
  return urls;
}
