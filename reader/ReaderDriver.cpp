// The reader's additions to the program driver.
#include "reader/ReaderDriver.h"

#include "reader/KyAppUtils.h"
#include "platform/win/WinDriver.h"
#include "widgets/UcSysUtils.h"

#include <algorithm>
#include <utility>

namespace {

std::u16string LowerCase(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

} // namespace

TReaderDriver::TReaderDriver(std::vector<std::u16string> Params) {
  SetAppParams(std::move(Params));
  FForm.reset(TProgramDriver::StartMainForm<Vellumor_Form_Main::TfrmMain>());
  FDriver = std::make_unique<TProgramDriver>(FForm.get());
}

TReaderDriver::~TReaderDriver() {
  FDriver.reset();
  FForm.reset();
  Application->ProcessMessages();
  SetAppParams({});
}

void TReaderDriver::ClickLink(const std::u16string& Text) {
  THtmlControl* viewer = FForm->HtmlControl;
  TSectionList* document = viewer->GetDocument();
  const std::u16string wanted = LowerCase(Text);
  for (int32_t from = 0;;) {
    const int32_t pos = document->SearchForward(from, wanted, false);
    if (pos < 0) throw EDriverError("The page shows no link " + UTF8Encode(Text));
    from = pos + 1;
    int32_t x = 0, y = 0;
    if (!document->PointOfPosition(nullptr, pos, x, y)) continue;
    viewer->SetVScrollPos(std::max(0, y - 40));
    FDriver->Pump();
    // The point's height within its line is not known: the link is looked for a few
    // pixels around it.
    TPaintPanel* panel = viewer->GetPaintPanel();
    for (int32_t dy : {-6, -2, 2, 6, 10, -10}) {
      const int32_t px = x + 2 - viewer->GetHScrollPos();
      const int32_t py = y + dy - document->ScrollY;
      TUrlTarget* target = nullptr; // the document's own, not to be freed
      TObject* control = nullptr;
      std::string title;
      const uint8_t flags =
          document->GetUrlAt(panel->GetCanvas(), x + 2, y + dy, target, control, title);
      if (!(flags & guUrl)) continue;
      WinDriver::Click(panel->GetHandle(), px, py);
      FDriver->Pump();
      return;
    }
  }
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
  text.resize(static_cast<size_t>(
      document->SelectionText(text.data(), static_cast<int32_t>(text.size()))));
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
