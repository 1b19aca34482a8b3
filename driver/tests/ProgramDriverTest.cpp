// The program driver on a small form off-screen: finding controls, typing, clicking,
// picking menu items, answering message boxes, waiting with its time limit and failure
// texts, reading state and saving a picture.
#include "driver/ProgramDriver.h"

#include "platform/framework/Dialogs.h"
#include "platform/framework/Menus.h"
#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/WinDialogs.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcForms.h"
#include "widgets/UcStdCtrls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// A form with an edit, a button that asks a question in a message box and writes the
// answer into a label, a button that writes the file chosen in an open dialog (in the
// folder Folder) into the label, and a main menu whose item writes into the label.
class TDemoForm : public TUcForm {
public:
  explicit TDemoForm(TComponent* owner) : TUcForm(owner) {
    SetName("frmDemo");
    SetBounds(50, 50, 320, 200);
    edtName = Add<TUcEdit>("edtName", 8, 8, 200, 21);
    btnAsk = Add<TUcButton>("btnAsk", 8, 40, 75, 25);
    btnAsk->SetCaption(u"&Ask");
    btnAsk->OnClick = [this](TObject*) {
      const int answer = Application->MessageBox("Go on?", "Question", MB_YESNO);
      lblResult->SetCaption(answer == IDYES ? u"yes" : u"no");
    };
    btnChoose = Add<TUcButton>("btnChoose", 90, 40, 75, 25);
    btnChoose->SetCaption(u"&Choose");
    btnChoose->OnClick = [this](TObject*) {
      TOpenDialog dialog(nullptr);
      dialog.SetInitialDir(Folder);
      if (dialog.Execute()) lblResult->SetCaption(AnsiToWide(dialog.FileName));
    };
    lblResult = Add<TUcLabel>("lblResult", 8, 80, 200, 13);
    auto* menu = new TMainMenu(this);
    auto* file = new TMenuItem(this);
    file->SetCaption("&File");
    auto* open = new TMenuItem(this);
    open->SetName("mnuOpen");
    open->SetCaption("&Open...");
    open->OnClick = [this](TObject*) {
      lblResult->SetCaption(u"opened " + edtName->GetWideText());
    };
    file->Add(open);
    menu->GetItems()->Add(file);
    SetMenu(menu);
  }
  template <class T>
  T* Add(const char* name, int x, int y, int w, int h) {
    auto* c = new T(this);
    c->SetName(name);
    c->SetBounds(x, y, w, h);
    c->SetParent(this);
    return c;
  }
  TUcEdit* edtName;
  TUcButton* btnAsk;
  TUcButton* btnChoose;
  TUcLabel* lblResult;
  std::string Folder;
};

class ProgramDriver : public ::testing::Test {
protected:
  void SetUp() override {
    FForm.reset(TProgramDriver::StartMainForm<TDemoForm>());
    FDriver = std::make_unique<TProgramDriver>(FForm.get());
  }
  void TearDown() override {
    FDriver.reset();
    FForm.reset();
    Application->ProcessMessages();
  }
  std::unique_ptr<TDemoForm> FForm;
  std::unique_ptr<TProgramDriver> FDriver;
};

TEST_F(ProgramDriver, TypesClicksAndAnswersMessageBoxes) {
  FDriver->TypeText("edtName", u"\u0416\U0001F600 name");
  EXPECT_EQ(FDriver->Text("edtName"), u"\u0416\U0001F600 name");
  FDriver->TypeText("edtName", u"");
  EXPECT_EQ(FDriver->Text("edtName"), u"");
  for (const char16_t* answer : {u"Yes", u"No"}) {
    FDriver->AnswerDialog(answer);
    FDriver->Click("btnAsk");
    EXPECT_EQ(FDriver->PendingAnswers(), 0u);
    EXPECT_EQ(FDriver->Text("lblResult"), answer == std::u16string(u"Yes") ? u"yes" : u"no");
  }
}

TEST_F(ProgramDriver, TypesTheAnswerIntoTheDialogsFocusedBox) {
  const TempFolder folder;
  FForm->Folder = folder.Path().string();
  FDriver->AnswerDialog(u"Open", u"\u0416 name.txt");
  FDriver->Click("btnChoose");
  EXPECT_EQ(FDriver->PendingAnswers(), 0u);
  EXPECT_EQ(FDriver->Text("lblResult"), folder.Wide() + u"\u0416 name.txt");
  // A dialog whose focus is not in an edit box is only answered by its button (the
  // "y" typed would have been Yes).
  FDriver->AnswerDialog(u"No", u"typed");
  FDriver->Click("btnAsk");
  EXPECT_EQ(FDriver->PendingAnswers(), 0u);
  EXPECT_EQ(FDriver->Text("lblResult"), u"no");
  EXPECT_EQ(FDriver->Text("edtName"), u"");
}

TEST_F(ProgramDriver, ReadsTheFontAControlDrawsWith) {
  FForm->GetFont()->SetName("Tahoma");
  FForm->GetFont()->SetHeight(-16);
  FForm->lblResult->SetParentFont(false);
  FForm->lblResult->GetFont()->SetName("Courier New");
  FForm->lblResult->GetFont()->SetHeight(-20);
  EXPECT_EQ(FDriver->FontOf("edtName"), "Tahoma -16");
  EXPECT_EQ(FDriver->FontOf("lblResult"), "Courier New -20");
  EXPECT_THROW(FDriver->FontOf("nothing"), EDriverError);
}

TEST_F(ProgramDriver, PicksMenuItemsByPathOrName) {
  FDriver->TypeText("edtName", u"a");
  FDriver->PickMenuItem("File|Open...");
  EXPECT_EQ(FDriver->Text("lblResult"), u"opened a");
  FDriver->TypeText("edtName", u"b");
  FDriver->PickMenuItem("mnuOpen");
  EXPECT_EQ(FDriver->Text("lblResult"), u"opened b");
  EXPECT_THROW(FDriver->PickMenuItem("File|Close"), EDriverError);
}

TEST_F(ProgramDriver, StepsThatCannotBeDoneRaise) {
  EXPECT_THROW(FDriver->Find("nothing"), EDriverError);
  FForm->btnAsk->SetEnabled(false);
  EXPECT_THROW(FDriver->Click("btnAsk"), EDriverError);
  EXPECT_FALSE(FDriver->Enabled("btnAsk"));
  EXPECT_TRUE(FDriver->Showing("edtName"));
  // A wait runs out of time, or ends at once on a failure text, naming what was shown.
  FForm->lblResult->SetCaption(u"busy");
  try {
    FDriver->WaitForText("lblResult", u"done", 50);
    ADD_FAILURE() << "no timeout";
  } catch (const EDriverError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Timed out waiting for lblResult to show \"done\"; it shows \"busy\"");
  }
  FForm->lblResult->SetCaption(u"Error: disk full");
  FDriver->FailWhen("lblResult", u"Error: ");
  try {
    FDriver->WaitForText("lblResult", u"done", 60000);
    ADD_FAILURE() << "no failure";
  } catch (const EDriverError& e) {
    EXPECT_EQ(std::string(e.what()), "lblResult shows Error: disk full");
  }
}

TEST_F(ProgramDriver, SavesThePictureOfTheWindow) {
  const TempFolder temp;
  const std::string png = (temp.Path() / "driver-shot.png").string();
  FDriver->SaveScreenshot(png);
  std::ifstream in(png, std::ios::binary);
  char magic[8] = {};
  in.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  EXPECT_THROW(FDriver->SaveScreenshot("/no-such-folder/x.png"), EDriverError);
}

} // namespace

namespace {

// A form that records the keys it previews with their shift states, and a status bar.
class TKeyForm : public TUcForm {
public:
  explicit TKeyForm(TComponent* owner) : TUcForm(owner) {
    SetName("frmKeys");
    SetBounds(50, 50, 320, 200);
    SetKeyPreview(true);
    edtKeys = new TUcEdit(this);
    edtKeys->SetName("edtKeys");
    edtKeys->SetBounds(8, 8, 200, 21);
    edtKeys->SetParent(this);
    StatusBar = new TUcStatusBar(this);
    StatusBar->SetName("StatusBar");
    StatusBar->SetParent(this);
    StatusBar->SetAlign(TAlign::alBottom);
    for (const char16_t* text : {u"first", u"second"})
      StatusBar->GetPanels()->Add()->SetText(text);
    OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
      if (key >= 'A' || key == VK_LEFT) Keys.emplace_back(key, shift);
    };
  }
  TUcEdit* edtKeys;
  TUcStatusBar* StatusBar;
  std::vector<std::pair<WORD, TShiftState>> Keys;
};

TEST(ProgramDriverKeys, PressesKeysWithModifiersAndReadsStatusPanels) {
  std::unique_ptr<TKeyForm> form(TProgramDriver::StartMainForm<TKeyForm>());
  {
    TProgramDriver driver(form.get());
    form->edtKeys->SetFocus();
    driver.PressKey('L', ssCtrl);
    driver.PressKey(VK_LEFT, ssAlt);
    driver.PressKey('F', ssCtrl | ssShift);
    driver.PressKey('Q');
    const std::vector<std::pair<WORD, TShiftState>> expected = {
        {'L', ssCtrl}, {VK_LEFT, ssAlt}, {'F', ssCtrl | ssShift}, {'Q', 0}};
    EXPECT_EQ(form->Keys, expected);
    EXPECT_EQ(driver.PanelText("StatusBar", 1), u"second");
    EXPECT_THROW(driver.PanelText("StatusBar", 2), EDriverError);
    EXPECT_THROW(driver.PanelText("edtKeys", 0), EDriverError);
  }
  form.reset();
  Application->ProcessMessages();
}

} // namespace
