// The page pipeline: the dispatcher of internal URLs, going to a title, showing an
// article by id, rendering an article into the viewer, and the search box's buttons.
#include "reader/Vellumor_Form_Main.h"

#include "database/KySQLite3Api.h"
#include "reader/ReaderPages.h"
#include "wiki/mwHtml.h"
#include "wiki/urlcode.h"

#include <cstring>

namespace Vellumor_Form_Main {

namespace {

// Hands a fetched article back to the wiki on every way out.
class TArticleHold {
public:
  // Takes over the duty to release the article, so the caller must not release it as well. The
  // wiki is held by reference and has to outlive the hold.
  TArticleHold(TmwWiki& wiki, TmwArticle* article) : FWiki(wiki), FArticle(article) {}
  ~TArticleHold() {
    if (FArticle) FWiki.ReleaseArticle(FArticle);
  }
  // A copy would release the same article twice.
  TArticleHold(const TArticleHold&) = delete;
  TArticleHold& operator=(const TArticleHold&) = delete;

private:
  TmwWiki& FWiki;
  TmwArticle* FArticle;
};

// The status panel text of a stage's milliseconds.
std::u16string StageText(TPageStage stage, uint32_t milliseconds) {
  // A wiki stage of 42 gives "Wiki: 42 ms"; a stage that is neither templates nor wiki gets the
  // HTML prefix.
  const char16_t* prefix = stage == TPageStage::psTemplates ? u"Tpl: "
                           : stage == TPageStage::psWiki    ? u"Wiki: "
                                                            : u"HTML: ";
  return prefix + Utf8ToWide(std::to_string(milliseconds)) + u" ms";
}

} // namespace

// Links, forms, searches, history steps and Reload all pass through here. A Position of -1 marks a
// new visit; zero or more asks for that scroll position again, and for a title it also keeps the
// visit out of the history.
void TfrmMain::Navigate(const std::string& Url, int64_t Position, bool Reload) {
  if (Url.empty()) return;
  SaveHistoryPosition();
  std::string url = Url;
  // A bare fragment belongs to the page shown: "#History" on /wiki/Rome#Origin becomes
  // /wiki/Rome#History.
  if (url[0] == '#') {
    std::string base, fragment;
    SplitUrlFragment(CurrentUrl, base, fragment);
    url = base + url;
  }
  mwCommand command;
  std::string fragment;
  switch (DecideUrlAction(url, DatabaseOpen(), command, fragment)) {
  case TUrlAction::uaSearch:
    ShowSearch(command.Search, command.FullText, Position);
    break;
  case TUrlAction::uaShowTitle:
    GoToTitle(command.Title, fragment, Position, Reload);
    break;
  case TUrlAction::uaHelp:
    ShowWelcomePage(Position, "", false);
    break;
  case TUrlAction::uaExternal:
    OpenExternal(url);
    break;
  case TUrlAction::uaOpenFile:
    // With nothing after the prefix, OpenFileCommand gets an empty name and asks for a file with a
    // dialog.
    OpenFileCommand(url.substr(std::strlen(OpenFilePrefix)));
    break;
  case TUrlAction::uaOpenFolder:
    OpenFolderCommand();
    break;
  case TUrlAction::uaIgnore:
    break;
  }
}

bool TfrmMain::GoToTitle(const std::string& Title, int64_t Position, bool Reload) {
  std::string titlePart, fragment;
  SplitUrlFragment(Title, titlePart, fragment);
  return GoToTitle(titlePart, fragment, Position, Reload);
}

// Returns false for an empty title or an article not found, which lets OpenDatabase fall back to a
// random article. A damaged article still counts as shown.
bool TfrmMain::GoToTitle(const std::string& TitlePart, const std::string& Fragment,
                         int64_t Position, bool Reload) {
  const bool result = !TitlePart.empty();
  std::string shownBase, shownFragment;
  SplitUrlFragment(CurrentUrl, shownBase, shownFragment);
  std::string fragment = Fragment;
  // Another place of the page shown only scrolls: the page is not rendered again.
  if (DecodeURL(shownBase) != "/wiki/" + TitlePart || Reload) {
    try {
      std::string redirectedFrom, redirectTarget;
      TmwArticle* article = WikiDb->FetchArticleByTitle(TitlePart, redirectedFrom, redirectTarget);
      if (!article) {
        const std::string shown = Fragment.empty() ? TitlePart : TitlePart + "#" + Fragment;
        SetStatusText(0, Utf8ToWide(shown) + u" not found");
        // Leaves before AddHistory, so the page, CurrentUrl and the history stay as they were.
        return false;
      }
      TArticleHold hold(*WikiDb, article);
      RenderArticle(article, redirectedFrom);
      if (!redirectTarget.empty()) {
        std::string targetTitle;
        // The redirect's own fragment replaces the one asked for: a target of "Rome#History"
        // scrolls to History.
        SplitUrlFragment(redirectTarget, targetTitle, fragment);
      }
    } catch (const EmwDamagedText& e) {
      // The place asked for is kept in the history, so that Reload tries it again.
      ShowDamagedText(TitlePart, e);
      // The error page is shown now, so the fragment of the article must not be looked for in it.
      fragment.clear();
    }
  }
  // A given position wins over the fragment. With neither, a page already shown stays where it is.
  if (Position >= 0)
    HtmlControl->SetDocPosition(Position);
  else if (!fragment.empty())
    HtmlControl->ScrollToAnchor(AnchorEncode(fragment));
  // Records the title and fragment asked for, not the redirect's target, so that Reload follows
  // the redirect again.
  AddHistory(ArticleUrl(TitlePart, Fragment), Position < 0, true);
  return result;
}

// Does not go through Navigate, so each path that replaces the page saves the old position itself
// first.
void TfrmMain::ShowArticleById(int64_t Id) {
  std::string redirectedFrom, redirectTarget;
  TmwArticle* article = nullptr;
  try {
    article = WikiDb->FetchArticleById(Id, redirectedFrom, redirectTarget);
  } catch (const EmwDamagedText& e) {
    SaveHistoryPosition();
    ShowDamagedText(e.Title, e);
    // A database file damaged before the page's title was read has no place to keep.
    if (!e.Title.empty()) AddHistory(ArticleUrl(e.Title, ""), true, true);
    return;
  }
  if (!article) return;
  TArticleHold hold(*WikiDb, article);
  SaveHistoryPosition();
  // The article was fetched and its title is known, so damage found while rendering still leads to
  // a history entry below.
  try {
    RenderArticle(article, redirectedFrom);
  } catch (const EmwDamagedText& e) {
    ShowDamagedText(article->Title, e);
  }
  AddHistory(ArticleUrl(article->Title, ""), true, true);
}

void TfrmMain::RenderArticle(TmwArticle* Article, const std::string& RedirectedFrom) {
  const std::u16string title = Utf8ToWide(Article->Title);
  UpdateCaption(title);
  // The whole page is built before the viewer is touched: if this throws, the viewer still holds
  // the page before.
  const std::string html = RenderArticlePage(
      *WikiDb, *Article, RedirectedFrom, TagExtensions->All, StyleSheetText,
      [this](TPageStage stage, uint32_t milliseconds) {
        // Panel 0 is kept for messages, so a stage with value 0 writes to panel 1.
        SetStatusText(static_cast<int32_t>(stage) + 1, StageText(stage, milliseconds));
      });
  HtmlControl->LoadHtmlString(html, "");
  HtmlControl->MarkVisited(VisitedLinkUrl(Article->Title));
  PageControl->SetActivePage(tabHtml);
  // The source view follows the page shown (on a failure above both keep the page before),
  // filled once its tab is shown.
  edtSourceTitleUnicode->SetWideText(title);
  ShowSource(Article->Text);
  SetActiveControl(HtmlControl);
}

void TfrmMain::ShowDamagedText(const std::string& Title, const EmwDamagedText& Error) {
  UpdateCaption(Utf8ToWide(Title));
  ShowHtml(ErrorPage(Title, Error.GetMessage()));
  // Otherwise the source tab would go on showing the text of the page before.
  ClearSourceView();
  SetStatusText(0, Utf8ToWide(Error.GetMessage()));
}

void TfrmMain::ShowHtml(const std::string& Html) {
  HtmlControl->LoadHtmlString(Html, "");
  PageControl->SetActivePage(tabHtml);
  SetActiveControl(HtmlControl);
}

void TfrmMain::Reload() {
  // The current position is passed along, so the page comes back at the same place. Before any
  // page is shown CurrentUrl is empty and Navigate returns at once.
  Navigate(CurrentUrl, HtmlControl->GetDocPosition(), true);
}

void TfrmMain::SubmitSearch(const std::u16string& Text, bool FullText) {
  Navigate(BuildSearchUrl(Trim(WideToUtf8(Text)), FullText), -1, false);
}

void TfrmMain::ClearSourceView() {
  edtSourceTitleUnicode->SetWideText(u"");
  SourceMemo->SetWideText(u"");
  // Source text still waiting for its tab is dropped too, so that it cannot fill the cleared view
  // later.
  FPendingSource.reset();
}

void TfrmMain::HtmlControl_HotSpotClick(TObject*, const std::string& SRC, bool& Handled) {
  // Every link click is claimed, also one that Navigate then ignores, so the viewer does not
  // follow it by itself.
  Handled = true;
  Navigate(SRC, -1, false);
}

void TfrmMain::HtmlControl_FormSubmit(TObject*, const std::string& Action, const std::string&,
                                      const std::string&, const std::string& Method,
                                      std::unique_ptr<TStringList> Results) {
  // The comparison is exact: a form with a method other than "Get" in this spelling, or without
  // results, does nothing.
  if (Method != "Get" || !Results) return;
  std::vector<std::string> lines;
  for (int32_t i = 0; i < Results->GetCount(); ++i)
    lines.push_back(Results->Get(i));
  // The lines are copied by now, so the list can go before Navigate replaces the page the form
  // came from.
  Results.reset();
  Navigate(FormSubmitUrl(Action, lines), -1, false);
}

void TfrmMain::btnGoClick(TObject*) {
  SubmitSearch(edtSearch->GetWideText(), false);
}

void TfrmMain::btnSearchClick(TObject*) {
  SubmitSearch(edtSearch->GetWideText(), true);
}

} // namespace Vellumor_Form_Main
