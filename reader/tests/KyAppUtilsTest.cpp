// The settings file's name and the window placement kept per screen size.
#include "reader/KyAppUtils.h"

#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinUser.h"
#include "platform/win/tests/support/XScreen.h"
#include "widgets/UcForms.h"
#include "widgets/UcSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Checks how the settings file's name follows from the program path, and how a form's bounds and
// show state travel through an ini file: one form is saved, or the file is written by hand, and a
// fresh form is restored from it. The tests share a fixture that gives each its own ini path in a
// temporary folder and clears the replaced program parameters afterwards, so they do not reach the
// next test. A derived fixture repeats the round trip with real windows and skips itself without
// an X server.
class Placement : public ::testing::Test {
protected:
  void TearDown() override { SetAppParams({}); }
  // A sizeable form of 750 x 550 centred on the screen, as the reader's is designed.
  std::unique_ptr<TUcForm> NewForm() {
    auto form = std::make_unique<TUcForm>(nullptr);
    form->SetName("frmTest");
    form->SetBounds(0, 0, 750, 550);
    // On the 1280x1024 test screen this puts the form at (1280-750)/2 = 265 and (1024-550)/2 =
    // 237, the bounds expected below wherever no stored position applies.
    form->SetPosition(TPosition::poScreenCenter);
    return form;
  }
  // Must stay declared before FIni, whose initializer uses its path: members are initialized in
  // declaration order.
  TempFolder FTemp;
  const std::string FIni = (FTemp.Path() / "reader-placement.ini").string();
};

TEST_F(Placement, IniFileNameFollowsTheProgramPath) {
  struct Case {
    std::u16string program;
    const char* ini;
  } const cases[] = {
      {u"/opt/v1.1/Vellumor", "/opt/v1.1/Vellumor.ini"},
      {u"/opt/app/Vellumor.exe", "/opt/app/Vellumor.ini"},
  };
  for (const Case& c : cases) {
    SetAppParams({c.program, u"db.dorv"});
    EXPECT_EQ(IniFileName(), c.ini);
    EXPECT_EQ(AppParamStr(1), u"db.dorv");
    EXPECT_EQ(AppParamStr(2), u"");
  }
  // With an empty list the parameters come from the real command line again.
  SetAppParams({});
  EXPECT_EQ(AppParamStr(0), WideParamStr(0));
}

TEST_F(Placement, SavedPlacementIsRestored) {
  // The key names and centred positions expected in these tests hold for this screen size only.
  ASSERT_EQ(ScreenSizeSuffix(), "(1280x1024)");
  {
    auto form = NewForm();
    form->SetBounds(40, 60, 800, 600);
    TIniFile ini(FIni);
    SaveWindowPlacement(form.get(), ini, "frmTest", wpoAll);
    // The rectangle is stored as left, top, right, bottom, not as a size: 40+800 = 840 and 60+600
    // = 660.
    EXPECT_EQ(ini.ReadString("frmTest", "NormPos", ""), "40,60,840,660");
    EXPECT_EQ(ini.ReadString("frmTest", "NormPos(1280x1024)", ""), "40,60,840,660");
    EXPECT_EQ(ini.ReadInteger("frmTest", "PixelsPerInch", 0), 96);
    EXPECT_TRUE(ini.ValueExists("frmTest", "MinMaxPos(1280x1024)"));
    EXPECT_EQ(ini.ReadInteger("frmTest", "ShowCmd", -1), SW_SHOWNORMAL);
  }
  // A new form starts centred at 750 x 550, so the values checked below can only come from the
  // file.
  auto form = NewForm();
  TIniFile ini(FIni);
  RestoreWindowPlacement(form.get(), ini, "frmTest", wpoAll);
  EXPECT_EQ(form->GetLeft(), 40);
  EXPECT_EQ(form->GetTop(), 60);
  EXPECT_EQ(form->GetWidth(), 800);
  EXPECT_EQ(form->GetHeight(), 600);
  // Left at poScreenCenter, the form would be centred again when shown and lose the restored
  // place.
  EXPECT_EQ(form->GetPosition(), TPosition::poDesigned);
  EXPECT_EQ(form->GetWindowState(), TWindowState::wsNormal);
}

// Each row is a hand-written section and the form it must produce. In "missing numbers", 15,x
// gives left 15 and top 0, while the absent right and bottom leave the size at 750 x 550.
TEST_F(Placement, ScreenSizeKeysWinAndOtherResolutionsAreIgnored) {
  struct Case {
    const char* name;
    const char* lines;
    RECT bounds; // left, top, width, height expected
    TWindowState state;
  } const cases[] = {
      // Written at another screen size: the plain key is used.
      {"other screen",
       "NormPos(1920x1080)=1,2,3,4\nNormPos=10,20,710,520\n",
       {10, 20, 700, 500},
       TWindowState::wsNormal},
      {"own screen",
       "NormPos=10,20,710,520\nNormPos(1280x1024)=30,40,630,440\n",
       {30, 40, 600, 400},
       TWindowState::wsNormal},
      // Another resolution: the position is ignored, the show state still applies.
      {"120 dpi",
       "PixelsPerInch=120\nNormPos=10,20,710,520\nShowCmd=3\n",
       {265, 237, 750, 550},
       TWindowState::wsMaximized},
      {"missing numbers", "NormPos=15,x\n", {15, 0, 750, 550}, TWindowState::wsNormal},
      {"nothing stored", "", {265, 237, 750, 550}, TWindowState::wsNormal},
      {"minimized", "ShowCmd=7\n", {265, 237, 750, 550}, TWindowState::wsMinimized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(FIni);
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // TIniFile opens the file.
    std::ofstream(FIni) << "[frmTest]\n" << c.lines;
    auto form = NewForm();
    TIniFile ini(FIni);
    RestoreWindowPlacement(form.get(), ini, "frmTest", wpoAll);
    // Centring takes effect on showing, so the rows without a usable position need this before
    // their bounds are compared.
    form->Show();
    // For maximized and minimized rows only the state is compared, not the bounds.
    if (c.state == TWindowState::wsNormal) {
      EXPECT_EQ(form->GetLeft(), c.bounds.left);
      EXPECT_EQ(form->GetTop(), c.bounds.top);
      EXPECT_EQ(form->GetWidth(), c.bounds.right);
      EXPECT_EQ(form->GetHeight(), c.bounds.bottom);
    }
    EXPECT_EQ(form->GetWindowState(), c.state);
  }
}

// Saving writes the plain key and the current screen size's key, and leaves other sizes' keys
// alone, so each screen keeps its own placement.
TEST_F(Placement, WritingAtANewScreenSizeKeepsTheOldSizesKeys) {
  std::ofstream(FIni) << "[frmTest]\nNormPos(1920x1080)=1,2,3,4\n";
  auto form = NewForm();
  form->SetBounds(5, 6, 700, 500);
  TIniFile ini(FIni);
  SaveWindowPlacement(form.get(), ini, "frmTest", wpoAll);
  EXPECT_EQ(ini.ReadString("frmTest", "NormPos(1920x1080)", ""), "1,2,3,4");
  EXPECT_EQ(ini.ReadString("frmTest", "NormPos(1280x1024)", ""), "5,6,705,506");
  EXPECT_EQ(ini.ReadString("frmTest", "NormPos", ""), "5,6,705,506");
}

// The reader's window on a real X server (CTest runs this without and with a window
// manager): placed, moved, closed and opened again, it shows exactly where it was.
class SdlX11Placement : public Placement {
protected:
  // A skip in SetUp also keeps the test body from running.
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    Placement::SetUp();
  }
  // Where the form's client area shows on the X screen once it stays in place.
  static RECT Shown(TUcForm& form) {
    RECT r{};
    // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(ShownWindowRect(form.GetHandle(), r));
    return r;
  }
};

TEST_F(SdlX11Placement, TheWindowReopensExactlyWhereItWasClosed) {
  RECT closed{};
  {
    auto form = NewForm();
    form->SetCaption(u"Placed reader");
    TIniFile ini(FIni);
    RestoreWindowPlacement(form.get(), ini, "frmTest", wpoAll);
    form->Show();
    // The ini file is still empty, so the form opens centred; its own coordinates must agree with
    // what the X server shows.
    const RECT centred = Shown(*form);
    EXPECT_EQ(centred.left, form->GetLeft());
    EXPECT_EQ(centred.top, form->GetTop());
    form->SetBounds(210, 160, 700, 500);
    closed = Shown(*form);
    EXPECT_EQ(closed.left, 210);
    EXPECT_EQ(closed.top, 160);
    SaveWindowPlacement(form.get(), ini, "frmTest", wpoAll);
  }
  // Handles the events left by the destroyed window before the next one opens.
  WinDriver::ProcessMessages();
  // Three starts in a row: the window does not creep.
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    auto form = NewForm();
    form->SetCaption(u"Placed reader");
    TIniFile ini(FIni);
    RestoreWindowPlacement(form.get(), ini, "frmTest", wpoAll);
    form->Show();
    const RECT opened = Shown(*form);
    EXPECT_EQ(opened.left, closed.left);
    EXPECT_EQ(opened.top, closed.top);
    EXPECT_EQ(opened.right, closed.right);
    EXPECT_EQ(opened.bottom, closed.bottom);
    // Saves what this start restored, so the next start builds on it: an error of one pixel per
    // round would add up and show against the first closing position.
    SaveWindowPlacement(form.get(), ini, "frmTest", wpoAll);
  }
}

} // namespace
