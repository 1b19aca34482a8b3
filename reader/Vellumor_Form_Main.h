// The reader's main window. Every page it shows goes through one dispatcher, Navigate,
// which takes an internal URL: article pages are rendered on demand from their wiki text
// (template expansion, parse tree, HTML inside the page frame, each stage timed in the
// status bar) and shown in the HTML viewer; search URLs show the title search's results
// or its single match; the reader's own addresses show the welcome and help page and
// open database files and folders; external links go to the system's opener. The window
// keeps its own history of visited URLs with the position at which each was left, and
// its settings and placement in the settings file beside the executable.
//
// The window's layout (its controls, their properties and which of the methods below
// handle their events) is described in forms/Vellumor_Form_Main.vfm, which the build
// compiles into the program as the form resource of TfrmMain. The class is split into
// source files by topic:
//   - Vellumor_Form_Main.cpp          creation and destruction, settings, caption
//   - Vellumor_Form_MainClass.cpp     the published fields and methods the form file uses
//   - Vellumor_Form_MainPipeline.cpp  the dispatcher, titles, rendering, search box, links
//   - Vellumor_Form_MainHistory.cpp   history, back and forward, the keys
//   - Vellumor_Form_MainSearch.cpp    search results and the random page
//   - Vellumor_Form_MainWelcome.cpp   the welcome and help page
//   - Vellumor_Form_MainOpen.cpp      opening databases and folders, the style sheet
//   - Vellumor_Form_MainMath.cpp      formula images drawn by the outside renderer
//   - Vellumor_Form_MainFind.cpp      the find panel
//   - Vellumor_Form_MainSource.cpp    the wiki source view
//   - Vellumor_Form_MainFonts.cpp     the font choices and the status bar's viewer texts
//   - Vellumor_Form_MainExternal.cpp  external addresses handed to the system's opener
//
// Everything runs on the user-interface thread; rendering blocks the window until the page
// is loaded. The unit's names live in a namespace of its own, since the importer's main
// window, which a driver may link beside it, bears the same class name.
#pragma once

#include "htmlview/HtmlControl.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/StdCtrls.h"
#include "reader/MemoEx.h"
#include "reader/ReaderNavigation.h"
#include "widgets/UcButtons.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcExtCtrls.h"
#include "widgets/UcForms.h"
#include "widgets/UcMenus.h"
#include "widgets/UcStdCtrls.h"
#include "wiki/mwTagExtension.h"
#include "wiki/mwWikiDB.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The product's name and version, the caption's first part.
inline constexpr const char16_t* ReaderTitle = u"Vellumor 1.1.0";

namespace Vellumor_Form_Main {

class TfrmMain : public TUcForm {
public:
  // The window from its form resource ("frmMain").
  explicit TfrmMain(TComponent* Owner);
  ~TfrmMain() override;

  // Top panel.
  TUcPanel* pnlTop = nullptr;
  TButton* btnNavBack = nullptr;
  TButton* btnNavForward = nullptr;
  TUcEdit* edtSearch = nullptr;
  TUcButton* btnGo = nullptr;
  TUcButton* btnSearch = nullptr;
  TUcButton* btnOptions = nullptr;
  TUcBitBtn* btnBrowseOriginal = nullptr;
  // Pages.
  TUcPageControl* PageControl = nullptr;
  TUcTabSheet* tabHtml = nullptr;
  THtmlControl* HtmlControl = nullptr;
  TUcTabSheet* tabSource = nullptr;
  TUcPanel* pnlSourceTop = nullptr;
  TUcEdit* edtSourceTitleUnicode = nullptr;
  TMemoEx* SourceMemo = nullptr;
  // The find panel under the page.
  TUcPanel* pnlFind = nullptr;
  TUcButton* btnFindClose = nullptr;
  TUcLabel* lblFind = nullptr;
  TUcEdit* edtFind = nullptr;
  TUcButton* btnFindNext = nullptr;
  TUcButton* btnFindPrevious = nullptr;
  TUcCheckBox* cbxMatchCase = nullptr;
  // Status panels: 0 messages, 1 "Tpl: ", 2 "Wiki: ", 3 "HTML: " timings.
  TUcStatusBar* StatusBar = nullptr;
  // The options menu.
  TUcPopupMenu* mnuPopup = nullptr;
  TUcMenuItem* mnuHelp = nullptr;
  TUcMenuItem* mnuShowMath = nullptr;
  TUcMenuItem* mnuPopPropFont = nullptr;
  TUcMenuItem* mnuPopMonoFont = nullptr;
  TUcMenuItem* mnuRandomPage = nullptr;
  TUcMenuItem* mnuVellumorOrg = nullptr;

  // The wiki database; a database is open while its database object is connected.
  std::unique_ptr<TmwWikiDB> WikiDb;
  // The tag extensions handed to the tree writer, in their fixed order.
  std::unique_ptr<TmwPageExtensions> TagExtensions;
  // The open database's style sheet (empty: none), added to every article page.
  std::string StyleSheetText;
  // The internal URL of the page shown.
  std::string CurrentUrl;
  std::unique_ptr<TReaderHistory> History;
  // The folder whose database files the welcome page lists.
  std::u16string DbFolder;
  // Font settings: size in points, the proportional and the monospace font.
  int32_t FontSize = 12;
  std::string PropFontName;
  std::string MonoFontName;
  // Formulas are drawn by the outside renderer (switched on in the options menu, not
  // stored).
  bool ShowMath = false;
  // The font dialog of both font choices, and how it is shown (tests answer it here).
  TFontDialog* FontDialog = nullptr;
  std::function<bool(TFontDialog& Dialog)> ExecuteFontDialog;
  // Hands an external URL to the system's opener (ShellOpen); tests put their own
  // recorder here.
  std::function<void(const std::string& Url)> ExternalOpener;

  // Creation (the form's OnCreate) and destruction (its OnDestroy).
  void frmMain_Create(TObject* Sender);
  void frmMain_Destroy(TObject* Sender);
  // Settings: read at creation, written at destruction (failures there are ignored).
  void ReadSettings();
  void WriteSettings();
  // The viewer's and the source view's fonts from FontSize, PropFontName and
  // MonoFontName; a page shown is rendered again with them.
  void ApplyFonts();
  void mnuPopPropFont_Click(TObject* Sender);
  void mnuPopMonoFont_Click(TObject* Sender);
  // Status panel 0 follows the window's width, shows the link under the mouse and the
  // drawing progress.
  void Statusbar_Resize(TObject* Sender);
  void HtmlControl_HotSpotCovered(TObject* Sender, const std::string& SRC);
  void HtmlControlProgress(TObject* Sender, TProgressStage Stage, int32_t PercentDone);

  // The find panel: shown by Ctrl+F, closed by Esc and its "x" button; F3 and Enter find
  // the next match, Shift+F3 the previous one, typing extends the match.
  void ShowFindPanel();
  void CloseFindPanel();
  void btnFindCloseClick(TObject* Sender);
  void btnFindNextClick(TObject* Sender);
  void btnFindPreviousClick(TObject* Sender);
  void edtFindChange(TObject* Sender);
  void edtFind_KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  // The form's find keys (Ctrl+F, F3, Shift+F3).
  void FindKeyDown(WORD Key, TShiftState Shift);

  // The wiki source view shows WikiText with CR LF line breaks. The view is filled when the
  // "Wiki Source" tab is shown for the page (at once when it is showing), so that a page
  // change does not pay for a view that is hidden.
  void ShowSource(const std::string& WikiText);
  // The "Wiki Source" tab is shown: the view is filled with the pending text.
  void tabSource_Show(TObject* Sender);

  // "Vellumor 1.1.0", " | " and the open database's file name, " | " and Text.
  void UpdateCaption(const std::u16string& Text);
  bool DatabaseOpen() const;
  // Status panel Index shows Text at once.
  void SetStatusText(int32_t Index, const std::u16string& Text);

  // The page pipeline.
  void Navigate(const std::string& Url, int64_t Position, bool Reload);
  bool GoToTitle(const std::string& Title, int64_t Position, bool Reload);
  // The same with the title and its fragment apart (a title may hold a "#" of its own).
  bool GoToTitle(const std::string& TitlePart, const std::string& Fragment, int64_t Position,
                 bool Reload);
  void ShowArticleById(int64_t Id);
  void RenderArticle(TmwArticle* Article, const std::string& RedirectedFrom);
  // Shows, for the page Title, the error page of a page text that does not inflate (the
  // article's own or a template's, named in Error) in place of the article.
  void ShowDamagedText(const std::string& Title, const EmwDamagedText& Error);
  void Reload();
  void SubmitSearch(const std::u16string& Text, bool FullText);
  void OpenExternal(const std::string& Url);
  // Hands Url to the shell's "open" (xdg-open, started with an argument vector) without
  // waiting for it. When the opener cannot be started, or later ends with an error, status
  // panel 0 says so, naming the address, the opener and the reason.
  void ShellOpen(const std::string& Url);
  void ClearSourceView();
  void btnGoClick(TObject* Sender);
  void btnSearchClick(TObject* Sender);
  // A link clicked in the page: dispatched here, never followed by the viewer itself.
  void HtmlControl_HotSpotClick(TObject* Sender, const std::string& SRC, bool& Handled);
  // A form of the page submitted: only the method "Get" (exactly so) goes to its URL; the
  // list of fields is freed in every case.
  void HtmlControl_FormSubmit(TObject* Sender, const std::string& Action, const std::string& Target,
                              const std::string& EncType, const std::string& Method,
                              std::unique_ptr<TStringList> Results);

  // History and keys.
  void AddHistory(const std::string& Url, bool Append, bool CanBrowseOriginal);
  void TrimHistory();
  void ClearHistory();
  void SaveHistoryPosition();
  void GoBack();
  void GoForward();
  void UpdateNavButtons();
  void btnNavBackClick(TObject* Sender);
  void btnNavForwardClick(TObject* Sender);
  void btnBrowseOriginal_Click(TObject* Sender);
  void frmMain_KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void HtmlControl_KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void edtSearchKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void edtKeyDown_SelectAll(TObject* Sender, WORD& Key, TShiftState Shift);
  // The other keys of a text box above the page: Page Up/Down and the up and down arrows
  // scroll the page while the focus stays in the box; Ctrl+A selects the box's text.
  void edtKeyDown_ScrollPage(TObject* Sender, WORD& Key, TShiftState Shift);

  // Search results and the random page.
  void ShowSearch(const std::string& Text, bool FullText, int64_t Position);
  void ShowRandomPage();
  void mnuRandomPage_Click(TObject* Sender);

  // The welcome and help page.
  void ShowWelcomePage(int64_t Position, const std::string& Message, bool IsError);
  void mnuHelp_Click(TObject* Sender);

  // Opening databases.
  void OpenDatabase(const std::u16string& FileName, const std::u16string& Title);
  // "openFile://" with the name that follows the prefix (empty: ask the user).
  void OpenFileCommand(const std::string& Name);
  // "openFolder://": the user chooses the database folder.
  void OpenFolderCommand();
  // The style sheet of the database file FileName: beside it with the extension ".css",
  // else the program's folder's one for the database's language; empty when neither can
  // be read.
  std::string LoadStyleSheet(const std::u16string& FileName);

  // Formula images: the viewer's image requests for "/math/" addresses, and the renderer's
  // argument vector for a formula.
  void HtmlControl_ImageRequest(TObject* Sender, const std::string& SRC, TMemoryStream*& Stream);
  static std::vector<std::u16string> MathRendererArgs(const std::string& Formula);
  void mnuShowMath_Click(TObject* Sender);
  void mnuPopup_Popup(TObject* Sender);

  void btnOptionsClick(TObject* Sender);
  void mnuVellumorOrg_Click(TObject* Sender);
  // The search box stretches with the top bar; the buttons keep to its right.
  void pnlTop_Resize(TObject* Sender);

  // The program's folder, with its trailing delimiter.
  static std::u16string ProgramFolder();

private:
  // The source view (made at creation, on the "Wiki Source" tab).
  void BuildSourceView();
  // Searches the find box's text from the caret, once around the page, and colours the
  // find box by the outcome.
  void SearchFindText(bool Backward);
  // The caret to the selection's end (or start).
  void MoveCaretToSelection(bool ToEnd);
  // Shows HTML in the viewer, on the HTML tab, the viewer focused.
  void ShowHtml(const std::string& Html);
  // The wiki text of the page shown while the source view has not been filled with it.
  std::optional<std::string> FPendingSource;
  // Fills the source view with the pending wiki text, if any.
  void FillSourceView();
  // An opener started by ShellOpen and not yet seen to end: the address it opens and its
  // process, closed with the record.
  struct TPendingOpener {
    std::string Url;
    HANDLE Process = nullptr;
    TPendingOpener(std::string AUrl, HANDLE AProcess);
    TPendingOpener(TPendingOpener&& Other) noexcept;
    TPendingOpener& operator=(TPendingOpener&& Other) noexcept;
    ~TPendingOpener();
  };
  std::vector<TPendingOpener> FPendingOpeners;
  // Looks at the pending openers while there are any (made on first use, owned by the form).
  TTimer* FOpenerTimer = nullptr;
  // The openers that ended leave the list; those that ended with an error are reported.
  void CheckOpeners(TObject* Sender);
};

} // namespace Vellumor_Form_Main
