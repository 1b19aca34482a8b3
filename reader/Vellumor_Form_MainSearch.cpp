// Search results and the random page.
#include "reader/Vellumor_Form_Main.h"

#include "database/KySQLite3Api.h"
#include "reader/ReaderPages.h"
#include "wiki/mwUriCommand.h"

namespace Vellumor_Form_Main {

namespace {

// The time the title search may take in its second phase.
constexpr uint32_t SearchTimeoutMs = 5000;

} // namespace

// Exactly one hit opens that article instead of a results page, so no search entry is added to the
// history here. A Position of 0 or more is a scroll position to restore; a negative one leaves the
// page where loading puts it.
void TfrmMain::ShowSearch(const std::string& Text, bool FullText, int64_t Position) {
  if (!DatabaseOpen()) return;
  PageControl->SetActivePage(tabHtml);
  UpdateCaption(u"Search results for: " + Utf8ToWide(Text));
  int64_t firstId = 0;
  std::string fragment;
  const int32_t count = WikiDb->Search(Text, firstId, fragment, FullText, SearchTimeoutMs);
  if (count == 1) {
    ShowArticleById(firstId);
    return;
  }
  const std::string page = SearchResultsPage(Text, fragment);
  ClearSourceView();
  // Comes before the load below, which replaces the page whose position is to be kept.
  SaveHistoryPosition();
  HtmlControl->LoadHtmlString(page, "");
  if (Position >= 0) HtmlControl->SetDocPosition(Position);
  AddHistory(BuildSearchUrl(Text, FullText), Position < 0, false);
}

void TfrmMain::ShowRandomPage() {
  if (DatabaseOpen()) ShowArticleById(WikiDb->RandomArticleId());
}

void TfrmMain::mnuRandomPage_Click(TObject*) {
  ShowRandomPage();
}

} // namespace Vellumor_Form_Main
