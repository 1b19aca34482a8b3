// The read-only view of the article's wiki source on the "Wiki Source" tab, filled when
// the tab is shown: converting and laying out the wiki text of a large article costs tens
// of milliseconds, and most pages are read without their source.
#include "reader/Vellumor_Form_Main.h"

#include "widgets/UcSysUtils.h"

namespace Vellumor_Form_Main {

void TfrmMain::BuildSourceView() {
  SourceMemo = new TMemoEx(this);
  SourceMemo->SetName("SourceMemo");
  SourceMemo->SetBounds(0, 29, 740, 431);
  SourceMemo->SetAlign(TAlign::alClient);
  SourceMemo->GetFont()->SetName("Courier New");
  SourceMemo->GetFont()->SetHeight(-16);
  SourceMemo->SetReadOnly(true);
  SourceMemo->SetScrollBars(TScrollStyle::ssVertical);
  SourceMemo->SetCursor(crArrow);
  SourceMemo->SetParent(tabSource);
}

void TfrmMain::tabSource_Show(TObject*) {
  FillSourceView();
}

void TfrmMain::ShowSource(const std::string& WikiText) {
  SourceMemo->SetWideText(u"");
  FPendingSource = WikiText;
  if (PageControl->GetActivePage() == tabSource) FillSourceView();
}

void TfrmMain::FillSourceView() {
  if (!FPendingSource) return;
  SourceMemo->SetWideText(WideAdjustLineBreaks(Utf8ToWide(*FPendingSource), tlbsCRLF));
  FPendingSource.reset();
}

} // namespace Vellumor_Form_Main
