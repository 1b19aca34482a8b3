// Where the programs' dialogs land, opened the way the programs open them: the wide open
// dialog without a parent (asked for by the application's hidden window, so on the active
// form the person uses when one shows, else on the screen's centre) and its must-exist
// message box (on the dialog), the framework's save dialog and the folder browser (on the
// active form when one shows, else on the screen), and the
// wide message dialog (on the screen). All of each inside the screen's work area. Runs
// off-screen, and in the run CTest makes under Xvfb on the SDL2 backend, where the X
// server shows the windows.
#include "platform/framework/Dialogs.h"
#include "platform/framework/tests/DialogScript.h"
#include "platform/win/tests/support/Keyboard.h"
#include "platform/win/tests/support/XScreen.h"
#include "widgets/UcDialogs.h"
#include "widgets/UcDialogsMessage.h"
#include "widgets/UcFileCtrl.h"
#include "widgets/UcForms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

enum class TDialog { Open, OpenMustExistBox, Save, Folder, MessageDialog };

struct TCase {
  TDialog Dialog;
  bool FormShows; // a form shows (and is active) while the dialog opens
};

std::string NameOf(const ::testing::TestParamInfo<TCase>& info) {
  static const char* dialogs[] = {"Open", "OpenMustExistBox", "Save", "Folder", "MessageDialog"};
  return std::string(dialogs[static_cast<int>(info.param.Dialog)]) +
         (info.param.FormShows ? "WithAFormShowing" : "WithoutAForm");
}

class UcDialogPlacement : public ::testing::TestWithParam<TCase> {};

TEST_P(UcDialogPlacement, LandsFullyOnTheScreenCentredOnItsOwner) {
  if (std::string(WinDriver::BackendName()) == "sdl" && !OnXServer())
    GTEST_SKIP() << "positions are read off-screen or from an X server";
  const TCase c = GetParam();
  std::unique_ptr<TUcForm> form;
  RECT formShown{};
  if (c.FormShows) {
    form = std::make_unique<TUcForm>(nullptr);
    form->SetCaption(u"Program window");
    // Off the screen's centre, so that centring on it and on the screen differ.
    form->SetBounds(60, 50, 500, 400);
    form->Show();
    Application->ProcessMessages();
    ASSERT_TRUE(ShownWindowRect(form->GetHandle(), formShown));
  }
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));

  // The first dialog that shows is measured (for the must-exist box: the box that a
  // missing file name entered in the first one brings up), then every dialog is cancelled.
  RECT shown{}, first{};
  bool measured = false;
  HWND firstDialog = nullptr;
  SetDialogHook([&](HWND dialog) {
    if (!firstDialog) {
      firstDialog = dialog;
      if (!ShownWindowRect(dialog, first)) first = RECT{};
      if (c.Dialog == TDialog::OpenMustExistBox) {
        SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
        WinDriver::Text(u"no-such-file.xml.bz2");
        PressKey(VK_RETURN);
        return;
      }
      measured = true;
      shown = first;
    } else if (dialog != firstDialog && !measured) {
      measured = true;
      if (!ShownWindowRect(dialog, shown)) shown = RECT{};
    }
    PressKey(VK_ESCAPE);
  });
  // Forms of the framework (the wide message dialog) take answers in the idle time.
  Application->OnIdle = [&](TObject*, bool& done) {
    if (Screen->GetActiveForm() && Screen->GetActiveForm() != form.get() && !measured) {
      measured = true;
      if (!ShownWindowRect(Screen->GetActiveForm()->GetHandle(), shown)) shown = RECT{};
      PressKey(VK_ESCAPE);
    }
    done = false;
  };
  switch (c.Dialog) {
  case TDialog::Open:
  case TDialog::OpenMustExistBox: {
    TUcOpenDialog dialog(nullptr);
    dialog.SetTitle(u"Open XML dump file to import");
    dialog.Options = ofHideReadOnly | ofFileMustExist | ofEnableSizing;
    dialog.Execute();
    break;
  }
  case TDialog::Save: {
    TSaveDialog dialog(nullptr);
    dialog.Title = "Save Vellumor database to import into";
    dialog.Execute();
    break;
  }
  case TDialog::Folder: {
    std::u16string folder;
    WideSelectDirectory(u"Choose a folder", u"", folder);
    break;
  }
  case TDialog::MessageDialog:
    WideMessageDialog(u"This database file already exists.", TMsgDlgType::mtConfirmation,
                      MsgDlgButton(TMsgDlgBtn::mbOK) | MsgDlgButton(TMsgDlgBtn::mbCancel),
                      TMsgDlgBtn::mbCancel, 0);
    break;
  }
  SetDialogHook({});
  Application->OnIdle = nullptr;
  ASSERT_TRUE(measured) << "the dialog did not show";
  ASSERT_GT(shown.right, shown.left) << "the dialog did not show on the screen";
  EXPECT_GE(shown.left, work.left);
  EXPECT_GE(shown.top, work.top);
  EXPECT_LE(shown.right, work.right);
  EXPECT_LE(shown.bottom, work.bottom);
  RECT centre = work; // where its centre belongs
  if (c.Dialog == TDialog::OpenMustExistBox)
    centre = first;
  else if (c.FormShows &&
           (c.Dialog == TDialog::Open || c.Dialog == TDialog::Save || c.Dialog == TDialog::Folder))
    centre = formShown;
  EXPECT_NEAR((shown.left + shown.right) / 2, (centre.left + centre.right) / 2, 1);
  EXPECT_NEAR((shown.top + shown.bottom) / 2, (centre.top + centre.bottom) / 2, 1);
  form.reset();
  Application->ProcessMessages();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, UcDialogPlacement,
                         ::testing::Values(TCase{TDialog::Open, false}, TCase{TDialog::Open, true},
                                           TCase{TDialog::OpenMustExistBox, false},
                                           TCase{TDialog::OpenMustExistBox, true},
                                           TCase{TDialog::Save, false}, TCase{TDialog::Save, true},
                                           TCase{TDialog::Folder, false},
                                           TCase{TDialog::Folder, true},
                                           TCase{TDialog::MessageDialog, false},
                                           TCase{TDialog::MessageDialog, true}),
                         NameOf);

} // namespace
