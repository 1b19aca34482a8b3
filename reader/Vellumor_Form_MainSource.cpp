// The read-only view of the article's wiki source on the "Wiki Source" tab.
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

void TfrmMain::ShowSource(const std::string& WikiText) {
  SourceMemo->SetWideText(WideAdjustLineBreaks(Utf8ToWide(WikiText), tlbsCRLF));
}

} // namespace Vellumor_Form_Main
