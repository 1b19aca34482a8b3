// The reader's main window: its controls, creation and destruction, settings and caption.
#include "reader/Vellumor_Form_Main.h"

#include "database/KySQLite3Api.h"
#include "platform/win/ShellApi.h"
#include "reader/KyAppUtils.h"
#include "reader/KyUtils.h"
#include "reader/ReaderPages.h"
#include "reader/ReaderViewer.h"
#include "widgets/UcSysUtils.h"

#include <utility>

namespace Vellumor_Form_Main {

namespace {

// A control owned by form, placed on parent.
template <class T>
T* AddControl(TCustomForm* form, TWinControl* parent, const char* name, int x, int y, int w, int h) {
  auto* control = new T(form);
  control->SetName(name);
  control->SetBounds(x, y, w, h);
  control->SetParent(parent);
  return control;
}

TUcMenuItem* AddMenuItem(TCustomForm* form, TMenuItem* parent, const char* name,
                         const std::u16string& caption) {
  auto* item = new TUcMenuItem(form);
  if (name) item->SetName(name);
  parent->Add(item);
  item->SetCaption(caption);
  return item;
}

} // namespace

TfrmMain::TfrmMain(TComponent* Owner) : TUcForm(Owner) {
  SetName("frmMain");
  SetPosition(TPosition::poScreenCenter);
  GetFont()->SetName("Tahoma");
  GetFont()->SetHeight(-16);
  SetBounds(0, 0, 750, 550);
  SetKeyPreview(true);
  BuildControls();
  ExternalOpener = [this](const std::string& url) {
    ShellExecuteA(GetHandle(), "open", url.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
  };
  OnCreate = [this](TObject* sender) { frmMain_Create(sender); };
}

TfrmMain::~TfrmMain() {
  // The settings are written while the controls still exist.
  if (auto handler = std::exchange(OnDestroy, nullptr)) {
    try {
      handler(this);
    } catch (...) {
      Application->HandleException(this);
    }
  }
}

void TfrmMain::BuildControls() {
  pnlTop = AddControl<TUcPanel>(this, this, "pnlTop", 0, 0, 750, 29);
  pnlTop->SetAlign(TAlign::alTop);
  pnlTop->SetBevelOuter(TBevelCut::bvNone);
  btnNavBack = AddControl<TButton>(this, pnlTop, "btnNavBack", 2, 2, 25, 25);
  btnNavBack->SetCaption("<");
  btnNavBack->SetHint("Go back one page [ALT + left arrow]");
  btnNavForward = AddControl<TButton>(this, pnlTop, "btnNavForward", 29, 2, 25, 25);
  btnNavForward->SetCaption(">");
  btnNavForward->SetHint("Go forward one page [ALT + right arrow]");
  for (TButton* button : {btnNavBack, btnNavForward}) {
    button->SetTabStop(false);
    button->SetShowHint(true);
  }
  edtSearch = AddControl<TUcEdit>(this, pnlTop, "edtSearch", 58, 3, 380, 23);
  edtSearch->SetHint(u"Enter search keywords here");
  btnGo = AddControl<TUcButton>(this, pnlTop, "btnGo", 0, 2, 50, 25);
  btnGo->SetCaption(u"Go");
  btnGo->SetHint(u"Find exact page name [Enter]");
  btnSearch = AddControl<TUcButton>(this, pnlTop, "btnSearch", 0, 2, 70, 25);
  btnSearch->SetCaption(u" Search");
  btnSearch->SetHint(u"Find words in page title [CTRL+Enter]");
  btnOptions = AddControl<TUcButton>(this, pnlTop, "btnOptions", 0, 2, 70, 25);
  btnOptions->SetCaption(u"Options");
  btnOptions->SetHint(u"Set some Vellumor options");
  btnBrowseOriginal = AddControl<TUcBitBtn>(this, pnlTop, "btnBrowseOriginal", 0, 2, 25, 25);
  btnBrowseOriginal->SetCaption(u"W");
  btnBrowseOriginal->SetHint(u"Open original page with web browser");
  btnBrowseOriginal->SetEnabled(false);
  for (TControl* control : std::initializer_list<TControl*>{edtSearch, btnGo, btnSearch,
                                                            btnOptions, btnBrowseOriginal})
    control->SetShowHint(true);
  // The search box stretches with the window; the buttons keep to its right.
  pnlTop->OnResize = [this](TObject*) {
    int right = pnlTop->GetWidth() - 2;
    for (TControl* control :
         std::initializer_list<TControl*>{btnBrowseOriginal, btnOptions, btnSearch, btnGo}) {
      right -= control->GetWidth();
      control->SetLeft(right);
      right -= 2;
    }
    edtSearch->SetWidth(std::max(40, right - 2 - edtSearch->GetLeft()));
  };
  pnlTop->OnResize(pnlTop);

  StatusBar = AddControl<TUcStatusBar>(this, this, "StatusBar", 0, 527, 750, 23);
  StatusBar->SetAlign(TAlign::alBottom);
  for (int width : {350, 100, 100, 100})
    StatusBar->GetPanels()->Add()->SetWidth(width);

  PageControl = AddControl<TUcPageControl>(this, this, "PageControl", 0, 29, 750, 498);
  PageControl->SetAlign(TAlign::alClient);
  tabHtml = new TUcTabSheet(this);
  tabHtml->SetName("tabHtml");
  tabHtml->SetPageControl(PageControl);
  tabHtml->SetCaption(u"HTML");
  tabSource = new TUcTabSheet(this);
  tabSource->SetName("tabSource");
  tabSource->SetPageControl(PageControl);
  tabSource->SetCaption(u"Wiki Source");

  HtmlControl = AddControl<THtmlControl>(this, tabHtml, "HtmlControl", 0, 0, 740, 460);
  HtmlControl->SetAlign(TAlign::alClient);
  ApplyReaderViewerDesign(HtmlControl);
  HtmlControl->SetBorderStyle(THTMLBorderStyle::htSingle);
  HtmlControl->SetHistoryMaxCount(0);

  pnlSourceTop = AddControl<TUcPanel>(this, tabSource, "pnlSourceTop", 0, 0, 740, 29);
  pnlSourceTop->SetAlign(TAlign::alTop);
  pnlSourceTop->SetBevelOuter(TBevelCut::bvNone);
  edtSourceTitleUnicode = AddControl<TUcEdit>(this, pnlSourceTop, "edtSourceTitleUnicode", 2, 3,
                                              736, 23);
  edtSourceTitleUnicode->SetAlign(TAlign::alClient);
  BuildSourceView();
  BuildFindPanel();
  PageControl->SetActivePage(tabHtml);

  mnuPopup = new TUcPopupMenu(this);
  mnuPopup->SetName("mnuPopup");
  mnuHelp = AddMenuItem(this, mnuPopup->GetItems(), "mnuHelp", u"Help");
  AddMenuItem(this, mnuPopup->GetItems(), nullptr, u"-");
  mnuShowMath = AddMenuItem(this, mnuPopup->GetItems(), "mnuShowMath",
                            u"Show Math Formulas (slow)");
  AddMenuItem(this, mnuPopup->GetItems(), nullptr, u"-");
  mnuPopPropFont = AddMenuItem(this, mnuPopup->GetItems(), "mnuPopPropFont",
                               u"Proportional Font ...");
  mnuPopMonoFont = AddMenuItem(this, mnuPopup->GetItems(), "mnuPopMonoFont",
                               u"Monospace Font ...");
  AddMenuItem(this, mnuPopup->GetItems(), nullptr, u"-");
  mnuRandomPage = AddMenuItem(this, mnuPopup->GetItems(), "mnuRandomPage", u"Random Page");
  AddMenuItem(this, mnuPopup->GetItems(), nullptr, u"-");
  mnuVellumorOrg = AddMenuItem(this, mnuPopup->GetItems(), "mnuVellumorOrg",
                               Utf8ToWide(ProductWebAddress));

  btnNavBack->OnClick = [this](TObject* sender) { btnNavBackClick(sender); };
  btnNavForward->OnClick = [this](TObject* sender) { btnNavForwardClick(sender); };
  btnGo->OnClick = [this](TObject* sender) { btnGoClick(sender); };
  btnSearch->OnClick = [this](TObject* sender) { btnSearchClick(sender); };
  btnOptions->OnClick = [this](TObject* sender) { btnOptionsClick(sender); };
  btnBrowseOriginal->OnClick = [this](TObject* sender) { btnBrowseOriginal_Click(sender); };
  edtSearch->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
    edtSearchKeyDown(sender, key, shift);
  };
  edtSourceTitleUnicode->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
    edtKeyDown_SelectAll(sender, key, shift);
  };
  OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
    frmMain_KeyDown(sender, key, shift);
  };
  HtmlControl->OnHotSpotClick = [this](TObject* sender, const std::string& src, bool& handled) {
    HtmlControl_HotSpotClick(sender, src, handled);
  };
  HtmlControl->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
    HtmlControl_KeyDown(sender, key, shift);
  };
  HtmlControl->SetOnFormSubmit([this](TObject* sender, const std::string& action,
                                      const std::string& target, const std::string& encType,
                                      const std::string& method,
                                      std::unique_ptr<TStringList> results) {
    HtmlControl_FormSubmit(sender, action, target, encType, method, std::move(results));
  });
  mnuHelp->OnClick = [this](TObject* sender) { mnuHelp_Click(sender); };
  mnuRandomPage->OnClick = [this](TObject* sender) { mnuRandomPage_Click(sender); };
  mnuVellumorOrg->OnClick = [this](TObject* sender) { mnuVellumorOrg_Click(sender); };
  mnuShowMath->OnClick = [this](TObject* sender) { mnuShowMath_Click(sender); };
  mnuPopup->OnPopup = [this](TObject* sender) { mnuPopup_Popup(sender); };
  BuildFontItems();
  HtmlControl->SetOnImageRequest(
      [this](TObject* sender, const std::string& src, TMemoryStream*& stream) {
        HtmlControl_ImageRequest(sender, src, stream);
      });
}

void TfrmMain::frmMain_Create(TObject*) {
  UpdateCaption(u"");
  HtmlControl->SetCursor(crDefault);
  HtmlControl->SetNoSelect(true);
  edtSourceTitleUnicode->SetReadOnly(true);
  pnlFind->SetVisible(false);
  Statusbar_Resize(StatusBar);
  btnNavBack->SetEnabled(false);
  btnNavForward->SetEnabled(false);
  ReadSettings();
  ApplyFonts();
  History = std::make_unique<TReaderHistory>();
  TagExtensions = std::make_unique<TmwPageExtensions>();
  WikiDb = std::make_unique<TmwWikiDB>();
  OnDestroy = [this](TObject* sender) { frmMain_Destroy(sender); };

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
  DbFolder = Utf8ToWide(ini->ReadString(ReaderOptionsSection, "DbFolder", WideToUtf8(ProgramFolder())));
  edtSearch->SetWideText(Utf8ToWide(ini->ReadString(ReaderOptionsSection, "Search", "")));
  const TReaderFonts fonts = ReadReaderFonts(*ini);
  FontSize = fonts.FontSize;
  PropFontName = fonts.PropFontName;
  MonoFontName = fonts.MonoFontName;
}

void TfrmMain::WriteSettings() {
  try {
    std::unique_ptr<TIniFile> ini = CreateAppIniFile();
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
  return WikiDb && WikiDb->GetDatabase().GetConnected();
}

void TfrmMain::UpdateCaption(const std::u16string& Text) {
  std::u16string caption = ReaderTitle;
  if (DatabaseOpen())
    caption += u" | " + Utf8ToWide(ExtractFileNameAnsi(
                            WideToUtf8(WikiDb->GetDatabase().GetDatabaseName())));
  if (!Text.empty()) caption += u" | " + Text;
  SetCaption(caption);
  UnicodeApplication()->SetTitle(caption);
}

void TfrmMain::SetStatusText(int32_t Index, const std::u16string& Text) {
  StatusBar->GetPanels()->GetItem(Index)->SetText(Text);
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
