// The options menu's font choices and the status bar's answers to the viewer: the link
// under the mouse, the drawing progress, and the message panel following the width.
#include "reader/Vellumor_Form_Main.h"

#include "platform/framework/Dialogs.h"
#include "reader/ReaderViewer.h"

namespace Vellumor_Form_Main {

namespace {

// The three timing panels' widths together, which the message panel leaves free.
constexpr int32_t TimingPanelsWidth = 310;

} // namespace

void TfrmMain::mnuPopPropFont_Click(TObject*) {
  FontDialog->GetFont()->SetName(PropFontName);
  FontDialog->GetFont()->SetSize(FontSize);
  FontDialog->Options = fdAnsiOnly | fdForceFontExist | fdNoVectorFonts | fdScalableOnly;
  if (!ExecuteFontDialog(*FontDialog)) return;
  FontSize = FontDialog->GetFont()->GetSize();
  PropFontName = FontDialog->GetFont()->GetName();
  ApplyFonts();
}

void TfrmMain::mnuPopMonoFont_Click(TObject*) {
  FontDialog->GetFont()->SetName(MonoFontName);
  FontDialog->Options =
      fdAnsiOnly | fdFixedPitchOnly | fdForceFontExist | fdNoVectorFonts | fdScalableOnly;
  if (!ExecuteFontDialog(*FontDialog)) return;
  // Only the face is taken: the size stays the proportional font's.
  MonoFontName = FontDialog->GetFont()->GetName();
  ApplyFonts();
}

void TfrmMain::ApplyFonts() {
  ApplyReaderFonts(HtmlControl, TReaderFonts{FontSize, PropFontName, MonoFontName});
  SourceMemo->GetFont()->SetName(MonoFontName);
  SourceMemo->GetFont()->SetSize(FontSize);
  // At start-up no page is shown yet; afterwards the page is rendered with the new fonts.
  if (CurrentUrl.empty()) return;
  Navigate(CurrentUrl, HtmlControl->GetDocPosition(), false);
  Reload();
}

void TfrmMain::Statusbar_Resize(TObject*) {
  StatusBar->GetPanels()->GetItem(0)->SetWidth(StatusBar->GetWidth() - TimingPanelsWidth);
}

void TfrmMain::HtmlControl_HotSpotCovered(TObject*, const std::string& SRC) {
  StatusBar->GetPanels()->GetItem(0)->SetText(Utf8ToWide(SRC));
}

void TfrmMain::HtmlControlProgress(TObject*, TProgressStage Stage, int32_t PercentDone) {
  // What the panel showed before belongs to the page left (the link followed, a title not
  // found): the drawn page starts with an empty panel, which the next hover fills.
  if (Stage == TProgressStage::psEnding)
    StatusBar->GetPanels()->GetItem(0)->SetText(u"");
  else
    SetStatusText(0, u"Drawing: " + Utf8ToWide(std::to_string(PercentDone)) + u" %");
}

} // namespace Vellumor_Form_Main
