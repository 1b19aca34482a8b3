// The reader's main window: creation and destruction, settings and caption.
#include "reader/Vellumor_Form_Main.h"

#include "database/KySQLite3Api.h"
#include "reader/KyAppUtils.h"
#include "reader/KyUtils.h"
#include "reader/ReaderPages.h"
#include "reader/ReaderViewer.h"
#include "reader/Vellumor_Form_MainClass.h"
#include "widgets/UcSysUtils.h"

namespace Vellumor_Form_Main {

TfrmMain::TfrmMain(TComponent* Owner) : TUcForm(Owner, TFromResources{}) {
  // Both hooks are filled before the form resource is read, so that handlers run from then on find
  // them set.
  ExternalOpener = [this](const std::string& url) { ShellOpen(url); };
  ExecuteFontDialog = [](TFontDialog& dialog) { return dialog.Execute(); };
  RegisterFormMainClass();
  ReadFormResources();
  pnlTop_Resize(pnlTop);
}

TfrmMain::~TfrmMain() {
  // The settings are written while the controls still exist.
  DoDestroy();
}

void TfrmMain::pnlTop_Resize(TObject*) {
  // While the form is read its controls are still being made.
  if (IsCreating()) return;
  // Places the buttons from the right edge inwards with gaps of 2: in a panel 800 wide, a first
  // button 25 wide gets left 773 and the next one ends at 771. The search box takes what remains,
  // but never less than 40.
  int right = pnlTop->GetWidth() - 2;
  for (TControl* control :
       std::initializer_list<TControl*>{btnBrowseOriginal, btnOptions, btnSearch, btnGo}) {
    right -= control->GetWidth();
    control->SetLeft(right);
    right -= 2;
  }
  edtSearch->SetWidth(std::max(40, right - 2 - edtSearch->GetLeft()));
}

void TfrmMain::frmMain_Create(TObject*) {
  UpdateCaption(u"");
  HtmlControl->SetCursor(crDefault);
  HtmlControl->SetNoSelect(true);
  edtSourceTitleUnicode->SetReadOnly(true);
  BuildSourceView();
  pnlFind->SetVisible(false);
  Statusbar_Resize(StatusBar);
  btnNavBack->SetEnabled(false);
  btnNavForward->SetEnabled(false);
  // The settings come before ApplyFonts, which works from the font fields they fill, and the
  // history, extensions and database object exist before OpenDatabase is tried.
  ReadSettings();
  ApplyFonts();
  History = std::make_unique<TReaderHistory>();
  TagExtensions = std::make_unique<TmwPageExtensions>();
  WikiDb = std::make_unique<TmwWikiDB>();
  // Set once the settings have been read, so that the handler writes back loaded values and not
  // the fields' initial ones.
  OnDestroy = [this](TObject* sender) { frmMain_Destroy(sender); };

  // A database that opens ends the creation here; one that fails leaves its exception's text for
  // the welcome page, and without a parameter that text stays empty.
  const std::u16string fileName = AppParamStr(1);
  std::string message;
  if (!fileName.empty()) {
    try {
      OpenDatabase(fileName, AppParamStr(2));
      return;
    } catch (const std::exception& e) {
      message = e.what();
    }
  }
  ShowWelcomePage(-1, message, true);
}

// Frees the objects in the reverse order of their creation. The settings can still be written
// afterwards, since they come from plain fields and controls alone.
void TfrmMain::frmMain_Destroy(TObject*) {
  WikiDb.reset();
  TagExtensions.reset();
  History.reset();
  WriteSettings();
}

std::u16string TfrmMain::ProgramFolder() {
  return WideExtractFilePath(AppParamStr(0));
}

void TfrmMain::ReadSettings() {
  std::unique_ptr<TIniFile> ini = CreateAppIniFile();
  RestoreWindowPlacement(this, *ini, GetName(), wpoAll);
  DbFolder =
      Utf8ToWide(ini->ReadString(ReaderOptionsSection, "DbFolder", WideToUtf8(ProgramFolder())));
  edtSearch->SetWideText(Utf8ToWide(ini->ReadString(ReaderOptionsSection, "Search", "")));
  const TReaderFonts fonts = ReadReaderFonts(*ini);
  FontSize = fonts.FontSize;
  PropFontName = fonts.PropFontName;
  MonoFontName = fonts.MonoFontName;
}

void TfrmMain::WriteSettings() {
  try {
    std::unique_ptr<TIniFile> ini = CreateAppIniFile();
    // The program's own folder is stored as a missing key, which ReadSettings turns back into the
    // folder the program then runs from, so a moved program follows its new place. The comparison
    // is exact: a different letter case counts as another folder and is written.
    if (DbFolder == ProgramFolder())
      ini->DeleteKey(ReaderOptionsSection, "DbFolder");
    else
      ini->WriteString(ReaderOptionsSection, "DbFolder", WideToUtf8(DbFolder));
    ini->WriteString(ReaderOptionsSection, "Search", WideToUtf8(edtSearch->GetWideText()));
    WriteReaderFonts(*ini, TReaderFonts{FontSize, PropFontName, MonoFontName});
    SaveWindowPlacement(this, *ini, GetName(), wpoAll);
  } catch (...) {
    // A settings file that cannot be written (a read-only folder) costs only the settings.
  }
}

bool TfrmMain::DatabaseOpen() const {
  // The pointer is tested first because the caption is already set before the database object is
  // made.
  return WikiDb && WikiDb->GetDatabase().GetConnected();
}

void TfrmMain::UpdateCaption(const std::u16string& Text) {
  // With a database wiki.dorv open and the text "Moon" this gives "Vellumor 1.1.0 | wiki.dorv |
  // Moon"; parts that are missing take their separator with them.
  std::u16string caption = ReaderTitle;
  if (DatabaseOpen())
    caption += u" | " +
               Utf8ToWide(ExtractFileNameAnsi(WideToUtf8(WikiDb->GetDatabase().GetDatabaseName())));
  if (!Text.empty()) caption += u" | " + Text;
  SetCaption(caption);
  UnicodeApplication()->SetTitle(caption);
}

void TfrmMain::SetStatusText(int32_t Index, const std::u16string& Text) {
  StatusBar->GetPanels()->GetItem(Index)->SetText(Text);
  // Paints at once, since a rendering that blocks the message loop would otherwise hold the new
  // text back until it is over.
  StatusBar->Update();
}

void TfrmMain::btnOptionsClick(TObject*) {
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  mnuPopup->Popup(cursor.x, cursor.y);
}

void TfrmMain::mnuVellumorOrg_Click(TObject*) {
  OpenExternal(ProductWebAddress);
}

} // namespace Vellumor_Form_Main
