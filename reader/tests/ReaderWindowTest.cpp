// The reader's window driven off-screen as a user drives it, on a database imported from
// the bundled sample: the caption in each state, the welcome page, starting with and
// without a database and a title, links and anchors, back and forward with their
// positions, the history's limit, Go and Search, rejected queries, the random page,
// external links, style sheets, and the settings and placement kept between starts.
#include "reader/ReaderDriver.h"

#include "database/KySQLite3Api.h"
#include "importer/tests/support/ImportTestSupport.h"
#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinUser.h"
#include "platform/win/tests/support/StoredPicture.h"
#include "reader/KyAppUtils.h"
#include "reader/ReaderPages.h"
#include "widgets/UcSysUtils.h"
#include "wiki/mwUriCommand.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The sample imported once for all tests of the program, into a folder removed at exit.
class TSampleDatabase {
public:
  TSampleDatabase() : FPath((FFolder.Path() / "sample.dorv").string()) {
    const TImportRun run =
        RunImport(SystemNameToWide(VELLUMOR_TESTDATA_DIR "/sample-pages-articles.xml.bz2"),
                  SystemNameToWide(FPath));
    EXPECT_EQ(run.ErrorText, "");
  }
  const std::string& Path() const { return FPath; }

private:
  TempFolder FFolder;
  std::string FPath;
};

const std::string& SampleDatabase() {
  static const TSampleDatabase sample;
  return sample.Path();
}

// Each test runs the reader from a program folder of its own (so its settings file and
// language style sheets are its own) and records what reaches the opener and the
// default exception handler.
class ReaderWindow : public ::testing::Test {
protected:
  void SetUp() override {
    Application->OnException = [this](TObject*, Exception& e) { Errors.push_back(e.GetMessage()); };
  }
  void TearDown() override {
    FReader.reset();
    Application->OnException = nullptr;
  }
  std::u16string Program() const { return SystemNameToWide((FFolder / "Vellumor").string()); }
  std::string Folder() const { return FFolder.string() + "/"; }
  // Starts the reader with the parameters after the program's file.
  void Start(std::vector<std::u16string> params = {}) {
    params.insert(params.begin(), Program());
    FReader = std::make_unique<TReaderDriver>(std::move(params));
    ShellOpener = Form().ExternalOpener;
    Form().ExternalOpener = [this](const std::string& url) { Opened.push_back(url); };
  }
  void Stop() { FReader.reset(); }
  // A copy of the sample database in the program folder (or another folder).
  std::u16string CopySample(const std::string& name, const std::string& folder = "") {
    const std::string path = (folder.empty() ? Folder() : folder) + name;
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(SampleDatabase(), path, fs::copy_options::overwrite_existing);
    return SystemNameToWide(path);
  }
  static std::u16string Sample() { return SystemNameToWide(SampleDatabase()); }

  TReaderDriver& Reader() { return *FReader; }
  TProgramDriver& Driver() { return FReader->Driver(); }
  Vellumor_Form_Main::TfrmMain& Form() { return FReader->Form(); }
  std::u16string Caption() { return Driver().Text("frmMain"); }
  std::u16string Panel(int index) { return Driver().PanelText("StatusBar", index); }
  void Go(const std::u16string& text) {
    Driver().TypeText("edtSearch", text);
    Driver().Click("btnGo");
  }
  void Search(const std::u16string& text) {
    Driver().TypeText("edtSearch", text);
    Driver().Click("btnSearch");
  }
  bool Shows(const std::string& html) {
    return Reader().ViewerHtml().find(html) != std::string::npos;
  }

  TempFolder FTemp;
  const fs::path& FFolder = FTemp.Path();
  std::unique_ptr<TReaderDriver> FReader;
  std::vector<std::string> Opened;
  // The window's own opener, which the recorder stands in for.
  std::function<void(const std::string& Url)> ShellOpener;
  std::vector<std::string> Errors;
};

TEST_F(ReaderWindow, StartsWithoutADatabaseOnTheWelcomePage) {
  Start();
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0");
  EXPECT_EQ(UnicodeApplication()->GetTitle(), u"Vellumor 1.1.0");
  EXPECT_EQ(Reader().CurrentUrl(), "help://help");
  EXPECT_TRUE(Shows("<h1>Welcome to Vellumor</h1>"));
  EXPECT_TRUE(Shows("<p>If you are already familiar with Vellumor, <b>click here to open "));
  EXPECT_FALSE(Shows("<b>Error:</b>"));
  EXPECT_NE(Reader().ViewerText().find(u"Welcome to Vellumor"), std::u16string::npos);
  for (const char* button : {"btnNavBack", "btnNavForward", "btnBrowseOriginal"})
    EXPECT_FALSE(Driver().Enabled(button)) << button;
  // Without a database titles do nothing; the help address still shows the welcome page.
  Form().Navigate("/wiki/Paris", -1, false);
  EXPECT_EQ(Reader().CurrentUrl(), "help://help");
  Form().Navigate("isbn://0123456789", -1, false);
  EXPECT_EQ(Reader().HistoryUrls(), std::vector<std::string>{"help://help"});
}

TEST_F(ReaderWindow, AFileThatCannotBeOpenedShowsTheErrorBox) {
  const std::string missing = Folder() + "missing.dorv";
  Start({SystemNameToWide(missing)});
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0");
  EXPECT_TRUE(Shows("<p style=\"background-color:#ffe888;border:1px solid #999999;padding:0.3em\">"
                    "<b>Error:</b> "));
  EXPECT_TRUE(Shows(missing)) << Reader().ViewerHtml().substr(0, 2000);
  EXPECT_FALSE(Form().DatabaseOpen());
  // Files that are no database of this format, or a damaged one, opened from a link: the
  // message names the file.
  std::ofstream(Folder() + "text.dorv") << "not a database";
  std::ofstream(Folder() + "empty.dorv") << "";
  std::string whole;
  {
    std::ifstream in(SampleDatabase(), std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string damaged = whole;
  // Behind its first pages (the tables' roots and settings) every byte is lost.
  std::fill(damaged.begin() + 6 * 2048, damaged.end(), '\xff');
  std::ofstream(Folder() + "damaged.dorv", std::ios::binary) << damaged;
  // Cut short by one byte and by one page: named as damaged, never read.
  ASSERT_EQ(whole.size() % 2048, 0u);
  std::ofstream(Folder() + "cut-byte.dorv", std::ios::binary) << whole.substr(0, whole.size() - 1);
  std::ofstream(Folder() + "cut-page.dorv", std::ios::binary)
      << whole.substr(0, whole.size() - 2048);
  const std::pair<std::string, std::string> files[] = {
      {"cut-byte.dorv", "The database file " + Folder() + "cut-byte.dorv is damaged: its " +
                            std::to_string(whole.size() - 1) +
                            " bytes are not a whole number of its 2048-byte pages"},
      {"cut-page.dorv", "The database file " + Folder() + "cut-page.dorv is damaged: it holds " +
                            std::to_string(whole.size() / 2048 - 1) + " of the " +
                            std::to_string(whole.size() / 2048) + " pages its header records"},
      {"text.dorv", "The file " + Folder() + "text.dorv is not a Vellumor database"},
      {"empty.dorv", "The file " + Folder() + "empty.dorv is not a Vellumor database"},
      {"damaged.dorv", "Cannot read the database file " + Folder() +
                           "damaged.dorv: SQLite Error 11 - database disk image is malformed"}};
  for (const auto& [name, message] : files) {
    SCOPED_TRACE(name);
    Form().Navigate("openFile://" + Folder() + name, -1, false);
    EXPECT_TRUE(Shows("<b>Error:</b> " + message)) << Reader().ViewerHtml().substr(0, 2000);
    EXPECT_FALSE(Form().DatabaseOpen());
    EXPECT_EQ(Caption(), u"Vellumor 1.1.0");
  }
}

TEST_F(ReaderWindow, StartsWithADatabaseAndATitle) {
  Start({Sample(), u"Albert Einstein"});
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | sample.dorv | Albert Einstein");
  EXPECT_EQ(UnicodeApplication()->GetTitle(), Caption());
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Albert%20Einstein");
  EXPECT_EQ(Reader().HistoryUrls(), std::vector<std::string>{"/wiki/Albert%20Einstein"});
  EXPECT_TRUE(Shows("<h1>Albert Einstein</h1>"));
  EXPECT_TRUE(Panel(1).starts_with(u"Tpl: ") && Panel(1).ends_with(u" ms"));
  EXPECT_TRUE(Panel(2).starts_with(u"Wiki: "));
  EXPECT_TRUE(Panel(3).starts_with(u"HTML: "));
  EXPECT_EQ(Driver().Text("edtSourceTitleUnicode"), u"Albert Einstein");
  EXPECT_TRUE(Driver().Enabled("btnBrowseOriginal"));
  EXPECT_FALSE(Driver().Enabled("btnNavBack"));
  EXPECT_FALSE(Driver().Enabled("btnNavForward"));
  const std::u16string text = Reader().ViewerText();
  EXPECT_NE(text.find(u"This page was last changed on "), std::u16string::npos);
}

TEST_F(ReaderWindow, AMissingTitleAtStartShowsARandomPage) {
  // The message shows until the random page is drawn; the drawn page starts with an empty
  // message panel.
  Start({Sample(), u"No such page"});
  EXPECT_EQ(Panel(0), u"");
  ASSERT_TRUE(Reader().CurrentUrl().starts_with("/wiki/"));
  EXPECT_TRUE(Caption().starts_with(u"Vellumor 1.1.0 | sample.dorv | "));
  EXPECT_EQ(Reader().HistoryUrls().size(), 1u);
}

TEST_F(ReaderWindow, NoTitleShowsARandomPageOfTheMainNamespace) {
  for (int i = 0; i < 3; ++i) {
    Start({Sample()});
    const std::string url = Reader().CurrentUrl();
    ASSERT_TRUE(url.starts_with("/wiki/"));
    for (const char* prefix :
         {"Template", "User", "Help", "Category", "Portal", "File", "Vellumorpedia"})
      EXPECT_FALSE(url.starts_with(std::string("/wiki/") + prefix + ":")) << url;
    Stop();
  }
}

TEST_F(ReaderWindow, AnAnchorLinkOnlyScrollsAndAddsAHistoryEntry) {
  Start({Sample(), u"Albert Einstein"});
  Form().SetStatusText(1, u"");
  Reader().ClickLink(u"Later life"); // the table of contents' link "#Later_life"
  EXPECT_EQ(Panel(1), u"") << "the page was rendered again";
  // The title comes back from the URL with blanks for "_", the anchor with "_" again.
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Albert%20Einstein#Later%20life");
  EXPECT_EQ(Reader().HistoryUrls(),
            (std::vector<std::string>{"/wiki/Albert%20Einstein",
                                      "/wiki/Albert%20Einstein#Later%20life"}));
  EXPECT_GT(Form().HtmlControl->GetVScrollPos(), 0);
}

TEST_F(ReaderWindow, KeysOfTheWindowTheViewerAndTheSearchBox) {
  Start({Sample(), u"Albert Einstein"});
  Form().Navigate("/wiki/Paris", -1, false);
  // Backspace in the viewer goes back, Shift+Backspace forward.
  Form().HtmlControl->SetFocus();
  Driver().PressKey(VK_BACK);
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Albert%20Einstein");
  Driver().PressKey(VK_BACK, ssShift);
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Paris");
  // Ctrl+R renders the page again where it stood, adding no history entry.
  Form().SetStatusText(1, u"");
  Driver().PressKey('R', ssCtrl);
  EXPECT_TRUE(Panel(1).starts_with(u"Tpl: "));
  EXPECT_EQ(Reader().HistoryUrls().size(), 2u);
  // Ctrl+L selects the search box's text and focuses it; Ctrl+A selects all of it again.
  Form().edtSearch->SetWideText(u"Paris");
  Driver().PressKey('L', ssCtrl);
  EXPECT_EQ(Screen->GetActiveControl(), Form().edtSearch);
  EXPECT_EQ(Form().edtSearch->GetSelLength(), 5);
  Form().edtSearch->SetSelLength(0);
  Driver().PressKey('A', ssCtrl);
  EXPECT_EQ(Form().edtSearch->GetSelLength(), 5);
  // Shift states must match exactly: Ctrl+Shift+L does nothing.
  Form().HtmlControl->SetFocus();
  Driver().PressKey('L', ssCtrl | ssShift);
  EXPECT_EQ(Screen->GetActiveControl(), Form().HtmlControl);
}

TEST_F(ReaderWindow, BackAndForwardRestoreThePositions) {
  Start({Sample(), u"Albert Einstein"});
  THtmlControl* viewer = Form().HtmlControl;
  viewer->SetVScrollPos(120);
  const int64_t left = viewer->GetDocPosition();
  ASSERT_GT(left, 0);
  Form().Navigate("/wiki/Theory_of_relativity", -1, false);
  EXPECT_EQ(viewer->GetVScrollPos(), 0);
  Driver().PressKey(VK_LEFT, ssAlt);
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Albert%20Einstein");
  EXPECT_EQ(viewer->GetDocPosition(), left);
  Driver().PressKey(VK_RIGHT, ssAlt);
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Theory%20of%20relativity");
  // Back and forward at the ends do nothing.
  Driver().PressKey(VK_RIGHT, ssAlt);
  EXPECT_EQ(Reader().HistoryIndex(), 1u);
}

TEST_F(ReaderWindow, ForwardAfterBackShowsTheLaterPagesWhereTheyWereLeft) {
  Start({Sample(), u"Albert Einstein"});
  THtmlControl* viewer = Form().HtmlControl;
  Go(u"Paris");
  viewer->SetVScrollPos(150);
  const int64_t parisLeft = viewer->GetDocPosition();
  ASSERT_GT(parisLeft, 0);
  Go(u"Tokyo"); // a redirect to the page of its Japanese title
  Driver().Click("btnNavBack");
  Driver().Click("btnNavBack");
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | sample.dorv | Albert Einstein");
  struct Step {
    const char* button;
    std::u16string title;
    std::string url;
    bool backEnabled, forwardEnabled;
  } steps[] = {
      {"btnNavForward", u"Paris", "/wiki/Paris", true, true},
      {"btnNavForward", u"\u6771\u4EAC", "/wiki/%E6%9D%B1%E4%BA%AC", true, false},
      {"btnNavBack", u"Paris", "/wiki/Paris", true, true},
      {"btnNavBack", u"Albert Einstein", "/wiki/Albert%20Einstein", false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.button) + " to " + WideToUtf8(step.title));
    Driver().Click(step.button);
    EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | sample.dorv | " + step.title);
    EXPECT_EQ(Reader().CurrentUrl(), step.url);
    EXPECT_TRUE(Shows("<h1>" + WideToUtf8(step.title) + "</h1>"));
    EXPECT_NE(Reader().ViewerText().find(step.title), std::u16string::npos);
    EXPECT_EQ(Driver().Enabled("btnNavBack"), step.backEnabled);
    EXPECT_EQ(Driver().Enabled("btnNavForward"), step.forwardEnabled);
    // Stepping through the history adds nothing to it.
    EXPECT_EQ(Reader().HistoryUrls().size(), 3u);
    // Paris shows again at the place it was left.
    if (step.title == u"Paris") {
      EXPECT_EQ(viewer->GetDocPosition(), parisLeft);
    }
  }
}

TEST_F(ReaderWindow, TheHistorysKeysLeaveTheViewerWhereItIs) {
  Start({Sample(), u"Albert Einstein"});
  // A window narrower than the page's widest parts: the page can move sideways.
  Form().SetBounds(0, 0, 240, 500);
  Form().Navigate("/wiki/Paris", -1, false);
  THtmlControl* viewer = Form().HtmlControl;
  viewer->SetFocus();
  Driver().PressKey(VK_RIGHT);
  ASSERT_GT(viewer->GetHScrollPos(), 0) << "the page does not move sideways";
  viewer->SetHScrollPos(0);
  // Back, forward, and forward again at the end of the history: the page stays where it
  // is sideways (the arrows alone move it).
  for (WORD key : {VK_LEFT, VK_RIGHT, VK_RIGHT, VK_RIGHT}) {
    Driver().PressKey(key, ssAlt);
    EXPECT_EQ(viewer->GetHScrollPos(), 0) << key;
  }
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Paris");
}

TEST_F(ReaderWindow, HistoryKeepsTheNewest51AndDropsForwardEntries) {
  Start({Sample(), u"Paris"});
  for (int i = 0; i < 60; ++i)
    Form().Navigate(i % 2 ? "/wiki/Paris" : "/wiki/Zürich", -1, false);
  EXPECT_EQ(Reader().HistoryUrls().size(), 51u);
  EXPECT_EQ(Reader().HistoryIndex(), 50u);
  for (int i = 0; i < 3; ++i)
    Driver().Click("btnNavBack");
  EXPECT_EQ(Reader().HistoryIndex(), 47u);
  Form().Navigate("/wiki/Tokyo", -1, false);
  EXPECT_EQ(Reader().HistoryUrls().size(), 49u);
  EXPECT_EQ(Reader().HistoryUrls().back(), "/wiki/Tokyo");
  EXPECT_FALSE(Driver().Enabled("btnNavForward"));
}

TEST_F(ReaderWindow, GoFindsTitlesInAnyLetterCase) {
  Start({Sample(), u"Paris"});
  Go(u"albert einstein");
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | sample.dorv | Albert Einstein");
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Albert%20Einstein");
  // Enter in the search box is Go as well.
  Driver().TypeText("edtSearch", u"PARIS");
  Driver().PressKey(VK_RETURN);
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Paris");
}

TEST_F(ReaderWindow, GoWithAMissingTitleShowsTheTitlesAfterIt) {
  Start({Sample(), u"Paris"});
  Go(u"Pa<ris>");
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | sample.dorv | Search results for: Pa<ris>");
  EXPECT_EQ(Reader().CurrentUrl(), BuildSearchUrl("Pa<ris>", false));
  EXPECT_TRUE(Shows("<title>Search results for: Pa&lt;ris&gt;</title><style"));
  EXPECT_TRUE(Shows("<p><b>Partial Matches</b></p>"));
  EXPECT_FALSE(Driver().Enabled("btnBrowseOriginal"));
  EXPECT_EQ(Driver().Text("edtSourceTitleUnicode"), u"");
}

TEST_F(ReaderWindow, FullTextSearchListsTheMatches) {
  Start({Sample(), u"Paris"});
  Search(u"of");
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | sample.dorv | Search results for: of");
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Special:Search?search=of&fulltext=Search");
  EXPECT_TRUE(Shows("<li><a href=\"/wiki/Table_of_contents\">Table of contents</a></li>"));
  EXPECT_TRUE(Shows("<li><a href=\"/wiki/Theory_of_relativity\">Theory of relativity</a></li>"));
  // Ctrl+Enter searches too; a single match opens at once.
  Driver().TypeText("edtSearch", u"relativity");
  Driver().PressKey(VK_RETURN, ssCtrl);
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Theory%20of%20relativity");
  // Back to the results runs the search again.
  Driver().Click("btnNavBack");
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Special:Search?search=of&fulltext=Search");
  EXPECT_TRUE(Shows("Table of contents"));
}

TEST_F(ReaderWindow, AQueryTheEngineRejectsReachesTheDefaultHandler) {
  Start({Sample(), u"Paris"});
  Search(u"a OR");
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "SQLite Error 1 - malformed MATCH expression: [a OR]");
  EXPECT_TRUE(Shows("<h1>Paris</h1>"));
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Paris");
}

TEST_F(ReaderWindow, TheProgramsFontShowsInItsMessageBoxes) {
  // The program's start makes "Tahoma" -16 the default font: the default handler's message
  // box shows its text in it.
  const TFontData saved = DefFontData();
  struct TRestore {
    const TFontData& Saved;
    ~TRestore() { DefFontData() = Saved; }
  } restore{saved};
  StartUnicodeApplication(ReaderTitle);
  Start({Sample(), u"Paris"});
  Application->OnException = nullptr;
  const TempFolder temp;
  const std::string picture = (temp.Path() / "reader-message-box.png").string();
  Driver().AnswerDialog(u"OK");
  Driver().SaveNextDialog(picture);
  Search(u"a OR");
  ASSERT_EQ(Driver().ShownDialogs().size(), 1u);
  const TProgramDriver::TShownDialog& box = Driver().ShownDialogs()[0];
  // The application's title, which follows the window's caption.
  EXPECT_EQ(box.Caption, UnicodeApplication()->GetTitle());
  EXPECT_TRUE(box.Caption.starts_with(ReaderTitle));
  EXPECT_EQ(box.Text, u"SQLite Error 1 - malformed MATCH expression: [a OR].");
  EXPECT_EQ(std::u16string(box.Font.lfFaceName), u"Tahoma");
  EXPECT_EQ(box.Font.lfHeight, -16);
  // One line of text as high as the font's cell.
  EXPECT_EQ(box.TextHeight, 19);
  EXPECT_TRUE(fs::exists(picture));
}

TEST_F(ReaderWindow, RandomPageFromTheMenu) {
  Start({Sample(), u"Paris"});
  Driver().PickMenuItem("mnuRandomPage");
  EXPECT_EQ(Reader().HistoryUrls().size(), 2u);
  EXPECT_TRUE(Reader().CurrentUrl().starts_with("/wiki/"));
  const std::u16string random = Caption();
  ASSERT_TRUE(random.starts_with(u"Vellumor 1.1.0 | sample.dorv | "));
  Driver().PickMenuItem("mnuHelp");
  EXPECT_EQ(Reader().CurrentUrl(), "help://help");
  // The caption names what is shown: the welcome page is no article.
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | sample.dorv");
  EXPECT_EQ(UnicodeApplication()->GetTitle(), Caption());
  EXPECT_FALSE(Driver().Enabled("btnBrowseOriginal"));
  // Back on the article, the caption names it again.
  Driver().PressKey(VK_LEFT, ssAlt);
  EXPECT_EQ(Caption(), random);
}

TEST_F(ReaderWindow, StyleSheetBesideTheDatabaseOrByLanguage) {
  const std::string other = Folder() + "data/";
  const std::u16string styled = CopySample("styled.dorv", other);
  std::ofstream(other + "styled.css") << "h1{color:red}";
  const std::u16string plain = CopySample("plain.dorv", other);
  Start({styled, u"Paris"});
  EXPECT_TRUE(Shows("--></style><style type=\"text/css\">h1{color:red}</style></head>"));
  Form().OpenDatabase(plain, u"Paris");
  EXPECT_TRUE(Shows("<h1>Paris</h1>"));
  EXPECT_FALSE(Shows("h1{color:red}"));
  // The program folder's sheet of the database's language.
  std::ofstream(Folder() + "en.css") << "p{color:green}";
  Form().OpenDatabase(plain, u"Paris");
  EXPECT_TRUE(Shows("<style type=\"text/css\">p{color:green}</style>"));
  // Search results and the welcome page carry no database style sheet.
  Search(u"of");
  EXPECT_FALSE(Shows("p{color:green}"));
}

TEST_F(ReaderWindow, SettingsAndPlacementAreKeptBetweenStarts) {
  const std::string ini = Folder() + "Vellumor.ini";
  Start();
  EXPECT_EQ(Form().PropFontName, "Arial");
  EXPECT_EQ(Form().MonoFontName, "Courier New");
  EXPECT_EQ(Form().FontSize, 12);
  EXPECT_EQ(Form().GetWidth(), 750);
  Form().SetBounds(33, 44, 700, 500);
  Driver().TypeText("edtSearch", u"Zürich");
  Stop();
  {
    TIniFile file(ini);
    EXPECT_EQ(file.ReadString("Options", "Search", ""), "Zürich");
    EXPECT_EQ(file.ReadInteger("Options", "FontSize", 0), 12);
    EXPECT_EQ(file.ReadString("Options", "PropFontName", ""), "Arial");
    EXPECT_EQ(file.ReadString("Options", "MonoFontName", ""), "Courier New");
    EXPECT_FALSE(file.ValueExists("Options", "DbFolder"));
    EXPECT_EQ(file.ReadString("frmMain", "NormPos", ""), "33,44,733,544");
    EXPECT_EQ(file.ReadString("frmMain", "NormPos(1280x1024)", ""), "33,44,733,544");
  }
  Start();
  EXPECT_EQ(Driver().Text("edtSearch"), u"Zürich");
  EXPECT_EQ(Form().GetLeft(), 33);
  EXPECT_EQ(Form().GetTop(), 44);
  EXPECT_EQ(Form().GetWidth(), 700);
  EXPECT_EQ(Form().GetHeight(), 500);
  // Another database folder is kept and listed.
  const std::string data = Folder() + "data/";
  CopySample("kept.dorv", data);
  Form().DbFolder = SystemNameToWide(data);
  Stop();
  EXPECT_EQ(TIniFile(ini).ReadString("Options", "DbFolder", ""), data);
  Start();
  EXPECT_TRUE(Shows("<a href=\"openFile://" + data + "kept.dorv\">kept.dorv</a>"));
}

TEST_F(ReaderWindow, WelcomePageListsTheFolderAndOpensItsDatabases) {
  CopySample("wiki.dorv");
  CopySample("Second.DORV");
  Start();
  EXPECT_TRUE(Shows("<p>Vellumor found the following databases ready to use:</p>"));
  EXPECT_TRUE(Shows("<a href=\"openFile://" + Folder() + "wiki.dorv\">wiki.dorv</a>"));
  EXPECT_TRUE(Shows("<a href=\"openFile://" + Folder() + "Second.DORV\">Second.DORV</a>"));
  Reader().ClickLink(u"Second.DORV");
  EXPECT_TRUE(Caption().starts_with(u"Vellumor 1.1.0 | Second.DORV | ")) << UTF8Encode(Caption());
  EXPECT_TRUE(Reader().CurrentUrl().starts_with("/wiki/"));
  // The same through a bare name, which is looked for in the program folder.
  Form().Navigate("openFile://wiki.dorv", -1, false);
  EXPECT_TRUE(Caption().starts_with(u"Vellumor 1.1.0 | wiki.dorv | ")) << UTF8Encode(Caption());
  EXPECT_EQ(Reader().HistoryUrls().size(), 1u);
}

TEST_F(ReaderWindow, FollowsLinksAndRecordsThem) {
  Start({Sample(), u"Albert Einstein"});
  Reader().HoverLink(u"theory of relativity");
  EXPECT_EQ(Panel(0), u"/wiki/Theory_of_relativity");
  Reader().ClickLink(u"theory of relativity");
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | sample.dorv | Theory of relativity");
  // The address of the link followed does not stay over the new page.
  EXPECT_EQ(Panel(0), u"");
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Theory%20of%20relativity");
  EXPECT_TRUE(Driver().Enabled("btnNavBack"));
  EXPECT_FALSE(Driver().Enabled("btnNavForward"));
  Driver().Click("btnNavBack");
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Albert%20Einstein");
  EXPECT_TRUE(Driver().Enabled("btnNavForward"));
  // The followed link is marked visited in the form its links carry.
  EXPECT_GE(Form().HtmlControl->GetVisitedList()->IndexOf("/wiki/Theory_of_relativity"), 0);
  // A redirect shows its target with the line naming the redirect.
  Go(u"Einstein");
  EXPECT_TRUE(Shows("<h1>Albert Einstein</h1><p id=\"contentSub\">Redirected from Einstein</p>"));
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | sample.dorv | Albert Einstein");
}

TEST_F(ReaderWindow, ExternalLinksGoToTheOpener) {
  Start({Sample(), u"Albert Einstein"});
  Reader().ClickLink(u"Nobel Prize in Physics 1921");
  Form().Navigate("mailto:me@example.org", -1, false);
  EXPECT_EQ(Opened, (std::vector<std::string>{"https://www.nobelprize.example/physics/1921",
                                              "mailto:me@example.org"}));
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Albert%20Einstein");
  // The page on the wiki's own site.
  Driver().Click("btnBrowseOriginal");
  ASSERT_EQ(Opened.size(), 3u);
  EXPECT_TRUE(Opened[2].ends_with("/wiki/Albert%20Einstein")) << Opened[2];
}

// Puts PATH back as it was when the test ends, however it ends.
struct TPathGuard {
  const std::string Kept = std::getenv("PATH") ? std::getenv("PATH") : "";
  ~TPathGuard() { setenv("PATH", Kept.c_str(), 1); }
};

TEST_F(ReaderWindow, AnOpenerThatCannotStartOrEndsWithAnErrorIsReportedInTheStatusBar) {
  Start({Sample(), u"Albert Einstein"});
  Form().ExternalOpener = ShellOpener;
  const TPathGuard path;
  // No opener on the search path: the failure shows at once.
  const fs::path none = FFolder / "no-opener";
  fs::create_directories(none);
  setenv("PATH", none.c_str(), 1);
  Reader().ClickLink(u"Nobel Prize in Physics 1921");
  EXPECT_EQ(
      UTF8Encode(Panel(0)),
      "xdg-open could not be started (not found): https://www.nobelprize.example/physics/1921");
  SavePictureToLookAt("reader-opener-not-started", Form().GetHandle());
  // An opener that ends with an error (the stand-in's exit code is the address's last
  // digit) is reported once it has ended; one that ends well is not.
  const fs::path stand = FFolder / "opener";
  fs::create_directories(stand);
  std::ofstream(stand / "xdg-open") << "#!/bin/sh\ncase \"$1\" in *4) exit 4;; esac\n"
                                       ": > \"" +
                                           (stand / "done").string() + "\"\nexit 0\n";
  fs::permissions(stand / "xdg-open", fs::perms::owner_all);
  setenv("PATH", stand.c_str(), 1);
  Form().SetStatusText(0, u"");
  Form().Navigate("https://example.org/ok", -1, false);
  // The window keeps working while the opener runs; when it has ended, a while of the
  // window's timers passes without a message.
  for (int i = 0; i < 500 && !fs::exists(stand / "done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(stand / "done"));
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    WinDriver::AdvanceClock(100);
    Driver().Pump();
  }
  EXPECT_EQ(Panel(0), u"");
  Form().Navigate("https://example.org/page4", -1, false);
  for (int i = 0; i < 1000 && Panel(0).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    WinDriver::AdvanceClock(100);
    Driver().Pump();
  }
  EXPECT_EQ(UTF8Encode(Panel(0)),
            "xdg-open ended with exit code 4 (opening failed): https://example.org/page4");
  SavePictureToLookAt("reader-opener-failed", Form().GetHandle());
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Albert%20Einstein");
}

TEST_F(ReaderWindow, ARedirectWithAFragmentScrollsToItsAnchor) {
  Start({Sample(), u"Maths"});
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | sample.dorv | Mathematics");
  EXPECT_TRUE(Shows("<h1>Mathematics</h1><p id=\"contentSub\">Redirected from Maths</p>"));
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Maths");
  EXPECT_GT(Form().HtmlControl->GetVScrollPos(), 0);
}

TEST_F(ReaderWindow, BackToTheWelcomePageRestoresItsPosition) {
  Start();
  CopySample("wiki.dorv");
  Form().Navigate("openFile://wiki.dorv", -1, false);
  // Opening a database starts the history afresh.
  EXPECT_EQ(Reader().HistoryUrls().size(), 1u);
  Driver().PickMenuItem("mnuHelp");
  Form().HtmlControl->SetVScrollPos(200);
  const int64_t left = Form().HtmlControl->GetDocPosition();
  ASSERT_GT(left, 0);
  Form().Navigate("/wiki/Paris", -1, false);
  Driver().Click("btnNavBack");
  EXPECT_EQ(Reader().CurrentUrl(), "help://help");
  EXPECT_EQ(Form().HtmlControl->GetDocPosition(), left);
  EXPECT_EQ(Reader().HistoryUrls().size(), 3u);
}

TEST_F(ReaderWindow, CancelledDialogsChangeNothing) {
  Start({Sample(), u"Paris"});
  const std::u16string folder = Form().DbFolder;
  // "openFile://" without a name asks for the file; "openFolder://" for the folder.
  Driver().AnswerDialog(u"Cancel");
  Form().Navigate("openFile://", -1, false);
  Driver().AnswerDialog(u"Cancel");
  Form().Navigate("openFolder://", -1, false);
  EXPECT_EQ(Driver().PendingAnswers(), 0u);
  EXPECT_EQ(Form().DbFolder, folder);
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Paris");
  EXPECT_TRUE(Form().DatabaseOpen());
}

TEST_F(ReaderWindow, AnEmptyDatabaseHasNoRandomPage) {
  const std::string empty = Folder() + "empty.dorv";
  WriteTestWikiFile(empty, TestWikiSite(), {{1, "Template:Only", "x"}});
  Start({SystemNameToWide(empty)});
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | empty.dorv");
  EXPECT_TRUE(Form().DatabaseOpen());
  // The window says that there is nothing to show, in place of a blank page.
  EXPECT_EQ(Reader().CurrentUrl(), "help://help");
  EXPECT_TRUE(Shows("The database " + empty + " holds no articles."))
      << Reader().ViewerHtml().substr(0, 2000);
  Driver().PickMenuItem("mnuRandomPage");
  EXPECT_EQ(Reader().HistoryUrls(), std::vector<std::string>{"help://help"});
}

// A page text with bytes inverted in the file, or a template's: the reader shows an error
// page naming the page and the file in place of an empty, partial or garbled article,
// keeps the place in the history, and every other page still shows.
TEST_F(ReaderWindow, ADamagedPageTextShowsAnErrorPage) {
  const std::string database = Folder() + "damaged.dorv";
  const std::vector<TestWikiPage> pages = WriteDamagedTestWikiFile(database);
  const std::string message = "The text of page P31 in " + database + " is damaged";
  const std::string errorBox =
      "<p style=\"background-color:#ffe888;border:1px solid #999999;padding:0.3em\">"
      "<b>Error:</b> ";

  Start({SystemNameToWide(database), u"P31"});
  EXPECT_TRUE(Form().DatabaseOpen());
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | damaged.dorv | P31");
  EXPECT_TRUE(Shows("<h1>P31</h1>" + errorBox + message + "</p>"))
      << Reader().ViewerHtml().substr(0, 2000);
  EXPECT_EQ(UTF8Encode(Panel(0)), message);
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/P31");
  EXPECT_TRUE(Errors.empty());

  Go(u"P30");
  EXPECT_TRUE(Shows("<h1>P30</h1>"));
  EXPECT_TRUE(Shows("The first section of page 30"));
  // A link, Back and Reload reach the damaged page again and say so again.
  Form().Navigate("/wiki/P31", -1, false);
  EXPECT_TRUE(Shows(errorBox + message));
  EXPECT_EQ(Driver().Text("edtSourceTitleUnicode"), u"");
  Driver().PressKey(VK_LEFT, ssAlt);
  EXPECT_TRUE(Shows("<h1>P30</h1>"));
  Driver().PressKey(VK_RIGHT, ssAlt);
  EXPECT_TRUE(Shows(errorBox + message));
  Form().Reload();
  EXPECT_TRUE(Shows(errorBox + message));
  EXPECT_EQ(Reader().HistoryUrls(),
            (std::vector<std::string>{"/wiki/P31", "/wiki/P30", "/wiki/P31"}));

  // A page whose template's text is damaged names the template.
  Go(u"Boxed");
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | damaged.dorv | Boxed");
  EXPECT_TRUE(Shows("<h1>Boxed</h1>" + errorBox + "The text of page Template:Box in " + database +
                    " is damaged</p>"))
      << Reader().ViewerHtml().substr(0, 2000);
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Boxed");

  // The random page of a database whose only page is damaged, as it opens.
  const std::string single = Folder() + "single.dorv";
  WriteTestWikiFile(single, TestWikiSite(), {{1, "P31", pages[30].Text}});
  DamageStoredText(single, pages[30].Text);
  Form().Navigate("openFile://" + single, -1, false);
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | single.dorv | P31");
  EXPECT_TRUE(
      Shows("<h1>P31</h1>" + errorBox + "The text of page P31 in " + single + " is damaged</p>"))
      << Reader().ViewerHtml().substr(0, 2000);
  EXPECT_EQ(Reader().HistoryUrls(), std::vector<std::string>{"/wiki/P31"});
  EXPECT_TRUE(Errors.empty());
}

// The database file cut while the reader has it open (a copy over it, a sync tool): every
// page then shows its own text or an error page naming the file and its damage, never
// another page's text under its title, and never "not found" for a page that is there.
TEST_F(ReaderWindow, ADatabaseCutWhileOpenShowsItsDamage) {
  const std::vector<TestWikiPage> pages = TestWikiPages(300);
  for (const size_t cut : {size_t(1), size_t(1000)}) {
    SCOPED_TRACE(cut);
    const std::string database = Folder() + "cut" + std::to_string(cut) + ".dorv";
    WriteTestWikiFile(database, TestWikiSite(), pages);
    Start({SystemNameToWide(database), u"P1"});
    ASSERT_TRUE(Shows("The first section of page 1 tells"));
    const size_t size = std::filesystem::file_size(database);
    std::filesystem::resize_file(database, size - cut);
    const std::string message = "The database file " + database + " is damaged: its " +
                                std::to_string(size - cut) +
                                " bytes are not a whole number of its 2048-byte pages";
    int damaged = 0;
    for (const TestWikiPage& page : pages) {
      const std::string n = std::to_string(page.Id);
      Form().Navigate("/wiki/" + page.Title, -1, false);
      EXPECT_EQ(Reader().CurrentUrl(), "/wiki/" + page.Title);
      EXPECT_TRUE(Shows("<h1>" + page.Title + "</h1>")) << page.Title;
      if (Shows("<b>Error:</b> " + message + "</p>")) {
        ++damaged;
        EXPECT_EQ(UTF8Encode(Panel(0)), message);
      } else {
        EXPECT_TRUE(Shows("The first section of page " + n + " tells"))
            << page.Title << ": " << Reader().ViewerHtml().substr(0, 3000);
      }
    }
    EXPECT_GT(damaged, 0);
    EXPECT_TRUE(Errors.empty());
    Stop();
  }
}

TEST_F(ReaderWindow, ATitleWithAFragmentAtStartScrollsToIt) {
  Start({Sample(), u"Albert Einstein#External links"});
  EXPECT_EQ(Caption(), u"Vellumor 1.1.0 | sample.dorv | Albert Einstein");
  EXPECT_EQ(Reader().CurrentUrl(), "/wiki/Albert%20Einstein#External%20links");
  EXPECT_GT(Form().HtmlControl->GetVScrollPos(), 0);
}

} // namespace

// Text as the page writes it between tags.
std::string HtmlEscaped(const std::string& text) {
  std::string html;
  for (char c : text)
    html += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return html;
}

// Titles holding the bytes that URLs give a meaning ("?", "#", "%", "&", "+", ";") are
// reached from a link or Go, and again through Back, Forward, Ctrl+R, a font change and
// the button of the wiki's own site.
TEST_F(ReaderWindow, OddTitlesComeBackThroughEveryRoute) {
  const std::string database = Folder() + "odd.dorv";
  struct Case {
    std::string Title;
    std::u16string LinkText; // empty: reached with Go
    std::string Url;
  } const cases[] = {
      {"What Now?", u"asking", "/wiki/What%20Now%3F"},
      {"100% sure", u"certain", "/wiki/100%25%20sure"},
      {"AT&T", u"telephones", "/wiki/AT%26T"},
      {"C++", u"plusplus", "/wiki/C%2B%2B"},
      {"A;B", u"semicolon", "/wiki/A%3BB"},
      {"C#", u"", "/wiki/C%23"},
  };
  std::vector<TestWikiPage> pages{
      {1, "Links",
       "[[What Now?|asking]] [[100% sure|certain]] [[AT&T|telephones]] [[C++|plusplus]] "
       "[[A;B|semicolon]]\n"}};
  for (const Case& c : cases)
    pages.push_back({static_cast<int64_t>(pages.size() + 1), c.Title, "Body of the page.\n"});
  WriteTestWikiFile(database, TestWikiSite(), pages);
  Start({SystemNameToWide(database), u"Links"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title);
    const std::string heading = "<h1>" + HtmlEscaped(c.Title) + "</h1>";
    Form().Navigate("/wiki/Links", -1, false);
    if (c.LinkText.empty())
      Go(UTF8Decode(c.Title));
    else
      Reader().ClickLink(c.LinkText);
    ASSERT_TRUE(Shows(heading));
    EXPECT_EQ(Reader().CurrentUrl(), c.Url);
    // The page's own link to the title and the visited list agree.
    if (!c.LinkText.empty()) {
      Form().Navigate("/wiki/Links", -1, false);
      const std::string href = VisitedLinkUrl(c.Title);
      EXPECT_TRUE(Shows("<a href=\"" + href + "\"")) << href;
      EXPECT_GE(Form().HtmlControl->GetVisitedList()->IndexOf(href), 0) << href;
      Driver().PressKey(VK_LEFT, ssAlt);
      ASSERT_TRUE(Shows(heading));
      Driver().PressKey(VK_LEFT, ssAlt);
    } else {
      Driver().PressKey(VK_LEFT, ssAlt);
    }
    ASSERT_TRUE(Shows("<h1>Links</h1>"));
    Driver().PressKey(VK_RIGHT, ssAlt);
    EXPECT_TRUE(Shows(heading));
    EXPECT_EQ(Reader().CurrentUrl(), c.Url);
    // Ctrl+R and a font change render the same title again.
    Form().SetStatusText(1, u"");
    Form().HtmlControl->SetFocus();
    Driver().PressKey('R', ssCtrl);
    EXPECT_TRUE(Panel(1).starts_with(u"Tpl: "));
    Form().ApplyFonts();
    EXPECT_TRUE(Shows(heading));
    EXPECT_FALSE(Panel(0).ends_with(u" not found")) << UTF8Encode(Panel(0));
    EXPECT_EQ(Reader().CurrentUrl(), c.Url);
    Driver().Click("btnBrowseOriginal");
    ASSERT_FALSE(Opened.empty());
    EXPECT_EQ(Opened.back(), "http://en.example.org" + c.Url);
  }
}
